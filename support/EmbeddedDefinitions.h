#pragma once

#include <span>
#include <string_view>

namespace zentu {

// One definition document from definitions/, compiled into the program.
struct EmbeddedDefinition {
    std::string_view name;  // file name, e.g. "grammar.json"
    std::string_view text;  // UTF-8 JSON text
};

// Every embedded document, in the order the build lists them.
std::span<const EmbeddedDefinition> embedded_definitions();

// The text of the named document. Aborts when the name is unknown: the set
// of documents is fixed at build time, so a wrong name is a programming error.
std::string_view embedded_definition(std::string_view name);

}
