/*
 * The Unicode helpers that are not inline: UTF-8 to UTF-16 through ICU's two-pass u_strFromUTF8,
 * UTF-16 to UTF-8 one code point at a time through append_utf8, the White_Space lookup behind
 * is_regex_space, and ASCII-only lowercasing.
 */
#include "support/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace zentu {

bool utf8_to_utf16(std::string_view utf8, Text& out)
{
    out.clear();
    if (utf8.empty())
        return true;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // The first call only measures: with no buffer ICU reports the needed length along with a
    // buffer-overflow status, which is not a failure here.
    u_strFromUTF8(nullptr, 0, &length, utf8.data(), int32_t(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    status = U_ZERO_ERROR;
    out.resize(size_t(length));
    // The second call fills the sized string; invalid UTF-8 fails in either pass, and `out` is
    // left empty.
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), length, nullptr, utf8.data(), int32_t(utf8.size()), &status);
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    return true;
}

std::string utf16_to_utf8(TextView text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        append_utf8(out, code_point_at(text, i));
    return out;
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        // Example: U+00E9 gives C3 A9.
        out.push_back(char(0xc0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        if (c >= 0xd800 && c <= 0xdfff)
            c = 0xfffd;
        out.push_back(char(0xe0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c <= 0x10ffff) {
        out.push_back(char(0xf0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else {
        append_utf8(out, 0xfffd);
    }
}

bool is_regex_space_slow(char32_t c)
{
    // The regex engine's \s is the Unicode White_Space property; a unit test
    // compares this against the engine over the whole Basic Multilingual Plane.
    return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
}

std::string ascii_lowercase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

}
