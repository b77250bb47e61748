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

struct Converter {
    bool functions_as_undefined;  // the ToJSON converter; else functions are 0
    bool once_per_object;         // objects met before become 0
    std::unordered_set<HeapObject const*> met;

    Value convert(Value const& value)
    {
        if (value.is_missing())
            return Value::number(0);
        if (value.kind() == Value::Kind::Undefined)
            return string_value(u"undefined");
        if (value.is_heap(HeapObject::Type::VariableReference) || value.is_heap(HeapObject::Type::ReturnResult))
            return convert(value.as_heap()->unwrap());
        if (value.is_heap(HeapObject::Type::ScriptFunction))
            return functions_as_undefined ? string_value(u"undefined") : Value::number(0);
        if (value.is_list()) {
            std::vector<Value> items;
            for (auto const& item : value.as_list().items())
                items.push_back(convert(item));
            return HostList::make(std::move(items));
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
        if (met.count(object))
            return Value::number(0);
        met.insert(object);
        Value result;
        if (object->is_array()) {
            std::vector<Value> items;
            for (auto const& element : object->elements()) {
                Value converted = convert(element);
                if (!converted.is_missing())
                    items.push_back(std::move(converted));
            }
            result = HostList::make(std::move(items));
        } else {
            auto* map = new HostMap();
            Value holder = Value::heap(map);
            object->dictionary().for_each([&](Value const& key, Value const& entry) {
                Value text_key = key.is_number() ? Value::string(format_number(key.as_number())) : key;
                map->entries().set(text_key, convert(entry));
            });
            result = holder;
        }
        if (!once_per_object)
            met.erase(object);
        return result;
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

bool write(std::string& out, Value const& value)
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
    if (value.is_list()) {
        out.push_back('[');
        bool first = true;
        for (auto const& item : value.as_list().items()) {
            if (!first)
                out.push_back(',');
            first = false;
            if (!write(out, item))
                return false;
        }
        out.push_back(']');
        return true;
    }
    if (value.is_heap(HeapObject::Type::Map)) {
        out.push_back('{');
        bool first = true;
        bool ok = true;
        static_cast<HostMap const*>(value.as_heap())->entries().for_each([&](Value const& key, Value const& entry) {
            if (!ok)
                return;
            if (!first)
                out.push_back(',');
            first = false;
            if (!key.is_string()) {
                ok = false;
                return;
            }
            append_string(out, key.as_string());
            out.push_back(':');
            ok = write(out, entry);
        });
        out.push_back('}');
        return ok;
    }
    return false;
}


}

namespace {

// Writes what the ToJSON converter would make of a value, directly as text.
struct ValueWriter {
    std::string& out;
    std::unordered_set<HeapObject const*> met;

    bool write_value(Value const& value)
    {
        if (value.is_missing()) {
            out.push_back('0');
            return true;
        }
        if (value.kind() == Value::Kind::Undefined || value.is_heap(HeapObject::Type::ScriptFunction)) {
            out += "\"undefined\"";
            return true;
        }
        if (value.is_heap(HeapObject::Type::VariableReference) || value.is_heap(HeapObject::Type::ReturnResult))
            return write_value(value.as_heap()->unwrap());
        if (value.is_list())
            return write_items(value.as_list().items());
        if (value.is_heap(HeapObject::Type::Map))
            return write_entries(static_cast<HostMap const*>(value.as_heap())->entries());
        ScriptObject* object = script_object_of(value);
        if (!object)
            return write(out, value);
        if (!met.insert(object).second) {
            out.push_back('0');
            return true;
        }
        if (object->is_array())
            return write_items(object->elements());
        return write_entries(object->dictionary());
    }

    // A list's items or an array's elements.
    bool write_items(std::vector<Value> const& items)
    {
        out.push_back('[');
        bool first = true;
        for (auto const& item : items) {
            if (!first)
                out.push_back(',');
            first = false;
            if (!write_value(item))
                return false;
        }
        out.push_back(']');
        return true;
    }

    // A dictionary's entries, or a host map's, with the same value rules.
    bool write_entries(OrderedMap const& entries)
    {
        out.push_back('{');
        bool first = true;
        bool ok = true;
        entries.for_each([&](Value const& key, Value const& entry) {
            if (!ok)
                return;
            if (!first)
                out.push_back(',');
            first = false;
            if (key.is_number())
                append_string(out, format_number(key.as_number()));
            else if (key.is_string())
                append_string(out, key.as_string());
            else
                ok = false;
            out.push_back(':');
            ok = ok && write_value(entry);
        });
        out.push_back('}');
        return ok;
    }
};

}

std::optional<std::string> json_text_of_value(Value const& value)
{
    Value top = resolve_variable_return(value);
    bool container = top.is_list() || top.is_heap(HeapObject::Type::Map) || (script_object_of(top) && !top.is_heap(HeapObject::Type::ScriptFunction));
    if (!container)
        return std::nullopt;
    std::string out;
    ValueWriter writer { out, {} };
    if (!writer.write_value(top))
        return std::nullopt;
    return out;
}

Value to_json_structure(Value const& value) { return Converter { true, true, {} }.convert(value); }

Value interpreter_to_json(Value const& value) { return Converter { false, false, {} }.convert(value); }

Value make_into_objects(Value const& host)
{
    if (host.is_string())
        return Value::string(host.as_string());
    if (host.is_number())
        return Value::number(host.as_number());
    if (host.is_list()) {
        auto array = ScriptObject::make();
        for (auto const& item : host.as_list().items())
            array->push(make_into_objects(item));
        array->set_array(true);
        return array.value();
    }
    if (host.is_heap(HeapObject::Type::Map)) {
        auto dictionary = ScriptObject::make();
        static_cast<HostMap const*>(host.as_heap())->entries().for_each([&](Value const& key, Value const& entry) {
            dictionary->set_dictionary_value(key, make_into_objects(entry));
        });
        return dictionary.value();
    }
    if (host.is_heap(HeapObject::Type::HostItem)) {
        if (auto const* item = dynamic_cast<WrappedHostItem const*>(host.as_heap()))
            return item->make_script_object();
    }
    return host;
}

std::optional<std::string> json_text(Value const& structure)
{
    if (!structure.is_list() && !structure.is_heap(HeapObject::Type::Map))
        return std::nullopt;
    std::string out;
    if (!write(out, structure))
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
    void begin_object() override { m_open.push_back({ m_as_objects ? ScriptObject::make().value() : Value::heap(new HostMap()), Value() }); }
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
        } else if (top.container.is_heap(HeapObject::Type::Map)) {
            static_cast<HostMap*>(top.container.as_heap())->entries().set(top.key, std::move(value));
        } else {
            auto* object = static_cast<ScriptObject*>(top.container.as_heap());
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

bool structures_equal(Value const& a, Value const& b)
{
    if (a.is_list() && b.is_list()) {
        auto const& x = a.as_list().items();
        auto const& y = b.as_list().items();
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i) {
            if (!structures_equal(x[i], y[i]))
                return false;
        }
        return true;
    }
    if (a.is_heap(HeapObject::Type::Map) && b.is_heap(HeapObject::Type::Map)) {
        auto const& x = static_cast<HostMap const*>(a.as_heap())->entries();
        auto const& y = static_cast<HostMap const*>(b.as_heap())->entries();
        if (x.size() != y.size())
            return false;
        bool equal = true;
        x.for_each([&](Value const& key, Value const& value) {
            Value const* other = y.find(key);
            equal = equal && other && structures_equal(value, *other);
        });
        return equal;
    }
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
