/*
 * Turns a script's predicate format and its JSON-form arguments into a parsed Predicate, and
 * checks that predicate against one item's attributes. predicate_arguments first rewrites each
 * argument as a PredicateArgument, using ICU to turn date dictionaries into seconds.
 * PredicateParser then builds the tree, and evaluate walks it with a fresh PredicateEvaluator.
 * make_predicate is the logging entry point over parse_predicate, which runs the argument
 * conversion and then parse_predicate_with.
 */
#include "services/search/Predicate.h"

#include "objects/Log.h"
#include "objects/OrderedMap.h"
#include "services/search/PredicateEvaluator.h"
#include "services/search/PredicateParser.h"

#include <unicode/smpdtfmt.h>

namespace zentu {

namespace {

// Each byte becomes one UTF-16 unit, so the input is expected to be 7-bit ASCII.
Text text_of(char const* ascii) { return Text(ascii, ascii + std::char_traits<char>::length(ascii)); }

// Names the value's kind for the log line of predicate_arguments; the tests run in this order, so
// the first that holds wins, and anything unmatched is "value".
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
    // Built anew on every call with the default locale; ICU applies the default time zone, which
    // makes the result the local start of that day.
    icu::SimpleDateFormat format(icu::UnicodeString(u"yyyy-MM-dd"), icu::Locale::getDefault(), status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Non-lenient parsing rejects out-of-range fields such as month 13.
    format.setLenient(false);
    Text const& text = value.as_string();
    icu::UnicodeString input(reinterpret_cast<UChar const*>(text.data()), int32_t(text.size()));
    icu::ParsePosition position(0);
    UDate date = format.parse(input, position);
    // The index check also rejects trailing text, so a text with a time after the date is no date.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    // ICU's UDate counts milliseconds; dividing gives seconds, the unit PredicateArgument::number
    // keeps for dates.
    return date / 1000.0;
}

// Converts a non-dictionary value; depth counts list nesting, and a list reached at depth
// k_max_predicate_depth stays nil instead of being converted, which also bounds the recursion.
PredicateArgument plain_argument(Value const& value, int depth)
{
    PredicateArgument argument;
    if (value.is_string()) {
        argument.kind = PredicateArgument::Kind::Text;
        argument.text = value.as_string();
    } else if (value.is_number()) {
        // A boolean is told apart inside the number branch and keeps its number, 1 or 0.
        argument.kind = value.is_boolean() ? PredicateArgument::Kind::Boolean : PredicateArgument::Kind::Number;
        argument.number = value.as_number();
    } else if (value.is_list() && depth < k_max_predicate_depth) {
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

}

std::vector<PredicateArgument> predicate_arguments(std::vector<Value> const& arguments)
{
    // Built once and reused as lookup keys on every call.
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
        // date_value is looked up before date, so a dictionary holding both keys is read as a
        // single date.
        if (Value const* value = entries.find(date_value_key)) {
            auto date = date_of_text(*value);
            converted.push_back(date ? date_argument(*date) : plain_argument(*value, 0));
        } else if (Value const* range = entries.find(date_key)) {
            // NOTE: a text in "date" that is no date becomes nil, which no
            // value is between, so the range finds nothing.
            PredicateArgument list;
            list.kind = PredicateArgument::Kind::List;
            // When "date" is not a list the result is an empty list, and BETWEEN needs exactly two
            // elements, so such a range matches nothing.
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
    return PredicateParser(format, arguments).parse();
}

ParsedPredicate parse_predicate(TextView format, std::vector<Value> const& arguments)
{
    return parse_predicate_with(format, predicate_arguments(arguments));
}

std::optional<Predicate> make_predicate(TextView format, std::vector<Value> const& arguments)
{
    ParsedPredicate parsed = parse_predicate(format, arguments);
    // error.position is a UTF-16 unit index into format; it is logged with the message and the
    // format itself.
    if (!parsed.predicate) {
        log_line("predicate does not parse at %@: %@ - %@",
            { Value::integer(int64_t(parsed.error.position)), Value::string_from_utf8(parsed.error.message), Value::string(Text(format)) });
    }
    // The optional is moved out whole, so it is empty exactly when parsing failed.
    return std::move(parsed.predicate);
}

bool evaluate(Predicate const& predicate, AttributeSource const& source)
{
    // A new evaluator per call: it keeps the comparison in progress as state, so no evaluator is
    // shared between calls, while the predicate tree itself is only read.
    return PredicateEvaluator(source).node(predicate.root());
}

}
