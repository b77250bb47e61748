#pragma once

#include "objects/Value.h"

#include <optional>
#include <string>

namespace zentu {

// A host value that scripts hold through an object of their own (a search
// result): make_into_objects gives a new such object for it, and the
// interpreter's converter gives the host value back for the object
// (ScriptObject::wrapped_host_item).
class WrappedHostItem : public HeapObject {
public:
    WrappedHostItem()
        : HeapObject(Type::HostItem)
    {
    }
    virtual Value make_script_object() const = 0;
    // Whether two host values stand for the same thing; equal structures.
    virtual bool same_item(WrappedHostItem const& other) const { return this == &other; }
};

// Script values to host structures (host lists, host maps, strings,
// numbers, null) and back, and the JSON text of host structures.

// The converter used for JSON text and by equality: functions and undefined
// become "undefined", and every object is converted once per conversion: a
// second occurrence (a cycle, or the same array under two keys) becomes 0.
Value to_json_structure(Value const& value);

// The interpreter's converter, used by most services: functions become 0,
// objects are converted wherever they occur. A cycle is cut where it closes
// (that occurrence becomes 0).
Value interpreter_to_json(Value const& value);

// Host structures to script values: lists become arrays, maps dictionaries
// (filled by the keyed store, so "[]", "{}" and "''" become fresh values),
// numbers plain floating point numbers (booleans lose their flavour).
Value make_into_objects(Value const& host);

// The JSON text of a host structure: compact, "/" written as "\/", numbers
// in their shortest round-trip form, boolean-flavoured numbers as true and
// false. Nothing when the top level is not a list or map, or the structure
// holds what JSON cannot say (a number that is not finite, an operator).
std::optional<std::string> json_text(Value const& structure);

// The JSON text of a script value as the ToJSON converter sees it: the same
// as json_text(to_json_structure(value)), written without building the
// host structure first.
std::optional<std::string> json_text_of_value(Value const& value);

// Reads JSON text into a host structure; nothing when it is not JSON.
std::optional<Value> parse_json_text(std::string_view utf8);

// Reads JSON text straight into script values: the same as
// make_into_objects of parse_json_text, without the host structure between.
std::optional<Value> parse_json_to_objects(std::string_view utf8);

// Deep equality of host structures, as == uses it for two objects: lists
// element by element, maps by keys and values.
bool structures_equal(Value const& a, Value const& b);

}
