#include "objects/JsonForms.h"

#include "objects/ScriptObject.h"
#include "support/Json.h"
#include "support/NumberText.h"

#include <charconv>
#include <cmath>
#include <unordered_set>

namespace zentu {

namespace {

ScriptObject* as_object(Value const& value)
{
    if (value.is_heap(HeapObject::Type::ScriptObject) || value.is_heap(HeapObject::Type::ScriptFunction))
        return static_cast<ScriptObject*>(value.as_heap());
    return nullptr;
}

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
        ScriptObject* object = as_object(value);
        if (!object)
            return value;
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

Value from_json(JsonValue const& json)
{
    switch (json.kind()) {
    case JsonValue::Kind::Null:
        return Value::null();
    case JsonValue::Kind::Boolean:
        return Value::boolean(json.as_boolean());
    case JsonValue::Kind::Number:
        return Value::number(json.as_number());
    case JsonValue::Kind::String: {
        Text text;
        utf8_to_utf16(json.as_string(), text);
        return Value::string(std::move(text));
    }
    case JsonValue::Kind::Array: {
        std::vector<Value> items;
        for (auto const& item : json.as_array())
            items.push_back(from_json(item));
        return HostList::make(std::move(items));
    }
    case JsonValue::Kind::Object: {
        auto* map = new HostMap();
        Value holder = Value::heap(map);
        for (auto const& [key, member] : json.as_object()) {
            Text text;
            utf8_to_utf16(key, text);
            map->entries().set(Value::string(std::move(text)), from_json(member));
        }
        return holder;
    }
    }
    return Value();
}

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

std::optional<Value> parse_json_text(std::string_view utf8)
{
    JsonValue json;
    std::string error;
    if (!JsonValue::parse(utf8, json, error))
        return std::nullopt;
    return from_json(json);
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
    return a.is_null() && b.is_null();
}

}
