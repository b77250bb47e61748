#pragma once

#include "frontend/LanguageDefinitions.h"
#include "frontend/ModuleLoader.h"
#include "frontend/ParseTree.h"
#include "frontend/Parser.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zentu {

// The front end of one program run: loads and normalises the modules,
// pre-parses and parses the program text, post-processes and annotates the
// tree. A JSParse is used for exactly one parse.
class JSParse {
public:
    explicit JSParse(std::shared_ptr<LanguageDefinitions const> definitions = LanguageDefinitions::builtin());

    // Loads the application's modules from `resources`, makes sure the
    // "parsed" folder exists, and parses. Afterwards `parse_results` is set
    // when the program parsed.
    void start(std::filesystem::path const& resources);

    // Parses an already loaded program. Returns whether it parsed.
    bool parse(ProgramText program);

    // The annotated tree, or nullptr when the text did not parse.
    ParseTree const* parse_results() const { return m_tree.get(); }
    ParseTree* parse_results() { return m_tree.get(); }
    // The program text; set only when the program parsed.
    std::optional<Text> const& mainString() const { return m_main_string; }
    ProgramText const& program() const { return m_program; }
    ParseFailure const& failure() const { return m_failure; }

    // For a program that did not parse: a message naming the file, line and
    // column of the furthest point the parser reached and what it tried there.
    std::string diagnostic() const;

    struct Statistics {
        size_t program_length { 0 };
        size_t raw_nodes { 0 };
        size_t tree_nodes { 0 };
        size_t parser_memory_bytes { 0 };
    };
    Statistics const& statistics() const { return m_statistics; }

private:
    std::shared_ptr<LanguageDefinitions const> m_definitions;
    ProgramText m_program;
    std::unique_ptr<ParseTree> m_tree;
    std::optional<Text> m_main_string;
    ParseFailure m_failure;
    Statistics m_statistics;
};

// The user's data folder for this application ($XDG_DATA_HOME/zentu, by
// default ~/.local/share/zentu): the "Library" folder of the original platform.
std::filesystem::path user_library_folder();

}
