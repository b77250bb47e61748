#include "app/CommandLine.h"

#include "frontend/JSParse.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace zentu {

namespace {

constexpr char const* k_usage =
    "usage:\n"
    "  zentu parse FILE...    print the annotated parse tree of the program made of\n"
    "                         FILE... (each file one module, joined in order) as JSON\n";

int usage_error(std::string const& message)
{
    std::cerr << "zentu: " << message << "\n" << k_usage;
    return 2;
}

int parse_command(std::vector<std::string> const& files)
{
    if (files.empty())
        return usage_error("parse needs at least one FILE");
    std::vector<std::filesystem::path> paths;
    for (auto const& file : files) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
            return usage_error("cannot read " + file + ": no such file");
        paths.emplace_back(file);
    }
    ProgramText program = load_module_files(paths);
    for (auto const& module : program.modules) {
        if (!module.loaded)
            return usage_error("cannot read " + module.path.string() + " as UTF-8 text");
    }
    JSParse parser;
    if (!parser.parse(std::move(program))) {
        std::cerr << parser.diagnostic();
        return 1;
    }
    std::string json = parser.parse_results()->to_json();
    json.push_back('\n');
    std::fwrite(json.data(), 1, json.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}

int run_command_line(std::vector<std::string> const& arguments)
{
    if (arguments.empty())
        return usage_error("the desktop application is not built yet; use a command");
    std::string const& command = arguments.front();
    std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (command == "parse")
        return parse_command(rest);
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << k_usage;
        return 0;
    }
    return usage_error("unknown command \"" + command + "\"");
}

}
