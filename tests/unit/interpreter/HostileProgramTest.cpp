// Programs that nest, recurse or backtrack without measure, run by the real
// binary: each must end with its defined answer, never with a crash.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Stays -1 when the child did not exit normally, for example when a signal ended it.
struct Result {
    int exit_code { -1 };
    std::string err;
};

std::filesystem::path program_file(std::string const& name, std::string const& text)
{
    // The process id in the name keeps test processes running at once from sharing a file; binary
    // mode writes the text byte for byte.
    auto path = std::filesystem::temp_directory_path() / ("zentu-hostile-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Runs `zentu run` on one program with a scratch data folder; a program
// still running after `timeout` seconds ends with exit code 124.
Result run_program(std::filesystem::path const& program, int timeout = 120)
{
    // Both the XDG data home and --data-dir point at this scratch folder, which is removed after
    // each run.
    auto scratch = std::filesystem::temp_directory_path() / ("zentu-hostile-data-" + std::to_string(::getpid()));
    auto err_path = scratch.string() + ".err";
    std::filesystem::create_directories(scratch);
    // Every path is single-quoted for the shell; only standard error is captured, into a file read
    // back below.
    std::string command = "env XDG_DATA_HOME='" + scratch.string() + "' " + ZENTU_BINARY + " run --data-dir '" + scratch.string()
        + "' --timeout " + std::to_string(timeout) + " '" + program.string() + "' 2>'" + err_path + "'";
    Result result;
    int status = std::system(command.c_str());
    // std::system returns a wait status, decoded with the POSIX macros.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(err_path, std::ios::binary);
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    std::filesystem::remove(err_path);
    std::filesystem::remove_all(scratch);
    return result;
}

std::string repeated(std::string const& piece, size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

size_t count_of(std::string const& text, std::string const& piece)
{
    size_t count = 0;
    // Searching again from at + 1 counts overlapping matches, so "aa" in "aaa" counts 2.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

}

TEST(HostileProgram, DeeplyNestedExpressionsEvaluate)
{
    struct Case {
        char const* name;
        std::string expression;
        std::string logged;
    };
    std::string arrays = repeated("[", 3000) + "1" + repeated("]", 3000);
    // toJSON of the nested arrays gives back the same text; 100000 "!" is an even count, so the
    // value stays 1; 50000 negations leave 5; the sums add 100000 ones to the inner 1, giving
    // 100001.
    Case const cases[] {
        { "arrays", "$object->toJSON(" + arrays + ")", arrays },
        { "arrays-deeper", "$object->toJSON(" + repeated("[", 100000) + "1" + repeated("]", 100000) + ")",
            repeated("[", 100000) + "1" + repeated("]", 100000) },
        { "parentheses", repeated("(", 8000) + "7" + repeated(")", 8000), "7" },
        { "negations", repeated("!", 100000) + "1", "1" },
        { "minus-parentheses", repeated("-(", 50000) + "5" + repeated(")", 50000), "5" },
        { "sums", repeated("1 + (", 100000) + "1" + repeated(")", 100000), "100001" },
    };
    for (auto const& c : cases) {
        auto path = program_file(std::string(c.name) + ".php", "$x = " + c.expression + ";\n$object->log($x);\n");
        Result result = run_program(path);
        std::filesystem::remove(path);
        EXPECT_EQ(result.exit_code, 0) << c.name << ": " << result.err.substr(0, 400);
        // Standard error must hold exactly the output and the final result, so any extra warning
        // fails the case.
        EXPECT_EQ(result.err, "output: " + c.logged + "\nintermediateResult : (null)\n") << c.name;
    }
}

TEST(HostileProgram, ExpressionsNestedAMillionDeepEvaluate)
{
    // A million "!" in a row: the parser takes them, so the walk follows.
    auto path = program_file("million.php", "$a = 1;\n$x = " + repeated("!", 1000000) + "0;\n$object->log($x);\n");
    // A longer timeout than the default 120 seconds, for the million-level walk.
    Result result = run_program(path, 600);
    std::filesystem::remove(path);
    EXPECT_EQ(result.exit_code, 0) << result.err.substr(0, 400);
    EXPECT_EQ(result.err, "output: 0\nintermediateResult : (null)\n");
}

TEST(HostileProgram, RunawayRecursionStopsAtTheCallDepthLimit)
{
    // $depth_of(9000) stays below the limit and returns 9000; $down has no base case, so its call
    // is refused and the program carries on to log 'after'.
    auto path = program_file("recursion.php",
        "$depth_of = function($n) {\n"
        "  if ($n == 0) { return 0; }\n"
        "  return 1 + $depth_of($n - 1);\n"
        "};\n"
        "$object->log($depth_of(9000));\n"
        "$down = function($n) {\n"
        "  return $down($n + 1);\n"
        "};\n"
        "$r = $down(0);\n"
        "$object->log('after');\n");
    Result result = run_program(path);
    std::filesystem::remove(path);
    EXPECT_EQ(result.exit_code, 0) << result.err.substr(0, 400);
    // The refusal names the program file and the line of the recursive call inside $down.
    std::string refusal = "call not made, calls nest deeper than 10000 : " + path.string() + ":7\n";
    EXPECT_EQ(result.err, "output: 9000\n" + refusal + "output: after\nintermediateResult : (null)\n");
}

TEST(HostileProgram, BacktrackingPatternsGiveUpAsPatternsWithoutMatches)
{
    std::string subject = repeated("a", 40);
    // Forty a's with no b make the nested quantifier backtrack without end; both matchers give up
    // and log it, reg_match answering [] and preg_match 0, while the short subject 'aab' still
    // matches.
    auto path = program_file("backtracking.php",
        "$object->log($object->regex->reg_match('(a+)+b', '" + subject + "'));\n"
        "$object->log($object->preg_match('(a+)+b', '" + subject + "'));\n"
        "$object->log($object->regex->reg_match('(a+)+b', 'aab'));\n");
    Result result = run_program(path, 60);
    std::filesystem::remove(path);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err,
        "reg_match gave up, the pattern ran past its time or memory limit : (a+)+b\n"
        "output: []\n"
        "preg_match gave up, the pattern ran past its time or memory limit : (a+)+b\n"
        "output: 0\n"
        "output: [{\"position\":0,\"length_value\":3,\"value\":\"aab\"}]\n"
        "intermediateResult : (null)\n");
}

TEST(HostileProgram, LogLinesAndDiagnosticsCarryNoRawControlCharacters)
{
    // The first log embeds a newline followed by text shaped like the final result line; the
    // expected output shows it escaped as \n, so it cannot pass as a line of its own. JSON escapes
    // give a NUL and an ESC.
    auto forging = program_file("forging.php",
        "$nl = $object->strings->get_newline();\n"
        "$object->log('peer' . $nl . 'intermediateResult : forged');\n"
        "$object->log($object->fromJSON('[\"nul \\u0000 esc \\u001b[2J\"]')[0]);\n");
    Result logged = run_program(forging);
    std::filesystem::remove(forging);
    EXPECT_EQ(logged.exit_code, 0) << logged.err;
    EXPECT_EQ(logged.err,
        "output: peer\\nintermediateResult : forged\n"
        "output: nul \\x00 esc \\x1B[2J\n"
        "intermediateResult : (null)\n");

    // The length 21 keeps the embedded NUL; the second line does not parse, so the run ends with
    // exit code 1.
    auto broken = program_file("broken.php", std::string("$a = 1;\n$b = \x1b[2J\0 ;\n", 21));
    Result failed = run_program(broken);
    std::filesystem::remove(broken);
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_NE(failed.err.find("broken.php:2:"), std::string::npos) << failed.err;
    EXPECT_EQ(failed.err.find('\x1b'), std::string::npos) << failed.err;
    EXPECT_EQ(failed.err.find('\0'), std::string::npos) << failed.err;
    // Every newline but the last must begin an indented continuation, so the diagnostic never
    // starts a new unindented line.
    EXPECT_EQ(count_of(failed.err, "\n"), count_of(failed.err, "\n  ") + 1) << failed.err;
}
