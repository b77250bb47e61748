/*
 * Decides cheaply whether a grammar pattern could match at a text position, looking only at the
 * stretch of text that runs up to the next ';'. A QuickCheckText is built once per text: it cuts
 * the text into stretches at each ';' and records, for each stretch, the last position of a few
 * characters that the patterns look for. A QuickCheck holds one pattern. When that pattern is one
 * of the known ones and the text has no line terminators, it answers with direct tests on the
 * stretch and those positions; otherwise it uses an anchored regex match and compiles its engine
 * on first use.
 */
#include "frontend/QuickCheck.h"

#include <algorithm>
#include <utility>

namespace zentu {

QuickCheckText::QuickCheckText(TextView text)
    : m_text(text)
    , m_stretch_of(text.size() + 1)
{
    // Positions up to and including a ';' share the stretch that ends at it.
    // One stretch per ';' and one after the last: reserved exactly, since
    // growing the list would copy it and touch twice its memory.
    m_stretches.reserve(size_t(std::count(text.begin(), text.end(), u';')) + 1);
    Stretch current;
    auto reset = [&] {
        for (auto& last : current.last)
            last = k_absent;
    };
    reset();
    size_t const n = text.size();
    for (size_t i = 0; i < n; ++i) {
        // A ';' gets the index of the stretch it closes, so a position on the ';' has that
        // stretch's end, which is its own position.
        m_stretch_of[i] = uint32_t(m_stretches.size());
        char16_t c = text[i];
        if (c == u';') {
            // The stretch ends before the ';', so no check ever sees the ';' itself.
            current.end = uint32_t(i);
            m_stretches.push_back(current);
            reset();
            continue;
        }
        // A single line terminator anywhere in the text sends every check to the regex engine (see
        // `passes`).
        if (is_line_terminator(c))
            m_has_line_terminators = true;
        // Later occurrences overwrite earlier ones, so `last` holds each feature's latest position
        // in the stretch, and some occurrence lies at or after a position exactly when that latest
        // one does.
        auto feature = [&](Feature f) { current.last[f] = uint32_t(i); };
        switch (c) {
        case u'+': feature(Plus); break;
        case u'.': feature(Dot); break;
        case u'/': feature(Slash); break;
        case u'-': feature(Minus); break;
        case u'%': feature(Percent); break;
        case u']': feature(CloseBracket); break;
        case u')':
            feature(CloseParen);
            // This is recorded at the ')' of "){"; the '{' is never a ';', so it lies in the same
            // stretch.
            if (i + 1 < n && text[i + 1] == u'{')
                feature(BodyOpener);
            break;
        case u'[':
            if (i + 2 < n && text[i + 1] == u']' && text[i + 2] == u'=')
                feature(PushOperator);
            break;
        default:
            break;
        }
    }
    current.end = uint32_t(n);
    // Position n, just past the text, maps to the final stretch, whose end is n.
    m_stretch_of[n] = uint32_t(m_stretches.size());
    m_stretches.push_back(current);
}

namespace {

struct DirectPattern {
    std::u16string_view pattern;
    QuickCheck::Direct direct;
};

constexpr DirectPattern k_direct_patterns[] = {
    { u"foreach\\(.+as.+\\)\\{", QuickCheck::Direct::ForEach },
    { u"[_a-z0-9]+\\(.*\\)", QuickCheck::Direct::FunctionCall },
    { u"(async\\s)?function\\([\\$_a-z0-9\\,]*\\)\\{", QuickCheck::Direct::FunctionDefinition },
    { u".*\\[\\]\\=", QuickCheck::Direct::IdentifierPush },
    { u"(async\\s)?function\\s[_a-z0-9]+\\([\\$_a-z0-9\\,(\\=\\S)?]*\\)\\{", QuickCheck::Direct::NamedFunctionDefinition },
    { u"new\\s[_a-z0-9]+", QuickCheck::Direct::NewValue },
    { u"\\[.*\\]", QuickCheck::Direct::ObjectDefinition },
    { u"return\\s", QuickCheck::Direct::ReturnStatement },
    { u".*\\+", QuickCheck::Direct::ValueAppend },
    { u".*\\.", QuickCheck::Direct::ValueAppendString },
    { u"\\[.+\\]|\\-\\>[_a-z0-9]+", QuickCheck::Direct::ValueDereferenceContinueSub },
    { u".*\\/", QuickCheck::Direct::ValueDivision },
    { u".*%", QuickCheck::Direct::ValueModulo },
    { u"^(?!(\\[|\\])$)[_a-z0-9]+\\[.+\\]$", QuickCheck::Direct::ValueObjectDereference },
    { u"\\(.+\\)", QuickCheck::Direct::ValueParanthesis },
    { u".*\\-", QuickCheck::Direct::ValueSubtraction },
    { u"\\$[_a-z0-9]+(\\=((\\$)?[a-z0-9(\\-\\>'\\[\\])]+))*", QuickCheck::Direct::VariableDefinition },
    { u"while\\(.+\\)\\{", QuickCheck::Direct::WhileLoop },
};

bool is_lower_name_char(char16_t c)
{
    return (c >= u'a' && c <= u'z') || is_ascii_digit(c) || c == u'_';
}

bool has_prefix(TextView text, size_t at, size_t end, std::u16string_view prefix)
{
    return at + prefix.size() <= end && text.substr(at, prefix.size()) == prefix;
}

// The end of a run of lower-case name characters starting at `at`.
size_t name_run_end(TextView text, size_t at, size_t end)
{
    while (at < end && is_lower_name_char(text[at]))
        ++at;
    return at;
}

// `(async\s)?` followed by `word`: the position after the word, or npos.
// Without a match after "async ", the engine's retry without the optional
// group fails too (the text then begins with 'a').
size_t after_async_and(TextView text, size_t at, size_t end, std::u16string_view word)
{
    if (has_prefix(text, at, end, u"async") && at + 5 < end && is_regex_space(text[at + 5]))
        at += 6;
    return has_prefix(text, at, end, word) ? at + word.size() : TextView::npos;
}

}

QuickCheck::QuickCheck(TextView pattern)
    : m_pattern(pattern)
{
    // Only an exact copy of a listed pattern gets a direct check; any other pattern stays
    // Direct::None and always goes to the engine.
    for (auto const& known : k_direct_patterns) {
        if (known.pattern == pattern)
            m_direct = known.direct;
    }
    // The engine is boxed together with its once-flag, which cannot be moved, so the QuickCheck
    // itself stays movable.
    m_engine = std::make_unique<LazyEngine>();
}

RegexEngine const& QuickCheck::engine() const
{
    // Compiles the pattern case-sensitively on the first call, and only once even when several
    // threads call at the same time.
    std::call_once(m_engine->compiled, [this] { m_engine->engine = std::make_unique<RegexEngine>(m_pattern, 0); });
    return *m_engine->engine;
}

QuickCheck::QuickCheck(QuickCheck&&) noexcept = default;
QuickCheck::~QuickCheck() = default;

bool QuickCheck::passes(QuickCheckText const& text, size_t position) const
{
    // The direct checks treat '.' and the space classes as if no line terminator could occur,
    // which holds only when the text has none.
    if (m_direct == Direct::None || text.has_line_terminators())
        return passes_with_regex_engine(text, position);
    return passes_directly(text, position);
}

bool QuickCheck::passes_with_regex_engine(QuickCheckText const& text, size_t position) const
{
    size_t end = text.stretch_end(position);
    // The match is anchored at `position` and runs against the stretch only, so nothing past the
    // next ';' can take part.
    return engine().looking_at(text.text().substr(position, end - position));
}

bool QuickCheck::passes_directly(QuickCheckText const& q, size_t b) const
{
    TextView t = q.text();
    size_t const end = q.stretch_end(b);
    // A position on a ';' has an empty stretch, and every direct pattern needs at least one
    // character.
    if (b >= end)
        return false;
    auto at_least = [&](QuickCheckText::Feature feature, size_t from) {
        // The latest position of the feature in the stretch of `b` must be at `from` or later.
        return q.last(feature, b) >= int64_t(from);
    };
    switch (m_direct) {
    case Direct::ForEach: {
        // foreach\(.+as.+\)\{
        if (!has_prefix(t, b, end, u"foreach("))
            return false;
        // The first "as" gives the weakest bound on the ')'. "foreach(" plus one character puts
        // "as" at b + 9 or later, and `.+` after it puts the ')' at as + 3 or later.
        size_t as = t.substr(0, end).find(u"as", b + 9);
        return as != TextView::npos && at_least(QuickCheckText::BodyOpener, as + 3);
    }
    case Direct::FunctionCall: {
        // [_a-z0-9]+\(.*\)
        size_t run = name_run_end(t, b, end);
        // The name run is taken whole, because a shorter run would be followed by a name character
        // rather than '('; the ')' may be anywhere after the '('.
        return run > b && run < end && t[run] == u'(' && at_least(QuickCheckText::CloseParen, run + 1);
    }
    case Direct::FunctionDefinition: {
        // (async\s)?function\([\$_a-z0-9\,]*\)\{
        size_t p = after_async_and(t, b, end, u"function(");
        if (p == TextView::npos)
            return false;
        // Skips the parameter class `[\$_a-z0-9\,]*`. The class does not contain ')', so its run
        // must end exactly at "){".
        while (p < end && (is_lower_name_char(t[p]) || t[p] == u'$' || t[p] == u','))
            ++p;
        return has_prefix(t, p, end, u"){");
    }
    case Direct::IdentifierPush:
        return at_least(QuickCheckText::PushOperator, b);
    case Direct::NamedFunctionDefinition: {
        // (async\s)?function\s[_a-z0-9]+\( then any non-space run holding "){"
        size_t p = after_async_and(t, b, end, u"function");
        if (p == TextView::npos || p >= end || !is_regex_space(t[p]))
            return false;
        size_t run = name_run_end(t, p + 1, end);
        if (run == p + 1 || run >= end || t[run] != u'(')
            return false;
        // The pattern's class contains `\S`, so it takes any run of non-space characters; the
        // check passes when that run, starting after the '(', contains ')' followed by '{'.
        for (size_t j = run + 1; j + 1 < end && !is_regex_space(t[j]) && !is_regex_space(t[j + 1]); ++j) {
            if (t[j] == u')' && t[j + 1] == u'{')
                return true;
        }
        return false;
    }
    case Direct::NewValue:
        // new\s[_a-z0-9]+
        return has_prefix(t, b, end, u"new") && b + 4 < end && is_regex_space(t[b + 3]) && is_lower_name_char(t[b + 4]);
    case Direct::ObjectDefinition:
        return t[b] == u'[' && at_least(QuickCheckText::CloseBracket, b + 1);
    case Direct::ReturnStatement:
        return has_prefix(t, b, end, u"return") && b + 6 < end && is_regex_space(t[b + 6]);
    case Direct::ValueAppend:
        return at_least(QuickCheckText::Plus, b);
    case Direct::ValueAppendString:
        return at_least(QuickCheckText::Dot, b);
    case Direct::ValueDereferenceContinueSub:
        // \[.+\]|\-\>[_a-z0-9]+
        if (t[b] == u'[')
            return at_least(QuickCheckText::CloseBracket, b + 2);
        return has_prefix(t, b, end, u"->") && b + 2 < end && is_lower_name_char(t[b + 2]);
    case Direct::ValueDivision:
        return at_least(QuickCheckText::Slash, b);
    case Direct::ValueModulo:
        return at_least(QuickCheckText::Percent, b);
    case Direct::ValueObjectDereference: {
        // ^(?!(\[|\])$)[_a-z0-9]+\[.+\]$ : a name, "[", at least one
        // character, and "]" as the stretch's last character.
        size_t run = name_run_end(t, b, end);
        // With '[' at run, `.+` needs one character at run + 1, so the final ']' sits at run + 2
        // or later, which gives end ≥ run + 3. The look-ahead only rejects a stretch of exactly
        // "[" or "]", and the name run already rules that out.
        return run > b && run < end && t[run] == u'[' && end >= run + 3 && t[end - 1] == u']';
    }
    case Direct::ValueParanthesis:
        // `\(.+\)` needs one character between the parentheses, so the ')' is at b + 2 or later.
        return t[b] == u'(' && at_least(QuickCheckText::CloseParen, b + 2);
    case Direct::ValueSubtraction:
        return at_least(QuickCheckText::Minus, b);
    case Direct::VariableDefinition:
        // The repeated group may match nothing: "$" and one name character.
        return t[b] == u'$' && b + 1 < end && is_lower_name_char(t[b + 1]);
    case Direct::WhileLoop:
        // "while(" is six units and `.+` takes one more, so the ')' of "){" is at b + 7 or later.
        return has_prefix(t, b, end, u"while(") && at_least(QuickCheckText::BodyOpener, b + 7);
    case Direct::None:
        break;
    }
    return false;
}

}
