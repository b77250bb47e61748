#include "services/search/PathText.h"

namespace zentu {

namespace {

// The length of the well-formed UTF-8 sequence at `bytes[i]` and its code
// point, or 0 when the bytes there do not form one.
size_t decode_one(std::string_view bytes, size_t i, char32_t& code_point)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    unsigned char lead = byte(i);
    size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code_point = (code_point << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, encoded surrogates and code points past U+10FFFF do
    // not decode; nor do the escapes themselves, which stand for bytes.
    if (code_point < minimum || (code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF
        || (code_point >= k_first_byte_escape && code_point <= k_last_byte_escape))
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
    auto put = [&](char32_t c) { append_utf8(bytes, c); };
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            put(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= k_first_byte_escape && unit <= k_last_byte_escape) {
            bytes.push_back(char(unit - k_first_byte_escape + 0x80));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            put(0xFFFD);  // a lone surrogate names no file
        } else {
            put(unit);
        }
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
