#pragma once

#include "support/Unicode.h"

#include <string>
#include <string_view>

namespace zentu {

// File names are bytes; scripts see text. A name that is valid UTF-8 reads as
// its text; each byte that does not decode becomes the lone code unit
// U+DC80 + (byte - 0x80), which no decoded text can hold, so the way back
// gives the very same bytes and such a file can still be opened by its path.
Text path_text(std::string_view bytes);
std::string path_bytes(TextView text);

}
