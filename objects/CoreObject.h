#pragma once

#include "objects/ScriptObject.h"

namespace zentu {

// The core built-in object, the global "object": the data functions on
// arrays, dictionaries, conversions, JSON and type tests, registered by the
// library pattern. The interpreter adds the members that need it (the
// strings and regex libraries, and the functions for calls, timing, events
// and the host).
Ref<ScriptObject> make_core_object();

}
