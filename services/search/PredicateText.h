#pragma once

#include "support/Unicode.h"

#include <cstdint>
#include <optional>

namespace zentu {

// How predicate comparisons read texts. Both sides of a comparison are put
// in one comparison form and then compared code point by code point.
namespace text_options {
constexpr uint8_t k_fold_case = 1;         // [c]: full case folding
constexpr uint8_t k_strip_diacritics = 2;  // [d]: decomposed, combining marks dropped
}

// The comparison form of `text`: canonically composed (NFC), so that a
// decomposed "é" equals a precomposed one; with k_fold_case, case-folded
// ("Straße" reads as "strasse"); with k_strip_diacritics, without its
// non-spacing marks ("Café" reads as "Cafe"). The result views `text`
// itself when nothing changes (ASCII without folding), else `scratch`.
TextView comparison_form(TextView text, uint8_t options, Text& scratch);

// LIKE on comparison forms: "*" matches any run of code points (also none),
// "?" exactly one code point, and a backslash makes the next unit literal.
// Backtracks only to the last "*" seen, so its time is at worst text
// length times pattern length, whatever the pattern.
bool like_match(TextView text, TextView pattern);

// <0, 0, >0 in code point order (which differs from UTF-16 unit order only
// for texts beyond the basic plane).
int compare_code_points(TextView a, TextView b);

// A text that is entirely one decimal number ("12", "-3.5e2", no blanks);
// nothing otherwise, and for numbers that are not finite.
std::optional<double> number_of_text(TextView text);

}
