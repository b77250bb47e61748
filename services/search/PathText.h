#pragma once

#include "support/Unicode.h"

#include <string>
#include <string_view>

namespace zentu {

// File names are bytes; scripts see text. A name that is valid UTF-8 reads as
// its text. Each byte that does not decode becomes one private-use
// character, U+EF80 + (byte - 0x80), and the way back turns every character
// of that range into its byte again, so a name given back names the very
// same file.
//
// The escapes are ordinary characters, so such a name survives everything
// that carries text as UTF-8: log lines, SQLite, JSON, a web page and its
// messages. For the way back to be exact, a name that really holds one of
// those 128 characters has its bytes escaped one by one as well.
inline constexpr char16_t k_first_byte_escape = 0xEF80;
inline constexpr char16_t k_last_byte_escape = 0xEFFF;

Text path_text(std::string_view bytes);
std::string path_bytes(TextView text);

// Whether the text holds an escaped byte: a name that is not UTF-8 on disk.
bool has_byte_escapes(TextView text);

}
