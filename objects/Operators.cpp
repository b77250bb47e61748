#include "objects/Operators.h"

#include "objects/JsonForms.h"

#include "support/NumberText.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace zentu {

namespace {

bool string_is(Value const& value, std::u16string_view text) { return value.is_string() && value.as_string() == text; }

// == treats these on the left (or right) specially ...
bool null_like(Value const& value)
{
    return value.is_missing() || value.is_null() || (value.is_number() && value.as_number() == 0)
        || string_is(value, u"0") || string_is(value, u"NULL") || string_is(value, u"<null>");
}

// ... and compares them true only with these.
bool empty_like(Value const& value)
{
    return value.is_null() || string_is(value, u"") || string_is(value, u"NULL") || string_is(value, u"0")
        || (value.is_number() && value.as_number() == 0);
}

// The remainder of two numbers as 64-bit integers, with the sign of the
// dividend. What cannot be an integer (not finite, out of range) and a zero
// divisor give nan rather than undefined behaviour.
double integer_remainder(double dividend, double divisor)
{
    constexpr double k_limit = 9223372036854775807.0;
    if (!std::isfinite(dividend) || !std::isfinite(divisor) || std::fabs(dividend) >= k_limit || std::fabs(divisor) >= k_limit)
        return std::nan("");
    auto a = int64_t(dividend);
    auto b = int64_t(divisor);
    if (b == 0)
        return std::nan("");
    if (b == -1)
        return 0;  // INT64_MIN % -1 overflows; every remainder by -1 is 0
    return double(a % b);
}

}

Value make_into_number(Value const& value)
{
    if (value.is_string()) {
        Text const& text = value.as_string();
        if (text == u"true")
            return Value::boolean(true);
        if (text == u"false")
            return Value::boolean(false);
        return Value::number(leading_decimal_number(text));
    }
    if (value.is_number())
        return value;
    if (value.kind() == Value::Kind::Undefined)
        return Value::boolean(false);
    return Value::number(0);
}

double number_of(Value const& value) { return make_into_number(value).as_number(); }

Text make_into_string(Value const& value)
{
    if (value.is_string())
        return value.as_string();
    if (value.is_number())
        return format_number(value.as_number());
    return {};
}

std::u16string_view type_of(Value const& value)
{
    Value current = value;
    while (current.is_list() && !current.as_list().items().empty())
        current = current.as_list().items().front();
    switch (current.kind()) {
    case Value::Kind::Missing:
    case Value::Kind::Undefined:
        return u"undefined";
    case Value::Kind::Null:
        return u"NULL";
    case Value::Kind::Number:
        return current.is_boolean() ? u"boolean" : u"number";
    case Value::Kind::Operator:
        return u"undefined";
    case Value::Kind::Heap:
        break;
    }
    if (current.is_string())
        return u"number";
    return current.as_heap()->type_of();
}

Value resolve_variable_return(Value value)
{
    // Wrappers may wrap wrappers (a reference to a variable holding a
    // return result); each is read in turn.
    while (value.is_heap() && value.as_heap()->is_wrapper())
        value = value.as_heap()->unwrap();
    return value;
}

Value resolve(Value value)
{
    value = resolve_variable_return(std::move(value));
    if (value.is_list())
        value = resolve_value_array(std::move(value));
    return value;
}

Value build_value_list(Value left, char16_t op, Value right)
{
    // A long expression hands each operator the list of everything to its
    // right: flattening it by a copy would cost the square of its length.
    // A list nobody else holds takes the new items in front instead.
    if (right.is_list() && right.as_heap()->is_sole_reference()) {
        HostList& rest = right.as_list();
        rest.prepend(Value::operator_marker(op));
        rest.prepend(std::move(left));
        return right;
    }
    std::vector<Value> items;
    items.push_back(std::move(left));
    items.push_back(Value::operator_marker(op));
    if (right.is_list()) {
        auto const& rest = right.as_list().items();
        items.insert(items.end(), rest.begin(), rest.end());
    } else {
        items.push_back(std::move(right));
    }
    return HostList::make(std::move(items));
}

Value numeric_division(Value left, Value right)
{
    std::vector<Value> division;
    division.push_back(std::move(left));
    division.push_back(Value::operator_marker(u'/'));
    division.push_back(std::move(right));
    return HostList::make({ HostList::make(std::move(division)) });
}

Value unary_minus(Value operand)
{
    if (operand.is_list() && operand.as_heap()->is_sole_reference()) {
        operand.as_list().prepend(Value::operator_marker(u'-'));
        return operand;
    }
    std::vector<Value> items;
    items.push_back(Value::operator_marker(u'-'));
    if (operand.is_list()) {
        auto const& elements = operand.as_list().items();
        items.insert(items.end(), elements.begin(), elements.end());
    } else {
        items.push_back(std::move(operand));
    }
    return HostList::make(std::move(items));
}

Value set_paranthesis(Value value)
{
    if (value.is_object() || value.is_heap(HeapObject::Type::EvaluationReference))
        return value;
    return HostList::make({ std::move(value) });
}

namespace {

// One step of a value list: the operand combined into the accumulator by the
// operator written before it.
void combine(Value& accumulator, char16_t pending, Value operand)
{
    switch (pending) {
    case 0:
        accumulator = std::move(operand);
        break;
    case u'.':
        // The joined string is the accumulator's alone, so the rest of a
        // chain of "." appends to it instead of copying it once per term.
        if (accumulator.is_string() && accumulator.as_heap()->is_sole_reference()) {
            auto* joined = static_cast<ScriptString*>(accumulator.as_heap());
            if (operand.is_string())
                joined->append(operand.as_string());
            else
                joined->append(make_into_string(operand));
        } else {
            accumulator = Value::string(make_into_string(accumulator) + make_into_string(operand));
        }
        break;
    case u'+':
        accumulator = Value::number(number_of(accumulator) + number_of(operand));
        break;
    case u'-':
        accumulator = Value::number(number_of(accumulator) - number_of(operand));
        break;
    case u'*':
        accumulator = Value::number(number_of(accumulator) * number_of(operand));
        break;
    case u'/':
        accumulator = Value::number(number_of(accumulator) / number_of(operand));
        break;
    case u'%':
        accumulator = Value::number(integer_remainder(number_of(accumulator), number_of(operand)));
        break;
    default:
        break;  // an unknown operator skips its operand
    }
}

}

Value resolve_value_array(Value value)
{
    if (!value.is_list())
        return value;
    // Lists nest as deep as the expression's parentheses ("-(-(-(1)))"
    // nests a list per level), so the lists still open around the current
    // one wait on a stack of their own (allocated only when lists nest).
    // Each holds its list: an element could, in principle, refer back to it.
    struct Open {
        explicit Open(Value value)
            : list(std::move(value))
        {
        }
        Value list;
        size_t position { 0 };
        Value accumulator;
        char16_t pending { 0 };
    };
    Open current(std::move(value));
    std::vector<Open> outer;
    while (true) {
        auto const& items = current.list.as_list().items();
        if (current.position == items.size()) {
            if (outer.empty())
                return std::move(current.accumulator);
            Value finished = std::move(current.accumulator);
            current = std::move(outer.back());
            outer.pop_back();
            combine(current.accumulator, current.pending, std::move(finished));
            continue;
        }
        Value const& element = items[current.position++];
        if (element.is_operator()) {
            current.pending = element.as_operator();
            continue;
        }
        Value operand = resolve_variable_return(element);
        if (operand.is_list()) {
            outer.push_back(std::move(current));
            current = Open(std::move(operand));
            continue;
        }
        combine(current.accumulator, current.pending, std::move(operand));
    }
}

Value equals(Value const& left_operand, Value const& right_operand)
{
    Value left = resolve(left_operand);
    Value right = resolve(right_operand);
    if (null_like(left))
        return Value::number(empty_like(right) ? 1 : 0);
    if (null_like(right))
        return Value::number(empty_like(left) ? 1 : 0);
    if (left.is_function())
        return Value::number(right.is_heap() && right.as_heap() == left.as_heap() ? 1 : 0);
    bool left_object = left.is_object();
    bool right_object = right.is_object();
    if (left_object != right_object)
        return Value::number(0);
    if (left_object) {
        if (left.as_heap() == right.as_heap())
            return Value::number(1);
        return Value::number(structures_equal(to_json_structure(left), to_json_structure(right)) ? 1 : 0);
    }
    if (left.is_number() && right.is_number())
        return Value::boolean(left.as_number() == right.as_number());
    if (left.is_string() || right.is_string()) {
        if (left.is_number())
            left = Value::string(make_into_string(left));
        if (right.is_number())
            right = Value::string(make_into_string(right));
        if (left.is_string() && right.is_string())
            return Value::number(left.as_string() == right.as_string() ? 1 : 0);
        return Value::number(0);
    }
    return Value::number(0);
}

Value inequality(Value const& left, Value const& right)
{
    return Value::number(number_of(equals(left, right)) != 0 ? 0 : 1);
}

Value equals_strong(Value const& left, Value const& right)
{
    bool same_type = type_of(resolve(left)) == type_of(resolve(right));
    return Value::number(same_type && number_of(equals(left, right)) != 0 ? 1 : 0);
}

Value inequality_strong(Value const& left, Value const& right)
{
    return Value::number(number_of(equals_strong(left, right)) != 0 ? 0 : 1);
}

Value greater(Value const& left, Value const& right)
{
    return Value::number(number_of(resolve(left)) > number_of(resolve(right)) ? 1 : 0);
}

Value less(Value const& left, Value const& right)
{
    return Value::number(number_of(resolve(left)) < number_of(resolve(right)) ? 1 : 0);
}

Value greater_equals(Value const& left, Value const& right)
{
    return Value::number(number_of(resolve(left)) >= number_of(resolve(right)) ? 1 : 0);
}

Value less_equals(Value const& left, Value const& right)
{
    return Value::number(number_of(resolve(left)) <= number_of(resolve(right)) ? 1 : 0);
}

bool truth(Value const& value) { return number_of(resolve(value)) != 0; }

Value negate_value(Value const& value)
{
    Value operand = resolve(value);
    if (operand.is_object())
        return Value::boolean(false);
    return Value::boolean(!truth(operand));
}

Value parse_input_variable(Value value)
{
    if (value.is_string() || value.is_number())
        return value;
    value = resolve_value_array(std::move(value));
    while (value.is_list() && !value.as_list().items().empty()) {
        Value first = value.as_list().items().front();
        value = std::move(first);
    }
    return resolve(std::move(value));
}

}
