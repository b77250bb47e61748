#pragma once

#include "support/Unicode.h"

namespace zentu {

// The leading decimal number of a text, as the platform reads numbers from
// strings: white space skipped, an optional sign, digits with an optional
// fraction and exponent. No hexadecimal, no "inf". No number at all is 0.
double leading_decimal_number(TextView text);

// A number as the language prints it: like printf's %.16g (3, 0.5, 1e+21),
// with inf, -inf and nan for the values that are not finite.
Text format_number(double value);

}
