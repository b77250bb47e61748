#include "TestValues.h"
#include "objects/JsonForms.h"
#include "objects/Operators.h"
#include "objects/ScriptFunction.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace zentu;
using namespace zentu::test;

namespace {

Value parsed(char const* json)
{
    auto host = parse_json_text(json);
    EXPECT_TRUE(host) << json;
    return host ? make_into_objects(*host) : Value();
}
std::string text_of(Value const& script_value) { return json_text(to_json_structure(script_value)).value_or("<none>"); }

}

TEST(JsonForms, WritesCompactExactText)
{
    EXPECT_EQ(text_of(parsed(R"([1, "a"])")), R"([1,"a"])");
    EXPECT_EQ(text_of(parsed(R"({"b": 1, "a": [0.5, 1e300, -2]})")), R"({"b":1,"a":[0.5,1e+300,-2]})");
    EXPECT_EQ(text_of(parsed(R"(["a/b", "q\"\\", "line\nbreak\u0001", "\u00e9"])")),
        "[\"a\\/b\",\"q\\\"\\\\\",\"line\\nbreak\\u0001\",\"\xc3\xa9\"]");
    // Booleans from the host keep their flavour in text; null is null.
    auto host = parse_json_text(R"([true, false, null])");
    ASSERT_TRUE(host);
    EXPECT_EQ(json_text(*host).value_or("<none>"), "[true,false,null]");
    // What JSON cannot say gives no text instead of a crash.
    EXPECT_FALSE(json_text(s("top level string")));
    EXPECT_FALSE(json_text(HostList::make({ n(std::nan("")) })));
    EXPECT_FALSE(json_text(HostList::make({ Value::operator_marker(u'+') })));
    EXPECT_FALSE(parse_json_text("{not json"));
    // Negative zero reads back as written ("-0" is read as the integer 0).
    EXPECT_EQ(text_of(parsed("[-0e10, -0.0]")), "[0,0]");
}

TEST(JsonForms, TheTwoConvertersTreatFunctionsRepeatsAndCycles)
{
    auto array = parsed("[1, 2]");
    auto dictionary = ScriptObject::make();
    dictionary->set_dictionary_value(s("first"), array);
    dictionary->set_dictionary_value(s("second"), array);
    dictionary->set_dictionary_value(s("f"), ScriptFunction::make().value());
    dictionary->set_dictionary_value(s("u"), Value::undefined());
    EXPECT_EQ(text_of(dictionary.value()), R"({"first":[1,2],"second":0,"f":"undefined","u":"undefined"})");
    EXPECT_EQ(json_text(interpreter_to_json(dictionary.value())).value_or("<none>"),
        R"({"first":[1,2],"second":[1,2],"f":0,"u":"undefined"})");
    EXPECT_TRUE(interpreter_to_json(Value()).is_number());

    // A cycle ends where it closes.
    auto cyclic = ScriptObject::make_array();
    cyclic->push(n(1));
    cyclic->elements().push_back(cyclic.value());
    EXPECT_EQ(json_text(interpreter_to_json(cyclic.value())).value_or("<none>"), "[1,0]");
    cyclic->unset();
}

TEST(JsonForms, HostValuesBecomeScriptValues)
{
    Value dictionary = parsed(R"({"x": true, "list": "[]", "n": 2})");
    ASSERT_TRUE(dictionary.is_heap(HeapObject::Type::ScriptObject));
    auto* object = static_cast<ScriptObject*>(dictionary.as_heap());
    Value x = object->get_dictionary_value(s("x"));
    EXPECT_EQ(x.as_number(), 1);
    EXPECT_EQ(type_of(x), u"number");  // the boolean flavour is gone
    Value list = object->get_dictionary_value(s("list"));
    ASSERT_TRUE(list.is_heap(HeapObject::Type::ScriptObject));
    EXPECT_TRUE(static_cast<ScriptObject*>(list.as_heap())->is_array());
    Value empty = parsed("[]");
    EXPECT_TRUE(static_cast<ScriptObject*>(empty.as_heap())->is_array());
}

TEST(JsonForms, ObjectsCompareByTheirStructure)
{
    EXPECT_EQ(equals(parsed("[]"), parsed("[]")).as_number(), 1);
    EXPECT_EQ(equals(parsed("[1, 2]"), parsed("[1, 2]")).as_number(), 1);
    EXPECT_EQ(equals(parsed("[1, 2]"), parsed("[2, 1]")).as_number(), 0);
    EXPECT_EQ(equals(parsed(R"({"a": 1, "b": [2]})"), parsed(R"({"b": [2], "a": 1})")).as_number(), 1);
    EXPECT_EQ(equals(parsed(R"({"a": 1})"), parsed(R"({"a": 2})")).as_number(), 0);
    EXPECT_EQ(equals(parsed("[1]"), n(1)).as_number(), 0);
}

TEST(JsonForms, TextWrittenDirectlyEqualsTextOfTheStructure)
{
    auto shared = parsed("[1, 2]");
    auto dictionary = ScriptObject::make();
    dictionary->set_dictionary_value(s("first"), shared);
    dictionary->set_dictionary_value(n(7), shared);
    dictionary->set_dictionary_value(s("f"), ScriptFunction::make().value());
    dictionary->set_dictionary_value(s("u"), Value::undefined());
    dictionary->set_dictionary_value(s("nested"), parsed(R"({"a": [true, null, "x/\n"], "b": {"c": 0.25}})"));
    for (Value const& value : { dictionary.value(), parsed("[]"), parsed("{}"), HostList::make({ n(1), s("a") }), parsed("[1e300, -0.5]") }) {
        auto direct = json_text_of_value(value);
        auto through_structure = json_text(to_json_structure(value));
        ASSERT_TRUE(direct && through_structure);
        EXPECT_EQ(*direct, *through_structure);
    }
    EXPECT_FALSE(json_text_of_value(s("not a container")));
    EXPECT_FALSE(json_text_of_value(ScriptFunction::make().value()));
    EXPECT_FALSE(json_text_of_value(HostList::make({ n(std::nan("")) })));
}

TEST(JsonForms, ReadingStraightIntoObjectsEqualsReadingThroughStructures)
{
    for (char const* text : { R"({"x": true, "list": "[]", "n": [1, {"k": null}], "e": "''"})", "[]", "[[], {}, 2.5]" }) {
        auto direct = parse_json_to_objects(text);
        ASSERT_TRUE(direct);
        Value through = make_into_objects(*parse_json_text(text));
        EXPECT_EQ(json_text_of_value(*direct), json_text_of_value(through)) << text;
        EXPECT_EQ(type_of(*direct), type_of(through)) << text;
    }
    Value direct = *parse_json_to_objects(R"({"x": true})");
    EXPECT_EQ(type_of(static_cast<ScriptObject*>(direct.as_heap())->get_dictionary_value(s("x"))), u"number");
    EXPECT_FALSE(parse_json_to_objects("[1,"));
}
