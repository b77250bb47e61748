#include "frontend/JSParse.h"

#include "frontend/Preparser.h"
#include "support/LineText.h"
#include "support/Unicode.h"
#include "support/UserFolders.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>
#include <system_error>

namespace zentu {

std::filesystem::path user_library_folder()
{
    return user_data_folder() / "zentu";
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

// An apostrophe inside a single-quoted string ends the string early, and
// the pre-parse tables go wrong from there: the parser then fails at the
// start of the statement, or of the whole program, far from the mistake.
// Looks on from `from` for a closing quote that a name character follows
// directly ('it's'), which nothing in the language writes; its position,
// if there is one.
std::optional<size_t> stray_quote(TextView text, size_t from)
{
    bool in_string = false;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] != u'\'')
            continue;
        if (in_string && i + 1 < text.size() && is_name_character(text[i + 1]))
            return i;
        in_string = !in_string;
    }
    return std::nullopt;
}

bool starts_with(TextView text, std::u16string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A one-line hint for a habit from other languages that the text at the
// failure shows; empty when none fits.
std::string habit_hint(TextView at, bool stray_apostrophe)
{
    if (stray_apostrophe)
        return "a string cannot contain ': join it in with $object->strings->apos(), as in 'it' . $object->strings->apos() . 's'";
    if (starts_with(at, u"<?php") || starts_with(at, u"<?") || starts_with(at, u"?>"))
        return "leave out <?php and ?>: a module is program text from its first character to its last";
    if (starts_with(at, u"//") || starts_with(at, u"#"))
        return "only block comments exist: write /* note */, not // note or # note";
    if (starts_with(at, u"\""))
        return "strings take single quotes: 'text'; there are no double-quoted strings";
    if (starts_with(at, u"parent::"))
        return "there is no parent::; a child's constructor replaces the parent's, so do the parent's setup there (or in a method both can call)";
    if (starts_with(at, u"break;") || starts_with(at, u"continue;") || starts_with(at, u"break}") || starts_with(at, u"continue}"))
        return "there is no break or continue: end a loop through its condition, or skip the rest of a pass with if";
    size_t name = 0;
    while (name < at.size() && is_name_character(at[name]))
        ++name;
    if (name > 0 && name < at.size() && at[name] == u'(' && !(at[0] >= u'0' && at[0] <= u'9')) {
        std::u16string_view word = at.substr(0, name);
        for (std::u16string_view keyword : { u"function", u"if", u"while", u"for", u"foreach", u"new", u"await", u"async" }) {
            if (word == keyword)
                return {};
        }
        std::string called = utf16_to_utf8(word);
        return "there are no bare function calls: call a built-in on its object ($object->strings->" + called
            + "(...)) and your own functions through a variable ($" + called + "(...))";
    }
    return {};
}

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
    TextView text(m_program.text);
    size_t failed_at = m_failure.furthest_position;
    auto stray = m_failure.nesting_too_deep ? std::nullopt : stray_quote(text, std::min(failed_at, text.size()));
    if (stray)
        failed_at = *stray;
    auto location = m_program.locate(failed_at);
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
    size_t from = std::min(failed_at, text.size());
    std::string excerpt = one_line_text(utf16_to_utf8(text.substr(from, 40)));
    message += "  normalised text at offset " + std::to_string(from) + ": \"" + excerpt + "\"\n";
    if (!m_failure.nesting_too_deep) {
        if (std::string hint = habit_hint(text.substr(from), stray.has_value()); !hint.empty())
            message += "  hint: " + one_line_text(hint) + "\n";
    }
    if (stray) {
        // What the parser tried belongs to the statement's start, not to
        // the quote.
        return message;
    }
    // Terminals say most about what would have fitted; rule names say what
    // the parser was in the middle of. A value can also start with a
    // number, "(" or "[", which are not terminals of the grammar; "await"
    // is left out where the text already begins with it, since that is
    // what was refused there.
    std::vector<std::string> expected_items;
    std::string rules;
    bool refused_await = starts_with(text.substr(from), u"await");
    auto expect = [&](std::string const& item) {
        if (item == "\"await\"" && refused_await)
            return;
        if (std::find(expected_items.begin(), expected_items.end(), item) == expected_items.end())
            expected_items.push_back(item);
    };
    for (auto const& tried : m_failure.tried) {
        if (tried.starts_with('"')) {
            expect(one_line_text(tried));
            continue;
        }
        rules += (rules.empty() ? " " : ", ") + one_line_text(tried);
        if (tried == "Number")
            expect("a number");
        else if (tried == "ValueParanthesis")
            expect("\"(\"");
        else if (tried == "ObjectDefinition")
            expect("\"[\"");
    }
    bool value_tried = std::find(m_failure.tried.begin(), m_failure.tried.end(), "Value") != m_failure.tried.end();
    if (expected_items.empty() && value_tried)
        expected_items.push_back("a value");
    std::string expected;
    for (auto const& item : expected_items)
        expected += (expected.empty() ? " " : ", ") + item;
    if (!expected.empty())
        message += "  expected there:" + expected + "\n";
    if (!rules.empty())
        message += "  rules tried there:" + rules + "\n";
    return message;
}

}
