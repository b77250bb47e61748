#pragma once

#include "objects/ScriptObject.h"

namespace zentu {

// The library scripts reach as object->strings: substrings, search, split
// and join, trimming, comparison, replacement and a few constant strings.
// Lengths and positions count UTF-16 code units (strrev works by composed
// characters).
Ref<ScriptObject> make_strings_library();

}
