#pragma once

#include "objects/Value.h"
#include "support/Unicode.h"

#include <string_view>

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

}
