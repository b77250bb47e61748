#include "app/CommandLine.h"

#include "app/Application.h"
#include "app/HeadlessRun.h"
#include "frontend/JSParse.h"
#include "services/WebSocketServer.h"

#include <charconv>
#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

namespace zentu {

namespace {

constexpr char const* k_usage =
    "usage:\n"
    "  zentu [--headless] [--resources DIR] [--data-dir DIR] [--timeout SECONDS]\n"
    "        [--ws-allow-origin ORIGIN]... [--developer-extras]\n"
    "                         the application: the program of the resources folder,\n"
    "                         restarted when it asks, in its window; where there\n"
    "                         is no display (or with --headless) it runs without\n"
    "                         one and says so (--headless: on purpose, silently);\n"
    "                         ends when the program quits or the window is closed\n"
    "                         (unless the program is indexing), or on SIGINT or\n"
    "                         SIGTERM (exit 0), or after the timeout (exit 124);\n"
    "                         --developer-extras (or ZENTU_DEVELOPER_EXTRAS=1):\n"
    "                         the web inspector and the browser's context menu\n"
    "                         in the window's pages (off by default)\n"
    "  zentu run [--resources DIR] [--data-dir DIR] [--timeout SECONDS] [--stats]\n"
    "            [--ws-allow-origin ORIGIN]... FILE...\n"
    "                         run the program made of FILE... (each file one module,\n"
    "                         joined in order) until it is idle (a WebSocket server\n"
    "                         it started keeps it busy); exit 1 when it does\n"
    "                         not parse, 124 when still running after the timeout;\n"
    "                         --resources is where the application's resources are\n"
    "                         (default: the source tree's resources folder);\n"
    "                         --data-dir is the folder of the database main.db\n"
    "                         (default $XDG_DATA_HOME, else ~/.local/share);\n"
    "                         --stats prints the nodes evaluated and queue hops\n"
    "  zentu parse FILE...    print the annotated parse tree of the program made of\n"
    "                         FILE... as JSON\n"
    "  --ws-allow-origin ORIGIN  a web page origin (\"file://\", \"http://host:port\",\n"
    "                         \"null\") that may connect to the scripts' WebSocket\n"
    "                         server; repeatable. Without it the list comes from\n"
    "                         ZENTU_WS_ALLOWED_ORIGINS (comma-separated), else it\n"
    "                         is \"file://\". Programs that send no Origin header\n"
    "                         may always connect; other pages are refused (403)\n";

int usage_error(std::string const& message)
{
    std::cerr << "zentu: " << message << "\n" << k_usage;
    return 2;
}

// Loads the program's files; an error message when one cannot be read.
std::optional<std::string> load_program(std::string const& command, std::vector<std::string> const& files, ProgramText& program)
{
    if (files.empty())
        return command + " needs at least one FILE";
    std::vector<std::filesystem::path> paths;
    for (auto const& file : files) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
            return "cannot read " + file + ": no such file";
        paths.emplace_back(file);
    }
    program = load_module_files(paths);
    for (auto const& module : program.modules) {
        if (!module.loaded)
            return "cannot read " + module.path.string() + " as UTF-8 text";
    }
    return std::nullopt;
}

// Without --resources, a run from the build tree finds the application's
// resources in the source tree; elsewhere it has none.
std::optional<std::filesystem::path> default_resources_folder()
{
    std::error_code error;
    std::filesystem::path folder(ZENTU_BUILD_RESOURCES_DIR);
    if (std::filesystem::is_directory(folder, error))
        return folder;
    return std::nullopt;
}

// The options the application and `run` share.
struct Options {
    std::optional<double> timeout;
    bool print_stats = false;
    bool headless = false;
    bool developer_extras = false;
    std::optional<std::filesystem::path> resources_folder;
    std::optional<std::filesystem::path> data_folder;
    std::vector<std::string> websocket_origins;
    std::vector<std::string> files;
};

// Reads the options; an error message for a bad one. Words that are not
// options are files, which only `run` accepts.
std::optional<std::string> parse_options(std::vector<std::string> const& arguments, bool for_run, Options& options)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string const& argument = arguments[i];
        bool takes_value = argument == "--timeout" || argument == "--data-dir" || argument == "--resources"
            || argument == "--ws-allow-origin";
        if (takes_value && i + 1 == arguments.size())
            return argument + " needs a value";
        if (argument == "--timeout") {
            std::string const& text = arguments[++i];
            double seconds = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
            if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds <= 0)
                return "--timeout needs a positive number of seconds, not \"" + text + "\"";
            options.timeout = seconds;
        } else if (argument == "--data-dir") {
            // Where main.db lives.
            std::error_code error;
            if (!std::filesystem::is_directory(arguments[++i], error))
                return "--data-dir " + arguments[i] + " is not a folder";
            options.data_folder = arguments[i];
        } else if (argument == "--resources") {
            std::error_code error;
            if (!std::filesystem::is_directory(arguments[++i], error))
                return "--resources " + arguments[i] + " is not a folder";
            options.resources_folder = arguments[i];
        } else if (argument == "--ws-allow-origin") {
            if (arguments[++i].empty())
                return "--ws-allow-origin needs an origin";
            options.websocket_origins.push_back(arguments[i]);
        } else if (argument == "--stats" && for_run) {
            options.print_stats = true;
        } else if (argument == "--headless" && !for_run) {
            options.headless = true;
        } else if (argument == "--developer-extras" && !for_run) {
            options.developer_extras = true;
        } else if (argument.rfind("--", 0) == 0) {
            return "unknown option \"" + argument + "\"";
        } else if (for_run) {
            options.files.push_back(argument);
        } else {
            return "unknown command \"" + argument + "\"";
        }
    }
    return std::nullopt;
}

// The environment's word on developer extras: on for any value but the
// empty one and "0".
bool developer_extras_asked(char const* value)
{
    return value && *value && std::string_view(value) != "0";
}

std::vector<std::string> websocket_origins(Options const& options)
{
    return websocket_allowed_origins(options.websocket_origins, std::getenv("ZENTU_WS_ALLOWED_ORIGINS"));
}

int run_command(std::vector<std::string> const& arguments)
{
    Options options;
    if (auto error = parse_options(arguments, true, options))
        return usage_error(*error);
    ProgramText program;
    if (auto error = load_program("run", options.files, program))
        return usage_error(*error);
    if (!options.resources_folder)
        options.resources_folder = default_resources_folder();
    return run_headless(std::move(program), options.timeout, options.print_stats, options.resources_folder,
        std::move(options.data_folder), websocket_origins(options));
}

int application_command(std::vector<std::string> const& arguments)
{
    Options options;
    if (auto error = parse_options(arguments, false, options))
        return usage_error(*error);
    [[maybe_unused]] bool desktop = false;
    if (!options.headless) {
#if ZENTU_HAVE_DESKTOP
        desktop = open_desktop_display();
        if (!desktop)
            std::cerr << "zentu: no display; running headless\n";
#else
        std::cerr << "zentu: this build has no desktop window; running headless\n";
#endif
    }
    ApplicationOptions application;
    if (!options.resources_folder)
        options.resources_folder = default_resources_folder();
    if (!options.resources_folder) {
        std::cerr << "zentu: no resources folder (give one with --resources); the program is empty\n";
        options.resources_folder = std::filesystem::path();
    }
    application.resources_folder = *options.resources_folder;
    application.data_folder = options.data_folder;
    application.timeout_seconds = options.timeout;
    application.websocket_origins = websocket_origins(options);
    application.developer_extras = options.developer_extras || developer_extras_asked(std::getenv("ZENTU_DEVELOPER_EXTRAS"));
#if ZENTU_HAVE_DESKTOP
    if (desktop)
        return run_application_desktop(application);
#endif
    return run_application_headless(application);
}

int parse_command(std::vector<std::string> const& files)
{
    ProgramText program;
    if (auto error = load_program("parse", files, program))
        return usage_error(*error);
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
    if (arguments.empty() || (arguments.front().rfind("--", 0) == 0 && arguments.front() != "--help"))
        return application_command(arguments);
    std::string const& command = arguments.front();
    std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (command == "parse")
        return parse_command(rest);
    if (command == "run")
        return run_command(rest);
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << k_usage;
        return 0;
    }
    return usage_error("unknown command \"" + command + "\"");
}

}
