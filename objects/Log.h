#pragma once

#include "objects/Value.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zentu {

// One log line, on standard error, made from a fixed format string whose
// %@ placeholders take the values in order. A value is written as: a string
// as itself, a number in %.16g form, null as <null>, no value as (null),
// undefined as undefined, an array or dictionary (or a host list or map) as
// its JSON text, a function as <function NAME>, anything else as its kind.
// Line breaks and other control characters in the line are written as
// escapes (support/LineText.h): one entry is always one line.
void log_line(std::string_view format, std::initializer_list<Value> values);

// The text a value takes in a log line.
std::string log_text(Value const& value);

// Where lines go instead of standard error, for tests; an empty function
// restores standard error.
void set_log_sink(std::function<void(std::string const&)> sink);

}
