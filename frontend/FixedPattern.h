#pragma once

#include "support/Unicode.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace zentu {

// A regular expression of fixed length built only from literal characters,
// escaped punctuation and the class \s, such as `public\s` or `\=\=\=`. Most
// patterns of the preprocessing and terminal tables have this shape; matching
// them directly is exact and far cheaper than running the regex engine over the
// whole program once per pattern. Patterns outside this shape are not
// compiled, and callers use the regex engine for them.
class FixedPattern {
public:
    static constexpr size_t k_max_length = 16;

    // Compiles `pattern` (regex syntax). With `case_insensitive`, ASCII letters
    // match either case; see `text_needs_full_case_folding` for the rest.
    static std::optional<FixedPattern> compile(std::u16string_view pattern, bool case_insensitive);

    size_t length() const { return m_length; }
    bool matches_at(TextView text, size_t position) const
    {
        if (position + m_length > text.size())
            return false;
        char16_t const* at = text.data() + position;
        for (size_t k = 0; k < m_length; ++k) {
            Unit const& unit = m_units[k];
            if (unit.is_space ? !is_regex_space(at[k]) : (at[k] != unit.lower && at[k] != unit.upper))
                return false;
        }
        return true;
    }

    // The first match at or after `from`, or npos. A scan for the pattern's
    // first literal unit finds the candidates; the pattern is then checked
    // around each one.
    size_t find(TextView text, size_t from) const;

    // Whether unit k of the pattern accepts the character c.
    bool unit_matches(size_t k, char16_t c) const
    {
        Unit const& unit = m_units[k];
        return unit.is_space ? is_regex_space(c) : (c == unit.lower || c == unit.upper);
    }

    // The characters a match can begin with, for first-character dispatch:
    // `starts_with_space` for a leading \s, otherwise the two ASCII cases.
    bool starts_with_space() const { return m_units[0].is_space; }
    char16_t first_lower() const { return m_units[0].lower; }
    char16_t first_upper() const { return m_units[0].upper; }

private:
    struct Unit {
        char16_t lower { 0 };
        char16_t upper { 0 };
        bool is_space { false };
    };
    std::array<Unit, k_max_length> m_units {};
    size_t m_length { 0 };
    size_t m_anchor { 0 };  // the first unit that is a literal, not \s
    bool m_has_anchor { false };
};

// True when `text` holds a character whose full case folding is made of ASCII
// letters although it is not ASCII itself (the long s, the Kelvin sign, sharp s,
// the Latin ligatures). Case-insensitive regex matching can match such a
// character against ASCII letters of a pattern; FixedPattern does not, so
// callers fall back to the regex engine for such texts.
bool text_needs_full_case_folding(TextView text);

}
