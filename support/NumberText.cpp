/*
 * Converts between numbers and UTF-16 text: leading_decimal_number copies just the accepted
 * characters of a number's prefix into an ASCII buffer for strtod to read, and format_number
 * prints with snprintf and widens the result.
 */
#include "support/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zentu {

double leading_decimal_number(TextView text)
{
    size_t i = 0;
    while (i < text.size() && is_regex_space(text[i]))
        ++i;
    std::string number;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        number.push_back(char(text[i++]));
    size_t digits = 0;
    while (i < text.size() && is_ascii_digit(text[i])) {
        number.push_back(char(text[i++]));
        ++digits;
    }
    if (i < text.size() && text[i] == u'.') {
        number.push_back('.');
        ++i;
        while (i < text.size() && is_ascii_digit(text[i])) {
            number.push_back(char(text[i++]));
            ++digits;
        }
    }
    // A sign or a "." with no digit is no number: "-.e5" stops here and gives 0.
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
            exponent.push_back(char(text[j++]));
        size_t exponent_digits = 0;
        while (j < text.size() && is_ascii_digit(text[j])) {
            exponent.push_back(char(text[j++]));
            ++exponent_digits;
        }
        // An exponent joins the number only when it has digits, so "2e+" reads as 2.
        if (exponent_digits > 0)
            number += exponent;
    }
    // The buffer holds only what was accepted, so strtod never sees a hexadecimal or "inf" form;
    // "1.5x" reads 1.5.
    return std::strtod(number.c_str(), nullptr);
}

Text format_number(double value)
{
    // The C library prints a NaN with its sign bit as "-nan"; the language
    // has one nan.
    if (std::isnan(value))
        return u"nan";
    char buffer[32];
    int length = std::snprintf(buffer, sizeof buffer, "%.16g", value);
    Text text;
    // snprintf writes only ASCII here, so each byte widens to one UTF-16 unit.
    for (int i = 0; i < length; ++i)
        text.push_back(char16_t(buffer[i]));
    return text;
}

}
