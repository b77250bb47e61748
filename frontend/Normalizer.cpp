#include "frontend/Normalizer.h"

#include "frontend/FixedPattern.h"
#include "frontend/PreparserDefinition.h"
#include "support/RegexEngine.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <cstdlib>

namespace zentu {

namespace {

// Patterns that the direct matchers below implement exactly.
constexpr std::u16string_view k_remove_white_space = u"\\s+";
constexpr std::u16string_view k_remove_bang_comment = u"!/\\*.*?\\*/!s";

// The text being normalised and, when a diagnostic needs them, the source
// offsets of its units. Every step except a growing replacement works in
// place: a substitution that keeps the length (most keyword substitutions
// do) rewrites units where they are, and a removal compacts the text.
class Buffer {
public:
    Buffer(TextView source, bool track_origins)
        : m_text(source)
        , m_track(track_origins)
    {
        if (m_track) {
            m_origin.resize(source.size());
            for (uint32_t i = 0; i < source.size(); ++i)
                m_origin[i] = i;
        }
    }

    Text& text() { return m_text; }
    bool tracks_origins() const { return m_track; }
    std::vector<uint32_t>& origin() { return m_origin; }

    // Compaction: keeps units [from, to) at the write position.
    void keep(size_t& write, size_t from, size_t to)
    {
        if (write != from) {
            std::copy(m_text.begin() + long(from), m_text.begin() + long(to), m_text.begin() + long(write));
            if (m_track)
                std::copy(m_origin.begin() + long(from), m_origin.begin() + long(to), m_origin.begin() + long(write));
        }
        write += to - from;
    }
    // Compaction: writes replacement units for the match [start, start + length).
    void put(size_t& write, TextView replacement, size_t start, size_t length)
    {
        for (size_t k = 0; k < replacement.size(); ++k) {
            m_text[write + k] = replacement[k];
            if (m_track)
                m_origin[write + k] = m_origin[start + std::min(k, length == 0 ? 0 : length - 1)];
        }
        write += replacement.size();
    }
    void truncate(size_t length)
    {
        m_text.resize(length);
        if (m_track)
            m_origin.resize(length);
    }

    NormalizedText take() { return { std::move(m_text), std::move(m_origin) }; }

private:
    Text m_text;
    std::vector<uint32_t> m_origin;
    bool m_track;
};

// Step 1: delete every shortest run from "/*" to the next "*/", left to right.
void remove_block_comments(Buffer& buffer)
{
    Text& t = buffer.text();
    size_t const n = t.size();
    size_t write = 0, read = 0;
    while (read < n) {
        size_t open = t.find(u"/*", read);
        if (open == Text::npos)
            break;
        size_t close = t.find(u"*/", open + 2);
        if (close == Text::npos)
            break;  // no later "/*" can close either
        buffer.keep(write, read, open);
        read = close + 2;
    }
    buffer.keep(write, read, n);
    buffer.truncate(write);
}

// Step 2: inside every quote-to-quote run, spaces become '#' so that the
// white-space removal keeps them. Escapes are not considered here.
void protect_literal_spaces(Text& t)
{
    size_t i = 0;
    while (true) {
        size_t open = t.find(u'\'', i);
        if (open == Text::npos)
            return;
        size_t close = t.find(u'\'', open + 1);
        if (close == Text::npos)
            return;
        for (size_t k = open + 1; k < close; ++k) {
            if (t[k] == u' ')
                t[k] = u'#';
        }
        i = close + 1;
    }
}

void remove_white_space(Buffer& buffer)
{
    Text& t = buffer.text();
    size_t write = 0, run_start = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (is_regex_space(t[i])) {
            buffer.keep(write, run_start, i);
            run_start = i + 1;
        }
    }
    buffer.keep(write, run_start, t.size());
    buffer.truncate(write);
}

// `!/\*.*?\*/!s`: "!/*", the shortest run of non-line-terminators, "*/!s".
void remove_bang_comments(Buffer& buffer)
{
    Text& t = buffer.text();
    size_t const n = t.size();
    size_t write = 0, read = 0, i = 0;
    while (i < n) {
        size_t open = t.find(u"!/*", i);
        if (open == Text::npos)
            break;
        size_t match_end = Text::npos;
        for (size_t k = open + 3; k < n; ++k) {
            if (t.compare(k, 4, u"*/!s") == 0) {
                match_end = k + 4;
                break;
            }
            if (is_line_terminator(t[k]))
                break;
        }
        if (match_end == Text::npos) {
            i = open + 1;
            continue;
        }
        buffer.keep(write, read, open);
        read = i = match_end;
    }
    buffer.keep(write, read, n);
    buffer.truncate(write);
}

// Replaces every left-to-right, non-overlapping match of a fixed-length
// pattern by a replacement no longer than the match, in place. Matching
// reads only units at or after the current position, which the writes
// (always at or before it) have not touched, so this equals matching the
// whole input first.
void replace_fixed(Buffer& buffer, FixedPattern const& pattern, TextView replacement)
{
    Text& t = buffer.text();
    size_t const n = t.size();
    size_t const length = pattern.length();
    size_t match = pattern.find(t, 0);
    if (match == Text::npos)
        return;
    if (replacement.size() == length) {
        // Same length: rewrite the matches where they are.
        for (; match != Text::npos; match = pattern.find(t, match + length)) {
            size_t write = match;
            buffer.put(write, replacement, match, length);
        }
        return;
    }
    size_t write = 0, read = 0;
    for (; match != Text::npos; match = pattern.find(t, match + length)) {
        buffer.keep(write, read, match);
        buffer.put(write, replacement, match, length);
        read = match + length;
    }
    buffer.keep(write, read, n);
    buffer.truncate(write);
}

void replace_with_regex_engine(Buffer& buffer, TextView pattern, TextView replacement)
{
    RegexEngine engine(pattern, 0);
    Text text;
    std::vector<uint32_t> origin;
    if (buffer.tracks_origins()) {
        engine.replace_all(buffer.text(), buffer.origin(), replacement, text, origin);
        buffer.origin() = std::move(origin);
    } else {
        text = engine.replace_all(buffer.text(), replacement);
    }
    buffer.text() = std::move(text);
}

struct Step {
    enum class Kind { RemoveWhiteSpace, RemoveBangComments, Fixed, Engine } kind;
    Text pattern;
    Text replacement;
    std::optional<FixedPattern> fixed;
};

// The substitution list compiled once: each entry gets the direct matcher
// that implements it exactly, or the regex engine.
std::vector<Step> const& substitution_plan()
{
    static std::vector<Step> const plan = [] {
        std::vector<Step> steps;
        for (auto const& [pattern, replacement] : preprocessing_substitutions()) {
            Step step { Step::Kind::Engine, pattern, replacement, std::nullopt };
            bool literal_replacement = replacement.find_first_of(u"$\\") == Text::npos;
            if (pattern == k_remove_white_space && replacement.empty()) {
                step.kind = Step::Kind::RemoveWhiteSpace;
            } else if (pattern == k_remove_bang_comment && replacement.empty()) {
                step.kind = Step::Kind::RemoveBangComments;
            } else if (auto fixed = FixedPattern::compile(pattern, false);
                       fixed && literal_replacement && replacement.size() <= fixed->length()) {
                step.kind = Step::Kind::Fixed;
                step.fixed = std::move(fixed);
            }
            steps.push_back(std::move(step));
        }
        return steps;
    }();
    return plan;
}

}

std::vector<std::pair<Text, Text>> const& preprocessing_substitutions()
{
    return PreparserDefinition::embedded().substitutions;
}

NormalizedText preprocess(TextView source, bool track_origins)
{
    Buffer buffer(source, track_origins);
    remove_block_comments(buffer);
    protect_literal_spaces(buffer.text());
    for (Step const& step : substitution_plan()) {
        switch (step.kind) {
        case Step::Kind::RemoveWhiteSpace:
            remove_white_space(buffer);
            break;
        case Step::Kind::RemoveBangComments:
            remove_bang_comments(buffer);
            break;
        case Step::Kind::Fixed:
            replace_fixed(buffer, *step.fixed, step.replacement);
            break;
        case Step::Kind::Engine:
            replace_with_regex_engine(buffer, step.pattern, step.replacement);
            break;
        }
    }
    return buffer.take();
}

Text preprocess_with_regex_engine(TextView source)
{
    Text text(source);
    text = RegexEngine(u"\\/\\*.*?\\*\\/", RegexEngine::k_dot_all).replace_all(text, u"");
    text = RegexEngine(u"'[^']*'", 0).map_matches(text, [](Text match) {
        for (auto& c : match) {
            if (c == u' ')
                c = u'#';
        }
        return match;
    });
    for (auto const& [pattern, replacement] : preprocessing_substitutions())
        text = RegexEngine(pattern, 0).replace_all(text, replacement);
    return text;
}

}
