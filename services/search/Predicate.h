#pragma once

#include "objects/Value.h"
#include "services/search/AttributeValue.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zentu {

// A parsed search predicate: the condition a file's attributes must meet,
// shared by live queries and the local filter of "get_results". Immutable
// once made, so one predicate may be evaluated on several threads at once.
//
//   predicate   := or
//   or          := and (("OR" | "||") and)*
//   and         := not (("AND" | "&&") not)*
//   not         := ("NOT" | "!") not | "(" predicate ")" | "TRUEPREDICATE"
//                  | "FALSEPREDICATE" | comparison
//   comparison  := operand operator modifiers? operand
//   operator    := "==" | "=" | "!=" | "<>" | "<" | "<=" | "=<" | ">" | ">="
//                  | "=>" | "LIKE" | "CONTAINS" | "BEGINSWITH" | "ENDSWITH"
//                  | "MATCHES" | "IN" | "BETWEEN"
//   modifiers   := "[" ("c" | "d" | "n")* "]"
//   operand     := attribute name | "#" name | %K | %@ | quoted text | number
//                  | TRUE | YES | FALSE | NO | NIL | NULL | "{" operand, ... "}"
//
// Keywords are case-insensitive; "#" before a name makes a keyword a name.
class Predicate {
public:
    struct Node;

    explicit Predicate(std::shared_ptr<Node const> root)
        : m_root(std::move(root))
    {
    }
    Node const& root() const { return *m_root; }

private:
    std::shared_ptr<Node const> m_root;
};

struct PredicateError {
    size_t position { 0 };  // UTF-16 unit of the format where parsing stopped
    std::string message;
};

struct ParsedPredicate {
    std::optional<Predicate> predicate;
    PredicateError error;  // set when there is no predicate
};

// Parses `format`, filling its placeholders in order from `arguments`: %K
// takes an attribute name (a string), %@ a value. `arguments` are the
// script's predicate arguments in JSON form; each passes through the
// argument rule of predicate_arguments below first.
ParsedPredicate parse_predicate(TextView format, std::vector<Value> const& arguments);

// Whether the item whose attributes `source` gives meets the predicate.
bool evaluate(Predicate const& predicate, AttributeSource const& source);

// A value that fills a placeholder: what the scripts' argument list becomes.
struct PredicateArgument {
    enum class Kind : uint8_t { Nil, Text, Number, Boolean, Date, List };
    Kind kind { Kind::Nil };
    double number { 0 };  // also a date's seconds since 1970 and a boolean's 1 or 0
    Text text;
    std::vector<PredicateArgument> items;
};

// The argument rule, with its log lines: a dictionary with "date_value"
// gives the date of that "yyyy-MM-dd" text (the start of the day in the
// current time zone), or the text itself when it is no date; a dictionary
// with "date" (two such texts) gives a list of two dates; any other
// dictionary gives nothing, so later arguments move up; everything else is
// kept as it is.
std::vector<PredicateArgument> predicate_arguments(std::vector<Value> const& arguments);

// The same as parse_predicate, with the arguments already converted.
ParsedPredicate parse_predicate_with(TextView format, std::vector<PredicateArgument> const& arguments);

// Parses a script's predicate, as live queries and the local filter do:
// writes one log line naming the position when the format does not parse,
// and then gives nothing (which matches no item).
std::optional<Predicate> make_predicate(TextView format, std::vector<Value> const& arguments);

}
