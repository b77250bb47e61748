#include "frontend/FixedPattern.h"

namespace zentu {

namespace {

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
char16_t ascii_lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
char16_t ascii_upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool is_regex_meta(char16_t c)
{
    return std::u16string_view(u".^$|()[]{}*+?\\").find(c) != std::u16string_view::npos;
}

}

std::optional<FixedPattern> FixedPattern::compile(std::u16string_view pattern, bool case_insensitive)
{
    FixedPattern result;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        Unit unit;
        if (c == u'\\') {
            if (i + 1 >= pattern.size())
                return std::nullopt;
            char16_t escaped = pattern[++i];
            if (escaped == u's') {
                unit.is_space = true;
            } else if (escaped < 0x80 && !is_ascii_letter(escaped) && !is_ascii_digit(escaped)) {
                unit.lower = unit.upper = escaped;
            } else {
                return std::nullopt;
            }
        } else if (is_regex_meta(c) || c >= 0x80 || c == u'#' || c == u' ') {
            // '#' and ' ' are literal by default but change meaning under the
            // free-spacing flag; keep this class to the plain cases.
            if (c != u'#' && c != u' ')
                return std::nullopt;
            unit.lower = unit.upper = c;
        } else if (case_insensitive && is_ascii_letter(c)) {
            unit.lower = ascii_lower(c);
            unit.upper = ascii_upper(c);
        } else {
            unit.lower = unit.upper = c;
        }
        result.m_units.push_back(unit);
    }
    if (result.m_units.empty())
        return std::nullopt;
    return result;
}

bool FixedPattern::matches_at(TextView text, size_t position) const
{
    if (position + m_units.size() > text.size())
        return false;
    for (size_t k = 0; k < m_units.size(); ++k) {
        char16_t c = text[position + k];
        Unit const& unit = m_units[k];
        if (unit.is_space) {
            if (!is_regex_space(c))
                return false;
        } else if (c != unit.lower && c != unit.upper) {
            return false;
        }
    }
    return true;
}

bool text_needs_full_case_folding(TextView text)
{
    for (char16_t c : text) {
        if (c < 0xdf)
            continue;
        // Kept in step with the Unicode case-folding table by a unit test that
        // scans every code point.
        if (c == 0xdf || c == 0x17f || c == 0x1e9e || c == 0x212a || (c >= 0xfb00 && c <= 0xfb06))
            return true;
    }
    return false;
}

}
