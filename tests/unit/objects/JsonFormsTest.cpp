/*
 * Tests the conversions between JSON text, host structures and script values. The checks show that
 * every path writes the same compact text and reads back the same values. parsed reads text and
 * then turns it into script values; text_of goes the other way through to_json_structure and
 * json_text. The tests also set two converters against each other, and a direct writer and a
 * direct reader against their two-step equivalents. The last tests build values a million levels
 * deep, so that parsing, writing, comparing and freeing must not recurse once per level.
 */
#include "TestValues.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/Operators.h"
#include "objects/ScriptFunction.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace zentu;
using namespace zentu::test;

namespace {

// On a parse failure it records a failed expectation and returns an empty Value, so one bad
// literal does not crash the tests that follow.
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
    // Key order follows the text (b before a), and numbers use their shortest form, so 1e300 is
    // written as 1e+300.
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
    // to_json_structure writes a second appearance of the same array as 0, and a function or
    // undefined as "undefined". interpreter_to_json writes the repeat in full and the function as
    // 0.
    EXPECT_EQ(text_of(dictionary.value()), R"({"first":[1,2],"second":0,"f":"undefined","u":"undefined"})");
    EXPECT_EQ(json_text(interpreter_to_json(dictionary.value())).value_or("<none>"),
        R"({"first":[1,2],"second":[1,2],"f":0,"u":"undefined"})");
    EXPECT_TRUE(interpreter_to_json(Value()).is_number());

    // A cycle ends where it closes.
    auto cyclic = ScriptObject::make_array();
    cyclic->push(n(1));
    // The array becomes its own element, and the converter writes the reference that closes the
    // cycle as 0.
    cyclic->elements().push_back(cyclic.value());
    EXPECT_EQ(json_text(interpreter_to_json(cyclic.value())).value_or("<none>"), "[1,0]");
    cyclic->unset();
}

TEST(JsonForms, HostValuesBecomeScriptValues)
{
    // A string holding "[]" becomes an empty array, and true becomes the number 1.
    Value dictionary = parsed(R"({"x": true, "list": "[]", "n": 2})");
    ASSERT_TRUE(dictionary.is_heap(HeapObject::Type::ScriptObject));
    auto* object = &dictionary.as_object();
    Value x = object->get_dictionary_value(s("x"));
    EXPECT_EQ(x.as_number(), 1);
    EXPECT_EQ(type_of(x), u"number");  // the boolean flavour is gone
    Value list = object->get_dictionary_value(s("list"));
    ASSERT_TRUE(list.is_heap(HeapObject::Type::ScriptObject));
    EXPECT_TRUE(list.as_object().is_array());
    Value empty = parsed("[]");
    EXPECT_TRUE(empty.as_object().is_array());
}

TEST(JsonForms, ObjectsCompareByTheirStructure)
{
    // Element order matters for arrays, but key order does not matter for dictionaries; an array
    // compared with a number is unequal.
    EXPECT_EQ(equals(parsed("[]"), parsed("[]")).as_number(), 1);
    EXPECT_EQ(equals(parsed("[1, 2]"), parsed("[1, 2]")).as_number(), 1);
    EXPECT_EQ(equals(parsed("[1, 2]"), parsed("[2, 1]")).as_number(), 0);
    EXPECT_EQ(equals(parsed(R"({"a": 1, "b": [2]})"), parsed(R"({"b": [2], "a": 1})")).as_number(), 1);
    EXPECT_EQ(equals(parsed(R"({"a": 1})"), parsed(R"({"a": 2})")).as_number(), 0);
    EXPECT_EQ(equals(parsed("[1]"), n(1)).as_number(), 0);
}

TEST(JsonForms, TextWrittenDirectlyEqualsTextOfTheStructure)
{
    // The mix covers a repeated array, a number key, a function, undefined and nested host values.
    // The direct writer must match the two-step path on every one of them, including writing the
    // repeat as 0.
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
    // The direct writer gives no text for a value that is not a container, for a function, and for
    // a list holding NaN.
    EXPECT_FALSE(json_text_of_value(s("not a container")));
    EXPECT_FALSE(json_text_of_value(ScriptFunction::make().value()));
    EXPECT_FALSE(json_text_of_value(HostList::make({ n(std::nan("")) })));
}

TEST(JsonForms, ReadingStraightIntoObjectsEqualsReadingThroughStructures)
{
    // The texts cover a string holding "[]", a string of quotes, null inside a dictionary, and
    // empty containers nested in an array.
    for (char const* text : { R"({"x": true, "list": "[]", "n": [1, {"k": null}], "e": "''"})", "[]", "[[], {}, 2.5]" }) {
        auto direct = parse_json_to_objects(text);
        ASSERT_TRUE(direct);
        Value through = make_into_objects(*parse_json_text(text));
        EXPECT_EQ(json_text_of_value(*direct), json_text_of_value(through)) << text;
        EXPECT_EQ(type_of(*direct), type_of(through)) << text;
    }
    Value direct = *parse_json_to_objects(R"({"x": true})");
    EXPECT_EQ(type_of(direct.as_object().get_dictionary_value(s("x"))), u"number");
    EXPECT_FALSE(parse_json_to_objects("[1,"));
}

namespace {

// Deep enough that any walk recursing once per level overflows its stack.
constexpr size_t k_deep = 1000000;

// Depth 2 gives [[1]].
std::string nested_arrays(size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

// Depth 2 gives {"k":{"k":null}}.
std::string nested_dictionaries(size_t depth)
{
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += "{\"k\":";
    text += "null";
    text += std::string(depth, '}');
    return text;
}

}

TEST(JsonForms, EveryWalkFollowsValuesAMillionDeep)
{
    for (auto const& text : { nested_arrays(k_deep), nested_dictionaries(k_deep) }) {
        // Only the first 12 characters go into the trace, which keeps a failure message short for
        // a million-level text.
        SCOPED_TRACE(text.substr(0, 12));
        // Text to host structures and back; to script values and back
        // through each converter and the direct writer; the log's form.
        // Only a few deep values live at once: each level costs a few
        // hundred bytes.
        auto host = parse_json_text(text);
        ASSERT_TRUE(host);
        EXPECT_EQ(json_text(*host), text);
        Value objects = make_into_objects(*host);
        EXPECT_EQ(json_text_of_value(objects), text);
        EXPECT_EQ(json_text(to_json_structure(objects)), text);
        EXPECT_EQ(json_text(interpreter_to_json(objects)), text);
        EXPECT_EQ(log_text(objects), text);
        // Equality walks both values (== of two script values, and of host
        // structures); a difference at the very bottom counts.
        {
            auto again = parse_json_to_objects(text);
            ASSERT_TRUE(again);
            EXPECT_EQ(equals(objects, *again).as_number(), 1);
        }
        objects = Value();
        std::string changed = text;
        bool arrays = text[0] == '[';
        // Only the innermost value changes, 1 to 2 or null to true, so the two structures differ
        // only at the very bottom.
        changed.replace(changed.find(arrays ? "1" : "null"), arrays ? 1 : 4, arrays ? "2" : "true");
        auto different = parse_json_text(changed);
        ASSERT_TRUE(different);
        EXPECT_FALSE(structures_equal(*host, *different));
    }
}

TEST(JsonForms, FreeingAValueFreesItsNestedValuesWithoutRecursing)
{
    // Arrays, dictionaries and host lists, each a million deep, let go of
    // at once: the nested destructor calls used to overflow the stack.
    Value arrays = Value::number(1);
    Value dictionaries = Value::null();
    Value lists = Value::null();
    // Each pass wraps the previous chain one level deeper in each of the three kinds.
    for (size_t i = 0; i < k_deep; ++i) {
        auto array = ScriptObject::make_array();
        array->elements().push_back(std::move(arrays));
        arrays = array.value();
        auto dictionary = ScriptObject::make();
        dictionary->set_dictionary_value(s("k"), std::move(dictionaries));
        dictionaries = dictionary.value();
        lists = HostList::make({ std::move(lists) });
    }
    // A weak reference to the bottom of a chain sees it go.
    Value bottom = ScriptObject::make().value();
    WeakAnchor* anchor = bottom.as_heap()->weak_anchor();
    // Holding a reference on the anchor keeps the anchor itself readable after its target is
    // freed; the unref at the end balances it.
    anchor->ref();
    HostList* list = &lists.as_list();
    // Walks down to the innermost host list, which holds the null the chain started with, and puts
    // the bottom object in its place.
    while (list->items().front().is_list())
        list = &list->items().front().as_list();
    list->items().front() = std::move(bottom);
    arrays = Value();
    dictionaries = Value();
    lists = Value();
    // The bottom object sits a million lists deep, so a null here means releasing the outer list
    // freed the whole chain.
    EXPECT_EQ(anchor->lock_target(), nullptr);
    anchor->unref();
}
