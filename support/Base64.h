#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentu {

// Standard Base64 (RFC 4648) with padding and no line breaks.
std::string base64_encode(std::string_view bytes);
// Decodes, skipping every character outside the Base64 alphabet.
std::string base64_decode_lenient(std::string_view text);

// Decodes padded standard Base64; nothing when the text holds anything
// else (line breaks included).
std::optional<std::string> base64_decode(std::string_view text);

// Percent-encodes UTF-8 text, keeping unencoded the characters a URL query
// may hold as they are: letters, digits and -._~!$&'()*+,;=:@/?
std::string percent_encode_query(std::string_view utf8);

}
