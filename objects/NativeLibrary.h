#pragma once

#include "objects/ScriptFunction.h"

#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zentu {

// One script-visible function of a built-in library.
struct NativeFunction {
    std::u16string_view name;
    NativeBody body;
};

// The registration pattern every built-in library follows: for each function,
// in the library's order, a script function without script body is stored
// in the library's dictionary under its name (the plain store), with the
// library as its prototype and the native body as its "main" closure.
// The library and its functions hold each other: whoever ends a library
// (the interpreter, at the end of a run) calls its `unset()`.
void register_native_functions(ScriptObject& library, std::vector<NativeFunction> functions);

// The arguments of a call: element 0 of the parameter-values list, in call
// order. A missing argument is absent; `argument` reads it as undefined.
std::vector<Value> call_arguments(Value const& parameter_values);
Value argument(std::vector<Value> const& arguments, size_t index);

// An argument resolved once more (references read, value lists evaluated,
// result wrappers removed), as most bodies read their arguments.
Value resolved_argument(std::vector<Value> const& arguments, size_t index);

// The plain string "NULL" that many functions answer; not the null value.
Value null_text();

// The argument forms the libraries read.
Text string_form(Value const& value);      // resolved, then as a string
double number_form(Value const& value);    // resolved, then as a number
int32_t integer_form(Value const& value);  // the number truncated to 32 bits (saturating)

// Calls a library function's native body the way the call machinery does
// (each argument resolved first), for hosts and tests.
Value call_native(ScriptFunction& function, std::vector<Value> arguments);

// A native body made from a function of the call's arguments alone (most
// library functions need neither the parameter-values list nor the
// function object).
template<typename Function>
NativeBody arguments_body(Function function)
{
    return [function = std::move(function)](Value const& parameter_values, ScriptFunction&) {
        return function(call_arguments(parameter_values));
    };
}
// The same for a plain function, so that an overloaded name picks the
// overload that takes the arguments.
inline NativeBody arguments_body(Value (*function)(std::vector<Value> const&))
{
    return arguments_body<Value (*)(std::vector<Value> const&)>(function);
}

}
