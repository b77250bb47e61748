/*
 * Walks a parsed predicate tree for one item, short-circuiting AND and OR, and reduces each
 * comparison to a test between two Items. An Item borrows either a constant term from the tree or
 * an attribute value from the AttributeSource, so both must outlive the evaluation. compare first
 * deals with missing attributes, lists, IN and BETWEEN, and compare_values then dispatches on the
 * kinds: nil, texts in comparison form, numbers, dates, and numbers against numeric text.
 * comparison records the current PredicateComparison, whose options and compiled regex form and
 * regex_matches read.
 */
#include "services/search/PredicateEvaluator.h"

#include "services/search/PredicateText.h"

#include <cmath>

namespace zentu {

namespace {

// How long one MATCHES may run on one item, in the regex engine's time
// steps (of the order of a millisecond each): a pattern that
// backtracks without end fails the match instead of stalling the search.
// FIXME: such a pattern still costs its limit on every item it meets; a
// query over a large index would do better to give it up after a few.
constexpr int32_t k_regex_time_limit = 10;

}

// One side of a comparison as evaluation sees it: an attribute's value or a
// constant, without copying either.
struct PredicateEvaluator::Item {
    // Missing stands for an attribute the source gives null for; Nil comes from a nil term.
    enum class Kind : uint8_t { Missing, Nil, Text, Number, Date, TextList, TermList };
    Kind kind { Kind::Missing };
    bool prepared { false };  // a constant's text, already in comparison form
    double number { 0 };
    // Points into the term or the attribute value; the Item never owns it.
    TextView text;
    // Filled only for prepared texts, copied from the term's text_number.
    std::optional<double> text_number;  // for prepared texts
    // Set only for TextList, and terms only for TermList; both are borrowed.
    std::vector<Text> const* texts { nullptr };
    std::vector<PredicateTerm> const* terms { nullptr };
};

namespace {

using Item = PredicateEvaluator::Item;
using Term = PredicateTerm;
using Operator = PredicateOperator;

// Constant text terms are marked prepared, so form and number_of use the stored text and
// text_number as they are.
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

// A null attribute gives Missing; booleans become numbers, so a boolean attribute compares with 1
// and 0 like any number.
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

// Elements of an attribute's text list are not prepared, so each one is put into comparison form
// when tested.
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

// Called only after is_list holds; for any other kind both list pointers are null.
size_t list_size(Item const& list) { return list.kind == Item::Kind::TextList ? list.texts->size() : list.terms->size(); }

Item list_element(Item const& list, size_t i)
{
    return list.kind == Item::Kind::TextList ? text_item((*list.texts)[i]) : item_of((*list.terms)[i]);
}

// Maps a three-way order to the outcome of an ordering operator; text-only operators, IN and
// BETWEEN give false here.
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
    // A NaN on either side fails every operator, != included.
    if (std::isnan(a) || std::isnan(b))
        return false;
    return ordering_holds(op, a < b ? -1 : a > b ? 1 : 0);
}

}

// AND stops at the first false child and OR at the first true one, so an empty AND holds and an
// empty OR fails.
bool PredicateEvaluator::node(Predicate::Node const& node)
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
        // A NOT node is expected to have exactly one child; only the first is evaluated.
        return !this->node(node.children.front());
    case Type::Compare:
        return comparison(*node.comparison);
    }
    return false;
}

PredicateEvaluator::Item PredicateEvaluator::operand(PredicateOperand const& operand) const
{
    // An attribute operand is looked up in the source on each evaluation; any other operand reads
    // its term.
    return operand.is_attribute ? item_of(m_source.attribute(operand.name)) : item_of(operand.term);
}

bool PredicateEvaluator::comparison(Comparison const& c)
{
    // Must be set before compare, because form and regex_matches read this comparison's options,
    // operator and regex.
    m_comparison = &c;
    return compare(c.op, operand(c.left), operand(c.right));
}

bool PredicateEvaluator::compare(Operator op, Item const& a, Item const& b)
{
    if (a.kind == Item::Kind::Missing || b.kind == Item::Kind::Missing) {
        // A missing attribute is nil to "== nil" and "!= nil", and
        // fails every other test.
        Item::Kind other = a.kind == Item::Kind::Missing ? b.kind : a.kind;
        // With != the result is false, just as nil != nil would be.
        return op == Operator::Equal && other == Item::Kind::Nil;
    }
    // A multi-valued left side meets a test when one of its values does.
    if (is_list(a))
        return any_element(a, [&](Item const& element) { return compare(op, element, b); });
    // Lists on the left were handled above, so "{a, b} IN x" tests each left element on its own.
    if (op == Operator::In) {
        if (is_list(b))
            return any_element(b, [&](Item const& element) { return compare(Operator::Equal, a, element); });
        // Against a single value, IN becomes CONTAINS with the sides swapped: "ab" IN "cabd" asks
        // whether "cabd" contains "ab", and a non-text side fails.
        return compare(Operator::Contains, b, a);
    }
    if (op == Operator::Between) {
        if (!is_list(b) || list_size(b) != 2)
            return false;
        // Both ends are inclusive: 5 BETWEEN {1, 5} checks 5 >= 1 and 5 <= 5 and holds; a nil
        // bound fails its side.
        return compare(Operator::GreaterOrEqual, a, list_element(b, 0)) && compare(Operator::LessOrEqual, a, list_element(b, 1));
    }
    if (is_list(b))
        return any_element(b, [&](Item const& element) { return compare(op, a, element); });
    return compare_values(op, a, b);
}

TextView PredicateEvaluator::form(Item const& item, Text& scratch) const
{
    // Prepared constants are already in comparison form, so they are returned without work.
    if (item.prepared)
        return item.text;
    uint8_t options = m_comparison->options;
    // For MATCHES only the diacritics option is kept, so the subject keeps its case.
    if (m_comparison->op == Operator::Matches)
        options &= text_options::k_strip_diacritics;
    // The result may point into scratch, and it stays valid until the next call with the same
    // buffer.
    return comparison_form(item.text, options, scratch);
}

std::optional<double> PredicateEvaluator::number_of(Item const& item)
{
    return item.prepared ? item.text_number : number_of_text(item.text);
}

bool PredicateEvaluator::compare_values(Operator op, Item const& a, Item const& b)
{
    using Kind = Item::Kind;
    // Nil equals only nil; every ordering test or text test involving nil fails.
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
        // With a number on the left and the text "42" on the right, == 42 holds; a text such as
        // "forty" fails every test.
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

bool PredicateEvaluator::compare_texts(Operator op, Item const& a, Item const& b)
{
    // Two buffers are needed because x and y may both point into scratch at once; thread_local
    // keeps threads apart and lets the storage be reused across comparisons.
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
        // Only the subject is used: the pattern is the regex compiled for this comparison, not y.
        return regex_matches(x);
    case Operator::Equal:
        return x == y;
    case Operator::NotEqual:
        return x != y;
    default:
        // The remaining operators order the two forms by compare_code_points; IN and BETWEEN never
        // reach this switch.
        return ordering_holds(op, compare_code_points(x, y));
    }
}

bool PredicateEvaluator::regex_matches(TextView subject) const
{
    icu::RegexPattern const* pattern = m_comparison->regex.get();
    // With no compiled pattern, MATCHES fails for every subject.
    if (!pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // The read-only aliasing constructor wraps the subject without copying it, and the subject
    // outlives the matcher.
    icu::UnicodeString input(false, reinterpret_cast<UChar const*>(subject.data()), int32_t(subject.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status))
        return false;
    // Running past the limit sets a failure status, which makes this test false.
    matcher->setTimeLimit(k_regex_time_limit, status);
    // matches requires the pattern to cover the whole subject, unlike find.
    bool whole = matcher->matches(status);
    return U_SUCCESS(status) && whole;
}

}
