#include "TestValues.h"
#include "objects/OrderedMap.h"

#include <gtest/gtest.h>
#include <string>

using namespace zentu;
using namespace zentu::test;

namespace {

std::string keys_of(OrderedMap const& map)
{
    std::string out;
    map.for_each([&](Value const& key, Value const&) {
        if (!out.empty())
            out += ",";
        out += key.is_string() ? utf16_to_utf8(key.as_string()) : std::to_string(int(key.as_number()));
    });
    return out;
}

}

TEST(OrderedMap, KeepsInsertionOrderThroughReplaceAndErase)
{
    OrderedMap map;
    for (char const* key : { "c", "a", "b", "d" })
        map.set(s(key), Value::number(1));
    map.set(s("a"), Value::number(2));  // replaced in place, not moved
    EXPECT_EQ(keys_of(map), "c,a,b,d");
    EXPECT_EQ(map.find(s("a"))->as_number(), 2);
    EXPECT_TRUE(map.erase(s("b")));
    EXPECT_FALSE(map.erase(s("b")));
    map.set(s("b"), Value::number(3));  // comes back at the end
    EXPECT_EQ(keys_of(map), "c,a,d,b");
    // Many erasures compact the storage without changing the order.
    for (int i = 0; i < 100; ++i)
        map.set(Value::number(i), Value::number(i));
    map.erase_if([](Value const& key, Value const&) { return key.is_number() && int(key.as_number()) % 3 != 0; });
    EXPECT_EQ(map.size(), 4u + 34u);
    EXPECT_EQ(keys_of(map).substr(0, 16), "c,a,d,b,0,3,6,9,");
}

TEST(OrderedMap, KeysAreEqualOnlyWithinTheirKind)
{
    OrderedMap map;
    map.set(Value::number(1), s("number"));
    map.set(s("1"), s("text"));
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(utf16_to_utf8(map.find(Value::number(1))->as_string()), "number");
    EXPECT_EQ(utf16_to_utf8(map.find(s("1"))->as_string()), "text");
    // Flavours are one number; 0 and -0 are one key.
    EXPECT_NE(map.find(Value::boolean(true)), nullptr);
    map.set(Value::number(0), s("zero"));
    EXPECT_EQ(utf16_to_utf8(map.find(Value::number(-0.0))->as_string()), "zero");
    // Other values are keys by identity.
    Value list = HostList::make({});
    map.set(list, s("list"));
    EXPECT_NE(map.find(list), nullptr);
    EXPECT_EQ(map.find(HostList::make({})), nullptr);
}

TEST(OrderedMap, AStringAppendedInPlaceIsFoundUnderItsNewText)
{
    // The hash cached while the string was a key must not outlive the text.
    Value key = s("ab");
    {
        OrderedMap map;
        map.set(key, Value::number(1));
        EXPECT_NE(map.find(s("ab")), nullptr);
    }
    auto* text = static_cast<ScriptString*>(key.as_heap());
    ASSERT_TRUE(text->is_sole_reference());
    text->append(u"c");
    OrderedMap map;
    for (int i = 0; i < 20; ++i)  // past the size that builds the hash index
        map.set(Value::number(i), Value::number(i));
    map.set(key, Value::number(2));
    ASSERT_NE(map.find(s("abc")), nullptr);
    EXPECT_EQ(map.find(s("abc"))->as_number(), 2);
    EXPECT_EQ(map.find(s("ab")), nullptr);
}
