#pragma once

#include "support/Unicode.h"

#include <cstddef>
#include <cstdint>

namespace zentu::fuzz {

// Script text from raw fuzz bytes: UTF-8 when the bytes are UTF-8, else each
// byte as one character, so that every input reaches the front end.
inline Text text_of_bytes(uint8_t const* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<char const*>(data), size);
    Text text;
    if (utf8_to_utf16(bytes, text))
        return text;
    text.assign(bytes.begin(), bytes.end());
    return text;
}

}
