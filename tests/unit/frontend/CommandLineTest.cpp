/*
 * Tests of the zentu binary's command line, driven from outside: each test writes small source
 * files or folders under the temp directory, runs the binary through `run`, and checks its stdout,
 * stderr and exit code. The exit codes the tests expect are 0 for success, 1 for a source that
 * does not parse, 2 for bad usage, and 124 when `--timeout` ends the run. Scratch paths carry the
 * process id so concurrent test processes do not share files, and each test removes what it made.
 * `application_copy` and `count_lines` serve only the last test, which runs the full application
 * from a copied resource folder.
 */
#include "LocalHttpServer.h"
#include "support/Json.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zentu;

namespace {

// exit_code stays -1 when popen fails or when the child does not exit normally (for example, when
// it is killed by a signal).
struct Result {
    int exit_code;
    std::string out;
    std::string err;
};

// Runs zentu with `data_home` as the user's data folder (by default a
// scratch folder, removed afterwards), so runs never touch the home folder.
Result run(std::string const& arguments, std::filesystem::path data_home = {})
{
    // stderr goes to a file rather than the pipe, so `out` holds only stdout; every call in the
    // process reuses this one path, so calls must not overlap.
    auto err_path = std::filesystem::temp_directory_path() / ("zentu-cli-err-" + std::to_string(::getpid()));
    bool scratch = data_home.empty();
    if (scratch)
        data_home = std::filesystem::temp_directory_path() / ("zentu-cli-data-" + std::to_string(::getpid()));
    // The data folder is quoted, but `arguments` is pasted in unquoted so the shell splits it into
    // words; "parse a.php b.php" therefore passes two files.
    std::string command = "env XDG_DATA_HOME='" + data_home.string() + "' " + std::string(ZENTU_BINARY) + " " + arguments + " 2>" + err_path.string();
    FILE* pipe = popen(command.c_str(), "r");
    Result result { -1, {}, {} };
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    size_t n;
    // fread returns 0 only at end of stream or on error, so the whole of stdout is collected
    // before pclose waits for the child.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), n);
    // pclose returns the child's wait status; only a normal exit yields a real code, and anything
    // else leaves -1.
    int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(err_path);
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    std::filesystem::remove(err_path);
    // A caller-given folder is kept, so a later run can find what an earlier run stored there.
    if (scratch)
        std::filesystem::remove_all(data_home);
    return result;
}

// The same name within one process overwrites the earlier file; callers remove what they write.
std::filesystem::path write_file(std::string const& name, std::string const& content)
{
    auto path = std::filesystem::temp_directory_path() / ("zentu-cli-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path) << content;
    return path;
}

}

// Both files are given to one parse, and the test expects a single top-level ScriptStatement
// spanning the joined text rather than one tree per file.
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
    ASSERT_EQ(tree.as_array().size(), 1u);
    auto const& top = tree.as_array()[0];
    EXPECT_EQ(top.find("label")->as_string(), "ScriptStatement");
    EXPECT_EQ(top.find("start_index")->as_number(), 0);
    // "class point{public $x=1;}" + "$p=new point();$n=$p->x;"
    EXPECT_EQ(top.find("stop_index")->as_number(), 49);
    EXPECT_EQ(top.find("containsIdentifier")->as_number(), 1);
    auto const& class_definition = top.find("sub_parse_objects")->as_array()[0];
    EXPECT_EQ(class_definition.find("label")->as_string(), "ClassDefinition");
    auto const& operands = class_definition.find("variable_references")->as_array();
    ASSERT_EQ(operands.size(), 2u);  // Identifier and ClassBody; no ExtendsStatement
    EXPECT_EQ(operands[0].find("child")->as_number(), 1);
    EXPECT_EQ(operands[0].find("variable")->find("non_terminal")->as_string(), "Identifier");
    auto const& name = class_definition.find("sub_parse_objects")->as_array()[1];
    EXPECT_EQ(name.find("text_value")->as_string(), "point");
    std::filesystem::remove(first);
    std::filesystem::remove(second);
}

TEST(CommandLine, ParseFailureExitsOneWithTheSourceLine)
{
    auto file = write_file("bad.php", "$a = 1;\n\n$b = $a +;\n");
    auto result = run("parse " + file.string());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find(file.string() + ":3:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("$b = $a +;"), std::string::npos) << result.err;
    std::filesystem::remove(file);
}

// 2000 copies of the five-character "$a=1;" fill columns 1 to 10000, so in "$b=+;" the '+' falls
// at column 10004, the expected error column.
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
    EXPECT_NE(result.err.find(file.string() + ":1:10004:"), std::string::npos) << result.err.substr(0, 300);
    EXPECT_NE(result.err.find("...1;$a=1;"), std::string::npos);
    EXPECT_NE(result.err.find("$b=+;"), std::string::npos);
    // The source line is over 20000 characters long, so this bound proves the diagnostic shows
    // only a window around the error, marked by "...".
    EXPECT_LT(result.err.size(), 1200u);
    std::filesystem::remove(file);
}

TEST(CommandLine, BadUsageExitsTwo)
{
    EXPECT_EQ(run("parse").exit_code, 2);
    EXPECT_EQ(run("parse /nonexistent/file.php").exit_code, 2);
    EXPECT_EQ(run("frobnicate").exit_code, 2);
    // Developer extras belong to the application's window, not to `run`.
    EXPECT_EQ(run("run --developer-extras /nonexistent/file.php").exit_code, 2);
    // --developer-extras is accepted in the headless application mode; nothing here quits, so the
    // 0.2 second timeout ends the run with 124.
    auto accepted = run("--headless --developer-extras --timeout 0.2 --resources " + std::filesystem::temp_directory_path().string());
    EXPECT_EQ(accepted.exit_code, 124) << accepted.err;
    // The literal converts to std::string at its embedded NUL, so the file holds the two bytes
    // 0xFF 0xFE, which are not valid UTF-8.
    auto binary = write_file("binary.php", "\xff\xfe\x00");
    auto result = run("parse " + binary.string());
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find("UTF-8"), std::string::npos);
    std::filesystem::remove(binary);
}

TEST(CommandLine, RunRunsTheProgramUntilIdle)
{
    auto first = write_file("run-a.php", "$greeting = 'hello';\n");
    auto second = write_file("run-b.php", "$object->log($greeting . ' world');\n");
    // Files run as one program in order, so the second file sees $greeting set by the first;
    // stderr must match exactly, ending with the intermediateResult line.
    Result ran = run("run " + first.string() + " " + second.string());
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_EQ(ran.err, "output: hello world\nintermediateResult : (null)\n");

    auto broken = write_file("run-broken.php", "$a = ;\n");
    Result failed = run("run " + broken.string());
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_NE(failed.err.find("run-broken.php:1:"), std::string::npos) << failed.err;

    auto endless = write_file("run-endless.php", "while (1) { $a = 1; }\n");
    // The loop never ends on its own, so only the timeout stops it, and it exits with 124.
    Result stopped = run("run --timeout 0.5 " + endless.string());
    EXPECT_EQ(stopped.exit_code, 124) << stopped.err;

    struct Usage {
        char const* arguments;
        char const* message;
    };
    // Each entry must exit 2, and its stderr must contain the message as a substring; "x.php" need
    // not exist, because the option error is expected first.
    Usage const usages[] {
        { "run", "run needs at least one FILE" },
        { "run --timeout", "--timeout needs a value" },
        { "run --timeout soon x.php", "--timeout needs a positive number" },
        { "run --data-dir /no/such/folder x.php", "is not a folder" },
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

TEST(CommandLine, RunReadsTheApplicationsResourcesFromTheFolderGiven)
{
    auto outer = std::filesystem::temp_directory_path() / ("zentu-cli-" + std::to_string(::getpid()) + "-resources");
    std::filesystem::create_directories(outer / "app");
    std::ofstream(outer / "app" / "greeting.txt") << "hello";
    std::ofstream(outer / "app" / "page.html") << "<p>";
    std::ofstream(outer / "secret.txt") << "outside";
    auto program = write_file("run-resources.php",
        "$object->log($files->read_text('greeting'));\n"
        "$object->log($files->read_text('page', 'html'));\n"
        "$object->log($files->read_text('../secret'));\n");
    // read_text takes a name relative to the resources folder: with no kind it reads the .txt
    // file, with 'html' it reads page.html, and '../secret' escapes the folder, so it logs 0
    // instead of the file's text.
    Result ran = run("run --resources " + (outer / "app").string() + " " + program.string());
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_EQ(ran.err, "output: hello\noutput: <p>\noutput: 0\nintermediateResult : (null)\n");
    std::filesystem::remove_all(outer);
    std::filesystem::remove(program);
}

TEST(CommandLine, RunWaitsForRequestsAndEndsWhenTheProgramQuits)
{
    test::LocalHttpServer server({ { "/greeting", { 200, "hello" } } });
    auto fetching = write_file("run-request.php",
        "$object->request('" + server.url("/greeting") + "', function($body) { $object->log('got ' . $body); });\n");
    // The program ends only after the request's callback has run; the 30 second timeout just
    // bounds a hang.
    Result fetched = run("run --timeout 30 " + fetching.string());
    EXPECT_EQ(fetched.exit_code, 0) << fetched.err;
    EXPECT_NE(fetched.err.find("output: got hello\n"), std::string::npos) << fetched.err;

    // Quitting ends the run even with a chain still looping.
    auto quitting = write_file("run-quit.php",
        "$object->log('before');\n$object->quit_application();\nwhile (1) { $a = 1; }\n");
    // After quit_application the loop never runs and no intermediateResult line is printed, so
    // stderr holds only "before".
    Result quit = run("run --timeout 30 " + quitting.string());
    EXPECT_EQ(quit.exit_code, 0) << quit.err;
    EXPECT_EQ(quit.err, "output: before\n");
}

TEST(CommandLine, RunKeepsItsDatabaseInTheDataFolder)
{
    auto base = std::filesystem::temp_directory_path() / ("zentu-cli-home-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    auto program = write_file("run-data.php",
        "$db = $data->fetch('main');\n"
        "$db->execute('CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, text TEXT)');\n"
        "$db->execute('INSERT INTO notes (text) VALUES (?)', ['kept']);\n"
        "$object->log($db->get_row('SELECT count(*) AS n FROM notes'));\n");

    // The default folder is made with its missing parents; a second run
    // finds what the first one stored.
    auto data_home = base / "missing" / "share";
    // The same data_home is passed to both runs, so the database persists across them and the
    // count goes from 1 to 2.
    EXPECT_EQ(run("run " + program.string(), data_home).err, "output: {\"n\":1}\nintermediateResult : (null)\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(data_home / "main.db"));
    EXPECT_EQ(run("run " + program.string(), data_home).err, "output: {\"n\":2}\nintermediateResult : (null)\n");

    // --data-dir wins over the default; a file there that is not a
    // database, or a data folder that cannot be made, is said once and the
    // program runs on without a database.
    auto chosen = base / "chosen";
    std::filesystem::create_directories(chosen);
    // 4096 bytes of 'z' are not a database file, so opening it fails, and the query logs NULL.
    std::ofstream(chosen / "main.db") << std::string(4096, 'z');
    Result corrupt = run("run --data-dir " + chosen.string() + " " + program.string(), data_home);
    EXPECT_EQ(corrupt.exit_code, 0);
    EXPECT_EQ(corrupt.err, "database " + (chosen / "main.db").string() + " cannot be opened : file is not a database\n"
        "output: NULL\nintermediateResult : (null)\n");
    // The data home lies below a regular file, so creating it fails with "Not a directory"; the
    // run still exits 0.
    Result unmakeable = run("run " + program.string(), chosen / "main.db" / "below");
    EXPECT_EQ(unmakeable.exit_code, 0);
    EXPECT_EQ(unmakeable.err, "database " + (chosen / "main.db" / "below" / "main.db").string()
        + " cannot be opened : the folder cannot be created (Not a directory)\noutput: NULL\nintermediateResult : (null)\n");

    std::filesystem::remove(program);
    std::filesystem::remove_all(base);
}

namespace {

// A copy of the test application (tests/fixtures/app: sixteen modules, the
// last of which counts its starts in the database and restarts until a
// limit) with that limit, in a scratch folder.
std::filesystem::path application_copy(std::string const& name, int restart_limit)
{
    // The folder is cleared first so that leftovers from an earlier process with the same id do
    // not mix into the copy.
    auto folder = std::filesystem::temp_directory_path() / ("zentu-cli-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::copy(std::filesystem::path(ZENTU_SOURCE_DIR) / "tests/fixtures/app", folder, std::filesystem::copy_options::recursive);
    std::ofstream(folder / "limit.txt") << restart_limit;
    return folder;
}

// Counts only whole-line matches: a hit must start the text or follow a newline, and must end in a
// newline. So "ran" counts in "ran\n" but not in "xran\n", and "output: start 1" does not count
// inside "output: start 10\n".
size_t count_lines(std::string const& text, std::string const& line)
{
    size_t count = 0;
    // Searching again from at + 1, not from past the match, also finds matches that overlap.
    for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1)) {
        if (at == 0 || text[at - 1] == '\n')
            ++count;
    }
    return count;
}

}

TEST(CommandLine, TheApplicationStartsAndRestartsFromItsResources)
{
    // With a limit of 3, the app is expected to log starts 0 to 3 and restart three times.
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
    EXPECT_GE(count_lines(ran.err, "ran"), 1u) << ran.err;
    // --headless must add no lines prefixed "zentu:" to stderr.
    EXPECT_EQ(ran.err.find("zentu:"), std::string::npos) << "--headless runs without saying so:\n" << ran.err;

    // Modules missing: one line says which, and the rest still runs.
    std::filesystem::remove(resources / "search.php");
    std::filesystem::remove(resources / "trevane2/dom.php");
    // The data folder from the first run is reused, so the start counter goes on at 4; both
    // missing modules are named on one line, in the order the assertion gives.
    Result missing = run("--headless --timeout 30 --resources " + resources.string() + " --data-dir " + data.string());
    EXPECT_EQ(missing.exit_code, 0) << missing.err;
    EXPECT_EQ(count_lines(missing.err, "modules missing or unreadable : " + (resources / "trevane2/dom.php").string() + ", "
                                           + (resources / "search.php").string()),
        1u)
        << missing.err;
    EXPECT_EQ(count_lines(missing.err, "output: start 4"), 1u) << missing.err;

    // A program that does not parse: the diagnostic, then the empty program
    // runs, and the application waits (here until its time limit).
    std::ofstream(resources / "main.php") << "$a = ;\n";
    // The parse error leaves an empty program, which does not quit, so only the one-second timeout
    // ends the run with 124.
    Result broken = run("--headless --timeout 1 --resources " + resources.string() + " --data-dir " + data.string());
    EXPECT_EQ(broken.exit_code, 124);
    EXPECT_NE(broken.err.find("main.php:1:"), std::string::npos) << broken.err;
    EXPECT_NE(broken.err.find("intermediateResult : {}\nran\n"), std::string::npos) << broken.err;
    std::filesystem::remove_all(resources);
    std::filesystem::remove_all(data);
}
