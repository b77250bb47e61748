/*
 * Checks that JsonValue::parse reads text into a value tree and that dump writes it back
 * compactly, with parse reporting failure through its bool result and a message in the error
 * string. The round trips show that object members keep the order they were read in, that numbers
 * and escapes come out normalised, and that find looks up an object member by key.
 */
#include "support/Json.h"

#include <gtest/gtest.h>

using namespace zentu;

TEST(Json, ReadsDocumentsKeepingMemberOrder)
{
    JsonValue value;
    std::string error;
    ASSERT_TRUE(JsonValue::parse(R"({"z":1,"a":[true,null,"x\u00e9"],"m":{"k":-2.5}})", value, error)) << error;
    std::string out;
    value.dump(out);
    EXPECT_EQ(out, "{\"z\":1,\"a\":[true,null,\"x\xc3\xa9\"],\"m\":{\"k\":-2.5}}");
    EXPECT_EQ(value.find("m")->find("k")->as_number(), -2.5);
    EXPECT_EQ(value.find("missing"), nullptr);
    // find on an array, not an object, yields null rather than failing.
    EXPECT_EQ(value.find("a")->find("x"), nullptr);
}

TEST(Json, NestsValuesAndKeepsTheFirstPlaceOfARepeatedKey)
{
    struct Case {
        char const* text;
        char const* dump;
    };
    for (auto const& c : {
             // The key "k" appears twice: the dump keeps it ahead of "j" but with the later value
             // [2,{}]. In the number case, -0 dumps as 0 while -0.0 keeps its sign, and 1.5e2
             // becomes 150. In the escape case, \/ comes out as a plain slash, and the escaped
             // surrogate pair gives the same four bytes as the raw text beside it.
             Case { R"([{"k":1,"j":[],"k":[2,{}]},[[3]],"s",{}])", R"([{"k":[2,{}],"j":[]},[[3]],"s",{}])" },
             Case { R"({"a":{"a":{"a":null}},"b":false})", R"({"a":{"a":{"a":null}},"b":false})" },
             Case { " 7 ", "7" },
             Case { R"("x")", R"("x")" },
             Case { "[-0,-0.0,1.5e2,2E-1,10]", "[0,-0,150,0.2,10]" },
             Case { "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\",\"\\u00e9\\ud83d\\ude00\",\"\xc3\xa9\xf0\x9f\x98\x80\"]",
                 "[\"\\\"\\\\/\\b\\f\\n\\r\\t\",\"\xc3\xa9\xf0\x9f\x98\x80\",\"\xc3\xa9\xf0\x9f\x98\x80\"]" },
         }) {
        JsonValue value;
        std::string error;
        ASSERT_TRUE(JsonValue::parse(c.text, value, error)) << c.text << ": " << error;
        std::string out;
        value.dump(out);
        EXPECT_EQ(out, c.dump) << c.text;
    }
}

TEST(Json, RejectsMalformedTextWithAMessage)
{
    for (char const* text : { "", "{", "[1,]", "{\"a\" 1}", "nul", "\"\\x\"", "[1] 2", "{\"a\":1,}", "01", "1.", "-", "1e",
             "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\\u12\"", "\"a\tb\"", "\"\xc3\"", "\"\xed\xa0\x80\"",
             "\"\xc0\xaf\"", "[\"a\"", "tru", "{\"a\":}", "[,1]" }) {
        JsonValue value;
        std::string error;
        EXPECT_FALSE(JsonValue::parse(text, value, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Json, EscapesStringsForOutput)
{
    std::string out;
    append_json_string(out, "a\"b\\c\n\x01");
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\u0001\"");
}
