#include "frontend/Normalizer.h"

#include "frontend/FixedPattern.h"
#include "frontend/RegexEngine.h"
#include "support/EmbeddedDefinitions.h"
#include "support/Json.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zentu {

// A replacement keeps the keyword it matched ("return\n" becomes "return#"):
// its k-th unit takes the origin of the match's k-th unit, so positions in a
// keyword still point at the keyword in the source.
void append_replacement_origins(std::vector<uint32_t>& out, std::vector<uint32_t> const& in, size_t match_start,
    size_t match_length, size_t replacement_length)
{
    for (size_t k = 0; k < replacement_length; ++k) {
        size_t from = match_start + std::min(k, match_length == 0 ? 0 : match_length - 1);
        out.push_back(from < in.size() ? in[from] : (in.empty() ? 0 : in.back()));
    }
}

namespace {

// Patterns that the direct matchers below implement exactly.
constexpr std::u16string_view k_remove_white_space = u"\\s+";
constexpr std::u16string_view k_remove_bang_comment = u"!/\\*.*?\\*/!s";

// Step 1: delete every shortest run from "/*" to the next "*/", left to right.
void remove_block_comments(NormalizedText const& in, NormalizedText& out)
{
    Text const& t = in.text;
    size_t const n = t.size();
    size_t i = 0;
    while (i < n) {
        size_t open = t.find(u"/*", i);
        if (open == Text::npos)
            break;
        size_t close = t.find(u"*/", open + 2);
        if (close == Text::npos)
            break;  // no later "/*" can close either
        out.text.append(t, i, open - i);
        out.origin.insert(out.origin.end(), in.origin.begin() + long(i), in.origin.begin() + long(open));
        i = close + 2;
    }
    out.text.append(t, i, n - i);
    out.origin.insert(out.origin.end(), in.origin.begin() + long(i), in.origin.end());
}

// Step 2: inside every quote-to-quote run, spaces become '#' so that the
// white-space removal keeps them. Escapes are not considered here.
void protect_literal_spaces(NormalizedText& text)
{
    Text& t = text.text;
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

void remove_white_space(NormalizedText const& in, NormalizedText& out)
{
    for (size_t i = 0; i < in.text.size(); ++i) {
        if (!is_regex_space(in.text[i])) {
            out.text.push_back(in.text[i]);
            out.origin.push_back(in.origin[i]);
        }
    }
}

// `!/\*.*?\*/!s`: "!/*", the shortest run of non-line-terminators, "*/!s".
void remove_bang_comments(NormalizedText const& in, NormalizedText& out)
{
    Text const& t = in.text;
    size_t const n = t.size();
    size_t copied = 0;
    size_t i = 0;
    while (i < n) {
        size_t open = t.find(u"!/*", i);
        if (open == Text::npos)
            break;
        size_t k = open + 3;
        size_t match_end = Text::npos;
        for (; k < n; ++k) {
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
        out.text.append(t, copied, open - copied);
        out.origin.insert(out.origin.end(), in.origin.begin() + long(copied), in.origin.begin() + long(open));
        copied = i = match_end;
    }
    out.text.append(t, copied, n - copied);
    out.origin.insert(out.origin.end(), in.origin.begin() + long(copied), in.origin.end());
}

// Replaces every left-to-right, non-overlapping match of a fixed-length
// pattern.
void replace_fixed(NormalizedText const& in, NormalizedText& out, FixedPattern const& pattern, TextView replacement)
{
    Text const& t = in.text;
    size_t const n = t.size();
    size_t const length = pattern.length();
    size_t copied = 0;
    bool const leading_space = pattern.starts_with_space();
    char16_t const first = pattern.first_lower();
    size_t i = 0;
    while (i + length <= n) {
        char16_t c = t[i];
        bool candidate = leading_space ? is_regex_space(c) : (c == first || c == pattern.first_upper());
        if (!candidate || !pattern.matches_at(t, i)) {
            ++i;
            continue;
        }
        out.text.append(t, copied, i - copied);
        out.origin.insert(out.origin.end(), in.origin.begin() + long(copied), in.origin.begin() + long(i));
        out.text.append(replacement);
        append_replacement_origins(out.origin, in.origin, i, length, replacement.size());
        copied = i = i + length;
    }
    out.text.append(t, copied, n - copied);
    out.origin.insert(out.origin.end(), in.origin.begin() + long(copied), in.origin.end());
}

void replace_with_regex_engine(NormalizedText const& in, NormalizedText& out, TextView pattern, TextView replacement)
{
    RegexEngine engine(pattern, 0);
    engine.replace_all(in.text, in.origin, replacement, out.text, out.origin);
}

}

std::vector<std::pair<Text, Text>> const& preprocessing_substitutions()
{
    static std::vector<std::pair<Text, Text>> const substitutions = [] {
        std::vector<std::pair<Text, Text>> list;
        JsonValue document;
        std::string error;
        if (!JsonValue::parse(embedded_definition("preparser.json"), document, error)) {
            std::fprintf(stderr, "internal error: preparser definition: %s\n", error.c_str());
            std::abort();
        }
        for (JsonValue const& pair : document.find("substitutions")->as_array()) {
            Text pattern, replacement;
            utf8_to_utf16(pair.as_array().at(0).as_string(), pattern);
            utf8_to_utf16(pair.as_array().at(1).as_string(), replacement);
            list.emplace_back(std::move(pattern), std::move(replacement));
        }
        return list;
    }();
    return substitutions;
}

NormalizedText preprocess(TextView source)
{
    NormalizedText current;
    current.text.assign(source);
    current.origin.resize(source.size());
    for (uint32_t i = 0; i < source.size(); ++i)
        current.origin[i] = i;

    NormalizedText next;
    auto advance = [&] {
        std::swap(current, next);
        next.text.clear();
        next.origin.clear();
    };

    remove_block_comments(current, next);
    advance();
    protect_literal_spaces(current);

    for (auto const& [pattern, replacement] : preprocessing_substitutions()) {
        bool literal_replacement = replacement.find_first_of(u"$\\") == Text::npos;
        if (pattern == k_remove_white_space && replacement.empty()) {
            remove_white_space(current, next);
        } else if (pattern == k_remove_bang_comment && replacement.empty()) {
            remove_bang_comments(current, next);
        } else if (auto fixed = FixedPattern::compile(pattern, false); fixed && literal_replacement) {
            replace_fixed(current, next, *fixed, replacement);
        } else {
            replace_with_regex_engine(current, next, pattern, replacement);
        }
        advance();
    }
    return current;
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
