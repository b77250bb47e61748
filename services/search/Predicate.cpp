#include "services/search/Predicate.h"

#include "objects/Log.h"
#include "objects/OrderedMap.h"
#include "services/search/PredicateText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace zentu {

namespace {

// Nesting of parentheses, NOT and lists. Deeper formats are refused, so
// parsing and evaluation recurse a bounded number of frames.
constexpr int k_max_depth = 200;

// How long one MATCHES may run on one item, in the regex engine's time
// steps (of the order of a millisecond each): a pattern that
// backtracks without end fails the match instead of stalling the search.
// FIXME: such a pattern still costs its limit on every item it meets; a
// query over a large index would do better to give it up after a few.
constexpr int32_t k_regex_time_limit = 10;

enum class Operator : uint8_t { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Like, Contains, BeginsWith, EndsWith, Matches, In, Between };

// A constant of the format, its texts already in the comparison form of the
// comparison that holds it.
struct Term {
    enum class Kind : uint8_t { Nil, Text, Number, Date, List };
    Kind kind { Kind::Nil };
    double number { 0 };
    Text text;
    std::optional<double> text_number;  // the text read as a number, if it is one
    std::vector<Term> items;
};

struct Operand {
    bool is_attribute { false };
    Text name;  // the attribute
    Term term;  // the constant
    size_t position { 0 };
};

struct Comparison {
    Operator op { Operator::Equal };
    uint8_t options { 0 };
    Operand left;
    Operand right;
    std::unique_ptr<icu::RegexPattern> regex;  // MATCHES
};

}

struct Predicate::Node {
    enum class Type : uint8_t { True, False, And, Or, Not, Compare };
    Type type { Type::True };
    std::vector<Node> children;
    std::unique_ptr<Comparison> comparison;
};

namespace {

// ---------------------------------------------------------------------------
// Arguments

Text text_of(char const* ascii) { return Text(ascii, ascii + std::char_traits<char>::length(ascii)); }

char const* class_name(Value const& value)
{
    if (value.is_string())
        return "string";
    if (value.is_boolean())
        return "boolean";
    if (value.is_number())
        return "number";
    if (value.is_null())
        return "null";
    if (value.is_list())
        return "list";
    if (value.is_map())
        return "dictionary";
    return "value";
}

// The start of the day of a "yyyy-MM-dd" text in the current locale and
// time zone, in seconds since 1970.
std::optional<double> date_of_text(Value const& value)
{
    if (!value.is_string())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"yyyy-MM-dd"), icu::Locale::getDefault(), status);
    if (U_FAILURE(status))
        return std::nullopt;
    format.setLenient(false);
    Text const& text = value.as_string();
    icu::UnicodeString input(reinterpret_cast<UChar const*>(text.data()), int32_t(text.size()));
    icu::ParsePosition position(0);
    UDate date = format.parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return date / 1000.0;
}

PredicateArgument plain_argument(Value const& value, int depth)
{
    PredicateArgument argument;
    if (value.is_string()) {
        argument.kind = PredicateArgument::Kind::Text;
        argument.text = value.as_string();
    } else if (value.is_number()) {
        argument.kind = value.is_boolean() ? PredicateArgument::Kind::Boolean : PredicateArgument::Kind::Number;
        argument.number = value.as_number();
    } else if (value.is_list() && depth < k_max_depth) {
        argument.kind = PredicateArgument::Kind::List;
        for (Value const& item : value.as_list().items())
            argument.items.push_back(plain_argument(item, depth + 1));
    }
    // Null, and what a JSON form does not hold, is nil: it equals nothing
    // but nil.
    return argument;
}

PredicateArgument date_argument(double seconds)
{
    PredicateArgument argument;
    argument.kind = PredicateArgument::Kind::Date;
    argument.number = seconds;
    return argument;
}

// ---------------------------------------------------------------------------
// Lexer

enum class Token : uint8_t {
    End,
    Name,         // an attribute name, or a keyword
    EscapedName,  // "#name": never a keyword
    Text,
    Number,
    ValuePlaceholder,  // %@
    KeyPlaceholder,    // %K
    OpenParen,
    CloseParen,
    OpenBrace,
    CloseBrace,
    Comma,
    Compare,  // == = != <> < <= =< > >= =>
    AndAnd,
    OrOr,
    Bang,
    Error,
};

bool is_name_start(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    return u_isalpha(UChar32(c));
}

bool is_name_part(char32_t c)
{
    if (c < 0x80)
        return is_name_start(c) || (c >= '0' && c <= '9') || c == '.';
    return u_isalnum(UChar32(c)) || u_charType(UChar32(c)) == U_NON_SPACING_MARK;
}

class Parser {
public:
    Parser(TextView format, std::vector<PredicateArgument> const& arguments)
        : m_format(format)
        , m_arguments(arguments)
    {
    }

    ParsedPredicate parse()
    {
        advance();
        Predicate::Node root = parse_or(0);
        if (!m_failed && m_token != Token::End)
            fail(m_token_start, "expected AND, OR or the end of the predicate");
        if (m_failed)
            return { std::nullopt, m_error };
        return { Predicate(std::make_shared<Predicate::Node const>(std::move(root))), {} };
    }

private:
    using Node = Predicate::Node;

    // ---- errors

    void fail(size_t position, std::string message)
    {
        if (m_failed)
            return;
        m_failed = true;
        m_error = { position, std::move(message) };
        // From here on every token is the end, so every rule unwinds at once.
        m_token = Token::End;
        m_position = m_format.size();
    }

    // ---- tokens

    char32_t code_point_at(size_t i) const
    {
        UChar32 c;
        U16_GET(m_format.data(), 0, i, m_format.size(), c);
        return char32_t(c);
    }

    void advance()
    {
        if (m_failed)
            return;
        while (m_position < m_format.size() && is_regex_space(m_format[m_position]))
            ++m_position;
        m_token_start = m_position;
        m_token = lex();
        if (m_failed)
            m_token = Token::End;
    }

    char16_t peek(size_t offset = 0) const
    {
        return m_position + offset < m_format.size() ? m_format[m_position + offset] : 0;
    }

    Token lex()
    {
        if (m_position >= m_format.size())
            return Token::End;
        char16_t c = m_format[m_position];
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
        case u'=':
            if (peek(1) == u'=')
                return compare(2, Operator::Equal);
            if (peek(1) == u'<')
                return compare(2, Operator::LessOrEqual);
            if (peek(1) == u'>')
                return compare(2, Operator::GreaterOrEqual);
            return compare(1, Operator::Equal);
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
        case u'#':
            ++m_position;
            if (!lex_name())
                fail(m_token_start, "expected a name after #");
            return Token::EscapedName;
        default:
            break;
        }
        if (is_ascii_digit(c) || ((c == u'-' || c == u'+' || c == u'.') && (is_ascii_digit(peek(1)) || (peek(1) == u'.' && is_ascii_digit(peek(2))))))
            return lex_number();
        if (lex_name())
            return Token::Name;
        fail(m_position, "unexpected character");
        return Token::Error;
    }

    bool lex_name()
    {
        size_t start = m_position;
        if (m_position >= m_format.size() || !is_name_start(code_point_at(m_position)))
            return false;
        while (m_position < m_format.size() && is_name_part(code_point_at(m_position)))
            m_position += U16_LENGTH(UChar32(code_point_at(m_position)));
        m_text.assign(m_format.substr(start, m_position - start));
        return true;
    }

    Token lex_text(char16_t quote)
    {
        size_t start = m_position++;
        m_text.clear();
        while (m_position < m_format.size()) {
            char16_t c = m_format[m_position++];
            if (c == quote)
                return Token::Text;
            if (c != u'\\') {
                m_text.push_back(c);
                continue;
            }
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

    Token lex_number()
    {
        size_t start = m_position;
        std::string ascii;
        if (peek() == u'-' || peek() == u'+')
            ascii.push_back(char(m_format[m_position++]));
        if (peek() == u'0' && (peek(1) == u'x' || peek(1) == u'X')) {
            m_position += 2;
            std::string hex;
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
        if (peek() == u'.' && is_ascii_digit(peek(1))) {
            ascii.push_back(char(m_format[m_position++]));
            digits();
        }
        if ((peek() == u'e' || peek() == u'E') && (is_ascii_digit(peek(1)) || ((peek(1) == u'-' || peek(1) == u'+') && is_ascii_digit(peek(2))))) {
            ascii.push_back(char(m_format[m_position++]));
            ascii.push_back(char(m_format[m_position++]));
            digits();
        }
        auto number = number_of_text(Text(ascii.begin(), ascii.end()));
        if (!number) {
            fail(start, "number out of range");
            return Token::Error;
        }
        m_number = *number;
        return Token::Number;
    }

    bool at_keyword(char const* keyword) const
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

    bool at_and() const { return m_token == Token::AndAnd || at_keyword("AND"); }
    bool at_or() const { return m_token == Token::OrOr || at_keyword("OR"); }
    bool at_not() const { return m_token == Token::Bang || at_keyword("NOT"); }

    bool enter(int depth)
    {
        if (depth < k_max_depth)
            return true;
        fail(m_token_start, "nested too deeply");
        return false;
    }

    // ---- predicates

    Node parse_or(int depth)
    {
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

    Node parse_and(int depth)
    {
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

    Node parse_not(int depth)
    {
        Node node;
        if (!enter(depth))
            return node;
        if (at_not()) {
            advance();
            node.type = Node::Type::Not;
            node.children.push_back(parse_not(depth + 1));
            return node;
        }
        if (m_token == Token::OpenParen) {
            advance();
            node = parse_or(depth + 1);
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

    std::unique_ptr<Comparison> parse_comparison(int depth)
    {
        auto comparison = std::make_unique<Comparison>();
        comparison->left = parse_operand(depth);
        if (m_failed)
            return comparison;
        if (!parse_operator(comparison->op)) {
            fail(m_token_start, "expected a comparison operator");
            return comparison;
        }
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
            if (i >= m_format.size()) {
                fail(m_position, "unterminated modifier");
                return comparison;
            }
            m_position = i + 1;
        }
        advance();
        comparison->right = parse_operand(depth);
        if (m_failed)
            return comparison;
        prepare(*comparison);
        return comparison;
    }

    bool parse_operator(Operator& op)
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

    PredicateArgument const* next_argument(char const* what)
    {
        if (m_next_argument >= m_arguments.size()) {
            fail(m_token_start, std::string("no argument left for ") + what);
            return nullptr;
        }
        return &m_arguments[m_next_argument++];
    }

    Operand parse_operand(int depth)
    {
        Operand operand;
        operand.position = m_token_start;
        switch (m_token) {
        case Token::Name: {
            static constexpr std::pair<char const*, double> constants[] = {
                { "TRUE", 1 }, { "YES", 1 }, { "FALSE", 0 }, { "NO", 0 },
            };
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
            static constexpr char const* reserved[] = { "AND", "OR", "NOT", "LIKE", "CONTAINS", "BEGINSWITH", "ENDSWITH", "MATCHES",
                "IN", "BETWEEN", "TRUEPREDICATE", "FALSEPREDICATE" };
            for (char const* word : reserved) {
                if (at_keyword(word)) {
                    fail(m_token_start, "expected a name or a value");
                    return operand;
                }
            }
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
        advance();
        return operand;
    }

    static Term term_of(PredicateArgument const& argument)
    {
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

    // ---- checks and preparation once the comparison is complete

    static void prepare_texts(Term& term, uint8_t options)
    {
        if (term.kind == Term::Kind::Text) {
            term.text_number = number_of_text(term.text);
            Text scratch;
            term.text = Text(comparison_form(term.text, options, scratch));
        }
        for (Term& item : term.items)
            prepare_texts(item, options);
    }

    void prepare(Comparison& comparison)
    {
        Operand& right = comparison.right;
        // The regex engine folds case itself, so a MATCHES form keeps it.
        uint8_t options = comparison.op == Operator::Matches ? uint8_t(comparison.options & text_options::k_strip_diacritics) : comparison.options;
        if (!comparison.left.is_attribute)
            prepare_texts(comparison.left.term, options);
        if (!right.is_attribute)
            prepare_texts(right.term, options);
        if (comparison.op == Operator::Between && !right.is_attribute
            && (right.term.kind != Term::Kind::List || right.term.items.size() != 2)) {
            fail(right.position, "BETWEEN needs a list of two values");
            return;
        }
        if (comparison.op == Operator::Matches) {
            if (right.is_attribute || right.term.kind != Term::Kind::Text) {
                fail(right.position, "MATCHES needs a regular expression in quotes or from %@");
                return;
            }
            UErrorCode status = U_ZERO_ERROR;
            UParseError where {};
            uint32_t flags = (comparison.options & text_options::k_fold_case) ? UREGEX_CASE_INSENSITIVE : 0;
            icu::UnicodeString pattern(reinterpret_cast<UChar const*>(right.term.text.data()), int32_t(right.term.text.size()));
            comparison.regex.reset(icu::RegexPattern::compile(pattern, flags, where, status));
            if (U_FAILURE(status)) {
                comparison.regex.reset();
                fail(right.position, std::string("bad regular expression: ") + u_errorName(status));
            }
        }
    }

    TextView m_format;
    std::vector<PredicateArgument> const& m_arguments;
    size_t m_next_argument { 0 };

    size_t m_position { 0 };
    size_t m_token_start { 0 };
    Token m_token { Token::End };
    Operator m_operator { Operator::Equal };
    Text m_text;
    double m_number { 0 };

    bool m_failed { false };
    PredicateError m_error;
};

// ---------------------------------------------------------------------------
// Evaluation

// One side of a comparison as evaluation sees it: an attribute's value or a
// constant, without copying either.
struct Item {
    enum class Kind : uint8_t { Missing, Nil, Text, Number, Date, TextList, TermList };
    Kind kind { Kind::Missing };
    bool prepared { false };  // a constant's text, already in comparison form
    double number { 0 };
    TextView text;
    std::optional<double> text_number;  // for prepared texts
    std::vector<Text> const* texts { nullptr };
    std::vector<Term> const* terms { nullptr };
};

Item item_of(Term const& term)
{
    Item item;
    switch (term.kind) {
    case Term::Kind::Nil:
        item.kind = Item::Kind::Nil;
        break;
    case Term::Kind::Text:
        item.kind = Item::Kind::Text;
        item.text = term.text;
        item.prepared = true;
        item.text_number = term.text_number;
        break;
    case Term::Kind::Number:
        item.kind = Item::Kind::Number;
        item.number = term.number;
        break;
    case Term::Kind::Date:
        item.kind = Item::Kind::Date;
        item.number = term.number;
        break;
    case Term::Kind::List:
        item.kind = Item::Kind::TermList;
        item.terms = &term.items;
        break;
    }
    return item;
}

Item item_of(AttributeValue const* value)
{
    Item item;
    if (!value)
        return item;
    switch (value->kind()) {
    case AttributeValue::Kind::Text:
        item.kind = Item::Kind::Text;
        item.text = value->as_text();
        break;
    case AttributeValue::Kind::Number:
    case AttributeValue::Kind::Boolean:
        item.kind = Item::Kind::Number;
        item.number = value->as_number();
        break;
    case AttributeValue::Kind::Date:
        item.kind = Item::Kind::Date;
        item.number = value->as_number();
        break;
    case AttributeValue::Kind::TextList:
        item.kind = Item::Kind::TextList;
        item.texts = &value->as_texts();
        break;
    }
    return item;
}

Item text_item(TextView text)
{
    Item item;
    item.kind = Item::Kind::Text;
    item.text = text;
    return item;
}

bool is_list(Item const& item) { return item.kind == Item::Kind::TextList || item.kind == Item::Kind::TermList; }

// Whether `test` holds for some element of a list item.
template<typename Test>
bool any_element(Item const& list, Test&& test)
{
    if (list.kind == Item::Kind::TextList) {
        for (Text const& text : *list.texts) {
            if (test(text_item(text)))
                return true;
        }
        return false;
    }
    for (Term const& term : *list.terms) {
        if (test(item_of(term)))
            return true;
    }
    return false;
}

size_t list_size(Item const& list) { return list.kind == Item::Kind::TextList ? list.texts->size() : list.terms->size(); }

Item list_element(Item const& list, size_t i)
{
    return list.kind == Item::Kind::TextList ? text_item((*list.texts)[i]) : item_of((*list.terms)[i]);
}

bool ordering_holds(Operator op, int order)
{
    switch (op) {
    case Operator::Equal:
        return order == 0;
    case Operator::NotEqual:
        return order != 0;
    case Operator::Less:
        return order < 0;
    case Operator::LessOrEqual:
        return order <= 0;
    case Operator::Greater:
        return order > 0;
    case Operator::GreaterOrEqual:
        return order >= 0;
    default:
        return false;
    }
}

bool numbers_compare(Operator op, double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return false;
    return ordering_holds(op, a < b ? -1 : a > b ? 1 : 0);
}

class Evaluator {
public:
    explicit Evaluator(AttributeSource const& source)
        : m_source(source)
    {
    }

    bool node(Predicate::Node const& node)
    {
        using Type = Predicate::Node::Type;
        switch (node.type) {
        case Type::True:
            return true;
        case Type::False:
            return false;
        case Type::And:
            for (auto const& child : node.children) {
                if (!this->node(child))
                    return false;
            }
            return true;
        case Type::Or:
            for (auto const& child : node.children) {
                if (this->node(child))
                    return true;
            }
            return false;
        case Type::Not:
            return !this->node(node.children.front());
        case Type::Compare:
            return comparison(*node.comparison);
        }
        return false;
    }

private:
    Item operand(Operand const& operand) const
    {
        return operand.is_attribute ? item_of(m_source.attribute(operand.name)) : item_of(operand.term);
    }

    bool comparison(Comparison const& c)
    {
        m_comparison = &c;
        return compare(c.op, operand(c.left), operand(c.right));
    }

    bool compare(Operator op, Item const& a, Item const& b)
    {
        if (a.kind == Item::Kind::Missing || b.kind == Item::Kind::Missing) {
            // A missing attribute is nil to "== nil" and "!= nil", and
            // fails every other test.
            Item::Kind other = a.kind == Item::Kind::Missing ? b.kind : a.kind;
            return op == Operator::Equal && other == Item::Kind::Nil;
        }
        // A multi-valued left side meets a test when one of its values does.
        if (is_list(a))
            return any_element(a, [&](Item const& element) { return compare(op, element, b); });
        if (op == Operator::In) {
            if (is_list(b))
                return any_element(b, [&](Item const& element) { return compare(Operator::Equal, a, element); });
            return compare(Operator::Contains, b, a);
        }
        if (op == Operator::Between) {
            if (!is_list(b) || list_size(b) != 2)
                return false;
            return compare(Operator::GreaterOrEqual, a, list_element(b, 0)) && compare(Operator::LessOrEqual, a, list_element(b, 1));
        }
        if (is_list(b))
            return any_element(b, [&](Item const& element) { return compare(op, a, element); });
        return compare_values(op, a, b);
    }

    TextView form(Item const& item, Text& scratch) const
    {
        if (item.prepared)
            return item.text;
        uint8_t options = m_comparison->options;
        if (m_comparison->op == Operator::Matches)
            options &= text_options::k_strip_diacritics;
        return comparison_form(item.text, options, scratch);
    }

    static std::optional<double> number_of(Item const& item)
    {
        return item.prepared ? item.text_number : number_of_text(item.text);
    }

    bool compare_values(Operator op, Item const& a, Item const& b)
    {
        using Kind = Item::Kind;
        if (a.kind == Kind::Nil || b.kind == Kind::Nil) {
            if (op == Operator::Equal)
                return a.kind == b.kind;
            if (op == Operator::NotEqual)
                return a.kind != b.kind;
            return false;
        }
        if (a.kind == Kind::Text && b.kind == Kind::Text)
            return compare_texts(op, a, b);
        if (op == Operator::Like || op == Operator::Contains || op == Operator::BeginsWith || op == Operator::EndsWith || op == Operator::Matches)
            return false;  // text tests apply to texts only
        if (a.kind == Kind::Number && b.kind == Kind::Number)
            return numbers_compare(op, a.number, b.number);
        if (a.kind == Kind::Date && b.kind == Kind::Date)
            return numbers_compare(op, a.number, b.number);
        // A number and a text compare as numbers when the text is one.
        if (a.kind == Kind::Number && b.kind == Kind::Text) {
            auto number = number_of(b);
            return number && numbers_compare(op, a.number, *number);
        }
        if (a.kind == Kind::Text && b.kind == Kind::Number) {
            auto number = number_of(a);
            return number && numbers_compare(op, *number, b.number);
        }
        // Kinds that do not compare (a date and a number) meet no test.
        return false;
    }

    bool compare_texts(Operator op, Item const& a, Item const& b)
    {
        thread_local Text scratch_a, scratch_b;
        TextView x = form(a, scratch_a);
        TextView y = form(b, scratch_b);
        switch (op) {
        case Operator::Like:
            return like_match(x, y);
        case Operator::Contains:
            return x.find(y) != TextView::npos;
        case Operator::BeginsWith:
            return x.starts_with(y);
        case Operator::EndsWith:
            return x.ends_with(y);
        case Operator::Matches:
            return regex_matches(x);
        case Operator::Equal:
            return x == y;
        case Operator::NotEqual:
            return x != y;
        default:
            return ordering_holds(op, compare_code_points(x, y));
        }
    }

    bool regex_matches(TextView subject) const
    {
        icu::RegexPattern const* pattern = m_comparison->regex.get();
        if (!pattern)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString input(false, reinterpret_cast<UChar const*>(subject.data()), int32_t(subject.size()));
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
        if (U_FAILURE(status))
            return false;
        matcher->setTimeLimit(k_regex_time_limit, status);
        bool whole = matcher->matches(status);
        return U_SUCCESS(status) && whole;
    }

    AttributeSource const& m_source;
    Comparison const* m_comparison { nullptr };
};

}

std::vector<PredicateArgument> predicate_arguments(std::vector<Value> const& arguments)
{
    static Value const date_value_key = Value::string(text_of("date_value"));
    static Value const date_key = Value::string(text_of("date"));
    std::vector<PredicateArgument> converted;
    for (Value const& element : arguments) {
        log_line("item is : %@ - %@", { element, Value::string(text_of(class_name(element))) });
        if (!element.is_map()) {
            converted.push_back(plain_argument(element, 0));
            continue;
        }
        log_line("is dict : %@", { element });
        OrderedMap const& entries = element.as_map().entries();
        if (Value const* value = entries.find(date_value_key)) {
            auto date = date_of_text(*value);
            converted.push_back(date ? date_argument(*date) : plain_argument(*value, 0));
        } else if (Value const* range = entries.find(date_key)) {
            // NOTE: a text in "date" that is no date becomes nil, which no
            // value is between, so the range finds nothing.
            PredicateArgument list;
            list.kind = PredicateArgument::Kind::List;
            if (range->is_list()) {
                for (Value const& text : range->as_list().items()) {
                    auto date = date_of_text(text);
                    list.items.push_back(date ? date_argument(*date) : PredicateArgument {});
                }
            }
            converted.push_back(std::move(list));
        }
        // Any other dictionary gives nothing.
    }
    return converted;
}

ParsedPredicate parse_predicate_with(TextView format, std::vector<PredicateArgument> const& arguments)
{
    return Parser(format, arguments).parse();
}

ParsedPredicate parse_predicate(TextView format, std::vector<Value> const& arguments)
{
    return parse_predicate_with(format, predicate_arguments(arguments));
}

std::optional<Predicate> make_predicate(TextView format, std::vector<Value> const& arguments)
{
    ParsedPredicate parsed = parse_predicate(format, arguments);
    if (!parsed.predicate) {
        log_line("predicate does not parse at %@: %@ - %@",
            { Value::integer(int64_t(parsed.error.position)), Value::string_from_utf8(parsed.error.message), Value::string(Text(format)) });
    }
    return std::move(parsed.predicate);
}

bool evaluate(Predicate const& predicate, AttributeSource const& source)
{
    return Evaluator(source).node(predicate.root());
}

}
