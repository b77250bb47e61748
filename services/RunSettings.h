#pragma once

#include "frontend/ModuleLoader.h"
#include "frontend/ParseTree.h"
#include "interpreter/Executor.h"
#include "services/ServiceLibraries.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace zentu {

class HostServices;
class Interpretation;

// Everything a run is given besides its tree and executor. The empty record
// is the bare run: the core object as "object" and nothing else.
struct RunSettings {
    // The host's services; none: a run without a host.
    std::shared_ptr<HostServices> host_services;
    // The program's sources, so that messages can name file and line; it
    // must outlive the run.
    ProgramText const* program_text { nullptr };
    // The service libraries ("date", "files", "math", "strings", "regex");
    // none: they are not bound.
    std::optional<ServiceSettings> service_libraries;
    // The folder of main.db, for the global "data"; none: it is not bound.
    std::optional<std::filesystem::path> data_folder;
    // A bound on the run's work, for programs nobody vetted (see
    // Interpretation::set_hop_limit).
    std::optional<uint64_t> hop_limit;
    // Called once the globals are bound, before the program starts: the
    // host's own globals and views go in here.
    std::function<void(Interpretation&)> prepare;
    // Called when the top level has delivered its value (start_run only).
    std::function<void()> finished;
};

// A run ready to start: the interpreter over `tree` on `executor`, its host
// services and sources set, its global context made and the libraries
// bound that `settings` asks for, and `prepare` called. For harnesses that
// call library functions without running a program.
std::unique_ptr<Interpretation> make_run(ParseTree& tree, Executor& executor, RunSettings settings);

// The one way a program starts: `make_run`, then the top level. Returns at
// once; the program runs on `executor`.
std::unique_ptr<Interpretation> start_run(ParseTree& tree, Executor& executor, RunSettings settings);

}
