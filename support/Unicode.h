#pragma once

#include <string>
#include <string_view>

namespace zentu {

// Program text is UTF-16, like the platform strings the language was written
// against: every position in the front end is a UTF-16 code-unit index.
using Text = std::u16string;
using TextView = std::u16string_view;

// Converts UTF-8 to UTF-16. Returns false when the input is not valid UTF-8;
// `out` is then left empty.
bool utf8_to_utf16(std::string_view utf8, Text& out);

// Converts UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(TextView text);
// The text with A-Z made a-z and every other byte as it is (names and
// origins compared without regard to case).
std::string ascii_lowercase(std::string_view text);

// Appends the UTF-8 bytes of one code point. UTF-8 cannot carry a
// surrogate or a value past U+10FFFF: those are written as U+FFFD, so the
// output is always valid UTF-8.
void append_utf8(std::string& out, char32_t c);

// The length (1 to 4) of the well-formed UTF-8 sequence at `bytes[at]`; 0
// when the bytes there form none: a continuation byte, a lead byte that can
// start nothing, a sequence cut short, an overlong form, an encoded
// surrogate or a value past U+10FFFF. Inline: the JSON reader checks every
// string byte beyond ASCII with it.
inline size_t utf8_sequence_length(std::string_view bytes, size_t at)
{
    auto byte = [&](size_t k) -> unsigned { return at + k < bytes.size() ? static_cast<unsigned char>(bytes[at + k]) : 0u; };
    auto continuation = [&](size_t k) { return (byte(k) & 0xc0) == 0x80; };
    if (at >= bytes.size())
        return 0;
    unsigned const lead = byte(0);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        // After E0 a second byte below A0 makes an overlong form; after ED
        // one above 9F a surrogate.
        unsigned const second = byte(1);
        if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f))
            return 0;
        return continuation(1) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        // After F0 a second byte below 90 makes an overlong form; after F4
        // one above 8F a value past U+10FFFF.
        unsigned const second = byte(1);
        if ((lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f))
            return 0;
        return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// The same, with the sequence's code point in `code_point` when there is one.
inline size_t decode_utf8(std::string_view bytes, size_t at, char32_t& code_point)
{
    static constexpr char32_t lead_bits[] = { 0, 0x7f, 0x1f, 0x0f, 0x07 };
    size_t const length = utf8_sequence_length(bytes, at);
    if (length == 0)
        return 0;
    char32_t c = static_cast<unsigned char>(bytes[at]) & lead_bits[length];
    for (size_t k = 1; k < length; ++k)
        c = c << 6 | (static_cast<unsigned char>(bytes[at + k]) & 0x3f);
    code_point = c;
    return length;
}

// The code point at `text[i]`: a surrogate pair read whole, with `i` moved
// onto its second half; otherwise the unit itself, a lone surrogate too.
inline char32_t code_point_at(TextView text, size_t& i)
{
    char32_t c = text[i];
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] <= 0xdfff) {
        ++i;
        return 0x10000 + ((c - 0xd800) << 10) + (char32_t(text[i]) - 0xdc00);
    }
    return c;
}

bool is_regex_space_slow(char32_t c);

// True for the characters the regular-expression class \s matches.
inline bool is_regex_space(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0d);
    return is_regex_space_slow(c);
}

// True for the characters that end a line for the regular-expression ".".
inline bool is_line_terminator(char16_t c)
{
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

inline bool is_ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A character of a name as scripts write them (variables, members,
// functions): ASCII letters, digits, "_", and anything beyond ASCII.
inline bool is_name_character(char16_t c)
{
    return c == u'_' || is_ascii_digit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0x80;
}

}
