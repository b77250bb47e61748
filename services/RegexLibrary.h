#pragma once

#include "objects/ScriptObject.h"

namespace zentu {

// The regex library (object->regex): "reg_match" lists the matches of a
// case-insensitive pattern in a string.
Ref<ScriptObject> make_regex_library();

}
