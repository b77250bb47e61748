#pragma once

#include "objects/NativeLibrary.h"
#include "objects/ScriptObject.h"

#include <span>
#include <string_view>
#include <vector>

namespace zentu {

// The core built-in object, the global "object": the data functions on
// arrays, dictionaries, conversions, JSON and type tests, registered by the
// library pattern. The interpreter adds the members that need it (the
// strings and regex libraries, and the functions for calls, timing, events
// and the host).
// `host_functions` are the members the interpreter supplies; every
// function is registered in the core object's one fixed order.
Ref<ScriptObject> make_core_object(std::vector<NativeFunction> host_functions = {});

// The names of all the core object's functions, in registration order.
std::span<std::u16string_view const> core_function_names();

}
