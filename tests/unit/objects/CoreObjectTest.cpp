/*
 * Calls the core object's library functions by name and checks a printed form of each result, with
 * arguments built as script values from JSON text. Each test gets a fresh core object. The fixture
 * collects every log line in m_log for the whole test, so a test can check what earlier calls
 * logged. TearDown clears the sink before it unsets the core object. shown prints each kind of
 * value differently, so the expected strings tell a string '1' apart from the number 1, a boolean
 * true from a number, and a missing value from the text 'NULL'.
 */
#include "TestValues.h"
#include "objects/CoreObject.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "objects/ScriptFunction.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace zentu;
using namespace zentu::test;

namespace {

// Parses the text, then turns the host structures into script values. The parse result is
// dereferenced without a check, so only valid JSON may be passed.
Value json(char const* text) { return make_into_objects(*parse_json_text(text)); }

class CoreObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda captures this, so the sink must be cleared before the fixture goes away;
        // TearDown clears it as its first step.
        set_log_sink([this](std::string const& line) { m_log.push_back(line); });
    }
    void TearDown() override
    {
        set_log_sink({});
        core->unset();
    }
    // Library functions receive the same heap objects the test holds. Changes they make in place,
    // such as array_shift or splice, show in the caller's Value afterwards.
    Value call(char const* name, std::vector<Value> arguments)
    {
        return call_library_function(*core, name, std::move(arguments));
    }
    std::string shown(Value const& value)
    {
        if (value.is_heap(HeapObject::Type::ScriptObject))
            return json_text(to_json_structure(value)).value_or("<none>");
        if (value.is_boolean())
            return value.as_number() != 0 ? "true" : "false";
        if (value.is_missing())
            return "(missing)";
        // The quoted text is built for every value but returned only for strings; every other
        // value is converted again without quotes.
        std::string text = "'";
        text += utf16_to_utf8(make_into_string(value));
        text += '\'';
        return value.is_string() ? text : utf16_to_utf8(make_into_string(value));
    }

    Ref<ScriptObject> core = make_core_object();
    std::vector<std::string> m_log;
};

}

TEST_F(CoreObject, DataFunctionsFollowTheirDocumentedCases)
{
    EXPECT_EQ(shown(call("typeof", { s("abc") })), "'number'");
    EXPECT_EQ(shown(call("typeof", { json("[1]") })), "'object'");
    EXPECT_EQ(shown(call("typeof", { json(R"({"k": 1})") })), "'array'");

    // As asserted here, array_shift removes and returns the last element and array_pop the first,
    // and both change the list passed in.
    Value list = json("[1, 2, 3]");
    EXPECT_EQ(shown(call("array_shift", { list })), "3");
    EXPECT_EQ(shown(list), "[1,2]");
    Value other = json("[1, 2, 3]");
    EXPECT_EQ(shown(call("array_pop", { other })), "1");
    EXPECT_EQ(shown(other), "[2,3]");
    call("array_unshift", { other, n(9) });
    EXPECT_EQ(shown(other), "[9,2,3]");

    // splice(list, start, count) with 1, 2 cuts [2,3] out of [1,2,3,4], leaving [1,4]. A start
    // past the end returns [] and leaves the list alone.
    Value four = json("[1, 2, 3, 4]");
    EXPECT_EQ(shown(call("splice", { four, n(1), n(2) })), "[2,3]");
    EXPECT_EQ(shown(four), "[1,4]");
    EXPECT_EQ(shown(call("splice", { four, n(5), n(9) })), "[]");

    Value dictionary = json(R"({"a": 1, "b": 2})");
    EXPECT_EQ(shown(call("keys", { dictionary })), R"(["a","b"])");
    EXPECT_EQ(shown(call("values", { dictionary })), "[1,2]");
    Value array = json("[5, 6]");
    // For an array, keys returns the very same heap object rather than a new list.
    EXPECT_EQ(call("keys", { array }).as_heap(), array.as_heap());

    // Empty containers come out with a space inside ("[ ]", "{ }"), while other containers are
    // compact and escape the slash.
    EXPECT_EQ(shown(call("toJSON", { json("[]") })), "'[ ]'");
    EXPECT_EQ(shown(call("toJSON", { call("create", {}) })), "'{ }'");
    EXPECT_EQ(shown(call("toJSON", { json(R"({"a": [1, "x/y"]})") })), R"('{"a":[1,"x\/y"]}')");

    EXPECT_EQ(shown(call("fromJSON", { s(R"({"a": [1, 2]})") })), R"({"a":[1,2]})");
    EXPECT_EQ(shown(call("fromJSON", { s("x"), n(1) })), "'NULL'");
    EXPECT_EQ(shown(call("fromJSON", { s("not json") })), "(missing)");
    EXPECT_EQ(shown(call("fromJSON", { n(3) })), "[]");

    EXPECT_EQ(shown(call("partition", { json("[1, 2, 3, 4, 5]"), n(2) })), "[[1,2],[3,4],[5]]");
    EXPECT_EQ(shown(call("partition", { json("[1, 2, 3]"), n(0) })), "[[1,2,3]]");
    // These log lines come from earlier calls in this test: partition logs its input count (5) and
    // fromJSON logs its NULL answer. Moving or removing those calls breaks these checks.
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "inputValue count : 5"), m_log.end());
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "return NULL from fromJSON"), m_log.end());

    Value unique = call("array_unique", { json(R"([1, 1, "", 2])") });
    EXPECT_EQ(shown(unique), "[1,2]");
    // With a key list as its second argument, array_unique compares dictionaries without those
    // keys. The two dictionaries that differ only in t become one {"a":1}, and nothing of {"t":7}
    // remains.
    EXPECT_EQ(shown(call("array_unique", { json(R"([{"a": 1, "t": 5}, {"a": 1, "t": 6}, {"t": 7}])"), json(R"(["t"])") })), R"([{"a":1}])");
    EXPECT_EQ(shown(call("merge_arrays", { json("[1, 2]"), json("[2, 3]") })), "[1,2,3]");
    EXPECT_EQ(shown(call("concat", { json("[1]"), json("[[2]]") })), "[1,[2]]");
    EXPECT_EQ(shown(call("reverse", { json("[1, 2, 3]") })), "[3,2,1]");
    Value ordered = json(R"({"a": 1, "b": 2})");
    // reverse returns a new dictionary with its keys in reverse order; the original's order is
    // unchanged.
    Value reversed = call("reverse", { ordered });
    EXPECT_EQ(shown(call("keys", { reversed })), R"(["b","a"])");
    EXPECT_EQ(shown(call("keys", { ordered })), R"(["a","b"])");
}

TEST_F(CoreObject, TestsConversionsAndHiddenSlots)
{
    EXPECT_EQ(shown(call("isset", { Value::undefined() })), "0");
    EXPECT_EQ(shown(call("isset", { n(0) })), "1");
    Value dictionary = json(R"({"a": 1})");
    auto* object = &dictionary.as_object();
    // Reading an absent key still leaves an entry for it in the dictionary, as the next check
    // sees.
    EXPECT_EQ(shown(call("isset", { object->get_dictionary_value(s("missing")) })), "0");
    EXPECT_NE(object->dictionary().find(s("missing")), nullptr);

    EXPECT_EQ(shown(call("item_is_array", { json("[1]") })), "true");
    EXPECT_EQ(shown(call("item_is_array", { json("{}") })), "false");
    // With a second argument the answer is a number instead of a boolean.
    EXPECT_EQ(shown(call("item_is_array", { json("{}"), n(0) })), "1");
    EXPECT_EQ(shown(call("item_is_array", { n(1) })), "0");
    EXPECT_EQ(shown(call("item_is_object", { ScriptFunction::make().value() })), "1");
    auto function = ScriptFunction::make();
    function->declare_parameters({ s("a"), s("b") });
    EXPECT_EQ(shown(call("func_length", { function.value() })), "2");
    EXPECT_EQ(shown(call("equals", { s("1"), n(1) })), "false");
    EXPECT_EQ(shown(call("equals", { dictionary, dictionary })), "true");
    // to_number skips leading space and stops at trailing text; the text "true" becomes a boolean.
    EXPECT_EQ(shown(call("to_number", { s("true") })), "true");
    EXPECT_EQ(shown(call("to_number", { s(" 4.5kg") })), "4.5");
    EXPECT_EQ(shown(call("to_string", { n(0.5) })), "'0.5'");
    EXPECT_EQ(shown(call("preg_match", { s("b+c"), s("abbc") })), "true");
    EXPECT_EQ(shown(call("preg_match", { s("B"), s("abc") })), "false");
    // An invalid pattern gives false rather than an error.
    EXPECT_EQ(shown(call("preg_match", { s("(("), s("abc") })), "false");

    for (char const* text : { "", "plain", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "a\nb" }) {
        Value encoded = call("to_base", { s(text) });
        EXPECT_EQ(utf16_to_utf8(call("from_base", { encoded }).as_string()), text);
    }
    EXPECT_EQ(shown(call("to_base", { s("hi") })), "'aGk='");
    EXPECT_EQ(shown(call("from_base", { s("aG k=!") })), "'hi'");
    EXPECT_EQ(shown(call("from_base", { s("/w==") })), "(missing)");  // not UTF-8
    EXPECT_EQ(shown(call("from_base", { s("aGk="), n(1) })), "'hi'");

    // Keyed by JSON form; the hidden slot no script key reaches.
    call("set_dict_value", { dictionary, n(1), s("number one") });
    call("set_dict_value", { dictionary, s("k"), s("v"), n(1) });
    // The number key 1 and the string key "1" are different entries. A get with 1 as its third
    // argument reads the hidden slot whatever key it is given.
    EXPECT_EQ(shown(call("get_dict_value", { dictionary, n(1) })), "'number one'");
    EXPECT_EQ(shown(call("get_dict_value", { dictionary, s("1") })), "'NULL'");
    EXPECT_EQ(shown(call("get_dict_value", { dictionary, s("ignored"), n(1) })), "'v'");
    EXPECT_EQ(shown(call("delete_dict_value", { dictionary, n(1) })), "'NULL'");
    EXPECT_EQ(shown(call("get_dict_value", { dictionary, n(1) })), "'NULL'");
    // Neither the hidden slot nor the deleted entry shows up in keys.
    EXPECT_EQ(shown(call("keys", { dictionary })), R"(["a"])");

    call("log", { json("[1, \"a\"]") });
    EXPECT_EQ(m_log.back(), R"(output: [1,"a"])");
    EXPECT_EQ(shown(call("remove_item", { json("[1, 2]"), n(1) })), "'NULL'");
}
