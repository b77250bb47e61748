#include "support/LineText.h"

#include <cstdio>

namespace zentu {

namespace {

// The length of the escaped sequence at `i` (0 when the text there stands
// as it is), and the code point it is.
size_t escaped_length(std::string_view utf8, size_t i, bool keep_tabs, unsigned& code_point)
{
    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7f) {
        code_point = byte;
        return byte == '\t' && keep_tabs ? 0 : 1;
    }
    // C1 controls are U+0080 to U+009F: C2 80 to C2 9F.
    if (byte == 0xc2 && i + 1 < utf8.size()) {
        auto next = static_cast<unsigned char>(utf8[i + 1]);
        if (next >= 0x80 && next <= 0x9f) {
            code_point = next;
            return 2;
        }
    }
    // U+2028 and U+2029: E2 80 A8 and E2 80 A9.
    if (byte == 0xe2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80) {
        auto last = static_cast<unsigned char>(utf8[i + 2]);
        if (last == 0xa8 || last == 0xa9) {
            code_point = 0x2000 + last - 0x80;
            return 3;
        }
    }
    return 0;
}

}

bool needs_line_escapes(std::string_view utf8, bool keep_tabs)
{
    unsigned code_point = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (escaped_length(utf8, i, keep_tabs, code_point))
            return true;
    }
    return false;
}

std::string one_line_text(std::string_view utf8, bool keep_tabs)
{
    if (!needs_line_escapes(utf8, keep_tabs))
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size() + 16);
    char buffer[16];
    for (size_t i = 0; i < utf8.size();) {
        unsigned code_point = 0;
        size_t length = escaped_length(utf8, i, keep_tabs, code_point);
        if (!length) {
            out.push_back(utf8[i++]);
            continue;
        }
        i += length;
        switch (code_point) {
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (code_point < 0x80)
            std::snprintf(buffer, sizeof buffer, "\\x%02X", code_point);
        else
            std::snprintf(buffer, sizeof buffer, "\\u{%04X}", code_point);
        out += buffer;
    }
    return out;
}

}
