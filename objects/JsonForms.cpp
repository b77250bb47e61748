#include "objects/JsonForms.h"

#include "objects/Operators.h"
#include "objects/ScriptObject.h"
#include "support/Json.h"
#include "support/NumberText.h"

#include <charconv>
#include <cmath>
#include <unordered_set>

namespace zentu {

namespace {

Value string_value(char16_t const* text) { return Value::string(Text(text)); }

// Values nest as deep as their makers like: a message from a peer, a file
// read with fromJSON, an array built in a loop. Every walk over them keeps
// its own stack of open containers, so the host stack stays flat at any
// depth.

// Reads through return results and variable references to what they stand
// for.
Value unwrapped(Value value)
{
    while (value.is_variable_reference() || value.is_return_result())
        value = value.as_heap()->unwrap();
    return value;
}

// The entry of `entries` at or after `position` that is still there;
// nullptr past the end. Moves `position` past it.
std::pair<Value, Value> const* next_entry(OrderedMap const& entries, size_t& position)
{
    while (position < entries.slot_count()) {
        if (auto const* entry = entries.slot(position++))
            return entry;
    }
    return nullptr;
}

struct Converter {
    bool functions_as_undefined;  // the ToJSON converter; else functions are 0
    bool once_per_object;         // objects met before become 0
    std::unordered_set<HeapObject const*> met;

    // A container being converted: its elements or entries, where the walk
    // is in them, and the host list or map being filled.
    struct Open {
        Value source;                                // keeps the container alive
        ScriptObject* object { nullptr };            // the script object, if it is one
        std::vector<Value> const* items { nullptr }; // a list's items or an array's elements
        OrderedMap const* entries { nullptr };       // a dictionary's entries
        size_t position { 0 };
        Value target;                                // the host list or map
    };
    std::vector<Open> open;

    // The converted form of one value. A container is answered empty, and
    // its contents are converted when the walk reaches the open entry it
    // leaves on the stack.
    Value enter(Value value)
    {
        if (value.is_missing())
            return Value::number(0);
        value = unwrapped(std::move(value));
        if (value.is_missing())
            return Value::number(0);
        if (value.kind() == Value::Kind::Undefined)
            return string_value(u"undefined");
        if (value.is_function())
            return functions_as_undefined ? string_value(u"undefined") : Value::number(0);
        if (value.is_list()) {
            Value target = HostList::make({});
            auto const* items = &value.as_list().items();
            open.push_back({ std::move(value), nullptr, items, nullptr, 0, target });
            return target;
        }
        ScriptObject* object = script_object_of(value);
        if (!object)
            return value;
        if (!functions_as_undefined) {
            if (Value wrapped = object->wrapped_host_item(); !wrapped.is_missing())
                return wrapped;
        }
        // The interpreter's converter has no met list of its own; it keeps
        // the objects on the current path so that a cycle ends.
        if (!met.insert(object).second)
            return Value::number(0);
        Value target = object->is_array() ? HostList::make({}) : HostMap::make().value();
        if (object->is_array())
            open.push_back({ std::move(value), object, &object->elements(), nullptr, 0, target });
        else
            open.push_back({ std::move(value), object, nullptr, &object->dictionary(), 0, target });
        return target;
    }

    Value convert(Value const& value)
    {
        Value result = enter(value);
        while (!open.empty()) {
            Open& top = open.back();
            if (top.items) {
                if (top.position == top.items->size()) {
                    close();
                    continue;
                }
                Value const& item = (*top.items)[top.position++];
                HostList& list = top.target.as_list();
                Value converted = enter(item);  // may grow the stack: `top` is not used after
                if (!converted.is_missing())
                    list.items().push_back(std::move(converted));
                continue;
            }
            auto const* entry = next_entry(*top.entries, top.position);
            if (!entry) {
                close();
                continue;
            }
            Value const& key = entry->first;
            Value text_key = key.is_number() ? Value::string(format_number(key.as_number())) : key;
            auto* map = &top.target.as_map();
            // The entry is stored before its contents are converted; a
            // container is the same object either way.
            Value converted = enter(entry->second);
            map->entries().set(text_key, std::move(converted));
        }
        return result;
    }

    void close()
    {
        if (!once_per_object && open.back().object)
            met.erase(open.back().object);
        open.pop_back();
    }
};

void append_string(std::string& out, Text const& text)
{
    out.push_back('"');
    char buffer[8];
    size_t const n = text.size();
    size_t plain_from = 0;  // start of the run of units written as UTF-8
    auto flush = [&](size_t to) {
        if (to > plain_from)
            out += utf16_to_utf8(TextView(text).substr(plain_from, to - plain_from));
    };
    for (size_t i = 0; i < n; ++i) {
        char16_t c = text[i];
        char const* escape = nullptr;
        switch (c) {
        case u'"': escape = "\\\""; break;
        case u'\\': escape = "\\\\"; break;
        case u'/': escape = "\\/"; break;
        case u'\n': escape = "\\n"; break;
        case u'\r': escape = "\\r"; break;
        case u'\t': escape = "\\t"; break;
        case u'\b': escape = "\\b"; break;
        case u'\f': escape = "\\f"; break;
        default: break;
        }
        bool surrogate = c >= 0xd800 && c <= 0xdfff;
        if (surrogate && c <= 0xdbff && i + 1 < n && text[i + 1] >= 0xdc00 && text[i + 1] <= 0xdfff) {
            ++i;  // a whole pair stays in the UTF-8 run
            continue;
        }
        if (!escape && c >= 0x20 && !surrogate)
            continue;
        flush(i);
        if (escape) {
            out += escape;
        } else {
            // Control characters, and halves of surrogate pairs standing
            // alone (which UTF-8 cannot carry), as escapes: nothing is lost.
            std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
            out += buffer;
        }
        plain_from = i + 1;
    }
    flush(n);
    out.push_back('"');
}

// Writes a value that is not a container; false when JSON cannot say it.
bool write_scalar(std::string& out, Value const& value)
{
    if (value.is_null()) {
        out += "null";
        return true;
    }
    if (value.is_number()) {
        double number = value.as_number();
        if (value.is_boolean()) {
            out += number != 0 ? "true" : "false";
            return true;
        }
        if (!std::isfinite(number))
            return false;
        // Negative zero is written as 0: a reader takes "-0" for the integer
        // zero, so the sign could not survive a round trip anyway, and the
        // text must read back to what it says.
        if (number == 0)
            number = 0;
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
        out.append(buffer, result.ptr);
        return true;
    }
    if (value.is_string()) {
        append_string(out, value.as_string());
        return true;
    }
    return false;
}

// Writes JSON text with a stack of the open containers. Two readings: host
// structures only (lists, maps with text keys, scalars), or script values as
// the ToJSON converter sees them, where each script object is written once
// and a second occurrence (a cycle, a shared array) is written as 0.
class JsonWriter {
public:
    JsonWriter(std::string& out, bool script_values)
        : m_out(out)
        , m_script_values(script_values)
    {
    }

    bool write(Value const& top)
    {
        if (!enter(top))
            return false;
        while (!m_open.empty()) {
            Open& open = m_open.back();
            if (open.items) {
                if (open.position == open.items->size()) {
                    m_out.push_back(']');
                    m_open.pop_back();
                    continue;
                }
                if (open.position > 0)
                    m_out.push_back(',');
                Value const& item = (*open.items)[open.position++];
                if (!enter(item))  // may grow the stack: `open` is not used after
                    return false;
                continue;
            }
            bool first = open.position == 0;
            auto const* entry = next_entry(*open.entries, open.position);
            if (!entry) {
                m_out.push_back('}');
                m_open.pop_back();
                continue;
            }
            if (!first)
                m_out.push_back(',');
            Value const& key = entry->first;
            if (key.is_string())
                append_string(m_out, key.as_string());
            else if (key.is_number() && m_script_values)
                append_string(m_out, format_number(key.as_number()));
            else
                return false;
            m_out.push_back(':');
            if (!enter(entry->second))
                return false;
        }
        return true;
    }

private:
    struct Open {
        Value source;  // keeps the container alive
        std::vector<Value> const* items { nullptr };
        OrderedMap const* entries { nullptr };
        size_t position { 0 };
    };

    void open_items(Value source, std::vector<Value> const& items)
    {
        m_out.push_back('[');
        m_open.push_back({ std::move(source), &items, nullptr, 0 });
    }
    void open_entries(Value source, OrderedMap const& entries)
    {
        m_out.push_back('{');
        m_open.push_back({ std::move(source), nullptr, &entries, 0 });
    }

    // Writes a scalar, or the opening of a container whose contents the
    // walk writes next; false when JSON cannot say the value.
    bool enter(Value const& given)
    {
        if (!m_script_values) {
            if (given.is_list())
                open_items(given, given.as_list().items());
            else if (given.is_map())
                open_entries(given, given.as_map().entries());
            else
                return write_scalar(m_out, given);
            return true;
        }
        if (given.is_missing()) {
            m_out.push_back('0');
            return true;
        }
        Value value = unwrapped(given);
        if (value.is_missing()) {
            m_out.push_back('0');
            return true;
        }
        if (value.kind() == Value::Kind::Undefined || value.is_function()) {
            m_out += "\"undefined\"";
            return true;
        }
        if (value.is_list()) {
            auto const& items = value.as_list().items();
            open_items(std::move(value), items);
            return true;
        }
        if (value.is_map()) {
            auto const& entries = value.as_map().entries();
            open_entries(std::move(value), entries);
            return true;
        }
        ScriptObject* object = script_object_of(value);
        if (!object)
            return write_scalar(m_out, value);
        if (!m_met.insert(object).second) {
            m_out.push_back('0');
            return true;
        }
        if (object->is_array())
            open_items(std::move(value), object->elements());
        else
            open_entries(std::move(value), object->dictionary());
        return true;
    }

    std::string& m_out;
    bool m_script_values;
    std::vector<Open> m_open;
    std::unordered_set<HeapObject const*> m_met;
};

}

std::optional<std::string> json_text_of_value(Value const& value)
{
    Value top = resolve_variable_return(value);
    bool container = top.is_list() || top.is_map() || (top.is_object() && !top.is_function());
    if (!container)
        return std::nullopt;
    std::string out;
    if (!JsonWriter(out, true).write(top))
        return std::nullopt;
    return out;
}

Value to_json_structure(Value const& value) { return Converter { true, true, {}, {} }.convert(value); }

Value interpreter_to_json(Value const& value) { return Converter { false, false, {}, {} }.convert(value); }

namespace {

// A host list or map to be converted, and the script object it becomes.
struct OpenHostStructure {
    HeapObject const* source;
    ScriptObject* target;
    size_t position;
};

// The script value of one host value. A list or map is answered as an empty
// script object, and its contents are converted when the walk reaches the
// entry left for it on `open`.
Value enter_host_value(Value const& host, std::vector<OpenHostStructure>& open)
{
    if (host.is_string())
        return Value::string(host.as_string());
    if (host.is_number())
        return Value::number(host.as_number());
    if (host.is_list() || host.is_map()) {
        auto object = ScriptObject::make();
        open.push_back({ host.as_heap(), object.get(), 0 });
        return object.value();
    }
    if (host.is_heap(HeapObject::Type::HostItem)) {
        if (auto const* item = dynamic_cast<WrappedHostItem const*>(host.as_heap()))
            return item->make_script_object();
    }
    return host;
}

}

Value make_into_objects(Value const& host)
{
    std::vector<OpenHostStructure> open;
    Value result = enter_host_value(host, open);
    // The caller's value keeps every nested list and map alive throughout.
    while (!open.empty()) {
        OpenHostStructure& top = open.back();
        ScriptObject* target = top.target;
        if (top.source->heap_type() == HeapObject::Type::List) {
            auto const& items = static_cast<HostList const*>(top.source)->items();
            if (top.position == items.size()) {
                target->set_array(true);
                open.pop_back();
                continue;
            }
            Value const& item = items[top.position++];
            target->push(enter_host_value(item, open));  // may grow the stack: `top` is not used after
            continue;
        }
        auto const* entry = next_entry(static_cast<HostMap const*>(top.source)->entries(), top.position);
        if (!entry) {
            open.pop_back();
            continue;
        }
        target->set_dictionary_value(entry->first, enter_host_value(entry->second, open));
    }
    return result;
}

std::optional<std::string> json_text(Value const& structure)
{
    if (!structure.is_list() && !structure.is_map())
        return std::nullopt;
    std::string out;
    if (!JsonWriter(out, false).write(structure))
        return std::nullopt;
    return out;
}

namespace {

// Builds host structures (or, with `as_objects`, script values, as
// make_into_objects would make them) straight from the parser's events.
class HostStructureBuilder final : public JsonEvents {
public:
    explicit HostStructureBuilder(bool as_objects = false)
        : m_as_objects(as_objects)
    {
    }
    void null_value() override { add(Value::null()); }
    // Script values take numbers without their boolean flavour.
    void boolean_value(bool value) override { add(m_as_objects ? Value::number(value ? 1 : 0) : Value::boolean(value)); }
    void number_value(double value) override { add(Value::number(value)); }
    void string_value(std::string_view utf8) override { add(Value::string(text_of(utf8))); }
    void begin_array() override
    {
        m_open.push_back({ m_as_objects ? ScriptObject::make_array().value() : HostList::make({}), Value() });
    }
    void begin_object() override { m_open.push_back({ m_as_objects ? ScriptObject::make().value() : HostMap::make().value(), Value() }); }
    void member_key(std::string_view utf8) override { m_open.back().key = Value::string(text_of(utf8)); }
    void end_array() override { close(); }
    void end_object() override { close(); }

    Value result;

private:
    struct Open {
        Value container;
        Value key;  // the member being read, for maps
    };

    static Text text_of(std::string_view utf8)
    {
        Text text;
        utf8_to_utf16(utf8, text);
        return text;
    }
    void close()
    {
        Value finished = std::move(m_open.back().container);
        m_open.pop_back();
        add(std::move(finished));
    }
    void add(Value value)
    {
        if (m_open.empty()) {
            result = std::move(value);
            return;
        }
        Open& top = m_open.back();
        if (top.container.is_list()) {
            top.container.as_list().items().push_back(std::move(value));
        } else if (top.container.is_map()) {
            top.container.as_map().entries().set(top.key, std::move(value));
        } else {
            auto* object = &top.container.as_object();
            if (object->is_array())
                object->elements().push_back(std::move(value));
            else
                object->set_dictionary_value(top.key, std::move(value));
        }
    }

    bool m_as_objects;
    std::vector<Open> m_open;
};

}

std::optional<Value> parse_json_text(std::string_view utf8)
{
    HostStructureBuilder builder;
    if (!parse_json_events(utf8, builder))
        return std::nullopt;
    return builder.result;
}

std::optional<Value> parse_json_to_objects(std::string_view utf8)
{
    HostStructureBuilder builder(true);
    if (!parse_json_events(utf8, builder))
        return std::nullopt;
    return builder.result;
}

namespace {

// Equality of two host values that are not both lists or both maps.
bool scalars_equal(Value const& a, Value const& b)
{
    if (a.is_string() && b.is_string())
        return a.as_string() == b.as_string();
    if (a.is_number() && b.is_number())
        return a.as_number() == b.as_number();
    if (a.is_heap(HeapObject::Type::HostItem) && b.is_heap(HeapObject::Type::HostItem)) {
        auto const* x = dynamic_cast<WrappedHostItem const*>(a.as_heap());
        auto const* y = dynamic_cast<WrappedHostItem const*>(b.as_heap());
        return x && y ? x->same_item(*y) : a.as_heap() == b.as_heap();
    }
    return a.is_null() && b.is_null();
}

}

bool structures_equal(Value const& a, Value const& b)
{
    // The pairs still to compare; the answer does not depend on the order.
    std::vector<std::pair<Value const*, Value const*>> pending { { &a, &b } };
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        if (x->is_list() && y->is_list()) {
            auto const& xs = x->as_list().items();
            auto const& ys = y->as_list().items();
            if (xs.size() != ys.size())
                return false;
            for (size_t i = 0; i < xs.size(); ++i)
                pending.emplace_back(&xs[i], &ys[i]);
            continue;
        }
        if (x->is_map() && y->is_map()) {
            auto const& xs = x->as_map().entries();
            auto const& ys = y->as_map().entries();
            if (xs.size() != ys.size())
                return false;
            size_t position = 0;
            while (auto const* entry = next_entry(xs, position)) {
                Value const* other = ys.find(entry->first);
                if (!other)
                    return false;
                pending.emplace_back(&entry->second, other);
            }
            continue;
        }
        if (!scalars_equal(*x, *y))
            return false;
    }
    return true;
}

}
