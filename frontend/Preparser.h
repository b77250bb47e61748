#pragma once

#include "support/Unicode.h"

#include <cstdint>
#include <vector>

namespace zentu {

// A map from a position of the program text to a token {length, value}.
// Every value the pre-parser records is the text at the position, so an entry
// stores its length only; `value` reads the text back.
class PositionTable {
public:
    void reset(size_t text_length)
    {
        m_lengths.assign(text_length, 0);
        m_long_lengths.clear();
    }
    bool has(size_t position) const { return position < m_lengths.size() && m_lengths[position] != 0; }
    uint32_t length(size_t position) const
    {
        if (position >= m_lengths.size())
            return 0;
        uint8_t short_length = m_lengths[position];
        return short_length == k_long ? long_length(position) : short_length;
    }
    TextView value(TextView text, size_t position) const { return text.substr(position, length(position)); }
    // Records an entry unless the position has one: the first entry stays.
    void add(size_t position, uint32_t length)
    {
        if (m_lengths[position] == 0)
            replace(position, length);
    }
    void replace(size_t position, uint32_t length);
    size_t entry_count() const;

private:
    // Nearly every token is shorter than 255 units; one byte per position
    // keeps the tables small enough to stay in cache, and the few longer
    // tokens (long string literals) are kept aside.
    static constexpr uint8_t k_long = 255;
    uint32_t long_length(size_t position) const;

    std::vector<uint8_t> m_lengths;  // 0: no entry (no token is empty)
    std::vector<std::pair<uint32_t, uint32_t>> m_long_lengths;  // sorted by position
};

// Scans the joined, normalised program text once and records what the parser
// must not discover character by character: single-quoted literals, names
// after "$", "->" and "function ", single white-space characters, and every
// terminal symbol outside literals.
class Preparser {
public:
    void preparseText(TextView text);

    PositionTable const& strings() const { return m_strings; }
    PositionTable const& identifiers() const { return m_identifiers; }
    PositionTable const& whiteSpaces() const { return m_white_spaces; }
    PositionTable const& rangeResults() const { return m_range_results; }

    // Reference passes done with the regex engine, pattern for pattern (the
    // terminal pass tests quote parity with the look-ahead, as written). Slow;
    // used by tests to check the direct scanners. Tables must come from
    // `preparseText` or the other reference passes in pass order.
    void preparse_strings_with_regex_engine(TextView text);
    void preparse_identifiers_with_regex_engine(TextView text);
    void preparse_terminals_with_regex_engine(TextView text);
    void preparse_white_spaces_with_regex_engine(TextView text);

private:
    void scan_strings(TextView text);
    void scan_identifiers(TextView text);
    void scan_terminals(TextView text, std::vector<uint8_t> const& quotes_after_even);
    void claim_terminal(std::vector<uint8_t>& owner, size_t pattern_index, size_t position, uint32_t length);
    void scan_terminals_with_regex_engine(TextView text, std::vector<uint8_t> const& quotes_after_even);
    void scan_white_spaces(TextView text);
    void record_terminal(TextView text, size_t start, size_t length);

    PositionTable m_strings;
    PositionTable m_identifiers;
    PositionTable m_white_spaces;
    PositionTable m_range_results;
};

// The terminal patterns, in the order in which they claim positions.
std::vector<Text> const& terminal_patterns();

// True for the characters that the identifier pattern `[_a-z0-9]` accepts when
// matched without regard to case.
bool is_case_insensitive_identifier_char(char16_t c);

}
