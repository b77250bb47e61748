#pragma once

#include "support/Unicode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zentu {

// A replacement keeps the keyword it matched ("return\n" becomes "return#"):
// its k-th unit takes the origin of the match's k-th unit (the last one's
// beyond the match), so positions in a keyword still point at the keyword
// in the source.
void append_replacement_origins(std::vector<uint32_t>& out, std::vector<uint32_t> const& in, size_t match_start,
    size_t match_length, size_t replacement_length);

// The regular-expression engine (ICU syntax and semantics) behind a small
// interface. The front end uses it where no direct matcher exists, and the
// tests use it as the reference for every direct matcher.
class RegexEngine {
public:
    static constexpr uint32_t k_case_insensitive = 1;
    static constexpr uint32_t k_dot_all = 2;
    // For patterns that come from a program, not from the front end: a
    // match gives up once it has run for k_time_limit steps of the engine
    // (about a millisecond each) or its backtracking needs more than
    // k_stack_limit bytes. A search that gives up finds nothing.
    static constexpr uint32_t k_bounded = 4;
    static constexpr int32_t k_time_limit = 1000;
    static constexpr int32_t k_stack_limit = 8 << 20;

    // The pattern must be valid; the front end compiles only fixed patterns.
    RegexEngine(TextView pattern, uint32_t flags);
    ~RegexEngine();
    RegexEngine(RegexEngine const&) = delete;
    RegexEngine& operator=(RegexEngine const&) = delete;

    bool is_valid() const { return m_valid; }

    // Calls `on_match(start, length)` for every left-to-right,
    // non-overlapping match, as a find loop would report them. False when a
    // bounded search gave up (after the matches reported so far).
    bool for_each_match(TextView text, std::function<void(size_t, size_t)> const& on_match) const;

    // The first match starting at or after `from`; false when none. A
    // bounded search that gives up finds none and sets `gave_up`.
    bool find_from(TextView text, size_t from, size_t& start, size_t& length, bool* gave_up = nullptr) const;

    // Whether the pattern matches at the beginning of `text` (it need not
    // consume all of it).
    bool looking_at(TextView text) const;

    Text replace_all(TextView text, TextView replacement) const;
    // As replace_all, carrying a per-unit origin: kept units keep theirs,
    // replacement units take the origin of the match's first unit.
    void replace_all(TextView text, std::vector<uint32_t> const& origin, TextView replacement,
        Text& out_text, std::vector<uint32_t>& out_origin) const;
    // Replaces every match by what `map` makes of its text.
    Text map_matches(TextView text, std::function<Text(Text)> const& map) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
    bool m_valid { false };
    bool m_bounded { false };
};

}
