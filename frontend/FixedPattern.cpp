#include "frontend/FixedPattern.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zentu {

namespace {

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
char16_t ascii_lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
char16_t ascii_upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// How rare a character is in program text, roughly: lower-case letters by
// their frequency in English and code (the most common scores lowest), other
// characters as rarer than any letter.
int unit_rarity(char16_t c)
{
    constexpr std::u16string_view k_common_first = u"etaoinsrhldcumfpgwybvkxjqz";
    size_t index = k_common_first.find(c);
    return index == std::u16string_view::npos ? 100 : int(index);
}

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
        if (result.m_length == k_max_length)
            return std::nullopt;
        result.m_units[result.m_length++] = unit;
    }
    if (result.m_length == 0)
        return std::nullopt;
    // The scan looks for one unit of the pattern and checks the rest around
    // each hit: the rarer that unit is in program text, the fewer checks.
    int best = -1;
    for (size_t k = 0; k < result.m_length; ++k) {
        if (result.m_units[k].is_space)
            continue;
        int rarity = unit_rarity(result.m_units[k].lower);
        if (rarity > best) {
            best = rarity;
            result.m_anchor = k;
            result.m_has_anchor = true;
        }
    }
    return result;
}

namespace {

// The first index in [from, n) holding `a` or `b`, or n. The normaliser runs
// one such search per substitution over the whole module, so it compares
// eight units at a time where the processor can.
size_t find_unit(char16_t const* data, size_t from, size_t n, char16_t a, char16_t b)
{
    size_t i = from;
#if defined(__SSE2__)
    __m128i const va = _mm_set1_epi16(short(a));
    __m128i const vb = _mm_set1_epi16(short(b));
    for (; i + 8 <= n; i += 8) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + i));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(chunk, va), _mm_cmpeq_epi16(chunk, vb));
        int mask = _mm_movemask_epi8(hits);
        if (mask != 0)
            return i + size_t(__builtin_ctz(unsigned(mask))) / 2;
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == a || data[i] == b)
            return i;
    }
    return n;
}

}

size_t FixedPattern::find(TextView text, size_t from) const
{
    if (!m_has_anchor) {
        for (size_t i = from; i + m_length <= text.size(); ++i) {
            if (matches_at(text, i))
                return i;
        }
        return TextView::npos;
    }
    Unit const& anchor = m_units[m_anchor];
    char16_t const* data = text.data();
    size_t const n = text.size();
    size_t at = from + m_anchor;
    while (at < n) {
        at = find_unit(data, at, n, anchor.lower, anchor.upper);
        if (at == n)
            break;
        if (matches_at(text, at - m_anchor))
            return at - m_anchor;
        ++at;
    }
    return TextView::npos;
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
