#pragma once

#include <mutex>
#include <string>

namespace zentu {

// The program's own modules: shared objects in LIBDIR/zentu, found from the
// executable's folder through /proc/self/exe (BINDIR/../lib/zentu in an
// installed tree, and the same path from the built executable). Each hands
// over one table of entry points and takes the engine from the executable,
// which exports it.
//
// Loads `file_name` from there and returns its table `entry`; null, with
// `error` saying why, when it cannot be had. The module is bound at once
// (RTLD_NOW), so that one built from another tree fails here, naming the
// missing symbol, rather than later in a call, and it is never unloaded.
// Not thread-safe by itself: each caller loads its module once.
void const* load_program_module(std::string const& file_name, char const* entry, std::string& error);

// The table of a module loaded at its first use, once per process: `linked`
// when the program has the module's code linked in (the tests and the
// benchmarks do; they export no engine for a module to bind to), else the
// one load_program_module gives. Thread-safe; a failure is remembered.
template<typename Table>
Table const* program_module(Table const* linked, char const* file_name, char const* entry, std::string& error)
{
    if (linked)
        return linked;
    static std::once_flag loaded;
    static Table const* table = nullptr;
    static std::string load_error;
    std::call_once(loaded, [&] {
        table = static_cast<Table const*>(load_program_module(file_name, entry, load_error));
    });
    if (!table)
        error = load_error;
    return table;
}

}
