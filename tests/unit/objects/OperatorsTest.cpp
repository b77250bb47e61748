/*
 * Tests the operator helpers by building expressions the way the interpreter does, as a
 * right-recursive value list, then checking the text that resolve_value_array folds them into.
 * Further tests cover conversion to number, string and type name, loose and strict comparison,
 * negation, truth and argument folding. They also check the reference counting of heap payloads,
 * the kind tests and accessors of each heap value, and evaluation of parentheses nested a million
 * deep.
 */
#include "TestValues.h"
#include "objects/Operators.h"
#include "objects/ScriptFunction.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace zentu;
using namespace zentu::test;

namespace {

// Renders a value as the UTF-8 form of its script string conversion, so expectations can be plain
// literals such as "inf", or "" for null.
std::string text(Value const& value) { return utf16_to_utf8(make_into_string(value)); }
// UTF-8 form of the script type name, compared against plain literals below.
std::string type(Value const& value) { return utf16_to_utf8(type_of(value)); }

// An expression built as the interpreter builds it: the grammar is
// right-recursive, so each operator gets its left operand and the value of
// the rest of the expression.
struct Expression {
    // Holds the partly built value: a plain operand for a term, otherwise whatever
    // build_value_list or numeric_division returned.
    Value value;
};
// A lone operand with no operator; it closes the right-recursive chain.
Expression term(Value value) { return { std::move(value) }; }
// Joins the left operand and operator with the already built rest. For "2 + 3 * 4" the rest op(3,
// '*', 4) is built first and then joined with 2 and '+', so the nesting mirrors the grammar, not
// precedence.
Expression op(Value left, char16_t o, Expression right)
{
    // Division is not put into the list: numeric_division receives the left operand and the whole
    // right value, so "10 / 2 - 3" gives 10 / (2 - 3) = -10 and "1 + 10 / 5" gives 1 + 2 = 3.
    if (o == u'/')
        return { numeric_division(std::move(left), std::move(right.value)) };
    // Every other operator, '.' concatenation included, goes into the value list that the fold
    // reads from left to right.
    return { build_value_list(std::move(left), o, std::move(right.value)) };
}
// Marks a value as parenthesised so the fold takes it as one operand; "2 + (3 * 4)" then gives 14
// instead of 20.
Value paren(Expression inner) { return set_paranthesis(std::move(inner.value)); }
Value evaluate(Expression expression) { return resolve_value_array(std::move(expression.value)); }

}

// Without precedence, "2 + 3 * 4" folds as (2 + 3) * 4 = 20.
TEST(Operators, FoldLeftToRightWithoutPrecedence)
{
    // Each case pairs the source text, used only in the failure message, with the built expression
    // and the expected text of its result.
    struct Case {
        char const* expression;
        Expression built;
        char const* result;
    };
    // The "-7 % 3" case is the negation of the folded 7 % 3 = 1. Division by zero gives inf, -inf
    // or nan, and remainder by zero gives nan. '+' converts strings to numbers, so 'x' + 1 is 1.
    // '.' joins text, and NULL adds nothing.
    Case const cases[] = {
        { "2 + 3 * 4", op(n(2), u'+', op(n(3), u'*', term(n(4)))), "20" },
        { "2 + (3 * 4)", op(n(2), u'+', term(paren(op(n(3), u'*', term(n(4)))))), "14" },
        { "10 - 2 - 3", op(n(10), u'-', op(n(2), u'-', term(n(3)))), "5" },
        { "7 % 3", op(n(7), u'%', term(n(3))), "1" },
        { "-7 % 3", { unary_minus(op(n(7), u'%', term(n(3))).value) }, "-1" },
        { "-3 % 3", { unary_minus(op(n(3), u'%', term(n(3))).value) }, "0" },
        { "10 / 2 - 3", op(n(10), u'/', op(n(2), u'-', term(n(3)))), "-10" },
        { "2 * 10 / 4", op(n(2), u'*', op(n(10), u'/', term(n(4)))), "5" },
        { "1 + 10 / 5", op(n(1), u'+', op(n(10), u'/', term(n(5)))), "3" },
        { "'a' . 1 . 2", op(s("a"), u'.', op(n(1), u'.', term(n(2)))), "a12" },
        { "1 . 2", op(n(1), u'.', term(n(2))), "12" },
        { "'3' + '4'", op(s("3"), u'+', term(s("4"))), "7" },
        { "'x' + 1", op(s("x"), u'+', term(n(1))), "1" },
        { "1 / 4", op(n(1), u'/', term(n(4))), "0.25" },
        { "10 / 2", op(n(10), u'/', term(n(2))), "5" },
        { "1 / 3", op(n(1), u'/', term(n(3))), "0.3333333333333333" },
        { "1 / 0", op(n(1), u'/', term(n(0))), "inf" },
        { "-1 / 0", { unary_minus(op(n(1), u'/', term(n(0))).value) }, "-inf" },
        { "0 / 0", op(n(0), u'/', term(n(0))), "nan" },
        { "5 % 0", op(n(5), u'%', term(n(0))), "nan" },
        { "'ab' . NULL", op(s("ab"), u'.', term(Value::null())), "ab" },
    };
    // The expression text is streamed into the failure message so a failing case can be told
    // apart.
    for (auto const& c : cases)
        EXPECT_EQ(text(evaluate(c.built)), c.result) << c.expression;
    // An empty list gives no value; a lone operand is itself.
    EXPECT_TRUE(resolve_value_array(HostList::make({})).is_missing());
    EXPECT_EQ(text(resolve_value_array(HostList::make({ s("x") }))), "x");
}

TEST(Operators, ConvertToNumbersStringsAndTypes)
{
    // The string "true" converts to a boolean, not a plain number.
    EXPECT_TRUE(make_into_number(s("true")).is_boolean());
    EXPECT_EQ(number_of(s("true")), 1);
    EXPECT_EQ(number_of(s("false")), 0);
    // Leading whitespace is skipped and reading stops at the first character that cannot continue
    // a number; text with no number gives 0.
    EXPECT_EQ(number_of(s(" 3.5x")), 3.5);
    EXPECT_EQ(number_of(s("abc")), 0);
    EXPECT_TRUE(make_into_number(Value::undefined()).is_boolean());
    EXPECT_EQ(number_of(Value::null()), 0);
    // A default Value counts as 0 like null, yet unlike undefined it does not convert to a
    // boolean.
    EXPECT_EQ(number_of(Value()), 0);
    EXPECT_FALSE(make_into_number(Value()).is_boolean());

    EXPECT_EQ(text(n(3)), "3");
    EXPECT_EQ(text(n(0.5)), "0.5");
    // Large numbers switch to exponent notation with an explicit sign.
    EXPECT_EQ(text(n(1e21)), "1e+21");
    // True prints as 1; null and undefined both print as empty text.
    EXPECT_EQ(text(Value::boolean(true)), "1");
    EXPECT_EQ(text(Value::null()), "");
    EXPECT_EQ(text(Value::undefined()), "");

    // type_of is expected to report "number" for a string and for a nested list, and "boolean" for
    // a negation result.
    EXPECT_EQ(type(s("abc")), "number");
    EXPECT_EQ(type(n(1)), "number");
    EXPECT_EQ(type(negate_value(n(0))), "boolean");
    EXPECT_EQ(type(Value::null()), "NULL");
    EXPECT_EQ(type(Value::undefined()), "undefined");
    EXPECT_EQ(type(Value()), "undefined");
    EXPECT_EQ(type(HostList::make({ HostList::make({ s("x") }) })), "number");
}

// Loose comparison depends on the kinds: "abc" against 0 is false in either order, while "0" == ""
// and "0" == "NULL" hold. '10' > '9' holds, so strings compare by number. Strict comparison still
// equates '5' and 5 but keeps true apart from 1.
TEST(Operators, CompareLooselyAndStrictly)
{
    struct Case {
        char const* comparison;
        Value result;
        // Read through number_of, so a boolean result counts as 1 or 0.
        double expected;
    };
    Case const cases[] = {
        { "'abc' == 0", equals(s("abc"), n(0)), 0 },
        { "0 == 'abc'", equals(n(0), s("abc")), 0 },
        { "0 == ''", equals(n(0), s("")), 1 },
        { "'0' == ''", equals(s("0"), s("")), 1 },
        { "'0' == 'NULL'", equals(s("0"), s("NULL")), 1 },
        { "5 == '5'", equals(n(5), s("5")), 1 },
        { "'5' == 5", equals(s("5"), n(5)), 1 },
        { "undefined == 0", equals(Value::undefined(), n(0)), 0 },
        { "NULL == NULL", equals(Value::null(), Value::null()), 1 },
        { "'a' == 'a'", equals(s("a"), s("a")), 1 },
        { "'a' == 'b'", equals(s("a"), s("b")), 0 },
        { "'a' != 'b'", inequality(s("a"), s("b")), 1 },
        { "'5' === 5", equals_strong(s("5"), n(5)), 1 },
        { "true === 1", equals_strong(Value::boolean(true), n(1)), 0 },
        { "'5' !== 5", inequality_strong(s("5"), n(5)), 0 },
        { "'10' > '9'", greater(s("10"), s("9")), 1 },
        { "2 < 1", less(n(2), n(1)), 0 },
        { "2 >= 2", greater_equals(n(2), n(2)), 1 },
        { "'x' <= 0", less_equals(s("x"), n(0)), 1 },
        { "(1 + 1) == 2", equals(op(n(1), u'+', term(n(1))).value, n(2)), 1 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(number_of(c.result), c.expected) << c.comparison;
    // Comparisons return a boolean-typed value, not a plain number.
    EXPECT_TRUE(equals(n(1), n(1)).is_boolean());
}

// negate_value treats 0 and "abc" as false and 2 as true; truth reads "1x" as true and "0" and
// undefined as false.
TEST(Operators, NegationTruthAndArgumentResolution)
{
    EXPECT_EQ(number_of(negate_value(n(0))), 1);
    EXPECT_EQ(number_of(negate_value(s("abc"))), 1);
    EXPECT_EQ(number_of(negate_value(n(2))), 0);
    EXPECT_FALSE(truth(s("0")));
    EXPECT_TRUE(truth(s("1x")));
    EXPECT_FALSE(truth(Value::undefined()));
    // Arguments: a list is evaluated first; a list without operators folds
    // to its last operand.
    EXPECT_EQ(text(parse_input_variable(HostList::make({ HostList::make({ s("first"), s("second") }) }))), "second");
    // A list holding an operator is folded as an expression: 1 + 2 = 3.
    EXPECT_EQ(text(parse_input_variable(op(n(1), u'+', term(n(2))).value)), "3");
    // An empty argument list gives a missing value, not undefined.
    EXPECT_TRUE(parse_input_variable(HostList::make({})).is_missing());
}

// Copies of a heap Value share one payload; it is destroyed once, when the last holder goes.
TEST(Value, HeapPayloadsAreSharedAndFreedOnce)
{
    // Counts live instances through the shared counter so the test sees construction and
    // destruction.
    struct Counted : HeapObject {
        explicit Counted(int* alive)
            : HeapObject(Type::HostItem)
            , m_alive(alive)
        {
            ++*m_alive;
        }
        ~Counted() override { --*m_alive; }
        int* m_alive;
    };
    int alive = 0;
    {
        // The Value takes the raw pointer; no delete follows, so only the Values can bring the
        // count back to 0.
        Value a = Value::heap(new Counted(&alive));
        Value b = a;
        // Moving leaves the source missing rather than holding a second reference.
        Value c = std::move(b);
        EXPECT_TRUE(b.is_missing());
        // A hundred more copies still leave one instance alive.
        std::vector<Value> many(100, c);
        // Overwriting a drops only its reference; c and the vector still hold the payload.
        a = Value::number(1);
        EXPECT_EQ(alive, 1);
        // A HostItem payload reports its type as "array".
        EXPECT_EQ(type(c), "array");
    }
    // Every holder has left scope; a second destruction would have driven the count to -1.
    EXPECT_EQ(alive, 0);
}

// Each value kind must answer true only to its own kind tests, and each accessor must return the
// very object the Value was made from.
TEST(Value, EachHeapKindAnswersItsOwnTestsAndAccessor)
{
    Ref<ScriptObject> object = ScriptObject::make();
    Ref<ScriptFunction> function = ScriptFunction::make();
    Ref<HostMap> map = HostMap::make();
    // The reference keeps the object as its context, which the last checks read back.
    Value reference = VariableReference::make(s("x"), object.get(), false);
    Value result = ReturnResult::make(n(7));

    struct Case {
        char const* name;
        Value value;
        // Expected answers of the seven kind tests, in the order the loop checks them.
        bool string, list, map, object, function, reference, result;
    };
    Case const cases[] = {
        { "number", n(1), false, false, false, false, false, false, false },
        { "null", Value::null(), false, false, false, false, false, false, false },
        { "string", s("a"), true, false, false, false, false, false, false },
        { "list", HostList::make({}), false, true, false, false, false, false, false },
        { "map", map.value(), false, false, true, false, false, false, false },
        { "object", object.value(), false, false, false, true, false, false, false },
        // A function is an object as well.
        { "function", function.value(), false, false, false, true, true, false, false },
        { "reference", reference, false, false, false, false, false, true, false },
        { "return result", result, false, false, false, false, false, false, true },
    };
    for (auto const& c : cases) {
        // Names the case in any failure inside the loop body.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.is_string(), c.string);
        EXPECT_EQ(c.value.is_list(), c.list);
        EXPECT_EQ(c.value.is_map(), c.map);
        EXPECT_EQ(c.value.is_object(), c.object);
        EXPECT_EQ(c.value.is_function(), c.function);
        EXPECT_EQ(c.value.is_variable_reference(), c.reference);
        EXPECT_EQ(c.value.is_return_result(), c.result);
        // The object and function lookups must return null exactly where the kind tests say the
        // value is not an object or function.
        EXPECT_EQ(script_object_of(c.value) != nullptr, c.object);
        EXPECT_EQ(script_function_of(c.value) != nullptr, c.function);
    }

    Value function_value = function.value();
    // A function value yields the same address through the function and the object accessor.
    EXPECT_EQ(&function_value.as_function(), function.get());
    EXPECT_EQ(&function_value.as_object(), function.get());
    EXPECT_EQ(&object.value().as_object(), object.get());
    EXPECT_EQ(&map.value().as_map(), map.get());
    EXPECT_EQ(reference.as_variable_reference().context(), object.get());
    EXPECT_EQ(result.as_return_result().result().as_number(), 7);
}

// A million levels of nesting, and one more, must still evaluate to the right value.
TEST(Operators, ParenthesesNestedAMillionDeepEvaluate)
{
    // -(-(-( ... (5) ... ))): a value list per level, each inside the next.
    for (size_t depth : { size_t(1000000), size_t(1000001) }) {
        Value value = n(5);
        for (size_t i = 0; i < depth; ++i)
            value = unary_minus(paren(term(std::move(value))));
        // Each level applies one unary minus, so an odd depth gives -5 and an even depth 5.
        EXPECT_EQ(evaluate(term(std::move(value))).as_number(), depth % 2 ? -5 : 5) << depth;
    }
    // Deep on the right of an operator too: 1 + (1 + (1 + ...)).
    Value sum = n(1);
    for (size_t i = 0; i < 1000000; ++i)
        sum = op(n(1), u'+', term(paren(term(std::move(sum))))).value;
    EXPECT_EQ(evaluate(term(std::move(sum))).as_number(), 1000001);
}
