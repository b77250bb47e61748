/*
 * Reads script modules from disk or memory, normalises each with preprocess, and joins the results
 * into one ProgramText whose modules list records where each module's normalised text starts and
 * how long it is. locate uses those offsets to map a position in the joined text back to a module,
 * then runs preprocess again with origins to find the source offset and counts line and column up
 * to it. source_line and file_and_line build on locate's result for messages.
 */
#include "frontend/ModuleLoader.h"

#include <fstream>
#include <sstream>

namespace zentu {

std::vector<std::string> const& application_module_names()
{
    // This order is the order of the joined program text.
    static std::vector<std::string> const names = {
        "trevane2/preg_split",
        "trevane2/style_manager",
        "trevane2/css_parser",
        "trevane2/html_parser",
        "trevane2/html_element",
        "trevane2/dom",
        "trevane2/classes/item",
        "trevane2/classes/location",
        "trevane2/classes/library",
        "trevane2/classes/playlist",
        "trevane2/classes/watchlog",
        "trevane2/classes/template_item",
        "trevane2/classes/generating",
        "search",
        "main",
        "app",
    };
    return names;
}

namespace {

// False when the file cannot be opened or read, or when utf8_to_utf16 reports failure on its
// bytes.
bool read_utf8_file(std::filesystem::path const& path, Text& out)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad())
        return false;
    std::string content = bytes.str();
    // A byte-order mark is an encoding detail, not program text.
    if (content.starts_with("\xEF\xBB\xBF"))
        content.erase(0, 3);
    return utf8_to_utf16(content, out);
}

void append_module(ProgramText& program, ScriptModule module)
{
    // Every module, loaded or not, gets a start offset; an unloaded one adds no text, so it shares
    // that offset with the module after it.
    module.program_offset = program.text.size();
    if (module.loaded) {
        NormalizedText normalized = preprocess(module.source);
        module.normalized_length = normalized.text.size();
        // The first text becomes the program's as it is, without a copy.
        if (program.text.empty())
            program.text = std::move(normalized.text);
        else
            program.text += normalized.text;
    }
    program.modules.push_back(std::move(module));
}

}

ProgramText load_application_modules(std::filesystem::path const& resources)
{
    ProgramText program;
    for (auto const& name : application_module_names()) {
        ScriptModule module;
        module.name = name;
        module.path = resources / (name + ".php");
        // A missing or unreadable file does not stop loading; the module is kept with loaded
        // false.
        module.loaded = read_utf8_file(module.path, module.source);
        append_module(program, std::move(module));
    }
    return program;
}

ProgramText load_module_files(std::vector<std::filesystem::path> const& files)
{
    ProgramText program;
    for (auto const& path : files) {
        ScriptModule module;
        module.name = path.string();
        module.path = path;
        module.loaded = read_utf8_file(path, module.source);
        append_module(program, std::move(module));
    }
    return program;
}

ProgramText join_module_texts(std::vector<std::pair<std::string, Text>> const& modules)
{
    ProgramText program;
    for (auto const& [name, text] : modules) {
        ScriptModule module;
        module.name = name;
        module.path = name;
        module.loaded = true;
        module.source = text;
        append_module(program, std::move(module));
    }
    return program;
}

std::optional<SourceLocation> ProgramText::locate(size_t position) const
{
    // The last loaded module whose normalised text holds the position; the
    // end of the program belongs to the last module with any text.
    std::optional<SourceLocation> location;
    // Example: modules of normalised lengths 10 and 5; position 12 falls in the second, begin 10,
    // so origin[2] gives the source offset.
    for (size_t m = 0; m < modules.size(); ++m) {
        ScriptModule const& module = modules[m];
        if (!module.loaded || module.normalized_length == 0)
            continue;
        size_t begin = module.program_offset;
        size_t end = begin + module.normalized_length;
        // A position equal to text.size() belongs only to the module whose text ends the program;
        // source_offset then stays the whole source, placing the location just past its last
        // character.
        bool at_end = position == text.size() && end == text.size();
        if (!(position >= begin && position < end) && !at_end)
            continue;
        // Normalising again with origins costs one module's time, paid only
        // for a diagnostic.
        size_t source_offset = module.source.size();
        if (!at_end) {
            auto traced = preprocess(module.source, true);
            source_offset = traced.origin[position - begin];
        }
        SourceLocation found;
        found.module = m;
        found.path = module.path;
        found.at_end = at_end;
        // Counts UTF-16 units: each newline before the offset moves to the next line and resets
        // the column to 1, while every other unit, tabs and carriage returns included, adds one
        // column.
        for (size_t i = 0; i < source_offset && i < module.source.size(); ++i) {
            if (module.source[i] == u'\n') {
                ++found.line;
                found.column = 1;
            } else {
                ++found.column;
            }
        }
        location = found;
        break;
    }
    return location;
}

std::string ProgramText::source_line(SourceLocation const& location) const
{
    if (location.module >= modules.size())
        return {};
    Text const& source = modules[location.module].source;
    size_t line = 1, begin = 0;
    // A line number past the last newline leaves begin at the start of the source's last line.
    for (size_t i = 0; i < source.size() && line < location.line; ++i) {
        if (source[i] == u'\n') {
            ++line;
            begin = i + 1;
        }
    }
    size_t end = source.find(u'\n', begin);
    if (end == Text::npos)
        end = source.size();
    // The carriage return of a CRLF ending is dropped.
    if (end > begin && source[end - 1] == u'\r')
        --end;
    return utf16_to_utf8(TextView(source).substr(begin, end - begin));
}

std::string ProgramText::file_and_line(size_t position) const
{
    auto location = locate(position);
    // Empty when no module holds the position.
    if (!location)
        return {};
    return location->path.string() + ":" + std::to_string(location->line);
}

}
