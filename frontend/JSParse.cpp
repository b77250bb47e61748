#include "frontend/JSParse.h"

#include "frontend/Preparser.h"
#include "support/LineText.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace zentu {

std::filesystem::path user_library_folder()
{
    if (char const* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home)
        return std::filesystem::path(data_home) / "zentu";
    if (char const* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "zentu";
    return std::filesystem::path(".local") / "share" / "zentu";
}

JSParse::JSParse(std::shared_ptr<LanguageDefinitions const> definitions)
    : m_definitions(std::move(definitions))
{
}

void JSParse::start(std::filesystem::path const& resources)
{
    ProgramText program = load_application_modules(resources);
    // Nothing is stored in "parsed"; it is made for the program's use, and a
    // failure to make it does not matter here.
    std::error_code ignored;
    std::filesystem::create_directories(user_library_folder() / "parsed", ignored);
    parse(std::move(program));
}

bool JSParse::parse(ProgramText program)
{
    m_program = std::move(program);
    m_tree.reset();
    m_main_string.reset();
    m_failure = ParseFailure();
    m_statistics = Statistics();
    m_statistics.program_length = m_program.text.size();

    Preparser preparser;
    preparser.preparseText(m_program.text);

    bool parsed = false;
    run_with_parser_stack([&] {
        Parser parser(m_definitions->grammar, m_definitions->labels, m_program.text, preparser);
        std::vector<uint32_t> top_level;
        parsed = parser.parse(top_level);
        m_failure = parser.failure();
        m_statistics.raw_nodes = parser.node_count();
        m_statistics.parser_memory_bytes = parser.memory_bytes();
        // The memo tables are done with; the tree can reuse their memory.
        parser.release_memo();
        if (!parsed)
            return;
        auto tree = std::make_unique<ParseTree>(m_definitions, m_program.text);
        tree->postProcessAndAnnotate(parser, top_level);
        m_statistics.tree_nodes = tree->node_count();
        m_tree = std::move(tree);
    });
    if (parsed)
        m_main_string = m_program.text;
    return parsed;
}

namespace {

// How many columns a unit of a source line takes once shown: an escaped
// control character its escape's width, anything else one.
size_t shown_width(char16_t unit)
{
    bool control = unit < 0x20 || unit == 0x7f || (unit >= 0x80 && unit <= 0x9f) || unit == 0x2028 || unit == 0x2029;
    return control ? one_line_text(utf16_to_utf8(TextView(&unit, 1))).size() : 1;
}

}

std::string JSParse::diagnostic() const
{
    if (m_tree)
        return {};
    std::string message;
    auto location = m_program.locate(m_failure.furthest_position);
    if (location) {
        message = location->path.string() + ":" + std::to_string(location->line) + ":" + std::to_string(location->column) + ": error: ";
    } else {
        message = "error: ";
    }
    if (m_failure.nesting_too_deep) {
        message += "the program nests deeper than the parser can follow (its stack is exhausted)\n";
    } else if (location && location->at_end) {
        message += "the program ends in the middle of a statement\n";
    } else {
        message += "the text does not parse beyond this point\n";
    }
    if (location && !location->at_end) {
        // The source line with a caret under the column; a long line is cut
        // to a window around it.
        Text line;
        utf8_to_utf16(m_program.source_line(*location), line);
        constexpr size_t k_before = 60, k_after = 40;
        size_t column = location->column - 1;
        size_t from = column > k_before ? column - k_before : 0;
        size_t to = std::min(line.size(), column + k_after);
        // Control characters in the line are shown as escapes (the
        // diagnostic stays the lines it is); the caret moves past them.
        std::string shown = (from > 0 ? "..." : "") + one_line_text(utf16_to_utf8(TextView(line).substr(from, to - from)), true)
            + (to < line.size() ? "..." : "");
        message += "  " + shown + "\n  " + std::string(from > 0 ? 3 : 0, ' ');
        for (size_t i = from; i < column && i < line.size(); ++i) {
            if (line[i] == u'\t')
                message.push_back('\t');
            else
                message.append(shown_width(line[i]), ' ');
        }
        message += "^\n";
    }
    TextView text(m_program.text);
    size_t from = m_failure.furthest_position;
    std::string excerpt = one_line_text(utf16_to_utf8(text.substr(from, 40)));
    message += "  normalised text at offset " + std::to_string(from) + ": \"" + excerpt + "\"\n";
    // Terminals say most about what would have fitted; rule names say what
    // the parser was in the middle of.
    std::string expected, rules;
    for (auto const& tried : m_failure.tried) {
        std::string& list = tried.starts_with('"') ? expected : rules;
        list += (list.empty() ? " " : ", ") + one_line_text(tried);
    }
    if (!expected.empty())
        message += "  expected there:" + expected + "\n";
    if (!rules.empty())
        message += "  rules tried there:" + rules + "\n";
    return message;
}

}
