#pragma once

#include "objects/JsonForms.h"
#include "objects/ScriptObject.h"
#include "services/search/FileIndex.h"

namespace zentu {

class Interpretation;

// One search result as the host keeps it: the indexed item and the run its
// script object belongs to. make_into_objects turns it into a new
// `PHPMetadataItem`.
class MetadataHostItem final : public WrappedHostItem {
public:
    MetadataHostItem(Interpretation& interpretation, ItemRef item)
        : m_interpretation(interpretation)
        , m_item(std::move(item))
    {
    }
    static Value make(Interpretation& interpretation, ItemRef item);

    ItemRef const& item() const { return m_item; }
    Value make_script_object() const override;
    bool same_item(WrappedHostItem const& other) const override;

private:
    Interpretation& m_interpretation;
    ItemRef m_item;
};

// The script-visible handle on one search result, with one function,
// "get_values", that reads named attributes. Its JSON form is the result
// itself (a MetadataHostItem).
class PHPMetadataItem final : public ScriptObject {
public:
    static Ref<PHPMetadataItem> make(Interpretation& interpretation, ItemRef item);

    ItemRef item;
    Value wrapped_host_item() const override;

private:
    explicit PHPMetadataItem(Interpretation& interpretation)
        : m_interpretation(interpretation)
    {
    }
    Interpretation& m_interpretation;
};

// "get_values": the attributes named in `names` (a host list of texts) that
// the item has, as a script dictionary keyed by attribute name; the string
// "NULL" without an item.
Value metadata_values(ItemRef const& item, Value const& names);

// The attribute a script's name stands for ("kMDItemFSSize" or "FSSize" give
// "kMDItemFSSize"; "CreationDate" gives "kMDItemContentCreationDate"), or
// nothing for a name that is not in the table.
std::optional<Text> metadata_attribute_for(TextView name);

// A date as scripts see it: "2024-03-01 10:00:00 +0000".
Text metadata_date_text(double seconds_since_1970);

}
