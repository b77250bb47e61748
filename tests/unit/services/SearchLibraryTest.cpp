#include "TestValues.h"
#include "services/MetadataItem.h"
#include "services/search/ContentTypes.h"
#include "services/search/IndexedItem.h"

#include <gtest/gtest.h>

using namespace zentu;
using namespace zentu::test;

TEST(MetadataItemTest, ScriptNamesMapThroughTheTable)
{
    struct Case {
        char const* name;
        char const* attribute;  // nullptr: not in the table
    };
    Case const cases[] = {
        { "kMDItemDisplayName", "kMDItemDisplayName" },
        { "FSSize", "kMDItemFSSize" },
        { "Keywords", "kMDItemContactKeywords" },
        { "CreationDate", "kMDItemContentCreationDate" },
        { "kMDItemCreationDate", "kMDItemContentCreationDate" },
        { "StateOrProvinc", "kMDItemStateOrProvince" },
        { "kMDItemkMDItemTitle", "kMDItemTitle" },  // every occurrence goes
        { "ContentCreationDate", nullptr },
        { "displayname", nullptr },
        { "NotAnAttribute", nullptr },
    };
    for (auto const& c : cases) {
        auto attribute = metadata_attribute_for(u16(c.name));
        if (c.attribute)
            EXPECT_EQ(attribute, u16(c.attribute)) << c.name;
        else
            EXPECT_FALSE(attribute) << c.name;
    }
}

TEST(MetadataItemTest, GetValuesGivesPresentAttributesWithPathsPrecomposedAndDatesAsText)
{
    FileStat stat;
    stat.size = 1500;
    stat.modified_ns = (1709251200LL + 36000) * 1000000000LL;
    // "Cafe" + COMBINING ACUTE ACCENT: how some file systems store "Café".
    auto item = std::make_shared<IndexedItem const>("/films/Cafe\xCC\x81.mov", stat,
        content_type_for_name("x.mov"), nullptr);
    Value names = HostList::make({ s("kMDItemPath"), s("DisplayName"), s("FSSize"), s("ContentModificationDate"),
        s("DurationSeconds"), s("Bogus") });
    Value values = metadata_values(item, names);
    auto* dictionary = values.is_heap(HeapObject::Type::ScriptObject) ? static_cast<ScriptObject*>(values.as_heap()) : nullptr;
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->length(), 4u);  // no duration, and no such name as Bogus
    auto entry = [&](char const* key) { return dictionary->get_dictionary_value(s(key), false, false); };
    EXPECT_EQ(entry("kMDItemPath").as_string(), u16("/films/Café.mov"));
    EXPECT_EQ(entry("kMDItemDisplayName").as_string(), u16("Cafe\xCC\x81.mov"));
    EXPECT_EQ(entry("kMDItemFSSize").as_number(), 1500);
    EXPECT_EQ(entry("kMDItemContentModificationDate").as_string(), u"2024-03-01 10:00:00 +0000");

    EXPECT_EQ(metadata_values(nullptr, names).as_string(), u"NULL");
}
