#pragma once

#include "objects/Value.h"

namespace zentu {

// Conversions. A conversion never fails: values of other kinds become 0 or
// the empty string.
Value make_into_number(Value const& value);  // a number; "true"/"false" and undefined give booleans
double number_of(Value const& value);        // make_into_number as a double
Text make_into_string(Value const& value);
// "typeof": strings report "number", arrays "object", dictionaries "array".
std::u16string_view type_of(Value const& value);

// Removing wrappers before computing: a return result or reference is
// replaced by its value; `resolve` also evaluates a value list.
Value resolve_variable_return(Value value);
Value resolve(Value value);

// Building value lists. Expressions parse right-recursively and evaluate
// strictly left to right with no precedence: an operator method gets the
// left operand and the value list of the rest of the expression, and
// flattens that list into its own (the left operand is never flattened).
Value build_value_list(Value left, char16_t op, Value right);  // + - * % .
// Division keeps its right side whole: everything after "/" up to the end
// of the enclosing expression is the divisor, and the division is one
// parenthesised operand of its surroundings.
Value numeric_division(Value left, Value right);
// Unary minus (no left operand): the marker before the operand's elements.
Value unary_minus(Value operand);
// ( a ): a one-element list, so that it is not flattened into its
// surroundings; objects and functions are returned as they are.
Value set_paranthesis(Value value);

// Evaluates a value list left to right: "." concatenates strings, + - * /
// compute in floating point, % on 64-bit integers. Other values are
// returned unchanged; an empty list gives no value.
Value resolve_value_array(Value value);

// Comparisons, each 1 or 0 (== of two numbers gives a boolean).
Value equals(Value const& left, Value const& right);
Value inequality(Value const& left, Value const& right);
Value equals_strong(Value const& left, Value const& right);
Value inequality_strong(Value const& left, Value const& right);
Value greater(Value const& left, Value const& right);
Value less(Value const& left, Value const& right);
Value greater_equals(Value const& left, Value const& right);
Value less_equals(Value const& left, Value const& right);

// The truth of an operand for && and ||: its number is not zero (objects
// and functions convert to 0, so they are false here).
bool truth(Value const& value);
// ! a: objects and functions give false (they count as true here);
// anything else the boolean opposite of its truth.
Value negate_value(Value const& value);

// How native functions read an argument: strings and numbers as they are;
// anything else evaluated, a list reduced to its first element, resolved.
Value parse_input_variable(Value value);

}
