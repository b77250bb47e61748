#include "app/CommandLine.h"

#include "app/Application.h"
#include "app/DesktopModule.h"
#include "app/HeadlessRun.h"
#include "app/ResourcesFolder.h"
#include "app/InstanceLock.h"
#include "app/RunOptions.h"
#include "frontend/JSParse.h"
#include "services/DBConnection.h"
#include "services/WebSocketSettings.h"
#include "support/Unicode.h"
#include "support/UserFolders.h"


#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string_view>

namespace zentu {

namespace {

// The exit status of an application that another one already runs for
// the same data folder.
constexpr int k_already_running_status = 4;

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
    "                         one per data folder: a second one says so (exit 4)\n"
    "                         --developer-extras (or ZENTU_DEVELOPER_EXTRAS=1):\n"
    "                         the web inspector and the browser's context menu\n"
    "                         in the window's pages (off by default)\n"
    "  zentu run [--resources DIR] [--data-dir DIR] [--timeout SECONDS] [--stats]\n"
    "            [--ws-allow-origin ORIGIN]... FILE...\n"
    "                         run the program made of FILE... (each file one module,\n"
    "                         joined in order) until it is idle (a WebSocket server\n"
    "                         it started keeps it busy); exit 1 when it does\n"
    "                         not parse, 3 when it went idle before its top level\n"
    "                         finished, 124 when still running after the timeout;\n"
    "                         --resources is where the application's resources are\n"
    "                         (default: the installed share/zentu/resources beside\n"
    "                         the program, else the source tree's resources);\n"
    "                         --data-dir is the folder of the database main.db\n"
    "                         (default $XDG_DATA_HOME, else ~/.local/share; made\n"
    "                         when missing);\n"
    "                         --stats prints the nodes evaluated and queue hops\n"
    "  zentu parse [--pretty] FILE...\n"
    "                         print the annotated parse tree of the program made of\n"
    "                         FILE... as JSON (--pretty: indented)\n"
    "  zentu --version        print the version\n"
    "  --ws-allow-origin ORIGIN  a web page origin (\"file://\", \"http://host:port\",\n"
    "                         \"null\") that may connect to the scripts' WebSocket\n"
    "                         server; repeatable. Without it the list comes from\n"
    "                         ZENTU_WS_ALLOWED_ORIGINS (comma-separated), else it\n"
    "                         is \"file://\". Programs that send no Origin header\n"
    "                         may always connect; other pages are refused (403)\n";

// The compact JSON text indented two spaces a level, members and items one
// a line; an empty array or object stays as it is. Order and text are
// kept: only white space is added, outside strings.
std::string indent_json(std::string_view json)
{
    std::string out;
    out.reserve(json.size() * 2);
    size_t depth = 0;
    bool in_string = false;
    auto new_line = [&] {
        out.push_back('\n');
        out.append(depth * 2, ' ');
    };
    for (size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (in_string) {
            out.push_back(c);
            if (c == '\\' && i + 1 < json.size())
                out.push_back(json[++i]);
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            out.push_back(c);
            break;
        case '[':
        case '{':
            out.push_back(c);
            if (i + 1 < json.size() && (json[i + 1] == ']' || json[i + 1] == '}')) {
                out.push_back(json[++i]);
                break;
            }
            ++depth;
            new_line();
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            new_line();
            out.push_back(c);
            break;
        case ',':
            out.push_back(c);
            new_line();
            break;
        case ':':
            out += ": ";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// Bad usage (an unknown option, a missing value): the message and the usage.
int usage_error(std::string const& message)
{
    std::cerr << "zentu: " << message << "\n" << k_usage;
    return 2;
}

// The arguments were well formed but name something unusable (a missing
// file, a folder given as FILE, a file that is not UTF-8): the one line
// says what, and the usage would only bury it. The status stays that of
// bad usage.
int argument_error(std::string const& message)
{
    std::cerr << "zentu: " << message << "\n";
    return 2;
}

// The byte offset of the first byte that is not part of valid UTF-8;
// nullopt when the whole text is valid.
std::optional<size_t> first_invalid_utf8_byte(std::string_view bytes)
{
    for (size_t offset = 0; offset < bytes.size();) {
        size_t length = utf8_sequence_length(bytes, offset);
        if (length == 0)
            return offset;
        offset += length;
    }
    return std::nullopt;
}

std::string not_utf8_message(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    if (!file.bad()) {
        if (auto offset = first_invalid_utf8_byte(bytes))
            return "cannot read " + path.string() + " as UTF-8 text: invalid byte at offset " + std::to_string(*offset);
    }
    return "cannot read " + path.string() + " as UTF-8 text";
}

// Loads the program's files; an error message when one cannot be read.
std::optional<std::string> load_program(std::string const& command, std::vector<std::string> const& files, ProgramText& program)
{
    if (files.empty())
        return command + " needs at least one FILE";
    std::vector<std::filesystem::path> paths;
    for (auto const& file : files) {
        std::error_code error;
        if (std::filesystem::is_directory(file, error))
            return "cannot read " + file + ": it is a folder, not a file";
        if (!std::filesystem::exists(file, error))
            return "cannot read " + file + ": no such file";
        if (!std::filesystem::is_regular_file(file, error))
            return "cannot read " + file + ": not a regular file";
        paths.emplace_back(file);
    }
    program = load_module_files(paths);
    for (auto const& module : program.modules) {
        if (!module.loaded)
            return not_utf8_message(module.path);
    }
    return std::nullopt;
}

// The words of the application's and `run`'s command lines: what the run
// is given, and what the command line itself acts on.
struct Options {
    RunOptions run;
    bool headless = false;
    std::vector<std::string> websocket_origins;  // as given; see websocket_allowed_origins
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
            options.run.timeout_seconds = seconds;
        } else if (argument == "--data-dir") {
            // Where main.db lives. A folder that does not exist yet is
            // made when the database opens, as the default one is.
            std::error_code error;
            if (std::filesystem::exists(arguments[++i], error) && !std::filesystem::is_directory(arguments[i], error))
                return "--data-dir " + arguments[i] + " is not a folder";
            options.run.data_folder = arguments[i];
        } else if (argument == "--resources") {
            std::error_code error;
            if (!std::filesystem::is_directory(arguments[++i], error))
                return "--resources " + arguments[i] + " is not a folder";
            options.run.resources_folder = arguments[i];
        } else if (argument == "--ws-allow-origin") {
            if (arguments[++i].empty())
                return "--ws-allow-origin needs an origin";
            options.websocket_origins.push_back(arguments[i]);
        } else if (argument == "--stats" && for_run) {
            options.run.print_stats = true;
        } else if (argument == "--headless" && !for_run) {
            options.headless = true;
        } else if (argument == "--developer-extras" && !for_run) {
            options.run.developer_extras = true;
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

// Reads the options and settles what the environment has a say in; an
// error message for a bad option.
std::optional<std::string> read_options(std::vector<std::string> const& arguments, bool for_run, Options& options)
{
    if (auto error = parse_options(arguments, for_run, options))
        return error;
    options.run.websocket.allowed_origins = websocket_allowed_origins(options.websocket_origins, std::getenv("ZENTU_WS_ALLOWED_ORIGINS"));
    if (!for_run)
        options.run.developer_extras = options.run.developer_extras || developer_extras_asked(std::getenv("ZENTU_DEVELOPER_EXTRAS"));
    return std::nullopt;
}

// The scripts' WebSocket server serves the remote control's page from the
// resources the run uses (the installed copy for an installed program).
void serve_remote_page(RunOptions& run)
{
    if (run.resources_folder && !run.resources_folder->empty())
        run.websocket.served_folder = *run.resources_folder / "remote";
}

int run_command(std::vector<std::string> const& arguments)
{
    Options options;
    if (auto error = read_options(arguments, true, options))
        return usage_error(*error);
    if (options.files.empty())
        return usage_error("run needs at least one FILE");
    ProgramText program;
    if (auto error = load_program("run", options.files, program))
        return argument_error(*error);
    if (!options.run.resources_folder)
        options.run.resources_folder = default_resources_folder();
    serve_remote_page(options.run);
    return run_headless(std::move(program), options.run);
}

int application_command(std::vector<std::string> const& arguments)
{
    Options options;
    if (auto error = read_options(arguments, false, options))
        return usage_error(*error);
    [[maybe_unused]] DesktopModule const* desktop = nullptr;
    if (!options.headless) {
#if ZENTU_HAVE_DESKTOP
        std::string error;
        desktop = DesktopModule::load(error);
        if (!desktop) {
            std::cerr << "zentu: cannot load the desktop window (" << error << "); running headless\n";
        } else if (!desktop->open_display()) {
            desktop = nullptr;
            std::cerr << "zentu: no display; running headless\n";
        }
#else
        std::cerr << "zentu: this build has no desktop window; running headless\n";
#endif
    }
    RunOptions& application = options.run;
    if (!application.resources_folder)
        application.resources_folder = default_resources_folder();
    if (!application.resources_folder) {
        std::cerr << "zentu: no resources folder (give one with --resources); the program is empty\n";
        application.resources_folder = std::filesystem::path();
    }
    serve_remote_page(application);
    // One application per data folder: the second says so and ends.
    std::filesystem::path data_folder = application.data_folder.value_or(user_data_folder());
    auto instance = InstanceLock::acquire(data_folder);
    if (!instance) {
        std::cerr << "zentu: the application is already running with the data folder " << data_folder.string() << "\n";
        return k_already_running_status;
    }
#if ZENTU_HAVE_DESKTOP
    if (desktop)
        return desktop->run_application(application);
#endif
    return run_application_headless(application);
}

int parse_command(std::vector<std::string> const& arguments)
{
    bool pretty = false;
    std::vector<std::string> files;
    for (auto const& argument : arguments) {
        if (argument == "--pretty")
            pretty = true;
        else if (argument.rfind("--", 0) == 0)
            return usage_error("unknown option \"" + argument + "\"");
        else
            files.push_back(argument);
    }
    if (files.empty())
        return usage_error("parse needs at least one FILE");
    ProgramText program;
    if (auto error = load_program("parse", files, program))
        return argument_error(*error);
    JSParse parser;
    if (!parser.parse(std::move(program))) {
        std::cerr << parser.diagnostic();
        return 1;
    }
    if (pretty) {
        std::string json = indent_json(parser.parse_results()->to_json());
        json.push_back('\n');
        std::fwrite(json.data(), 1, json.size(), stdout);
    } else {
        // Written as it is made: the text is many times the program's size.
        parser.parse_results()->write_json([](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}

int run_command_line(std::vector<std::string> const& arguments)
{
    if (arguments.empty() || (arguments.front().rfind("--", 0) == 0 && arguments.front() != "--help" && arguments.front() != "--version"))
        return application_command(arguments);
    std::string const& command = arguments.front();
    std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (command == "parse")
        return parse_command(rest);
    if (command == "run")
        return run_command(rest);
    if (command == "--version") {
        std::cout << "zentu " << ZENTU_VERSION << "\n";
        return 0;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << k_usage;
        return 0;
    }
    return usage_error("unknown command \"" + command + "\"");
}

}
