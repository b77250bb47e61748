#include "TestValues.h"
#include "objects/Operators.h"
#include "objects/ScriptObject.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace zentu;
using namespace zentu::test;

namespace {

std::string text(Value const& value) { return utf16_to_utf8(make_into_string(resolve(value))); }

std::string joined(std::vector<Value> const& values)
{
    std::string out;
    for (auto const& value : values) {
        if (!out.empty())
            out += ',';
        out += text(value);
    }
    return out;
}

// A bracket literal as the interpreter stores it: the first entry first, the
// rest from last to first; unkeyed entries go in as keys without a value.
Ref<ScriptObject> literal(std::vector<std::pair<Value, Value>> entries)
{
    auto object = ScriptObject::make();
    auto store = [&](std::pair<Value, Value> const& entry) {
        if (entry.second.is_missing())
            object->set_dictionary_value(entry.first, Value());
        else
            object->set_dictionary_value(entry.first, entry.second);
    };
    if (!entries.empty())
        store(entries.front());
    for (size_t i = entries.size(); i-- > 1;)
        store(entries[i]);
    object->reverse_array();
    return object;
}

}

TEST(ScriptObject, LiteralsKeepSourceOrder)
{
    auto array = literal({ { n(1), {} }, { n(2), {} }, { n(3), {} } });
    EXPECT_TRUE(array->is_array());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text(array->get_dictionary_value(n(i))), std::to_string(i + 1));
    auto dictionary = literal({ { s("a"), n(1) }, { s("b"), n(2) }, { s("c"), n(3) } });
    EXPECT_FALSE(dictionary->is_array());
    EXPECT_EQ(joined(dictionary->keys()), "a,b,c");
    EXPECT_EQ(joined(dictionary->values()), "1,2,3");
    // A mixed literal ends in array form with its unkeyed entries; the keyed
    // ones stay in the dictionary.
    auto mixed = literal({ { n(7), {} }, { s("k"), s("v") }, { n(8), {} } });
    EXPECT_TRUE(mixed->is_array());
    EXPECT_EQ(joined(mixed->elements()), "7,8");
    EXPECT_NE(mixed->dictionary().find(s("k")), nullptr);
}

TEST(ScriptObject, FormsSwitchOnPushAndKeyedStore)
{
    auto object = ScriptObject::make();
    EXPECT_EQ(text(object->get_dictionary_value(s("length"))), "0");
    EXPECT_EQ(text(object->get_dictionary_value(s("is_array"))), "false");
    object->push(n(5));
    EXPECT_TRUE(object->is_array());
    EXPECT_EQ(text(object->get_dictionary_value(s("is_array"))), "true");
    object->set_dictionary_value(s("x"), n(1));
    EXPECT_FALSE(object->is_array());
    EXPECT_EQ(joined(object->keys()), "x");
    // The element is still there but no longer reachable by index.
    EXPECT_EQ(object->elements().size(), 1u);
    EXPECT_TRUE(resolve(object->get_dictionary_value(n(0))).is_undefined());

    // "[]" stored by the keyed store becomes a fresh empty array.
    object->set_dictionary_value(s("list"), s("[]"));
    Value list = object->get_dictionary_value(s("list"));
    ASSERT_TRUE(list.is_heap(HeapObject::Type::ScriptObject));
    EXPECT_EQ(text(list.as_object().get_dictionary_value(s("is_array"))), "true");
}

TEST(ScriptObject, MissingIndexesAndKeys)
{
    auto array = literal({ { n(1), {} }, { n(2), {} }, { n(3), {} } });
    EXPECT_TRUE(array->get_dictionary_value(n(7)).is_undefined());
    EXPECT_TRUE(array->get_dictionary_value(n(-1)).is_undefined());
    EXPECT_EQ(array->length(), 3u);

    auto dictionary = literal({ { s("a"), n(1) } });
    Value missing = dictionary->get_dictionary_value(s("missing"));
    EXPECT_TRUE(missing.is_variable_reference());
    EXPECT_TRUE(resolve(missing).is_undefined());
    EXPECT_EQ(text(dictionary->get_dictionary_value(s("length"))), "2");  // the read created an entry
    EXPECT_EQ(joined(dictionary->keys()), "a");                           // but did not list it

    // A number key is its own key; a lookup with a number uses its text.
    auto numbered = literal({ { n(1), s("one") } });
    EXPECT_NE(numbered->dictionary().find(n(1)), nullptr);
    EXPECT_TRUE(resolve(numbered->get_dictionary_value(n(1))).is_undefined());
}

TEST(ScriptObject, ShiftTakesTheLastAndPopTheFirst)
{
    auto array = literal({ { n(1), {} }, { n(2), {} }, { n(3), {} } });
    EXPECT_EQ(text(array->shift()), "3");
    EXPECT_EQ(joined(array->elements()), "1,2");
    auto other = literal({ { n(1), {} }, { n(2), {} }, { n(3), {} } });
    EXPECT_EQ(text(other->pop()), "1");
    EXPECT_EQ(joined(other->elements()), "2,3");
    other->unshift(n(9));
    EXPECT_EQ(joined(other->elements()), "9,2,3");
    auto empty = ScriptObject::make_array();
    EXPECT_TRUE(empty->shift().is_undefined());
    EXPECT_TRUE(empty->pop().is_undefined());
}

TEST(ScriptObject, DeleteAndRemove)
{
    auto array = literal({ { n(1), {} }, { n(2), {} }, { n(1), {} } });
    array->delete_property(n(1));
    EXPECT_EQ(joined(array->elements()), "1,1");
    array->delete_property(n(10));  // outside the list: nothing happens
    array->remove_item(n(1));
    EXPECT_TRUE(array->elements().empty());

    auto dictionary = literal({ { s("a"), n(1) }, { s("b"), n(2) }, { s("c"), n(1) } });
    dictionary->delete_property(s("b"));
    EXPECT_EQ(joined(dictionary->keys()), "a,c");
    dictionary->remove_item(n(1));
    EXPECT_EQ(dictionary->dictionary().size(), 0u);
    EXPECT_EQ(joined(dictionary->keys()), "a,c");  // the key list is not changed
}

TEST(ScriptObject, AccessWordsAlongThePrototypeChain)
{
    auto parent = ScriptObject::make();
    parent->set_dictionary_value(s("secret"), n(1));
    parent->access_flags().set(s("secret"), s("private"));
    parent->set_dictionary_value(s("shared"), n(2));
    parent->access_flags().set(s("shared"), s(" protected "));
    auto child = ScriptObject::make();
    child->prototype = parent;

    EXPECT_TRUE(resolve(child->get_dictionary_value(s("secret"))).is_undefined());
    EXPECT_EQ(text(child->get_dictionary_value(s("shared"))), "2");
    // From an unrelated object, a protected member is refused; from the
    // object itself it is not.
    auto stranger = ScriptObject::make();
    EXPECT_TRUE(parent->get_dictionary_value(s("shared"), false, true, stranger.get()).is_undefined());
    EXPECT_EQ(text(parent->get_dictionary_value(s("secret"))), "1");

    // An assignment to an inherited member changes it where it lives.
    child->set_dictionary_value(s("shared"), n(5));
    EXPECT_EQ(text(parent->get_dictionary_value(s("shared"))), "5");
    EXPECT_EQ(child->dictionary().find(s("shared")), nullptr);
}

TEST(ScriptObject, ReferencesReadAndWriteTheirPlace)
{
    auto object = literal({ { s("a"), n(1) } });
    Value reference = object->get_dictionary_value(s("a"), true);
    ASSERT_TRUE(reference.is_variable_reference());
    auto const* place = &reference.as_variable_reference();
    place->set(n(4));
    EXPECT_EQ(text(object->get_dictionary_value(s("a"))), "4");
    EXPECT_EQ(text(reference), "4");  // operations read through references

    // Return results never nest, and "[]" becomes a fresh array.
    Value inner = ReturnResult::make(n(3));
    Value outer = ReturnResult::make(inner);
    EXPECT_TRUE(outer.as_return_result().result().is_number());
    Value fresh = ReturnResult::make(s("[]"));
    EXPECT_TRUE(fresh.as_return_result().result().is_heap(HeapObject::Type::ScriptObject));
}

TEST(ScriptObject, BackReferencesDoNotKeepTheirTargetAlive)
{
    auto object = ScriptObject::make();
    {
        auto scope = ScriptObject::make();
        object->parent_context = WeakRef<ScriptObject>(scope.get());
        EXPECT_EQ(object->parent_context.strong().get(), scope.get());
    }
    EXPECT_FALSE(object->parent_context.strong());
    // A copy shares values, not storage.
    auto original = literal({ { s("a"), n(1) } });
    auto copy = original->copy();
    copy->set_dictionary_value(s("b"), n(2));
    EXPECT_EQ(joined(original->keys()), "a");
    EXPECT_EQ(joined(copy->keys()), "a,b");
}

TEST(ScriptObject, SortFollowsTheComparatorsAnswers)
{
    auto make = [](std::vector<double> numbers) {
        auto array = ScriptObject::make_array();
        for (double number : numbers)
            array->push(n(number));
        return array;
    };
    // An answer of 1 puts a before b, -1 puts b before a. Answers are
    // resolved and truncated: "1" and 1.7 count as 1, -1.5 as -1; 2, NaN
    // and undefined mean "equal", which keeps the order.
    struct Case {
        char const* name;
        std::function<Value(double, double)> answer;
        char const* expected;
    };
    std::vector<Case> const cases {
        { "ascending", [](double a, double b) { return n(a < b ? 1 : a > b ? -1 : 0); }, "1,2,3,4,5" },
        { "descending", [](double a, double b) { return n(a > b ? 1 : a < b ? -1 : 0); }, "5,4,3,2,1" },
        { "text and fractions", [](double a, double b) { return a < b ? s("1") : a > b ? n(-1.5) : n(0); }, "1,2,3,4,5" },
        { "fraction of one", [](double a, double b) { return n(a < b ? 1.7 : -1.2); }, "1,2,3,4,5" },
        { "out of range", [](double, double) { return n(2); }, "3,1,4,5,2" },
        { "not a number", [](double, double) { return s("nope"); }, "3,1,4,5,2" },
        { "undefined", [](double, double) { return Value::undefined(); }, "3,1,4,5,2" },
    };
    for (auto const& test : cases) {
        auto array = make({ 3, 1, 4, 5, 2 });
        array->sort([&](Value const& a, Value const& b) { return test.answer(number_of(a), number_of(b)); });
        EXPECT_EQ(joined(array->elements()), test.expected) << test.name;
        EXPECT_TRUE(array->is_array()) << test.name;
    }

    // Elements held as references are handed over as their values.
    auto holder = ScriptObject::make();
    holder->set_dictionary_value(s("x"), n(7));
    auto with_reference = make({ 9 });
    with_reference->push(VariableReference::make(s("x"), holder.get(), true));
    with_reference->sort([](Value const& a, Value const& b) {
        EXPECT_FALSE(a.is_heap());
        EXPECT_FALSE(b.is_heap());
        return n(number_of(a) < number_of(b) ? 1 : -1);
    });
    EXPECT_EQ(joined(with_reference->elements()), "7,9");
}

TEST(ScriptObject, SortSurvivesAnyComparator)
{
    // Inconsistent answers and a comparator that changes the array while it
    // is being sorted: the result is a permutation of the elements the sort
    // started with, and nothing is read out of bounds.
    std::vector<double> numbers;
    for (int i = 0; i < 200; ++i)
        numbers.push_back(i);
    auto array = ScriptObject::make_array();
    for (double number : numbers)
        array->push(n(number));
    unsigned state = 12345;
    array->sort([&](Value const&, Value const&) {
        state = state * 1103515245u + 12345u;
        if (state % 7 == 0)
            array->elements().clear();
        else if (state % 5 == 0)
            array->push(n(-1));
        return n(double(int(state >> 16) % 3 - 1));
    });
    std::vector<double> sorted;
    for (auto const& element : array->elements())
        sorted.push_back(number_of(element));
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, numbers);

    auto empty = ScriptObject::make_array();
    int calls = 0;
    empty->sort([&](Value const&, Value const&) { ++calls; return n(1); });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(empty->length(), 0u);
}

TEST(ScriptObject, ALargeDictionaryListsEachKeyOnceInFirstInsertionOrder)
{
    // Past a few keys the listed keys are searched through a hash set; the
    // list must say the same as the small form: order of first insertion,
    // number and text as two keys, a deleted key listed again at the end.
    auto key = [](int i) { return s(std::string("k").append(std::to_string(i)).c_str()); };
    auto dictionary = ScriptObject::make();
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        dictionary->set_dictionary_value(key(i), n(i));
        expected.append(i ? ",k" : "k").append(std::to_string(i));
    }
    for (int i = 0; i < 40; i += 3)  // stored again: not listed again
        dictionary->set_dictionary_value(key(i), n(-i));
    EXPECT_EQ(joined(dictionary->keys()), expected);
    EXPECT_EQ(dictionary->length(), 40u);

    dictionary->set_dictionary_value(n(1), s("number"));
    dictionary->set_dictionary_value(s("1"), s("text"));
    dictionary->set_dictionary_value(n(1), s("number again"));
    EXPECT_EQ(joined(dictionary->keys()), expected + ",1,1");
    EXPECT_EQ(text(*dictionary->dictionary().find(n(1))), "number again");
    EXPECT_EQ(text(*dictionary->dictionary().find(s("1"))), "text");

    dictionary->delete_property(s("k5"));
    dictionary->delete_property(s("k0"));
    dictionary->set_dictionary_value(s("k5"), n(5));
    dictionary->set_dictionary_value(s("k5"), n(6));
    std::string after = "k1,k2,k3,k4";
    for (int i = 6; i < 40; ++i)
        after.append(",k").append(std::to_string(i));
    after += ",1,1,k5";
    EXPECT_EQ(joined(dictionary->keys()), after);
    EXPECT_EQ(text(*dictionary->dictionary().find(s("k5"))), "6");

    // A copy searches its own keys.
    auto copy = dictionary->copy();
    copy->set_dictionary_value(s("k0"), n(0));
    copy->set_dictionary_value(s("k1"), n(1));
    EXPECT_EQ(joined(copy->keys()), after + ",k0");
    EXPECT_EQ(joined(dictionary->keys()), after);
}
