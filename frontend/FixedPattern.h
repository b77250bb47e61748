#pragma once

#include "support/Unicode.h"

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
    // Compiles `pattern` (regex syntax). With `case_insensitive`, ASCII letters
    // match either case; see `text_needs_full_case_folding` for the rest.
    static std::optional<FixedPattern> compile(std::u16string_view pattern, bool case_insensitive);

    size_t length() const { return m_units.size(); }
    bool matches_at(TextView text, size_t position) const;

    // The characters a match can begin with, for first-character dispatch:
    // `starts_with_space` for a leading \s, otherwise the two ASCII cases.
    bool starts_with_space() const { return m_units.front().is_space; }
    char16_t first_lower() const { return m_units.front().lower; }
    char16_t first_upper() const { return m_units.front().upper; }

private:
    struct Unit {
        char16_t lower { 0 };
        char16_t upper { 0 };
        bool is_space { false };
    };
    std::vector<Unit> m_units;
};

// True when `text` holds a character whose full case folding is made of ASCII
// letters although it is not ASCII itself (the long s, the Kelvin sign, sharp s,
// the Latin ligatures). Case-insensitive regex matching can match such a
// character against ASCII letters of a pattern; FixedPattern does not, so
// callers fall back to the regex engine for such texts.
bool text_needs_full_case_folding(TextView text);

}
