/*
 * Turns values into log text and writes one formatted line at a time, either to a replaceable sink
 * or to standard error. log_line builds the whole line and flattens any line breaks before it
 * takes the lock, so only the output itself is serialised. set_log_sink takes the same lock, so a
 * new sink never replaces one while it is writing.
 */
#include "objects/Log.h"

#include "objects/JsonForms.h"
#include "objects/ScriptFunction.h"
#include "support/LineText.h"
#include "support/NumberText.h"

#include <cstdio>
#include <mutex>

namespace zentu {

namespace {

// Guards g_sink and the write itself, so lines from several threads never interleave.
std::mutex g_log_mutex;
std::function<void(std::string const&)> g_sink;

}

std::string log_text(Value const& value)
{
    switch (value.kind()) {
    case Value::Kind::Missing:
        return "(null)";
    case Value::Kind::Undefined:
        return "undefined";
    case Value::Kind::Null:
        return "<null>";
    case Value::Kind::Number:
        return utf16_to_utf8(format_number(value.as_number()));
    case Value::Kind::Operator:
        return utf16_to_utf8(Text(1, value.as_operator()));
    case Value::Kind::Heap:
        break;
    }
    // Any other kind has returned above, so from here the value is a heap object.
    switch (value.as_heap()->heap_type()) {
    case HeapObject::Type::String:
        return utf16_to_utf8(value.as_string());
    case HeapObject::Type::ScriptFunction: {
        auto const* function = &value.as_function();
        Value const& name = function->identifier;
        // A function whose identifier is not a string prints as "<function >".
        return "<function " + (name.is_string() ? utf16_to_utf8(name.as_string()) : std::string()) + ">";
    }
    case HeapObject::Type::ScriptObject:
    case HeapObject::Type::List:
    case HeapObject::Type::Map:
        // When json_text_of_value gives nothing (a non-finite number, an operator), the value
        // prints as "<unprintable>".
        return json_text_of_value(value).value_or("<unprintable>");
    case HeapObject::Type::VariableReference:
        return "<PHPVariableReference>";
    case HeapObject::Type::ReturnResult:
        return "<PHPReturnResult>";
    case HeapObject::Type::EvaluationReference:
        return "<PHPScriptEvaluationReference>";
    case HeapObject::Type::HostItem:
        return "<HostItem>";
    }
    return {};
}

void log_line(std::string_view format, std::initializer_list<Value> values)
{
    std::string line;
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // Only "%@" takes a value; a lone '%' is copied as it is. Once the values run out each
        // placeholder writes "(null)": "a %@ b %@" with the single value 5 gives "a 5 b (null)".
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            line += next != values.end() ? log_text(*next++) : std::string("(null)");
            ++i;
        } else {
            line.push_back(format[i]);
        }
    }
    // One entry is one line, whatever the values hold: a peer's text with
    // line breaks must not read as entries of its own.
    if (needs_line_escapes(line))
        line = one_line_text(line);
    std::lock_guard lock(g_log_mutex);
    if (g_sink) {
        g_sink(line);
        return;
    }
    // Only standard error gets the newline; a sink receives the bare line.
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void set_log_sink(std::function<void(std::string const&)> sink)
{
    std::lock_guard lock(g_log_mutex);
    g_sink = std::move(sink);
}

}
