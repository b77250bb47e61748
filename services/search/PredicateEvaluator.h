#pragma once

#include "services/search/PredicateNode.h"

namespace zentu {

// Decides whether one item meets a parsed predicate, reading its attributes
// from `source` as the comparisons need them. The tree is only read, so
// evaluators on several threads may share one predicate.
class PredicateEvaluator {
public:
    explicit PredicateEvaluator(AttributeSource const& source)
        : m_source(source)
    {
    }

    bool node(Predicate::Node const& node);

    // One side of a comparison as evaluation sees it (defined with the
    // evaluator's code).
    struct Item;

private:
    using Operator = PredicateOperator;
    using Comparison = PredicateComparison;

    Item operand(PredicateOperand const& operand) const;
    bool comparison(Comparison const& c);
    bool compare(Operator op, Item const& a, Item const& b);
    TextView form(Item const& item, Text& scratch) const;
    static std::optional<double> number_of(Item const& item);
    bool compare_values(Operator op, Item const& a, Item const& b);
    bool compare_texts(Operator op, Item const& a, Item const& b);
    bool regex_matches(TextView subject) const;

    AttributeSource const& m_source;
    Comparison const* m_comparison { nullptr };
};

}
