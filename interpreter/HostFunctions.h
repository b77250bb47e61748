#pragma once

#include "objects/NativeLibrary.h"

#include <vector>

namespace zentu {

class Interpretation;

// The core object's functions that need the interpreter: those that call
// back into scripts (sort, once, trycatch), tear down scopes, and those
// that reach the program's host (ProgramHost: dispatch, request,
// application properties, global callbacks, the layout and the host's
// services).
std::vector<NativeFunction> interpreter_functions(Interpretation& interpretation);

// Failures raised by native bodies are contained by the call machinery;
// while a guard is alive on a thread, they are dropped without a log line.
class NativeFailureGuard {
public:
    NativeFailureGuard();
    ~NativeFailureGuard();
    NativeFailureGuard(NativeFailureGuard const&) = delete;
    NativeFailureGuard& operator=(NativeFailureGuard const&) = delete;
    static bool active();
};

}
