#pragma once

namespace zentu {

class Interpretation;

// Binds the service libraries every program finds: "date" and "math" as
// globals, "strings" and "regex" as members of the core object. Called
// right after the interpreter's global context is made.
void bind_service_libraries(Interpretation& interpretation);

}
