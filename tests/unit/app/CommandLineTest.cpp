/*
 * Runs the zentu executable as a child process through the shell and checks its exit code,
 * standard output and standard error for the parse and run commands and the headless application.
 * run() is the single way in: it pipes standard output back and sends standard error to a
 * temporary file, read after the child ends. It gives each call its own data folder unless a test
 * passes one to keep between runs. Tests write their programs with write_file; the application
 * tests start from application_copy of the fixture and count whole log lines with count_lines. The
 * exit codes checked are 0, 1 for a parse failure, 2 for bad usage, 4 for a second application on
 * one data folder and 124 for a run stopped by its timeout.
 */
#include "LocalHttpServer.h"
#include "support/Json.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zentu;

namespace {

// exit_code stays -1 when the shell could not be started or the child ended by a signal.
struct Result {
    int exit_code;
    std::string out;
    std::string err;
};

// Runs zentu with `data_home` as the user's data folder (by default a
// scratch folder, removed afterwards), so runs never touch the home folder;
// `environment` adds variables ("NAME=value ..."). `binary` is another copy of
// the program.
Result run(std::string const& arguments, std::filesystem::path data_home = {}, std::string const& environment = {},
    std::string const& binary = ZENTU_BINARY)
{
    // Runs may overlap (tests start two at once): each has files of its own.
    static std::atomic<int> runs { 0 };
    // A process id plus a per-process counter, so overlapping calls and other test processes do
    // not share files; the third call in process 4321 gets 4321-2.
    std::string id = std::to_string(::getpid()) + "-" + std::to_string(runs++);
    auto err_path = std::filesystem::temp_directory_path() / ("zentu-cli-err-" + id);
    // Only a scratch folder is deleted afterwards; a folder the caller gives survives, which is
    // how RunKeepsItsDatabaseInTheDataFolder sees a second run find the first one's rows.
    bool scratch = data_home.empty();
    if (scratch)
        data_home = std::filesystem::temp_directory_path() / ("zentu-cli-data-" + id);
    // The arguments and environment go in unquoted, so the shell splits them into words;
    // XDG_DATA_HOME is set before the extra variables, and standard error goes to err_path while
    // standard output stays on the pipe.
    std::string command = "env XDG_DATA_HOME='" + data_home.string() + "' " + environment + " " + binary + " " + arguments + " 2>" + err_path.string();
    FILE* pipe = popen(command.c_str(), "r");
    Result result { -1, {}, {} };
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    size_t n;
    // Reads until the child closes its standard output, normally when it ends.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), n);
    // pclose waits for the child and returns its wait status; a child killed by a signal leaves
    // exit_code at -1.
    int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after pclose, so the file holds everything the child wrote.
    std::ifstream err(err_path);
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    std::filesystem::remove(err_path);
    if (scratch)
        std::filesystem::remove_all(data_home);
    return result;
}

std::filesystem::path write_file(std::string const& name, std::string const& content)
{
    // The process id keeps parallel test processes apart; the same name twice in one process
    // writes over the earlier file. The temporary stream is closed at the end of the next
    // statement, so the file is complete before the path is returned.
    auto path = std::filesystem::temp_directory_path() / ("zentu-cli-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path) << content;
    return path;
}

}

TEST(CommandLine, ParsePrintsTheAnnotatedTreeOfTheJoinedModules)
{
    auto first = write_file("a.php", "class point {\n  public $x = 1;\n}\n");
    auto second = write_file("b.php", "$p = new point();\n$n = $p->x;\n");
    auto result = run("parse " + first.string() + " " + second.string());
    ASSERT_EQ(result.exit_code, 0) << result.err;
    JsonValue tree;
    std::string error;
    ASSERT_TRUE(JsonValue::parse(result.out, tree, error)) << error;
    ASSERT_TRUE(tree.is_array());
    // The two modules come back as a single ScriptStatement, not one tree per file.
    ASSERT_EQ(tree.as_array().size(), 1u);
    auto const& top = tree.as_array()[0];
    EXPECT_EQ(top.find("label")->as_string(), "ScriptStatement");
    // start_index 0 and the stop_index below measure the joined text without whitespace: 25
    // characters for the class, 15 for the new, 9 for the assignment, 49 in all.
    EXPECT_EQ(top.find("start_index")->as_number(), 0);
    // "class point{public $x=1;}" + "$p=new point();$n=$p->x;"
    EXPECT_EQ(top.find("stop_index")->as_number(), 49);
    EXPECT_EQ(top.find("containsIdentifier")->as_number(), 1);
    auto const& class_definition = top.find("sub_parse_objects")->as_array()[0];
    EXPECT_EQ(class_definition.find("label")->as_string(), "ClassDefinition");
    auto const& operands = class_definition.find("variable_references")->as_array();
    ASSERT_EQ(operands.size(), 2u);  // Identifier and ClassBody; no ExtendsStatement
    // child 1 points at the Identifier, the second entry of sub_parse_objects, whose text is
    // checked below.
    EXPECT_EQ(operands[0].find("child")->as_number(), 1);
    EXPECT_EQ(operands[0].find("variable")->find("non_terminal")->as_string(), "Identifier");
    auto const& name = class_definition.find("sub_parse_objects")->as_array()[1];
    EXPECT_EQ(name.find("text_value")->as_string(), "point");
    std::filesystem::remove(first);
    std::filesystem::remove(second);
}

TEST(CommandLine, ParseFailureExitsOneWithTheSourceLine)
{
    // The error is on the third line; the blank second line still counts, so the diagnostic must
    // say file:3: and quote the line.
    auto file = write_file("bad.php", "$a = 1;\n\n$b = $a +;\n");
    auto result = run("parse " + file.string());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find(file.string() + ":3:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("$b = $a +;"), std::string::npos) << result.err;
    std::filesystem::remove(file);
}

TEST(CommandLine, DiagnosticCutsALongSourceLineAroundTheError)
{
    std::string line;
    for (int i = 0; i < 2000; ++i)
        line += "$a=1;";
    line += "$b=+;";
    for (int i = 0; i < 2000; ++i)
        line += "$a=1;";
    auto file = write_file("long.php", line + "\n");
    auto result = run("parse " + file.string());
    EXPECT_EQ(result.exit_code, 1);
    // Each "$a=1;" is 5 characters, so the first 2000 fill columns 1 to 10000; "$b=" takes 10001
    // to 10003 and the stray + sits at column 10004.
    EXPECT_NE(result.err.find(file.string() + ":1:10004:"), std::string::npos) << result.err.substr(0, 300);
    // The quoted excerpt starts with ... and the whole message stays under 1200 bytes although the
    // line is 20005 characters long.
    EXPECT_NE(result.err.find("...1;$a=1;"), std::string::npos);
    EXPECT_NE(result.err.find("$b=+;"), std::string::npos);
    EXPECT_LT(result.err.size(), 1200u);
    std::filesystem::remove(file);
}

TEST(CommandLine, BadUsageExitsTwoWithTheUsageAndABadFileWithOneLine)
{
    // Bad usage: the message, then the usage.
    // Developer extras belong to the application's window, not to `run`.
    for (char const* arguments : { "parse", "frobnicate", "run", "parse --shiny x.php", "run --developer-extras x.php" }) {
        Result result = run(arguments);
        // Each of these, an unknown command, a missing FILE or an option the command does not
        // take, must exit 2 and print the usage.
        EXPECT_EQ(result.exit_code, 2) << arguments;
        EXPECT_NE(result.err.find("usage:"), std::string::npos) << arguments << ": " << result.err;
    }
    // A FILE that cannot be used: one line that says why, without the usage.
    auto not_utf8 = write_file("latin1.php", "$a = 'ok';\n$b = 'caf\xe9';\n");
    // A folder whose name ends in .php, so it is refused for being a folder, as the expected
    // message says.
    auto folder = std::filesystem::temp_directory_path() / ("zentu-cli-" + std::to_string(::getpid()) + "-folder.php");
    std::filesystem::create_directories(folder);
    struct Case {
        std::string arguments;
        std::string line;
    };
    // Offsets count bytes from 0: the first line with its newline takes 0 to 10 and "$b = 'caf"
    // takes 11 to 19, so the byte written as \xe9 is at 20.
    Case const cases[] {
        { "parse /nonexistent/file.php", "zentu: cannot read /nonexistent/file.php: no such file\n" },
        { "run " + folder.string(), "zentu: cannot read " + folder.string() + ": it is a folder, not a file\n" },
        { "parse " + not_utf8.string(), "zentu: cannot read " + not_utf8.string() + " as UTF-8 text: invalid byte at offset 20\n" },
        { "run " + not_utf8.string(), "zentu: cannot read " + not_utf8.string() + " as UTF-8 text: invalid byte at offset 20\n" },
    };
    for (auto const& c : cases) {
        Result result = run(c.arguments);
        EXPECT_EQ(result.exit_code, 2) << c.arguments;
        // The whole of standard error is compared, so exactly this one line may appear and the
        // usage must not follow it.
        EXPECT_EQ(result.err, c.line) << c.arguments;
    }
    std::filesystem::remove(not_utf8);
    std::filesystem::remove_all(folder);

    auto data = std::filesystem::temp_directory_path() / ("zentu-cli-" + std::to_string(::getpid()) + "-extras");
    std::filesystem::create_directories(data);
    // With --headless, --developer-extras is accepted: the application starts and is stopped by
    // its 0.2 second timeout, exit 124 rather than the usage's 2.
    auto accepted = run("--headless --developer-extras --timeout 0.2 --resources " + std::filesystem::temp_directory_path().string()
        + " --data-dir " + data.string());
    EXPECT_EQ(accepted.exit_code, 124) << accepted.err;
    std::filesystem::remove_all(data);
}

TEST(CommandLine, VersionAndPrettyParse)
{
    Result version = run("--version");
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("zentu ", 0), 0u) << version.out;
    EXPECT_EQ(version.out.back(), '\n');

    auto file = write_file("pretty.php", "$a = ['x' => 'a,b:{c}'];\n");
    Result compact = run("parse " + file.string());
    Result pretty = run("parse --pretty " + file.string());
    ASSERT_EQ(pretty.exit_code, 0) << pretty.err;
    // The same document, indented: one member a line, two spaces a level,
    // strings untouched.
    JsonValue compact_tree, pretty_tree;
    std::string error;
    ASSERT_TRUE(JsonValue::parse(compact.out, compact_tree, error)) << error;
    ASSERT_TRUE(JsonValue::parse(pretty.out, pretty_tree, error)) << error;
    std::string compact_dump, pretty_dump;
    // Both outputs are parsed and dumped again, so any difference beyond whitespace makes the two
    // dumps differ.
    compact_tree.dump(compact_dump);
    pretty_tree.dump(pretty_dump);
    EXPECT_EQ(compact_dump, pretty_dump);
    EXPECT_EQ(pretty.out.rfind("[\n  {\n    \"label\": \"ScriptStatement\",\n", 0), 0u) << pretty.out.substr(0, 200);
    EXPECT_NE(pretty.out.find("\"text_value\": \"a,b:{c}\""), std::string::npos);
    // An empty array stays on one line as [].
    EXPECT_NE(pretty.out.find("\"sub_parse_objects\": []"), std::string::npos);
    std::filesystem::remove(file);
}

TEST(CommandLine, RunRunsTheProgramUntilIdle)
{
    auto first = write_file("run-a.php", "$greeting = 'hello';\n");
    auto second = write_file("run-b.php", "$object->log($greeting . ' world');\n");
    // Both files run in the order given and the second sees $greeting set by the first; each log
    // line reads "output: " and the run ends with the intermediateResult line.
    Result ran = run("run " + first.string() + " " + second.string());
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_EQ(ran.err, "output: hello world\nintermediateResult : (null)\n");

    // A mistaken call names the module it is written in and its line there.
    auto mistaken = write_file("run-mistaken.php", "/* two\n   lines */\n$d = [1];\n$d->nope(1);\n$object->log('on');\n");
    Result went_on = run("run " + first.string() + " " + mistaken.string());
    EXPECT_EQ(went_on.exit_code, 0) << went_on.err;
    EXPECT_EQ(went_on.err, "not a function : ->nope at " + mistaken.string() + ":4\noutput: on\nintermediateResult : (null)\n");
    std::filesystem::remove(mistaken);

    auto broken = write_file("run-broken.php", "$a = ;\n");
    Result failed = run("run " + broken.string());
    // A parse failure under run exits 1, as it does under parse.
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_NE(failed.err.find("run-broken.php:1:"), std::string::npos) << failed.err;

    auto endless = write_file("run-endless.php", "while (1) { $a = 1; }\n");
    Result stopped = run("run --timeout 0.5 " + endless.string());
    // The endless loop is cut off by --timeout 0.5, which exits 124.
    EXPECT_EQ(stopped.exit_code, 124) << stopped.err;

    struct Usage {
        std::string arguments;
        char const* message;
    };
    // --data-dir is given a regular file here and --resources a missing path; each case, like the
    // rest, must exit 2 with the message shown.
    Usage const usages[] {
        { "run", "run needs at least one FILE" },
        { "run --timeout", "--timeout needs a value" },
        { "run --timeout soon x.php", "--timeout needs a positive number" },
        { "run --data-dir " + first.string() + " x.php", "is not a folder" },
        { "run --resources /no/such/folder x.php", "is not a folder" },
        { "run --resources", "--resources needs a value" },
        { "run --verbose x.php", "unknown option" },
        { "run /no/such/file.php", "no such file" },
    };
    for (auto const& usage : usages) {
        Result result = run(usage.arguments);
        EXPECT_EQ(result.exit_code, 2) << usage.arguments;
        EXPECT_NE(result.err.find(usage.message), std::string::npos) << usage.arguments << ": " << result.err;
    }
    for (auto const& path : { first, second, broken, endless })
        std::filesystem::remove(path);
}

TEST(CommandLine, RunParseAndTheHeadlessApplicationNeverLoadTheDesktop)
{
    // The dynamic loader names every object it maps; the window's toolkit
    // and web engine come only with the desktop module, the HTTP library
    // only with the network module, the media libraries only with the media
    // module.
    auto file = write_file("no-desktop.php", "$object->log('x');\n");
    // A minimal application: only a main.php, and the same folder serves as its data folder.
    auto resources = std::filesystem::temp_directory_path() / ("zentu-cli-no-desktop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(resources);
    std::ofstream(resources / "main.php") << "$object->log('app');\n";
    for (std::string arguments : { "run " + file.string(), "parse " + file.string(),
             "--headless --timeout 0.5 --resources " + resources.string() + " --data-dir " + resources.string() }) {
        // LD_DEBUG=files makes the GNU dynamic loader report each object it loads on standard
        // error.
        Result result = run(arguments, {}, "LD_DEBUG=files");
        // Finding GLib shows the loader trace was written; without it, the checks below for absent
        // libraries would pass for nothing.
        EXPECT_NE(result.err.find("file=libglib-2.0.so"), std::string::npos) << arguments << ": no loader output";
        for (char const* unused : { "libgtk-3.so", "libwebkit2gtk", "zentu-desktop.so", "libsoup-3.0", "zentu-network.so",
                 "libgstreamer-1.0", "libtag.so", "libgdk_pixbuf", "zentu-media.so" })
            EXPECT_EQ(result.err.find(unused), std::string::npos) << arguments << " loads " << unused;
    }
    std::filesystem::remove(file);
    std::filesystem::remove_all(resources);
}

TEST(CommandLine, AProgramThatStartsAServerOrAsksForAThumbnailLoadsWhatItNeeds)
{
    auto cache = std::filesystem::temp_directory_path() / ("zentu-cli-cache-" + std::to_string(::getpid()));
    auto not_a_video = write_file("not-a-video.mp4", "no frames here");
    // A copy of the executable alone in a fresh bin folder, with no module files next to it.
    auto alone = std::filesystem::temp_directory_path() / ("zentu-cli-alone-" + std::to_string(::getpid())) / "bin" / "zentu";
    std::filesystem::create_directories(alone.parent_path());
    std::filesystem::copy_file(ZENTU_BINARY, alone);
    struct Case {
        std::string program;
        char const* output;
        char const* module;
        char const* loads;
        char const* not_loads;
    };
    // Each case needs one module: starting a WebSocket server needs network, asking for a
    // thumbnail needs media; each must load its own module and not the other.
    Case const cases[] {
        { "$object->set_ws_server('127.0.0.1', 0, function($up) {\n"
          "  $object->log('server ' . $up);\n  $object->quit_application();\n});\n",
            "output: server 1\n", "network", "zentu-network.so", "zentu-media.so" },
        { "$files->thumbnail('" + not_a_video.string() + "', function($png) { $object->log('thumbnail [' . $png . ']'); });\n",
            "output: thumbnail []\n", "media", "zentu-media.so", "zentu-network.so" },
    };
    for (auto const& c : cases) {
        auto program = write_file("needs-a-module.php", c.program);
        // A private XDG_CACHE_HOME keeps thumbnails out of the user's cache; the file holds no
        // video, so the thumbnail callback is expected to log an empty string.
        Result result = run("run --timeout 30 " + program.string(), {}, "LD_DEBUG=files XDG_CACHE_HOME=" + cache.string());
        EXPECT_EQ(result.exit_code, 0) << c.program << result.err;
        EXPECT_NE(result.err.find(c.output), std::string::npos) << c.program << result.err;
        EXPECT_NE(result.err.find(c.loads), std::string::npos) << c.program << " does not load " << c.loads;
        EXPECT_EQ(result.err.find(c.not_loads), std::string::npos) << c.program << " loads " << c.not_loads;

        // A copy of the program with no modules beside it: the call that
        // needs one fails, saying which and why, and the run goes on.
        Result without = run("run --timeout 30 " + program.string(), {}, "XDG_CACHE_HOME=" + cache.string(), alone.string());
        // The lone copy cannot load the module: the call reports the module's name and the
        // loader's own error for the missing file, and exit code 0 shows the run went on.
        EXPECT_EQ(without.exit_code, 0) << c.program << without.err;
        EXPECT_NE(without.err.find(std::string("native function failed : cannot load the ") + c.module + " module ("),
            std::string::npos) << c.program << without.err;
        EXPECT_NE(without.err.find(std::string(c.loads) + ": cannot open shared object file"), std::string::npos) << without.err;
        EXPECT_NE(without.err.find("intermediateResult : "), std::string::npos) << without.err;
        std::filesystem::remove(program);
    }
    std::filesystem::remove(not_a_video);
    std::filesystem::remove_all(cache);
    // Two levels up from bin/zentu is the zentu-cli-alone folder itself.
    std::filesystem::remove_all(alone.parent_path().parent_path());
}

TEST(CommandLine, RunReadsTheApplicationsResourcesFromTheFolderGiven)
{
    auto outer = std::filesystem::temp_directory_path() / ("zentu-cli-" + std::to_string(::getpid()) + "-resources");
    std::filesystem::create_directories(outer / "app");
    std::ofstream(outer / "app" / "greeting.txt") << "hello";
    std::ofstream(outer / "app" / "page.html") << "<p>";
    // secret.txt sits outside the app folder, one level up.
    std::ofstream(outer / "secret.txt") << "outside";
    // A name without an extension reads the .txt file; a second argument picks another extension,
    // as page.html shows.
    auto program = write_file("run-resources.php",
        "$object->log($files->read_text('greeting'));\n"
        "$object->log($files->read_text('page', 'html'));\n"
        "$object->log($files->read_text('../secret'));\n");
    Result ran = run("run --resources " + (outer / "app").string() + " " + program.string());
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    // The name that climbs out with ../ is not read: its line logs 0, not outside.
    EXPECT_EQ(ran.err, "output: hello\noutput: <p>\noutput: 0\nintermediateResult : (null)\n");
    std::filesystem::remove_all(outer);
    std::filesystem::remove(program);
}

TEST(CommandLine, RunWaitsForRequestsAndEndsWhenTheProgramQuits)
{
    // The server lives for the whole test and answers /greeting with status 200 and hello; any
    // other path would get 404.
    test::LocalHttpServer server({ { "/greeting", { 200, "hello" } } });
    auto fetching = write_file("run-request.php",
        "$object->request('" + server.url("/greeting") + "', function($body) { $object->log('got ' . $body); });\n");
    Result fetched = run("run --timeout 30 " + fetching.string());
    EXPECT_EQ(fetched.exit_code, 0) << fetched.err;
    // The run does not end with the program text: it waits for the request's callback, which logs
    // the body.
    EXPECT_NE(fetched.err.find("output: got hello\n"), std::string::npos) << fetched.err;

    // Quitting ends the run even with a chain still looping.
    auto quitting = write_file("run-quit.php",
        "$object->log('before');\n$object->quit_application();\nwhile (1) { $a = 1; }\n");
    Result quit = run("run --timeout 30 " + quitting.string());
    EXPECT_EQ(quit.exit_code, 0) << quit.err;
    // Standard error is exactly one line: no intermediateResult line appears once the program has
    // quit.
    EXPECT_EQ(quit.err, "output: before\n");
}

TEST(CommandLine, RunKeepsItsDatabaseInTheDataFolder)
{
    auto base = std::filesystem::temp_directory_path() / ("zentu-cli-home-" + std::to_string(::getpid()));
    // Removes anything left by an earlier run, so the first count is 1.
    std::filesystem::remove_all(base);
    auto program = write_file("run-data.php",
        "$db = $data->fetch('main');\n"
        "$db->execute('CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, text TEXT)');\n"
        "$db->execute('INSERT INTO notes (text) VALUES (?)', ['kept']);\n"
        "$object->log($db->get_row('SELECT count(*) AS n FROM notes'));\n");

    // The default folder is made with its missing parents; a second run
    // finds what the first one stored.
    auto data_home = base / "missing" / "share";
    // data_home goes in as XDG_DATA_HOME, and main.db is made directly in it although base/missing
    // did not exist.
    EXPECT_EQ(run("run " + program.string(), data_home).err, "output: {\"n\":1}\nintermediateResult : (null)\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(data_home / "main.db"));
    // The same data_home again: the table and its first row remain, so the count is 2.
    EXPECT_EQ(run("run " + program.string(), data_home).err, "output: {\"n\":2}\nintermediateResult : (null)\n");

    // --data-dir wins over the default; a file there that is not a
    // database, or a data folder that cannot be made, is said once and the
    // program runs on without a database.
    auto chosen = base / "chosen";
    std::filesystem::create_directories(chosen);
    // 4096 bytes of z are not a database file, so opening it fails with the message below.
    std::ofstream(chosen / "main.db") << std::string(4096, 'z');
    // data_home is still passed here, so this shows --data-dir taking precedence over it.
    Result corrupt = run("run --data-dir " + chosen.string() + " " + program.string(), data_home);
    EXPECT_EQ(corrupt.exit_code, 0);
    EXPECT_EQ(corrupt.err, "database " + (chosen / "main.db").string() + " cannot be opened : file is not a database\n"
        "output: NULL\nintermediateResult : (null)\n");
    // This data home lies under the regular file main.db, so its folder cannot be created and the
    // system reports Not a directory.
    Result unmakeable = run("run " + program.string(), chosen / "main.db" / "below");
    EXPECT_EQ(unmakeable.exit_code, 0);
    EXPECT_EQ(unmakeable.err, "database " + (chosen / "main.db" / "below" / "main.db").string()
        + " cannot be opened : the folder cannot be created (Not a directory)\noutput: NULL\nintermediateResult : (null)\n");

    // A --data-dir that does not exist yet is made like the default one.
    auto fresh = base / "fresh" / "data";
    // fresh and its parent do not exist yet; the run creates both and the count starts again at 1.
    Result made = run("run --data-dir " + fresh.string() + " " + program.string(), data_home);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(made.err, "output: {\"n\":1}\nintermediateResult : (null)\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(fresh / "main.db"));

    std::filesystem::remove(program);
    std::filesystem::remove_all(base);
}

namespace {

// A copy of the test application (tests/fixtures/app: sixteen modules, the
// last of which counts its starts in the database and restarts until a
// limit) with that limit, in a scratch folder.
std::filesystem::path application_copy(std::string const& name, int restart_limit)
{
    // Any folder left from an earlier run is removed first, so the recursive copy starts from
    // nothing.
    auto folder = std::filesystem::temp_directory_path() / ("zentu-cli-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::copy(std::filesystem::path(ZENTU_SOURCE_DIR) / "tests/fixtures/app", folder, std::filesystem::copy_options::recursive);
    // limit.txt holds the restart limit as decimal text, for example 3.
    std::ofstream(folder / "limit.txt") << restart_limit;
    return folder;
}

size_t count_lines(std::string const& text, std::string const& line)
{
    size_t count = 0;
    // A match counts only as a whole line: followed by a newline and preceded by the text's start
    // or a newline. For "start 1\nxstart 1\n" the second hit is skipped, so the count is 1.
    for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1)) {
        if (at == 0 || text[at - 1] == '\n')
            ++count;
    }
    return count;
}

}

TEST(CommandLine, TheApplicationStartsAndRestartsFromItsResources)
{
    // A limit of 3 with an empty data folder means starts 0 to 3 and three restarts.
    auto resources = application_copy("app", 3);
    auto data = std::filesystem::temp_directory_path() / ("zentu-cli-app-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    Result ran = run("--headless --timeout 30 --resources " + resources.string() + " --data-dir " + data.string());
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    // Each start runs the top level anew in a new interpreter over a new
    // connection to the same database, which counts the starts.
    for (std::string line : { "output: start 0", "output: start 1", "output: start 2", "output: start 3" })
        EXPECT_EQ(count_lines(ran.err, line), 1u) << line << " in\n" << ran.err;
    EXPECT_EQ(count_lines(ran.err, "restart app"), 3u) << ran.err;
    // "ran" counts only lines that are exactly ran.
    EXPECT_GE(count_lines(ran.err, "ran"), 1u) << ran.err;
    EXPECT_EQ(ran.err.find("zentu:"), std::string::npos) << "--headless runs without saying so:\n" << ran.err;

    // Modules missing: one line says which, and the rest still runs.
    std::filesystem::remove(resources / "search.php");
    // The same data folder is kept, so the start count resumes and this run's start is number 4.
    std::filesystem::remove(resources / "trevane2/dom.php");
    Result missing = run("--headless --timeout 30 --resources " + resources.string() + " --data-dir " + data.string());
    EXPECT_EQ(missing.exit_code, 0) << missing.err;
    // Both missing paths are named on one line, trevane2/dom.php first and search.php second.
    EXPECT_EQ(count_lines(missing.err, "modules missing or unreadable : " + (resources / "trevane2/dom.php").string() + ", "
                                           + (resources / "search.php").string()),
        1u)
        << missing.err;
    EXPECT_EQ(count_lines(missing.err, "output: start 4"), 1u) << missing.err;

    // A program that does not parse: the diagnostic, then the empty program
    // runs, and the application waits (here until its time limit).
    std::ofstream(resources / "main.php") << "$a = ;\n";
    // A one-second timeout ends the wait, so the run exits 124; the empty program's
    // intermediateResult is {}, followed by ran.
    Result broken = run("--headless --timeout 1 --resources " + resources.string() + " --data-dir " + data.string());
    EXPECT_EQ(broken.exit_code, 124);
    EXPECT_NE(broken.err.find("main.php:1:"), std::string::npos) << broken.err;
    EXPECT_NE(broken.err.find("intermediateResult : {}\nran\n"), std::string::npos) << broken.err;
    std::filesystem::remove_all(resources);
    std::filesystem::remove_all(data);
}

TEST(CommandLine, TheHeadlessApplicationWaitsForIndexingToFinishBeforeItQuits)
{
    // Limit 0: the fixture runs once and does not restart.
    auto resources = application_copy("quit-guard", 0);
    // The program asks to quit while it says it is indexing, and says it
    // has finished only after a long loop.
    std::ofstream(resources / "app.php") << R"(
$object->set_app_property('indexing_in_progress', 1);
$object->quit_application();
$n = 0;
for ($i = 0; $i < 100000; $i++) { $n = $n + 1; }
$object->log('indexed ' . $n);
$object->set_app_property('indexing_in_progress', 0);
)";
    auto data = std::filesystem::temp_directory_path() / ("zentu-cli-quit-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    // The 60 second timeout leaves room for the loop; exit 0 shows the application quit by itself
    // once indexing ended.
    Result ran = run("--headless --timeout 60 --resources " + resources.string() + " --data-dir " + data.string());
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    size_t refused = ran.err.find("quit refused: indexing in progress\n");
    size_t indexed = ran.err.find("output: indexed 100000\n");
    size_t quitting = ran.err.find("quitting: indexing finished\n");
    ASSERT_NE(refused, std::string::npos) << ran.err;
    ASSERT_NE(indexed, std::string::npos) << ran.err;
    ASSERT_NE(quitting, std::string::npos) << ran.err;
    // Positions in standard error prove the order: the refusal, then the loop's result, then the
    // quit.
    EXPECT_LT(refused, indexed);
    EXPECT_LT(indexed, quitting);
    std::filesystem::remove_all(resources);
    std::filesystem::remove_all(data);
}

// Whether some process holds a flock() on the file, from /proc/locks
// ("N: FLOCK ADVISORY WRITE PID MAJOR:MINOR:INODE START END").
static bool holds_flock(std::filesystem::path const& file)
{
    // Gets the file's inode number, the only part of a lock line matched here.
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    // The leading colon and trailing space match the whole inode field, so inode 123 does not
    // match :1234 or :9123.
    std::string const inode = ":" + std::to_string(status.st_ino) + " ";
    while (std::getline(locks, line))
        if (line.find("FLOCK") != std::string::npos && (line + " ").find(inode) != std::string::npos)
            return true;
    return false;
}

TEST(CommandLine, OneApplicationRunsPerDataFolder)
{
    auto resources = application_copy("single", 0);
    // The first one stays until its time is up.
    std::ofstream(resources / "app.php") << "$object->log('first');\n";
    auto data = std::filesystem::temp_directory_path() / ("zentu-cli-single-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    std::string first_err;
    int first_exit = -1;
    // Runs on a thread, so the test can start the second application while the first is alive.
    std::thread first([&] {
        Result result = run("--headless --timeout 8 --resources " + resources.string() + " --data-dir " + data.string());
        first_exit = result.exit_code;
        first_err = result.err;
    });
    // The second starts once the first holds its claim: trying the lock from
    // here would race with the first's own try, so the kernel's lock table
    // is read instead.
    bool claimed = false;
    // Polls every 25 ms, up to 200 times, about 5 seconds in all, for the first one's flock on
    // zentu.lock.
    for (int attempt = 0; attempt < 200 && !claimed; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        claimed = holds_flock(data / "zentu.lock");
    }
    ASSERT_TRUE(claimed) << "the first application never locked its data folder";
    // Started while the first still holds the lock, this one must refuse with exit 4 and never log
    // first.
    Result second = run("--headless --timeout 1 --resources " + resources.string() + " --data-dir " + data.string());
    // Joined before reading first_exit and first_err, which the thread writes.
    first.join();
    EXPECT_EQ(second.exit_code, 4) << second.err;
    EXPECT_NE(second.err.find("zentu: the application is already running with the data folder " + data.string()), std::string::npos)
        << second.err;
    EXPECT_EQ(second.err.find("output: first"), std::string::npos);
    // 124: the first ran until its own timeout, undisturbed by the second.
    EXPECT_EQ(first_exit, 124) << first_err;
    // Once it has ended, the folder is free again.
    Result again = run("--headless --timeout 1 --resources " + resources.string() + " --data-dir " + data.string());
    // Exit 124 means this run lasted until its timeout instead of being refused, so the lock ended
    // with the first process.
    EXPECT_EQ(again.exit_code, 124) << again.err;
    std::filesystem::remove_all(resources);
    std::filesystem::remove_all(data);
}

TEST(CommandLine, TwoRunsWritingToOneDatabaseKeepEveryRow)
{
    auto data = std::filesystem::temp_directory_path() / ("zentu-cli-storm-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    // Each program inserts 300 rows tagged with its own name into one shared storm table.
    auto storm = [&](std::string const& who) {
        return write_file("storm-" + who + ".php", "$db = $data->fetch('main');\n"
                                                   "$db->execute('CREATE TABLE IF NOT EXISTS storm (who TEXT, n INTEGER)');\n"
                                                   "for ($i = 0; $i < 300; $i++) { $db->execute('INSERT INTO storm (who, n) VALUES (?, ?)', ['"
                + who + "', $i]); }\n"
                        "$object->log('done " + who + "');\n");
    };
    auto a = storm("a");
    auto b = storm("b");
    Result first, second;
    // The two runs overlap: b starts on another thread while a runs here, each with its own error
    // file from run()'s counter.
    std::thread other([&] { second = run("run --timeout 120 --data-dir " + data.string() + " " + b.string()); });
    first = run("run --timeout 120 --data-dir " + data.string() + " " + a.string());
    // Joined before reading second, which the other thread assigns.
    other.join();
    EXPECT_EQ(first.exit_code, 0) << first.err.substr(0, 2000);
    EXPECT_EQ(second.exit_code, 0) << second.err.substr(0, 2000);
    auto count = write_file("storm-count.php", "$db = $data->fetch('main');\n"
                                               "$object->log($db->get_rows('SELECT who, count(*) AS c FROM storm GROUP BY who ORDER BY who'));\n");
    Result counted = run("run --data-dir " + data.string() + " " + count.string());
    // 300 rows for each name shows that no insert of either run was lost.
    EXPECT_NE(counted.err.find(R"(output: [{"who":"a","c":300},{"who":"b","c":300}])"), std::string::npos)
        << counted.err;
    for (auto const& file : { a, b, count })
        std::filesystem::remove(file);
    std::filesystem::remove_all(data);
}
