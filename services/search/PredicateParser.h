#pragma once

#include "services/search/PredicateNode.h"

#include <string>
#include <vector>

namespace zentu {

// Reads a predicate format into its tree (the grammar is in Predicate.h, and
// each rule stands again above the function that parses it). One parser
// reads one format once; the first error ends the parse and is what it
// gives back.
class PredicateParser {
public:
    PredicateParser(TextView format, std::vector<PredicateArgument> const& arguments);

    ParsedPredicate parse();

private:
    using Node = Predicate::Node;
    using Operator = PredicateOperator;
    using Term = PredicateTerm;
    using Operand = PredicateOperand;
    using Comparison = PredicateComparison;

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

    void fail(size_t position, std::string message);

    // Tokens
    char32_t code_point_at(size_t i) const;
    void advance();
    char16_t peek(size_t offset = 0) const;
    Token lex();
    bool lex_name();
    Token lex_text(char16_t quote);
    Token lex_number();
    bool at_keyword(char const* keyword) const;
    bool at_and() const { return m_token == Token::AndAnd || at_keyword("AND"); }
    bool at_or() const { return m_token == Token::OrOr || at_keyword("OR"); }
    bool at_not() const { return m_token == Token::Bang || at_keyword("NOT"); }
    bool enter(int depth);

    // Predicates
    Node parse_or(int depth);
    Node parse_and(int depth);
    Node parse_not(int depth);
    std::unique_ptr<Comparison> parse_comparison(int depth);
    bool parse_operator(Operator& op);
    PredicateArgument const* next_argument(char const* what);
    Operand parse_operand(int depth);
    static Term term_of(PredicateArgument const& argument);

    // Checks and preparation once a comparison is complete
    static void prepare_texts(Term& term, uint8_t options);
    void prepare(Comparison& comparison);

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

}
