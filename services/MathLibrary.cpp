#include "services/MathLibrary.h"

#include "objects/JsonForms.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "support/NumberText.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace zentu {

namespace {

using Arguments = std::vector<Value>;

// The value an argument has for the host: a number as it is, a string the
// number its leading characters spell, anything else 0. ("true" is 0 here:
// the host does not read words.)
double host_number(Value const& argument_value)
{
    Value value = parse_input_variable(argument_value);
    if (value.is_number())
        return value.as_number();
    if (value.is_string())
        return leading_decimal_number(value.as_string());
    return 0;
}

int32_t to_int32(double number)
{
    number = std::trunc(number);
    if (std::isnan(number))
        return 0;
    constexpr double low = std::numeric_limits<int32_t>::min();
    constexpr double high = std::numeric_limits<int32_t>::max();
    return int32_t(number < low ? low : number > high ? high : number);
}

float to_float(double number) { return float(number); }

// A whole number as an integer value; what has no integer (not finite, out
// of range) stays a floating point value.
Value integral(double number)
{
    if (std::isfinite(number) && std::fabs(number) < 9.2e18)
        return Value::integer(int64_t(number));
    return Value::number(number);
}

// A uniform draw from 0 up to, not including, the bound.
uint32_t uniform(uint32_t bound) { return bound == 0 ? 0 : arc4random_uniform(bound); }

Value mod(Arguments const& arguments)
{
    int32_t a = to_int32(host_number(argument(arguments, 0)));
    int32_t b = to_int32(host_number(argument(arguments, 1)));
    // NOTE: a zero divisor (and the one overflowing division) gives 0.
    if (b == 0 || (a == std::numeric_limits<int32_t>::min() && b == -1))
        return Value::integer(0);
    return Value::integer(a % b);
}

Value random_number(Arguments const& arguments)
{
    int64_t low = integer_form(argument(arguments, 0));
    int64_t high = integer_form(argument(arguments, 1));
    // NOTE: a range that runs backwards gives its low end, where the 32-bit
    // bound would wrap to a huge one.
    if (high < low)
        return Value::integer(low);
    return Value::integer(low + int64_t(uniform(uint32_t(high - low + 1))));
}

Value equals(Arguments const& arguments)
{
    Value a = parse_input_variable(argument(arguments, 0));
    Value b = parse_input_variable(argument(arguments, 1));
    return Value::integer(host_equal(a, b) ? 1 : 0);
}

Value random_int(Arguments const& arguments)
{
    Value n = parse_input_variable(argument(arguments, 0));
    if (!n.is_number())
        return Value();
    int32_t bound = to_int32(n.as_number());
    // NOTE: a negative bound gives 0, where it would wrap to a huge one.
    return Value::integer(bound <= 0 ? 0 : int64_t(uniform(uint32_t(bound))));
}

}

Ref<ScriptObject> make_math_library()
{
    auto library = ScriptObject::make();
    register_native_functions(*library, {
        { u"mod", arguments_body(mod) },
        { u"pow", arguments_body([](Arguments const& a) {
              return Value::number(std::pow(to_float(host_number(argument(a, 0))), to_float(host_number(argument(a, 1)))));
          }) },
        { u"abs", arguments_body([](Arguments const& a) { return Value::number(std::fabs(to_float(host_number(argument(a, 0))))); }) },
        { u"random_number", arguments_body(random_number) },
        { u"mult", arguments_body([](Arguments const& a) { return Value::number(host_number(argument(a, 0)) * host_number(argument(a, 1))); }) },
        { u"floor", arguments_body([](Arguments const& a) { return integral(std::floor(to_float(number_form(argument(a, 0))))); }) },
        { u"round", arguments_body([](Arguments const& a) { return integral(std::round(to_float(number_form(argument(a, 0))))); }) },
        { u"equals", arguments_body(equals) },
        { u"round_number", arguments_body([](Arguments const& a) { return Value::number(std::round(to_float(number_form(argument(a, 0))))); }) },
        { u"random_int", arguments_body(random_int) },
    });
    return library;
}

}
