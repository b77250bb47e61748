#include "services/search/PathText.h"

namespace zentu {

namespace {

// The length of the well-formed UTF-8 sequence at `bytes[i]` and its code
// point, or 0 when the bytes there do not form one. The escapes themselves
// do not decode either: they stand for bytes.
size_t decode_one(std::string_view bytes, size_t i, char32_t& code_point)
{
    size_t length = decode_utf8(bytes, i, code_point);
    if (length != 0 && code_point >= k_first_byte_escape && code_point <= k_last_byte_escape)
        return 0;
    return length;
}

}

Text path_text(std::string_view bytes)
{
    Text text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t code_point;
        size_t length = decode_one(bytes, i, code_point);
        if (length == 0) {
            text.push_back(char16_t(k_first_byte_escape - 0x80 + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        if (code_point >= 0x10000) {
            code_point -= 0x10000;
            text.push_back(char16_t(0xD800 + (code_point >> 10)));
            text.push_back(char16_t(0xDC00 + (code_point & 0x3FF)));
        } else {
            text.push_back(char16_t(code_point));
        }
        i += length;
    }
    return text;
}

std::string path_bytes(TextView text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = code_point_at(text, i);
        if (c >= k_first_byte_escape && c <= k_last_byte_escape)
            bytes.push_back(char(c - k_first_byte_escape + 0x80));
        else
            append_utf8(bytes, c);  // a lone surrogate names no file: U+FFFD
    }
    return bytes;
}

bool has_byte_escapes(TextView text)
{
    for (char16_t unit : text) {
        if (unit >= k_first_byte_escape && unit <= k_last_byte_escape)
            return true;
    }
    return false;
}

}
