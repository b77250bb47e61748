#pragma once

#include "objects/ScriptObject.h"

namespace zentu {

// The global "math": remainder, powers, rounding, random numbers and value
// equality, each with the precision its contract names (single precision
// for pow, abs, floor and rounding; 32-bit integers for mod and random).
Ref<ScriptObject> make_math_library();

}
