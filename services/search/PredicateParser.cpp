/*
 * Turns a UTF-16 predicate format and its positional arguments into an immutable Predicate tree,
 * or into the first error and where it happened. The lexer (advance, lex and its helpers) keeps
 * one token of lookahead in m_token, with that token's payload in m_text, m_number or m_operator.
 * The recursive-descent rules parse_or, parse_and, parse_not, parse_comparison and parse_operand
 * read that token and call advance to move on. Each %@ or %K takes the next argument through
 * m_next_argument. Once a comparison has both operands, prepare puts its constant texts into
 * comparison form and compiles a MATCHES pattern; fail keeps only the first error.
 */
#include "services/search/PredicateParser.h"

#include "services/search/PredicateText.h"

#include <cctype>
#include <charconv>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace zentu {

namespace {

// Within ASCII, names start with a letter, "_" or "$"; beyond ASCII, any code point ICU counts as
// alphabetic can start one.
bool is_name_start(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    return u_isalpha(UChar32(c));
}

// Digits and "." may follow the start, so a key path such as "a.b" lexes as one name; beyond
// ASCII, non-spacing marks count too, so a name written in decomposed form stays whole.
bool is_name_part(char32_t c)
{
    if (c < 0x80)
        return is_name_start(c) || (c >= '0' && c <= '9') || c == '.';
    return u_isalnum(UChar32(c)) || u_charType(UChar32(c)) == U_NON_SPACING_MARK;
}

}

// Only a reference to the arguments is kept and the format is a view, so both must outlive the
// parser.
PredicateParser::PredicateParser(TextView format, std::vector<PredicateArgument> const& arguments)
    : m_format(format)
    , m_arguments(arguments)
{
}

// predicate := or <end>
ParsedPredicate PredicateParser::parse()
{
    // Primes the first token; every rule expects m_token to already hold the current token when it
    // is called.
    advance();
    Predicate::Node root = parse_or(0);
    // Catches trailing input after a complete predicate, e.g. "a == 1 b".
    if (!m_failed && m_token != Token::End)
        fail(m_token_start, "expected AND, OR or the end of the predicate");
    if (m_failed)
        return { std::nullopt, m_error };
    // The root is moved into a shared const node, so copies of the Predicate share one tree.
    return { Predicate(std::make_shared<Predicate::Node const>(std::move(root))), {} };
}

// Later calls are ignored, so the error reported is always the earliest one, even while rules are
// still unwinding.
void PredicateParser::fail(size_t position, std::string message)
{
    if (m_failed)
        return;
    m_failed = true;
    m_error = { position, std::move(message) };
    // From here on every token is the end, so every rule unwinds at once.
    m_token = Token::End;
    m_position = m_format.size();
}

// ---------------------------------------------------------------------------
// Tokens

char32_t PredicateParser::code_point_at(size_t i) const
{
    // U16_GET steps back when i lands on a trail unit, so the whole code point comes back; an
    // unpaired surrogate comes back as itself.
    UChar32 c;
    U16_GET(m_format.data(), 0, i, m_format.size(), c);
    return char32_t(c);
}

void PredicateParser::advance()
{
    // After a failure the token stays End and the position no longer moves.
    if (m_failed)
        return;
    while (m_position < m_format.size() && is_regex_space(m_format[m_position]))
        ++m_position;
    // Error messages point at the start of the current token, not at the position after it.
    m_token_start = m_position;
    m_token = lex();
    // lex itself may call fail, for example on "%x", and then returns Error; this turns that into
    // End like every other token after a failure.
    if (m_failed)
        m_token = Token::End;
}

char16_t PredicateParser::peek(size_t offset) const
{
    // Returning 0 past the end matches none of the lexer's cases, so lookahead near the end never
    // reads out of range.
    return m_position + offset < m_format.size() ? m_format[m_position + offset] : 0;
}

PredicateParser::Token PredicateParser::lex()
{
    if (m_position >= m_format.size())
        return Token::End;
    char16_t c = m_format[m_position];
    // symbol consumes a fixed-length punctuation token; compare also records which comparison
    // operator it was in m_operator.
    auto symbol = [this](size_t length, Token token) {
        m_position += length;
        return token;
    };
    auto compare = [this](size_t length, Operator op) {
        m_position += length;
        m_operator = op;
        return Token::Compare;
    };
    switch (c) {
    case u'(':
        return symbol(1, Token::OpenParen);
    case u')':
        return symbol(1, Token::CloseParen);
    case u'{':
        return symbol(1, Token::OpenBrace);
    case u'}':
        return symbol(1, Token::CloseBrace);
    case u',':
        return symbol(1, Token::Comma);
    // "=" and "==" both mean Equal, and "=<" and "=>" are accepted as well as "<=" and ">=".
    case u'=':
        if (peek(1) == u'=')
            return compare(2, Operator::Equal);
        if (peek(1) == u'<')
            return compare(2, Operator::LessOrEqual);
        if (peek(1) == u'>')
            return compare(2, Operator::GreaterOrEqual);
        return compare(1, Operator::Equal);
    // A lone "!" is the NOT token; only "!=" is an operator.
    case u'!':
        if (peek(1) == u'=')
            return compare(2, Operator::NotEqual);
        return symbol(1, Token::Bang);
    case u'<':
        if (peek(1) == u'>')
            return compare(2, Operator::NotEqual);
        if (peek(1) == u'=')
            return compare(2, Operator::LessOrEqual);
        return compare(1, Operator::Less);
    case u'>':
        if (peek(1) == u'=')
            return compare(2, Operator::GreaterOrEqual);
        return compare(1, Operator::Greater);
    // A single "&" or "|" breaks out, fails the name check below and ends as an unexpected
    // character.
    case u'&':
        if (peek(1) == u'&')
            return symbol(2, Token::AndAnd);
        break;
    case u'|':
        if (peek(1) == u'|')
            return symbol(2, Token::OrOr);
        break;
    case u'%':
        if (peek(1) == u'@')
            return symbol(2, Token::ValuePlaceholder);
        if (peek(1) == u'K')
            return symbol(2, Token::KeyPlaceholder);
        fail(m_position, "unknown placeholder; use %@ or %K");
        return Token::Error;
    case u'"':
    case u'\'':
        return lex_text(c);
    // A name after "#" is lexed as EscapedName, which at_keyword never matches, so "#AND" names an
    // attribute called AND; a missing name fails, and advance then turns the token into End.
    case u'#':
        ++m_position;
        if (!lex_name())
            fail(m_token_start, "expected a name after #");
        return Token::EscapedName;
    default:
        break;
    }
    // A number starts with a digit, a sign or dot followed by a digit, or a sign followed by a dot
    // and a digit: "-.5" passes via peek(2), while "-x" does not.
    if (is_ascii_digit(c) || ((c == u'-' || c == u'+' || c == u'.') && (is_ascii_digit(peek(1)) || (peek(1) == u'.' && is_ascii_digit(peek(2))))))
        return lex_number();
    // Keywords are lexed as plain names and told apart later by at_keyword.
    if (lex_name())
        return Token::Name;
    fail(m_position, "unexpected character");
    return Token::Error;
}

// Steps by whole code points (one or two units) and stores the raw units of the name in m_text.
bool PredicateParser::lex_name()
{
    size_t start = m_position;
    if (m_position >= m_format.size() || !is_name_start(code_point_at(m_position)))
        return false;
    while (m_position < m_format.size() && is_name_part(code_point_at(m_position)))
        m_position += U16_LENGTH(UChar32(code_point_at(m_position)));
    m_text.assign(m_format.substr(start, m_position - start));
    return true;
}

PredicateParser::Token PredicateParser::lex_text(char16_t quote)
{
    // The opening quote's position is kept so an unterminated text reports where it began.
    size_t start = m_position++;
    m_text.clear();
    while (m_position < m_format.size()) {
        char16_t c = m_format[m_position++];
        // Only the same kind of quote ends the text, so 'say "hi"' needs no escapes.
        if (c == quote)
            return Token::Text;
        if (c != u'\\') {
            m_text.push_back(c);
            continue;
        }
        // A backslash as the very last unit breaks out to the unterminated-text error.
        if (m_position >= m_format.size())
            break;
        char16_t escaped = m_format[m_position++];
        switch (escaped) {
        case u'n':
            m_text.push_back(u'\n');
            break;
        case u't':
            m_text.push_back(u'\t');
            break;
        case u'r':
            m_text.push_back(u'\r');
            break;
        case u'0':
            m_text.push_back(u'\0');
            break;
        case u'u': {
            char16_t unit = 0;
            for (int i = 0; i < 4; ++i) {
                // peek() yields 0 past the end, so a short escape fails as a missing digit.
                char16_t h = peek();
                int digit = is_ascii_digit(h) ? h - u'0' : (h >= u'a' && h <= u'f') ? h - u'a' + 10 : (h >= u'A' && h <= u'F') ? h - u'A' + 10 : -1;
                if (digit < 0) {
                    fail(m_position, "expected four hexadecimal digits after \\u");
                    return Token::Error;
                }
                unit = char16_t(unit * 16 + digit);
                ++m_position;
            }
            m_text.push_back(unit);
            break;
        }
        default:
            // \\, \", \' and any other character stand for themselves.
            m_text.push_back(escaped);
        }
    }
    fail(start, "unterminated quoted text");
    return Token::Error;
}

PredicateParser::Token PredicateParser::lex_number()
{
    size_t start = m_position;
    std::string ascii;
    // The sign is kept in the text to be converted, and for hex it decides the sign of the result:
    // "-0x10" becomes -16.
    if (peek() == u'-' || peek() == u'+')
        ascii.push_back(char(m_format[m_position++]));
    if (peek() == u'0' && (peek(1) == u'x' || peek(1) == u'X')) {
        m_position += 2;
        std::string hex;
        // The < 0x80 test keeps non-ASCII units away from std::isxdigit; from_chars then rejects
        // an empty run or a value that overflows 64 bits.
        while (peek() < 0x80 && std::isxdigit(peek()))
            hex.push_back(char(m_format[m_position++]));
        uint64_t value = 0;
        auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        if (hex.empty() || error != std::errc()) {
            fail(start, "bad hexadecimal number");
            return Token::Error;
        }
        m_number = ascii == "-" ? -double(value) : double(value);
        return Token::Number;
    }
    auto digits = [&] {
        while (is_ascii_digit(peek()))
            ascii.push_back(char(m_format[m_position++]));
    };
    digits();
    // A dot is part of the number only when a digit follows, so in "1.x" the number ends at 1.
    if (peek() == u'.' && is_ascii_digit(peek(1))) {
        ascii.push_back(char(m_format[m_position++]));
        digits();
    }
    // The exponent is taken only when a digit, or a sign and a digit, follows, so in "2e" the
    // number is 2 and "e" lexes next as a name.
    if ((peek() == u'e' || peek() == u'E') && (is_ascii_digit(peek(1)) || ((peek(1) == u'-' || peek(1) == u'+') && is_ascii_digit(peek(2))))) {
        ascii.push_back(char(m_format[m_position++]));
        ascii.push_back(char(m_format[m_position++]));
        digits();
    }
    // number_of_text rejects non-finite results, so "1e400" fails here as out of range, as does a
    // literal longer than 400 characters.
    auto number = number_of_text(Text(ascii.begin(), ascii.end()));
    if (!number) {
        fail(start, "number out of range");
        return Token::Error;
    }
    m_number = *number;
    return Token::Number;
}

// Matches only Name tokens, uppercasing a–z in the token before comparing, so keywords are
// case-insensitive in ASCII and must be passed in uppercase.
bool PredicateParser::at_keyword(char const* keyword) const
{
    if (m_token != Token::Name || m_text.size() != std::char_traits<char>::length(keyword))
        return false;
    for (size_t i = 0; i < m_text.size(); ++i) {
        char16_t c = m_text[i];
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        if (c != char16_t(keyword[i]))
            return false;
    }
    return true;
}

// depth grows only through NOT, parentheses and lists; a call at depth 200 fails instead of
// recursing further.
bool PredicateParser::enter(int depth)
{
    if (depth < k_max_predicate_depth)
        return true;
    fail(m_token_start, "nested too deeply");
    return false;
}

// ---------------------------------------------------------------------------
// Predicates

// or := and (("OR" | "||") and)*
PredicateParser::Node PredicateParser::parse_or(int depth)
{
    // A single operand comes back unwrapped, and "a OR b OR c" gives one flat Or with three
    // children; since its operands come from parse_and, AND binds tighter than OR.
    Node first = parse_and(depth);
    if (!at_or())
        return first;
    Node node;
    node.type = Node::Type::Or;
    node.children.push_back(std::move(first));
    while (at_or()) {
        advance();
        node.children.push_back(parse_and(depth));
    }
    return node;
}

// and := not (("AND" | "&&") not)*
PredicateParser::Node PredicateParser::parse_and(int depth)
{
    // As in parse_or, a lone operand is returned unwrapped and a chain of ANDs makes one flat
    // node.
    Node first = parse_not(depth);
    if (!at_and())
        return first;
    Node node;
    node.type = Node::Type::And;
    node.children.push_back(std::move(first));
    while (at_and()) {
        advance();
        node.children.push_back(parse_not(depth));
    }
    return node;
}

// not := ("NOT" | "!") not | "(" predicate ")" | "TRUEPREDICATE"
//        | "FALSEPREDICATE" | comparison
PredicateParser::Node PredicateParser::parse_not(int depth)
{
    Node node;
    // On the depth failure a default True node comes back, but the parse has failed, so it is
    // discarded.
    if (!enter(depth))
        return node;
    if (at_not()) {
        advance();
        node.type = Node::Type::Not;
        // Each NOT goes one level deeper, so a long run of "!" reaches the depth limit like deep
        // parentheses do.
        node.children.push_back(parse_not(depth + 1));
        return node;
    }
    if (m_token == Token::OpenParen) {
        advance();
        node = parse_or(depth + 1);
        // A missing ")" fails here; the advance after it then does nothing.
        if (m_token != Token::CloseParen)
            fail(m_token_start, "expected )");
        advance();
        return node;
    }
    if (at_keyword("TRUEPREDICATE") || at_keyword("FALSEPREDICATE")) {
        node.type = at_keyword("TRUEPREDICATE") ? Node::Type::True : Node::Type::False;
        advance();
        return node;
    }
    node.type = Node::Type::Compare;
    node.comparison = parse_comparison(depth);
    return node;
}

// comparison := operand operator modifiers? operand
// modifiers  := "[" ("c" | "d" | "n")* "]"
std::unique_ptr<PredicateComparison> PredicateParser::parse_comparison(int depth)
{
    auto comparison = std::make_unique<Comparison>();
    comparison->left = parse_operand(depth);
    if (m_failed)
        return comparison;
    if (!parse_operator(comparison->op)) {
        fail(m_token_start, "expected a comparison operator");
        return comparison;
    }
    // The lexer has no token for "[", so modifiers are read straight from the format right after
    // the operator: "[cd]" sets both flags, repeats are harmless and "[]" sets none.
    while (m_position < m_format.size() && is_regex_space(m_format[m_position]))
        ++m_position;
    if (peek() == u'[') {
        size_t i = m_position + 1;
        for (; i < m_format.size() && m_format[i] != u']'; ++i) {
            char16_t c = m_format[i];
            if (c == u'c' || c == u'C')
                comparison->options |= text_options::k_fold_case;
            else if (c == u'd' || c == u'D')
                comparison->options |= text_options::k_strip_diacritics;
            else if (c != u'n' && c != u'N') {
                // [n] (texts already normalised) changes nothing here.
                fail(i, "unknown modifier; use c, d or n");
                return comparison;
            }
        }
        // The scan reached the end without finding "]".
        if (i >= m_format.size()) {
            fail(m_position, "unterminated modifier");
            return comparison;
        }
        // Jumps past "]" so the following advance lexes the right operand.
        m_position = i + 1;
    }
    advance();
    comparison->right = parse_operand(depth);
    if (m_failed)
        return comparison;
    // Runs only once both operands parsed, since it needs both sides and the operator.
    prepare(*comparison);
    return comparison;
}

// operator := "==" | "=" | "!=" | "<>" | "<" | "<=" | "=<" | ">" | ">="
//             | "=>" | "LIKE" | "CONTAINS" | "BEGINSWITH" | "ENDSWITH"
//             | "MATCHES" | "IN" | "BETWEEN"
bool PredicateParser::parse_operator(Operator& op)
{
    static constexpr std::pair<char const*, Operator> words[] = {
        { "LIKE", Operator::Like },
        { "CONTAINS", Operator::Contains },
        { "BEGINSWITH", Operator::BeginsWith },
        { "ENDSWITH", Operator::EndsWith },
        { "MATCHES", Operator::Matches },
        { "IN", Operator::In },
        { "BETWEEN", Operator::Between },
    };
    // Symbolic operators arrive already decoded by the lexer; word operators are names matched
    // case-insensitively.
    if (m_token == Token::Compare) {
        op = m_operator;
        return true;
    }
    for (auto const& [word, word_op] : words) {
        if (at_keyword(word)) {
            op = word_op;
            return true;
        }
    }
    return false;
}

// The argument a placeholder takes: the next one in order.
PredicateArgument const* PredicateParser::next_argument(char const* what)
{
    // Arguments are taken strictly in order, whatever their kind; arguments still unused after
    // parsing are not checked here.
    if (m_next_argument >= m_arguments.size()) {
        fail(m_token_start, std::string("no argument left for ") + what);
        return nullptr;
    }
    return &m_arguments[m_next_argument++];
}

// operand := attribute name | "#" name | %K | %@ | quoted text | number
//            | TRUE | YES | FALSE | NO | NIL | NULL | "{" operand, ... "}"
PredicateParser::Operand PredicateParser::parse_operand(int depth)
{
    Operand operand;
    // Recorded before any advance, so later errors about this operand point at its first token.
    operand.position = m_token_start;
    switch (m_token) {
    case Token::Name: {
        static constexpr std::pair<char const*, double> constants[] = {
            { "TRUE", 1 }, { "YES", 1 }, { "FALSE", 0 }, { "NO", 0 },
        };
        // NIL and NULL leave the default Nil term.
        if (at_keyword("NIL") || at_keyword("NULL")) {
            advance();
            return operand;
        }
        for (auto const& [word, number] : constants) {
            if (at_keyword(word)) {
                operand.term.kind = Term::Kind::Number;
                operand.term.number = number;
                advance();
                return operand;
            }
        }
        // These words cannot name an attribute unless written with "#".
        static constexpr char const* reserved[] = { "AND", "OR", "NOT", "LIKE", "CONTAINS", "BEGINSWITH", "ENDSWITH", "MATCHES",
            "IN", "BETWEEN", "TRUEPREDICATE", "FALSEPREDICATE" };
        for (char const* word : reserved) {
            if (at_keyword(word)) {
                fail(m_token_start, "expected a name or a value");
                return operand;
            }
        }
        // Any other name is an attribute name.
        [[fallthrough]];
    }
    case Token::EscapedName:
        operand.is_attribute = true;
        operand.name = m_text;
        break;
    case Token::KeyPlaceholder: {
        PredicateArgument const* argument = next_argument("%K");
        if (!argument)
            return operand;
        // The %K argument must be non-empty text to name an attribute.
        if (argument->kind != PredicateArgument::Kind::Text || argument->text.empty()) {
            fail(m_token_start, "the argument for %K is not a name");
            return operand;
        }
        operand.is_attribute = true;
        operand.name = argument->text;
        break;
    }
    case Token::ValuePlaceholder: {
        PredicateArgument const* argument = next_argument("%@");
        if (!argument)
            return operand;
        // A %@ argument is always a constant, even when its text looks like an attribute name.
        operand.term = term_of(*argument);
        break;
    }
    case Token::Text:
        operand.term.kind = Term::Kind::Text;
        operand.term.text = m_text;
        break;
    case Token::Number:
        operand.term.kind = Term::Kind::Number;
        operand.term.number = m_number;
        break;
    case Token::OpenBrace: {
        // { operand, ... }: constants only.
        if (!enter(depth))
            return operand;
        operand.term.kind = Term::Kind::List;
        advance();
        while (!m_failed && m_token != Token::CloseBrace) {
            if (!operand.term.items.empty()) {
                // Items after the first need a comma, so "{1 2}" fails and "{1,}" fails on the "}"
                // where a value is expected.
                if (m_token != Token::Comma) {
                    fail(m_token_start, "expected , or }");
                    return operand;
                }
                advance();
            }
            Operand item = parse_operand(depth + 1);
            if (!m_failed && item.is_attribute) {
                fail(item.position, "a list holds values, not names");
                return operand;
            }
            operand.term.items.push_back(std::move(item.term));
        }
        break;
    }
    default:
        fail(m_token_start, "expected a name or a value");
        return operand;
    }
    // Each branch that breaks out has its last token still current; for a list that is the closing
    // "}".
    advance();
    return operand;
}

// The constant an argument of %@ stands for.
PredicateParser::Term PredicateParser::term_of(PredicateArgument const& argument)
{
    // A Nil argument keeps the default Nil term; Booleans become numbers, so true compares as 1,
    // and dates keep their number under Kind::Date.
    Term term;
    switch (argument.kind) {
    case PredicateArgument::Kind::Nil:
        break;
    case PredicateArgument::Kind::Text:
        term.kind = Term::Kind::Text;
        term.text = argument.text;
        break;
    case PredicateArgument::Kind::Number:
    case PredicateArgument::Kind::Boolean:
        term.kind = Term::Kind::Number;
        term.number = argument.number;
        break;
    case PredicateArgument::Kind::Date:
        term.kind = Term::Kind::Date;
        term.number = argument.number;
        break;
    case PredicateArgument::Kind::List:
        term.kind = Term::Kind::List;
        for (auto const& item : argument.items)
            term.items.push_back(term_of(item));
        break;
    }
    return term;
}

// ---------------------------------------------------------------------------
// Checks and preparation once a comparison is complete

void PredicateParser::prepare_texts(Term& term, uint8_t options)
{
    // text_number is read from the text before its comparison form, and list items are prepared
    // recursively with the same options.
    if (term.kind == Term::Kind::Text) {
        term.text_number = number_of_text(term.text);
        Text scratch;
        // The form is copied into a new Text before replacing term.text, because the returned view
        // may point into term.text itself or into scratch.
        term.text = Text(comparison_form(term.text, options, scratch));
    }
    for (Term& item : term.items)
        prepare_texts(item, options);
}

void PredicateParser::prepare(Comparison& comparison)
{
    Operand& right = comparison.right;
    // The regex engine folds case itself, so a MATCHES form keeps it.
    uint8_t options = comparison.op == Operator::Matches ? uint8_t(comparison.options & text_options::k_strip_diacritics) : comparison.options;
    // Only constant sides are prepared here; attribute names are left as they are.
    if (!comparison.left.is_attribute)
        prepare_texts(comparison.left.term, options);
    if (!right.is_attribute)
        prepare_texts(right.term, options);
    // A constant right side of BETWEEN must be a list of exactly two items; an attribute on the
    // right is let through.
    if (comparison.op == Operator::Between && !right.is_attribute
        && (right.term.kind != Term::Kind::List || right.term.items.size() != 2)) {
        fail(right.position, "BETWEEN needs a list of two values");
        return;
    }
    if (comparison.op == Operator::Matches) {
        // The pattern must be a constant text so it can be compiled once here.
        if (right.is_attribute || right.term.kind != Term::Kind::Text) {
            fail(right.position, "MATCHES needs a regular expression in quotes or from %@");
            return;
        }
        UErrorCode status = U_ZERO_ERROR;
        UParseError where {};
        // [c] becomes ICU's case-insensitive flag; the pattern text is the prepared one, so [d]
        // has already stripped its marks.
        uint32_t flags = (comparison.options & text_options::k_fold_case) ? UREGEX_CASE_INSENSITIVE : 0;
        icu::UnicodeString pattern(reinterpret_cast<UChar const*>(right.term.text.data()), int32_t(right.term.text.size()));
        comparison.regex.reset(icu::RegexPattern::compile(pattern, flags, where, status));
        if (U_FAILURE(status)) {
            // No pattern is kept when compilation fails, so a failed comparison never carries one.
            comparison.regex.reset();
            fail(right.position, std::string("bad regular expression: ") + u_errorName(status));
        }
    }
}

}
