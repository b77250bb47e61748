#include "frontend/Preparser.h"

#include "frontend/FixedPattern.h"
#include "frontend/PreparserDefinition.h"
#include "support/RegexEngine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace zentu {

void PositionTable::replace(size_t position, uint32_t length)
{
    if (length < k_long) {
        if (m_lengths[position] == k_long) {
            auto it = std::lower_bound(m_long_lengths.begin(), m_long_lengths.end(), std::pair<uint32_t, uint32_t>(uint32_t(position), 0));
            m_long_lengths.erase(it);
        }
        m_lengths[position] = uint8_t(length);
        return;
    }
    auto key = std::pair<uint32_t, uint32_t>(uint32_t(position), 0);
    auto it = std::lower_bound(m_long_lengths.begin(), m_long_lengths.end(), key);
    if (it != m_long_lengths.end() && it->first == position)
        it->second = length;
    else
        m_long_lengths.insert(it, { uint32_t(position), length });
    m_lengths[position] = k_long;
}

uint32_t PositionTable::long_length(size_t position) const
{
    auto it = std::lower_bound(m_long_lengths.begin(), m_long_lengths.end(), std::pair<uint32_t, uint32_t>(uint32_t(position), 0));
    return it != m_long_lengths.end() && it->first == position ? it->second : 0;
}

size_t PositionTable::entry_count() const
{
    size_t count = 0;
    for (auto length : m_lengths)
        count += length != 0;
    return count;
}

std::vector<Text> const& terminal_patterns()
{
    return PreparserDefinition::embedded().terminals;
}

bool is_case_insensitive_identifier_char(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || is_ascii_digit(c) || c == u'_'
        // The long s and the Kelvin sign fold to 's' and 'k'.
        || c == 0x17f || c == 0x212a;
}

namespace {

// parity[i] is 1 when an even number of single quotes follows position i,
// that is, when a match ending at i lies outside string literals. Computing
// it once replaces the look-ahead that would scan to the end per match.
std::vector<uint8_t> even_quotes_after(TextView text)
{
    std::vector<uint8_t> parity(text.size() + 1);
    uint8_t even = 1;
    parity[text.size()] = even;
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == u'\'')
            even ^= 1;
        parity[i] = even;
    }
    return parity;
}

// The end (exclusive) of the single-quoted literal opening at `open`, as the
// pattern `(['])((?:\\\1|(?:(?!\1)).)*)(\1)` finds it, or npos. The loop takes
// backslash-quote pairs whole; when no closing quote follows, the engine backs
// off to the last such pair and lets its quote close the literal.
size_t string_literal_end(TextView text, size_t open)
{
    size_t const n = text.size();
    size_t last_pair = TextView::npos;
    size_t j = open + 1;
    while (j < n) {
        char16_t c = text[j];
        if (c == u'\\' && j + 1 < n && text[j + 1] == u'\'') {
            last_pair = j;
            j += 2;
            continue;
        }
        if (c == u'\'')
            return j + 1;
        if (is_line_terminator(c))
            break;
        ++j;
    }
    return last_pair == TextView::npos ? TextView::npos : last_pair + 2;
}

bool is_prefix_ci(TextView text, size_t at, std::u16string_view lower_word)
{
    if (at + lower_word.size() > text.size())
        return false;
    for (size_t k = 0; k < lower_word.size(); ++k) {
        char16_t c = text[at + k];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != lower_word[k])
            return false;
    }
    return true;
}

}

void Preparser::preparseText(TextView text)
{
    m_strings.reset(text.size());
    m_identifiers.reset(text.size());
    m_white_spaces.reset(text.size());
    m_range_results.reset(text.size());
    scan_strings(text);
    scan_identifiers(text);
    auto parity = even_quotes_after(text);
    if (text_needs_full_case_folding(text))
        scan_terminals_with_regex_engine(text, parity);
    else
        scan_terminals(text, parity);
    scan_white_spaces(text);
}

void Preparser::scan_strings(TextView text)
{
    size_t i = 0;
    while (true) {
        size_t open = text.find(u'\'', i);
        if (open == TextView::npos)
            return;
        size_t end = string_literal_end(text, open);
        if (end == TextView::npos) {
            i = open + 1;
            continue;
        }
        m_strings.add(open, uint32_t(end - open));
        i = end;
    }
}

void Preparser::scan_identifiers(TextView text)
{
    size_t const n = text.size();
    size_t i = 0;
    while (i < n) {
        char16_t c = text[i];
        size_t prefix = 0;
        if (c == u'$')
            prefix = 1;
        else if (c == u'-' && i + 1 < n && text[i + 1] == u'>')
            prefix = 2;
        else if ((c == u'f' || c == u'F') && i + 9 <= n && is_prefix_ci(text, i, u"function") && is_regex_space(text[i + 8]))
            prefix = 9;
        if (prefix == 0) {
            ++i;
            continue;
        }
        size_t end = i + prefix;
        while (end < n && is_case_insensitive_identifier_char(text[end]))
            ++end;
        if (end == i + prefix) {
            ++i;
            continue;
        }
        // The name starts after the prefix only when the match holds the
        // prefix as written: "FUNCTION x" is matched, but does not contain
        // "function ", so the whole match is recorded.
        size_t name_start = i + prefix;
        if (prefix == 9 && text.substr(i, 9) != u"function ")
            name_start = i;
        if (!m_identifiers.has(name_start) && !m_strings.has(name_start))
            m_identifiers.add(name_start, uint32_t(end - name_start));
        i = end;
    }
}

void Preparser::record_terminal(TextView text, size_t start, size_t length)
{
    size_t head = text[start] == u' ' ? 1 : 0;
    size_t tail = text[start + length - 1] == u' ' ? 1 : 0;
    if (head + tail >= length)
        return;
    size_t position = start + head;
    if (m_range_results.has(position) || m_strings.has(position) || m_identifiers.has(position))
        return;
    m_range_results.add(position, uint32_t(length - head - tail));
}

namespace {

// The terminal patterns compiled once, with a dispatch table: for each ASCII
// character the patterns that can begin with it, in list order.
struct TerminalTable {
    struct Candidate {
        uint8_t pattern;
    };
    static constexpr size_t k_max_per_char = 12;
    std::vector<std::optional<FixedPattern>> compiled;
    std::array<std::array<Candidate, k_max_per_char>, 128> by_first_char {};
    std::array<uint8_t, 128> count_by_first_char {};
    // For each ASCII first character, the ASCII characters that may follow
    // it in a match of one of its candidates (every character where a
    // one-unit pattern is among them): most positions inside names rule all
    // their candidates out by the next unit alone.
    std::array<std::array<uint64_t, 2>, 128> second_by_first_char {};
    std::vector<uint8_t> by_space;
    std::vector<uint8_t> needs_engine;  // patterns outside the direct matcher's shape

    bool may_follow(char16_t first, char16_t second) const
    {
        return second >= 128 || (second_by_first_char[first][second >> 6] >> (second & 63) & 1);
    }

    TerminalTable()
    {
        auto const& patterns = terminal_patterns();
        for (size_t k = 0; k < patterns.size(); ++k) {
            compiled.push_back(FixedPattern::compile(patterns[k], true));
            auto const& fixed = compiled.back();
            if (!fixed || k > 0xfe) {
                needs_engine.push_back(uint8_t(k));
                continue;
            }
            Candidate candidate { uint8_t(k) };
            if (fixed->starts_with_space()) {
                by_space.push_back(uint8_t(k));
                continue;
            }
            for (char16_t first : { fixed->first_lower(), fixed->first_upper() }) {
                if (first >= 128 || count_by_first_char[first] == k_max_per_char) {
                    needs_engine.push_back(uint8_t(k));
                    break;
                }
                auto& list = by_first_char[first];
                auto& count = count_by_first_char[first];
                if (count == 0 || list[count - 1].pattern != k)
                    list[count++] = candidate;
            }
        }
        for (char16_t first = 0; first < 128; ++first) {
            auto& second = second_by_first_char[first];
            for (uint8_t j = 0; j < count_by_first_char[first]; ++j) {
                auto const& fixed = *compiled[by_first_char[first][j].pattern];
                for (char16_t c = 0; c < 128; ++c) {
                    if (fixed.length() == 1 || fixed.unit_matches(1, c))
                        second[c >> 6] |= uint64_t(1) << (c & 63);
                }
            }
        }
    }
};

TerminalTable const& terminal_table()
{
    static TerminalTable const table;
    return table;
}

}

void Preparser::scan_terminals(TextView text, std::vector<uint8_t> const& quotes_after_even)
{
    TerminalTable const& table = terminal_table();
    auto const& patterns = terminal_patterns();

    // Each pattern's matches are found left to right without overlap, so a
    // pattern cannot start again before its previous match ended. Where two
    // patterns record at one position, the earlier pattern in the list wins,
    // as if the patterns had been applied one after another.
    size_t const n = text.size();
    std::vector<size_t> resume(patterns.size(), 0);
    std::vector<uint8_t> owner(n, 0xff);
    auto try_pattern = [&](size_t k, size_t i) {
        if (i < resume[k])
            return;
        auto const& fixed = *table.compiled[k];
        // The second unit rejects most candidates before the full comparison.
        if (fixed.length() > 1 && (i + 1 >= n || !fixed.unit_matches(1, text[i + 1])))
            return;
        if (!fixed.matches_at(text, i))
            return;
        size_t end = i + fixed.length();
        if (!quotes_after_even[end])
            return;  // inside a literal: the engine would retry one later
        resume[k] = end;
        size_t head = text[i] == u' ' ? 1 : 0;
        size_t tail = text[end - 1] == u' ' ? 1 : 0;
        if (head + tail < fixed.length())
            claim_terminal(owner, k, i + head, uint32_t(fixed.length() - head - tail));
    };
    for (size_t i = 0; i < n; ++i) {
        char16_t c = text[i];
        // No terminal holds a quote, so a match starting at i ends before the
        // next quote and has the quote parity of i + 1: where that parity
        // says "inside a literal", nothing can be recorded.
        if (!quotes_after_even[i + 1])
            continue;
        if (c < 0x80 && (i + 1 >= n || table.may_follow(c, text[i + 1]))) {
            auto const& list = table.by_first_char[c];
            for (uint8_t j = 0, count = table.count_by_first_char[c]; j < count; ++j)
                try_pattern(list[j].pattern, i);
        }
        if (is_regex_space(c)) {
            for (uint8_t k : table.by_space)
                try_pattern(k, i);
        }
    }
    for (uint8_t k : table.needs_engine) {
        // A pattern outside the direct matcher's shape: find its matches with
        // the engine and merge them by the same first-pattern-wins rule.
        RegexEngine engine(patterns[k], RegexEngine::k_case_insensitive);
        size_t from = 0, start = 0, length = 0;
        while (engine.find_from(text, from, start, length)) {
            if (length == 0 || !quotes_after_even[start + length]) {
                from = start + 1;
                continue;
            }
            from = start + length;
            size_t head = text[start] == u' ' ? 1 : 0;
            size_t tail = text[start + length - 1] == u' ' ? 1 : 0;
            if (head + tail < length)
                claim_terminal(owner, k, start + head, uint32_t(length - head - tail));
        }
    }
}

void Preparser::claim_terminal(std::vector<uint8_t>& owner, size_t pattern_index, size_t position, uint32_t length)
{
    // Literals and prefixed names keep their positions; the string and name
    // tables are complete before terminals are scanned.
    if (owner[position] <= pattern_index || m_strings.has(position) || m_identifiers.has(position))
        return;
    owner[position] = uint8_t(pattern_index);
    m_range_results.replace(position, length);
}

void Preparser::scan_terminals_with_regex_engine(TextView text, std::vector<uint8_t> const& quotes_after_even)
{
    // Texts with characters that fold to ASCII letters: every pattern goes
    // through the engine, with the precomputed quote parity for the look-ahead.
    for (auto const& pattern : terminal_patterns()) {
        RegexEngine engine(pattern, RegexEngine::k_case_insensitive);
        size_t from = 0, start = 0, length = 0;
        while (engine.find_from(text, from, start, length)) {
            if (length == 0 || !quotes_after_even[start + length]) {
                from = start + 1;
                continue;
            }
            from = start + length;
            record_terminal(text, start, length);
        }
    }
}

void Preparser::scan_white_spaces(TextView text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (is_regex_space(text[i]))
            m_white_spaces.add(i, 1);
    }
}

void Preparser::preparse_strings_with_regex_engine(TextView text)
{
    m_strings.reset(text.size());
    RegexEngine engine(u"(['])((?:\\\\\\1|(?:(?!\\1)).)*)(\\1)", RegexEngine::k_case_insensitive);
    engine.for_each_match(text, [&](size_t start, size_t length) { m_strings.add(start, uint32_t(length)); });
}

void Preparser::preparse_identifiers_with_regex_engine(TextView text)
{
    m_identifiers.reset(text.size());
    RegexEngine engine(u"(\\$|\\-\\>|function\\s)[_a-z0-9]+", RegexEngine::k_case_insensitive);
    engine.for_each_match(text, [&](size_t start, size_t length) {
        TextView match = text.substr(start, length);
        size_t prefix = 0;
        if (match.find(u'$') != TextView::npos)
            prefix = 1;
        else if (match.find(u"->") != TextView::npos)
            prefix = 2;
        else if (match.find(u"function ") != TextView::npos)
            prefix = 9;
        size_t name_start = start + prefix;
        if (!m_identifiers.has(name_start) && !m_strings.has(name_start))
            m_identifiers.add(name_start, uint32_t(length - prefix));
    });
}

void Preparser::preparse_terminals_with_regex_engine(TextView text)
{
    m_range_results.reset(text.size());
    for (auto const& pattern : terminal_patterns()) {
        Text full = pattern + u"(?=([^']*'[^']*')*[^']*$)";
        RegexEngine engine(full, RegexEngine::k_case_insensitive);
        engine.for_each_match(text, [&](size_t start, size_t length) { record_terminal(text, start, length); });
    }
}

void Preparser::preparse_white_spaces_with_regex_engine(TextView text)
{
    m_white_spaces.reset(text.size());
    RegexEngine engine(u"\\s", 0);
    engine.for_each_match(text, [&](size_t start, size_t) { m_white_spaces.add(start, 1); });
}

}
