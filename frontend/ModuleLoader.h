#pragma once

#include "frontend/Normalizer.h"
#include "support/Unicode.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zentu {

// One script module: where it came from, its text, and where its normalised
// text lies in the program's. The normalised text itself is kept once, in
// the program text; a diagnostic normalises the module again for origins.
struct ScriptModule {
    std::string name;
    std::filesystem::path path;
    bool loaded { false };  // false: missing or not UTF-8; it contributes no text
    Text source;
    size_t program_offset { 0 };  // where its normalised text starts in the program
    size_t normalized_length { 0 };
};

// Where a position of the program text came from.
struct SourceLocation {
    size_t module { 0 };
    std::filesystem::path path;
    size_t line { 1 };    // 1-based
    size_t column { 1 };  // 1-based, in characters of the line
    bool at_end { false };  // the position is the end of the program text
};

// The program text: the normalised modules joined in order with nothing
// between them, and the map back to the sources.
struct ProgramText {
    Text text;
    std::vector<ScriptModule> modules;

    std::optional<SourceLocation> locate(size_t position) const;
    // The source line (UTF-8, without its line break) of a location.
    std::string source_line(SourceLocation const& location) const;
    // "file:line" of a position, the form messages about a running program
    // use; empty when no loaded module holds it.
    std::string file_and_line(size_t position) const;
};

// The application's sixteen module names, in load order.
std::vector<std::string> const& application_module_names();

// Loads the application's modules from a resources folder: module "a/b" is the
// file a/b.php there.
ProgramText load_application_modules(std::filesystem::path const& resources);

// Loads the given files, each one module, in order.
ProgramText load_module_files(std::vector<std::filesystem::path> const& files);

// Joins already-read module texts (name, UTF-16 text), for tests and tools.
ProgramText join_module_texts(std::vector<std::pair<std::string, Text>> const& modules);

}
