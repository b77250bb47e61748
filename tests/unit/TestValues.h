#pragma once

#include "objects/NativeLibrary.h"
#include "objects/Value.h"
#include "support/Unicode.h"

#include <gtest/gtest.h>
#include <string_view>
#include <vector>

// Short makers for the values unit tests build all the time.
namespace zentu::test {

inline Text u16(std::string_view utf8)
{
    Text out;
    utf8_to_utf16(utf8, out);
    return out;
}

inline Value n(double value) { return Value::number(value); }

inline Value s(char const* text)
{
    Text out;
    utf8_to_utf16(text, out);
    return Value::string(std::move(out));
}

// Calls a library's function by name the way the call machinery does; the
// test fails when the library has no function of that name.
inline Value call_library_function(ScriptObject& library, char const* name, std::vector<Value> arguments)
{
    Value function = library.get_dictionary_value(s(name), false, false);
    EXPECT_TRUE(function.is_function()) << name;
    if (!function.is_function())
        return Value();
    return call_native(function.as_function(), std::move(arguments));
}

}
