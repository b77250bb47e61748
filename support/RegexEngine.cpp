/*
 * Wraps ICU's RegexPattern: the constructor compiles once, and every search builds a fresh
 * RegexMatcher over a read-only alias of the caller's text, so calls share no matcher state.
 * Bounded engines put time and stack limits on each matcher in for_each_match and find_from, and a
 * search that hits one reports it as giving up. replace_all carries a per-unit origin vector
 * beside the text.
 */
#include "support/RegexEngine.h"


#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace zentu {

// Unit k takes the origin of match unit k, clamped to the match's last unit; an empty match uses
// its start. Example: a match of length 7 at 10 with a replacement of 9 units gives in[10..16],
// then in[16] twice.
void append_replacement_origins(std::vector<uint32_t>& out, std::vector<uint32_t> const& in, size_t match_start,
    size_t match_length, size_t replacement_length)
{
    for (size_t k = 0; k < replacement_length; ++k) {
        size_t from = match_start + (k < match_length ? k : (match_length == 0 ? 0 : match_length - 1));
        out.push_back(from < in.size() ? in[from] : (in.empty() ? 0 : in.back()));
    }
}

namespace {

// The alias borrows the caller's units, so the text must outlive every matcher built on it.
icu::UnicodeString alias(TextView text)
{
    // A read-only alias: no copy of the (possibly large) program text.
    return icu::UnicodeString(false, reinterpret_cast<UChar const*>(text.data()), int32_t(text.size()));
}

TextView view(icu::UnicodeString const& s)
{
    return TextView(reinterpret_cast<char16_t const*>(s.getBuffer()), size_t(s.length()));
}

}

struct RegexEngine::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

RegexEngine::RegexEngine(TextView pattern, uint32_t flags)
{
    uint32_t icu_flags = 0;
    if (flags & k_case_insensitive)
        icu_flags |= UREGEX_CASE_INSENSITIVE;
    if (flags & k_dot_all)
        icu_flags |= UREGEX_DOTALL;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse_error;
    m_compiled = std::make_unique<Compiled>();
    m_compiled->pattern.reset(icu::RegexPattern::compile(alias(pattern), icu_flags, parse_error, status));
    // When compiling fails, every method returns its no-match result without touching the pattern.
    m_valid = U_SUCCESS(status) && m_compiled->pattern;
    m_bounded = flags & k_bounded;
}

namespace {

// Whether a search ended because it hit a limit rather than the text's end.
bool hit_limit(UErrorCode status) { return status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW; }

void set_limits(icu::RegexMatcher& matcher, UErrorCode& status)
{
    matcher.setTimeLimit(RegexEngine::k_time_limit, status);
    matcher.setStackLimit(RegexEngine::k_stack_limit, status);
}

}

RegexEngine::~RegexEngine() = default;

bool RegexEngine::for_each_match(TextView text, std::function<void(size_t, size_t)> const& on_match) const
{
    if (!m_valid)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    auto input = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(input, status));
    if (m_bounded && U_SUCCESS(status))
        set_limits(*matcher, status);
    if (U_FAILURE(status))
        return true;
    while (matcher->find(status) && U_SUCCESS(status)) {
        int32_t start = matcher->start(status);
        int32_t end = matcher->end(status);
        on_match(size_t(start), size_t(end - start));
    }
    // Reaching the end of the text leaves status successful, so only a time or stack failure makes
    // this false.
    return !hit_limit(status);
}

bool RegexEngine::find_from(TextView text, size_t from, size_t& start, size_t& length, bool* gave_up) const
{
    if (gave_up)
        *gave_up = false;
    // `from` may equal the text's size, where only an empty match can be found.
    if (!m_valid || from > text.size())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    auto input = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(input, status));
    if (m_bounded && U_SUCCESS(status))
        set_limits(*matcher, status);
    // find(from) resets the matcher and searches from that index; gave_up is set only for a limit
    // failure, not for a plain miss.
    if (U_FAILURE(status) || !matcher->find(int64_t(from), status) || U_FAILURE(status)) {
        if (gave_up)
            *gave_up = hit_limit(status);
        return false;
    }
    int32_t s = matcher->start(status);
    start = size_t(s);
    length = size_t(matcher->end(status) - s);
    return true;
}

bool RegexEngine::looking_at(TextView text) const
{
    if (!m_valid)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    auto input = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(input, status));
    return U_SUCCESS(status) && matcher->lookingAt(status) && U_SUCCESS(status);
}

Text RegexEngine::replace_all(TextView text, TextView replacement) const
{
    // Every origin is 0; the overload below does the work and its origin output is dropped.
    std::vector<uint32_t> origin(text.size(), 0);
    Text out;
    std::vector<uint32_t> out_origin;
    replace_all(text, origin, replacement, out, out_origin);
    return out;
}

void RegexEngine::replace_all(TextView text, std::vector<uint32_t> const& origin, TextView replacement,
    Text& out_text, std::vector<uint32_t>& out_origin) const
{
    out_text.clear();
    out_origin.clear();
    if (!m_valid) {
        out_text.assign(text);
        out_origin = origin;
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    auto input = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(input, status));
    auto replacement_string = alias(replacement);
    size_t copied = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        size_t start = size_t(matcher->start(status));
        size_t end = size_t(matcher->end(status));
        out_text.append(text.substr(copied, start - copied));
        out_origin.insert(out_origin.end(), origin.begin() + long(copied), origin.begin() + long(start));
        // appendReplacement expands "$n" group references the way the engine does.
        icu::UnicodeString expanded;
        // scratch starts empty for each match, so its first start - copied units are the text kept
        // since the last match: with the last match ending at 4 and this one starting at 9, the
        // first 5 units are dropped and the rest is the expansion.
        icu::UnicodeString scratch;
        matcher->appendReplacement(scratch, replacement_string, status);
        // appendReplacement also appends the text between matches; keep only the tail.
        expanded = scratch.tempSubString(int32_t(start - copied));
        out_text.append(view(expanded));
        // Origins follow the expanded length, so a "$1" expansion gets one origin per unit.
        append_replacement_origins(out_origin, origin, start, end - start, size_t(expanded.length()));
        copied = end;
    }
    out_text.append(text.substr(copied));
    out_origin.insert(out_origin.end(), origin.begin() + long(copied), origin.end());
}

Text RegexEngine::map_matches(TextView text, std::function<Text(Text)> const& map) const
{
    Text out;
    // A bounded search that gives up ends the callbacks, and the rest of the text from the last
    // match is kept as it is.
    size_t copied = 0;
    for_each_match(text, [&](size_t start, size_t length) {
        out.append(text.substr(copied, start - copied));
        out.append(map(Text(text.substr(start, length))));
        copied = start + length;
    });
    out.append(text.substr(copied));
    return out;
}

}
