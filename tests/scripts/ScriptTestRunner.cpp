// Runs every program under tests/scripts/ with `zentu run` and compares the
// log lines it writes with the lines listed in the program's closing
// comment:
//
//   /* expect:
//   output: 1
//   intermediateResult : (null)
//   */
//
// Every line the run writes to standard error is compared, in order. Each
// program runs in the time zone UTC under the locale C.UTF-8, with a fresh
// empty data folder.
//
// Each program runs in a fresh empty working folder of its own, so it may
// make files there. A program that needs environment variables names them
// in a comment at its very top, set for its run only:
//
//   /* env: ZENTU_PANEL_ANSWER=chosen.txt */
//
// A program that tests the application's own modules names them, by their
// names in the resources folder, in a comment of its own; they run before
// the program, in the order given:
//
//   /* modules: trevane2/classes/item trevane2/classes/location */
//
// The examples of the language guide (docs/language.md) are checked the
// same way: each fenced block marked `php` is run, and what it writes must
// be the fenced block marked `output` that follows it.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::filesystem::path scripts_folder() { return std::filesystem::path(ZENTU_SOURCE_DIR) / "tests" / "scripts"; }

std::vector<std::string> lines_of(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

// The lines of the program's "expect:" comment; nullopt when it has none.
std::optional<std::vector<std::string>> expected_lines(std::string const& program)
{
    size_t start = program.rfind("/* expect:");
    if (start == std::string::npos)
        return std::nullopt;
    size_t end = program.find("*/", start);
    if (end == std::string::npos)
        return std::nullopt;
    size_t first_line = program.find('\n', start);
    if (first_line == std::string::npos || first_line > end)
        return std::vector<std::string>();
    return lines_of(program.substr(first_line + 1, end - first_line - 1));
}

struct RunResult {
    int exit_code { -1 };
    std::string err;
};

// The NAME=VALUE pairs of the program's "env:" comment, as shell words.
std::string environment_of(std::string const& program)
{
    std::string const opening = "/* env:";
    size_t start = program.find_first_not_of(" \t\n");
    if (start == std::string::npos || program.compare(start, opening.size(), opening) != 0)
        return {};
    size_t end = program.find("*/", start);
    std::istringstream pairs(program.substr(start + opening.size(), end - start - opening.size()));
    std::string words, pair;
    while (pairs >> pair) {
        size_t equals = pair.find('=');
        if (equals == std::string::npos)
            continue;
        words += pair.substr(0, equals + 1) + "'" + pair.substr(equals + 1) + "' ";
    }
    return words;
}

// The resource modules named in the program's "modules:" comment, as
// quoted paths for the command line.
std::string modules_of(std::string const& program)
{
    std::string const opening = "/* modules:";
    size_t start = program.find(opening);
    if (start == std::string::npos)
        return {};
    size_t end = program.find("*/", start);
    std::istringstream names(program.substr(start + opening.size(), end - start - opening.size()));
    std::string words, name;
    auto resources = std::filesystem::path(ZENTU_SOURCE_DIR) / "resources";
    while (names >> name)
        words += "'" + (resources / (name + ".php")).string() + "' ";
    return words;
}

RunResult run_program(std::filesystem::path const& program, std::string const& environment = {},
    std::string const& modules = {})
{
    auto err_path = std::filesystem::temp_directory_path() / ("zentu-script-err-" + std::to_string(::getpid()));
    auto work_folder = std::filesystem::temp_directory_path() / ("zentu-script-work-" + std::to_string(::getpid()));
    std::filesystem::remove_all(work_folder);
    std::filesystem::create_directory(work_folder);
    // Each program starts with an empty data folder (its own main.db).
    std::string data_template = (std::filesystem::temp_directory_path() / "zentu-script-data-XXXXXX").string();
    if (!::mkdtemp(data_template.data()))
        return {};
    std::filesystem::path data_folder = data_template;
    // A fixed time zone and locale, so that dates and weekday names do not
    // depend on the machine that runs the tests.
    // Caches (thumbnails, the file index) go to the data folder too, never
    // to the user's; the media framework's plugin registry, which is costly
    // to build, is shared by the runs.
    std::string command = "cd '" + work_folder.string() + "' && env TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_CACHE_HOME='"
        + (data_folder / "cache").string() + "' GST_REGISTRY='"
        + (std::filesystem::temp_directory_path() / "zentu-script-gst-registry.bin").string() + "' " + environment
        + std::string(ZENTU_BINARY) + " run --timeout 20 --data-dir '" + data_folder.string() + "' " + modules + "'" + program.string()
        + "' 2>'" + err_path.string() + "'";
    RunResult result;
    int status = std::system(command.c_str());
    std::filesystem::remove_all(work_folder);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(err_path);
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    // Messages that name a place in the program say "file:line"; the
    // expected lines name the file without its folder.
    std::string const full = program.string();
    for (size_t at = result.err.find(full); at != std::string::npos; at = result.err.find(full, at))
        result.err.replace(at, full.size(), program.filename().string());
    std::filesystem::remove(err_path);
    std::filesystem::remove_all(data_folder);
    return result;
}

std::vector<std::string> script_names()
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(scripts_folder())) {
        if (entry.is_regular_file() && entry.path().extension() == ".php")
            names.push_back(std::filesystem::relative(entry.path(), scripts_folder()).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ScriptTest : public testing::TestWithParam<std::string> { };

TEST_P(ScriptTest, WritesTheExpectedLogLines)
{
    auto path = scripts_folder() / GetParam();
    std::ifstream file(path);
    std::string program((std::istreambuf_iterator<char>(file)), {});
    auto expected = expected_lines(program);
    ASSERT_TRUE(expected) << path << " has no /* expect: */ comment";
    RunResult result = run_program(path, environment_of(program), modules_of(program));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(lines_of(result.err), *expected) << "the run wrote:\n" << result.err;
}

std::string test_name(testing::TestParamInfo<std::string> const& info)
{
    std::string name;
    for (char c : info.param.substr(0, info.param.size() - 4))
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptTest, testing::ValuesIn(script_names()), test_name);

struct GuideExample {
    int line { 0 };  // where the program's block starts in the guide
    std::string program;
    std::optional<std::string> output;
    // "output any-order": lines written from several threads, compared
    // without regard to their order.
    bool any_order { false };
};

std::vector<GuideExample> guide_examples()
{
    std::ifstream file(std::filesystem::path(ZENTU_SOURCE_DIR) / "docs" / "language.md");
    std::vector<GuideExample> examples;
    std::string line;
    int number = 0;
    std::string* block = nullptr;  // the block being read, if any
    bool want_output = false;
    while (std::getline(file, line)) {
        ++number;
        if (block) {
            if (line.rfind("```", 0) == 0)
                block = nullptr;
            else
                *block += line + "\n";
            continue;
        }
        if (line == "```php") {
            examples.push_back({ number, {}, std::nullopt });
            block = &examples.back().program;
            want_output = true;
        } else if ((line == "```output" || line == "```output any-order") && want_output) {
            examples.back().output = std::string();
            examples.back().any_order = line != "```output";
            block = &*examples.back().output;
            want_output = false;
        } else if (line.rfind("```", 0) == 0) {
            want_output = false;
            block = nullptr;
            // A fenced block of another kind: skip to its end.
            while (std::getline(file, line)) {
                ++number;
                if (line.rfind("```", 0) == 0)
                    break;
            }
        } else if (!line.empty()) {
            want_output = false;
        }
    }
    return examples;
}

// Names the example by its line in the guide when a test fails.
void PrintTo(GuideExample const& example, std::ostream* out) { *out << "docs/language.md:" << example.line; }

class GuideExampleTest : public testing::TestWithParam<GuideExample> { };

TEST_P(GuideExampleTest, RunsAsTheGuideSays)
{
    GuideExample const& example = GetParam();
    ASSERT_TRUE(example.output) << "the example at line " << example.line << " has no output block after it";
    // The guide's programs are all called program.php, as its examples show.
    auto folder = std::filesystem::temp_directory_path() / ("zentu-guide-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto path = folder / "program.php";
    std::ofstream(path) << example.program;
    RunResult result = run_program(path, environment_of(example.program));
    std::filesystem::remove_all(folder);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    auto written = lines_of(result.err);
    auto expected = lines_of(*example.output);
    if (example.any_order) {
        std::sort(written.begin(), written.end());
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(written, expected) << "the example at line " << example.line << " wrote:\n" << result.err;
}

INSTANTIATE_TEST_SUITE_P(LanguageGuide, GuideExampleTest, testing::ValuesIn(guide_examples()),
    [](testing::TestParamInfo<GuideExample> const& info) { return "line_" + std::to_string(info.param.line); });

}
