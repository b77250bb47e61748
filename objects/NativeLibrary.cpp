/*
 * Builds built-in libraries and gives their native bodies their arguments.
 * register_native_functions stores one script function per native body. call_native packs the
 * arguments as a list inside a list, which is the form call_arguments unpacks. The *_form helpers
 * resolve an argument once and then convert it.
 */
#include "objects/NativeLibrary.h"

#include "objects/Operators.h"

#include <cmath>
#include <limits>

namespace zentu {

void register_native_functions(ScriptObject& library, std::vector<NativeFunction> functions)
{
    library.is_global_object = true;
    for (auto& function : functions) {
        auto script_function = ScriptFunction::make();
        // The same string value is both the function's identifier and its key in the library.
        Value name = Value::string(Text(function.name));
        script_function->identifier = name;
        script_function->prototype = Ref<ScriptObject>(&library);
        script_function->set_closure(u"main", std::move(function.body));
        library.set_member(name, script_function.value());
    }
}

std::vector<Value> call_arguments(Value const& parameter_values)
{
    // A non-list, an empty list or a first element that is not a list all mean a call without
    // arguments.
    if (!parameter_values.is_list() || parameter_values.as_list().items().empty())
        return {};
    Value const& first = parameter_values.as_list().items().front();
    if (!first.is_list())
        return {};
    return first.as_list().items();
}

Value argument(std::vector<Value> const& arguments, size_t index)
{
    return index < arguments.size() ? arguments[index] : Value::undefined();
}

Value resolved_argument(std::vector<Value> const& arguments, size_t index)
{
    return parse_input_variable(argument(arguments, index));
}

Value null_text() { return Value::string(Text(u"NULL")); }

Text string_form(Value const& value) { return make_into_string(parse_input_variable(value)); }

double number_form(Value const& value) { return number_of(parse_input_variable(value)); }

int32_t integer_form(Value const& value)
{
    // Truncation goes toward zero, and nan gives 0. Out-of-range numbers saturate: -7.9 gives -7,
    // 3e9 gives 2147483647.
    double number = std::trunc(number_form(value));
    if (std::isnan(number))
        return 0;
    constexpr double low = std::numeric_limits<int32_t>::min();
    constexpr double high = std::numeric_limits<int32_t>::max();
    return int32_t(number < low ? low : number > high ? high : number);
}

Value call_native(ScriptFunction& function, std::vector<Value> arguments)
{
    NativeBody const* body = function.closure(u"main");
    // A function with no "main" closure answers an empty Value without running anything.
    if (!body)
        return Value();
    for (auto& argument_value : arguments)
        argument_value = parse_input_variable(std::move(argument_value));
    // Element 0 of the outer list is the argument list, as call_arguments expects.
    Value parameter_values = HostList::make({ HostList::make(std::move(arguments)) });
    return (*body)(parameter_values, function);
}

}
