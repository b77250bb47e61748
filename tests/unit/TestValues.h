#pragma once

#include "objects/Value.h"
#include "support/Unicode.h"

// Short makers for the values unit tests build all the time.
namespace zentu::test {

inline Value n(double value) { return Value::number(value); }

inline Value s(char const* text)
{
    Text out;
    utf8_to_utf16(text, out);
    return Value::string(std::move(out));
}

}
