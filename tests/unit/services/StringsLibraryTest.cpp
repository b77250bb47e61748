/*
 * Tests the strings library in three ways: the order and wiring of its registered functions, a
 * table of calls with their results as text, and calls with missing or odd arguments that must
 * return. The fixture makes a fresh library for each test and unsets it in TearDown. shown renders
 * each result by its kind, so one table of strings can hold numbers, booleans, texts and objects.
 */
#include "TestValues.h"
#include "objects/JsonForms.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "services/StringsLibrary.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace zentu;
using namespace zentu::test;

namespace {

// Turns JSON text into script lists and dictionaries to pass as arguments.
Value json(char const* text) { return make_into_objects(*parse_json_text(text)); }

class StringsLibrary : public ::testing::Test {
protected:
    Ref<ScriptObject> library = make_strings_library();
    void TearDown() override { library->unset(); }

    Value call(char const* name, std::vector<Value> arguments)
    {
        return call_library_function(*library, name, std::move(arguments));
    }
    // Results as their JSON text (strings quoted), so one table holds all.
    std::string shown(Value const& value)
    {
        if (value.is_heap(HeapObject::Type::ScriptObject))
            return json_text(to_json_structure(value)).value_or("<no text>");
        if (value.is_boolean())
            return value.as_number() != 0 ? "true" : "false";
        if (value.is_string()) {
            std::string quoted = "'";
            quoted += utf16_to_utf8(value.as_string());
            quoted += '\'';
            return quoted;
        }
        return utf16_to_utf8(make_into_string(value));
    }
};

}

TEST_F(StringsLibrary, RegistersItsFunctionsInOrderWithTheLibraryAsPrototype)
{
    std::string names;
    // Entries are visited in the order the expected list gives; each value must be a function
    // whose prototype is this library and which has a "main" closure.
    library->dictionary().for_each([&](Value const& key, Value const& value) {
        names += utf16_to_utf8(key.as_string()) + " ";
        auto* function = &value.as_function();
        EXPECT_EQ(function->prototype.get(), library.get());
        EXPECT_NE(function->closure(u"main"), nullptr);
    });
    EXPECT_EQ(names,
        "replace_range substr strlen lower hashtag apos get_newline index_of_character_set encaps_quotes str_split "
        "is_numeric strrev split trim strpos compare str_replace join sha256 ");
    EXPECT_TRUE(library->keys().empty());  // the plain store lists no keys
}

TEST_F(StringsLibrary, AnswersTheDocumentedCases)
{
    struct Case {
        char const* name;
        std::vector<Value> arguments;
        char const* expected;
    };
    // strlen counts UTF-16 units: a four-byte UTF-8 character gives 2, and str_split yields its
    // two surrogate halves. substr clamps a negative start, so from -2 with length 3 "hello" gives
    // "hel". replace_range with true repeats the replacement over the range's length.
    // index_of_character_set with false finds the first character outside the set. str_replace
    // works left to right without overlap, so "aa" in "aaa" gives "ba".
    Case const cases[] = {
        { "strlen", { s("\xf0\x9f\x98\x80") }, "2" },
        { "strlen", { s("") }, "0" },
        { "sha256", { s("") }, "'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'" },
        { "sha256", { s("abc") }, "'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'" },
        { "sha256", { s("\xc3\xa9") }, "'4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c'" },
        { "str_split", { s("\xf0\x9f\x98\x80") }, "[\"\\ud83d\",\"\\ude00\"]" },
        { "str_split", { s("") }, "[]" },
        { "strrev", { s("abc") }, "'cba'" },
        { "strrev", { s("ae\xcc\x81z") }, "'ze\xcc\x81" "a'" },  // the accent stays on its letter
        { "strrev", { n(12) }, "0" },
        { "strrev", { s("") }, "''" },
        { "substr", { s("hello"), n(1) }, "'ello'" },
        { "substr", { s("hello"), n(5) }, "''" },
        { "substr", { s("hello"), n(1), n(0) }, "''" },
        { "substr", { s("hello"), n(1), n(3) }, "'ell'" },
        { "substr", { s("hello"), n(-2), n(3) }, "'hel'" },
        { "substr", { s("hello"), n(9) }, "''" },
        { "substr", { s("hello"), n(1), n(-1) }, "''" },
        { "replace_range", { s("abcdef"), s("x"), n(1), n(3), Value::boolean(true) }, "'axxxef'" },
        { "replace_range", { s("abcdef"), s("x"), n(1), n(3) }, "'axef'" },
        { "replace_range", { s("abc"), s("x"), n(2), n(10) }, "'abx'" },
        { "index_of_character_set", { s("xyz"), s("abzc") }, "{\"position\":2,\"length_value\":1}" },
        { "index_of_character_set", { s("ab"), s("aabc"), Value::boolean(false) }, "{\"position\":3,\"length_value\":1}" },
        { "index_of_character_set", { s("q"), s("abc") }, "{\"position\":9223372036854775808,\"length_value\":0}" },
        { "is_numeric", { s("") }, "true" },
        { "is_numeric", { s("0123") }, "true" },
        { "is_numeric", { s("12a") }, "false" },
        { "is_numeric", { s("-1") }, "false" },
        { "is_numeric", { s("1.5") }, "false" },
        { "strpos", { s("abcabc"), s("c") }, "2" },
        { "strpos", { s("abc"), s("") }, "-1" },
        { "strpos", { s("abc"), s("z") }, "-1" },
        { "split", { s("a,,b"), s(",") }, "[\"a\",\"\",\"b\"]" },
        { "split", { s("abc"), s(";") }, "[\"abc\"]" },
        { "split", { s(""), s(",") }, "[\"\"]" },
        { "join", { json("[]"), s("-") }, "''" },
        { "join", { json("[7]"), s("-") }, "'7'" },
        { "join", { json("[1, 2.5]"), s("-") }, "'1-2.5'" },
        { "join", { json("[1, [2], {\"a\": 3}]"), s(",") }, "'1,,'" },
        { "encaps_quotes", { n(3) }, "''3''" },
        { "trim", { s(" \n x y \t\n") }, "'x y'" },
        { "trim", { s("  \n ") }, "''" },
        { "compare", { s("a"), s("a") }, "0" },
        { "compare", { s("a"), s("b") }, "-1" },
        { "compare", { s("b"), s("B") }, "1" },
        { "str_replace", { s("ab"), s("x"), s("abab-aab") }, "'xx-ax'" },
        { "str_replace", { s("aa"), s("b"), s("aaa") }, "'ba'" },
        { "lower", { s("\xc3\x84" "BC") }, "'\xc3\xa4" "bc'" },
        { "hashtag", {}, "'#'" },
        { "apos", {}, "'''" },
        { "get_newline", {}, "'\n'" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(shown(call(c.name, c.arguments)), c.expected) << c.name;
}

TEST_F(StringsLibrary, MissingAndOddArgumentsGiveValuesNotCrashes)
{
    // Every registered name except hashtag, apos, get_newline and sha256.
    char const* const names[] = { "replace_range", "substr", "strlen", "lower", "index_of_character_set", "encaps_quotes",
        "str_split", "is_numeric", "strrev", "split", "trim", "strpos", "compare", "str_replace", "join" };
    // No arguments, a null, five undefined values, huge and NaN numbers, and containers where
    // texts are expected.
    std::vector<std::vector<Value>> argument_lists = {
        {},
        { Value::null() },
        { Value::undefined(), Value::undefined(), Value::undefined(), Value::undefined(), Value::undefined() },
        { n(1e300), n(-1e300), n(std::nan("")), n(-1) },
        { json("{\"a\": [1]}"), json("[[]]"), s("x") },
    };
    for (char const* name : names) {
        for (auto const& arguments : argument_lists)
            call(name, arguments);  // a value or nothing; never a crash
    }
}
