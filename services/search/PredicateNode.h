#pragma once

#include "services/search/Predicate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unicode/regex.h>
#include <vector>

namespace zentu {

// The tree of a parsed predicate: what PredicateParser builds and
// PredicateEvaluator walks. Nothing in it changes once parsing is done.

// Nesting of parentheses, NOT and lists. Deeper formats are refused, so
// parsing and evaluation recurse a bounded number of frames.
inline constexpr int k_max_predicate_depth = 200;

enum class PredicateOperator : uint8_t { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Like, Contains, BeginsWith, EndsWith, Matches, In, Between };

// A constant of the format, its texts already in the comparison form of the
// comparison that holds it.
struct PredicateTerm {
    enum class Kind : uint8_t { Nil, Text, Number, Date, List };
    Kind kind { Kind::Nil };
    double number { 0 };
    Text text;
    std::optional<double> text_number;  // the text read as a number, if it is one
    std::vector<PredicateTerm> items;
};

struct PredicateOperand {
    bool is_attribute { false };
    Text name;           // the attribute
    PredicateTerm term;  // the constant
    size_t position { 0 };
};

struct PredicateComparison {
    PredicateOperator op { PredicateOperator::Equal };
    uint8_t options { 0 };
    PredicateOperand left;
    PredicateOperand right;
    std::unique_ptr<icu::RegexPattern> regex;  // MATCHES
};

struct Predicate::Node {
    enum class Type : uint8_t { True, False, And, Or, Not, Compare };
    Type type { Type::True };
    std::vector<Node> children;
    std::unique_ptr<PredicateComparison> comparison;
};

}
