#include "support/Json.h"

#include <cassert>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace zentu {

JsonValue JsonValue::make_boolean(bool value)
{
    JsonValue v;
    v.m_kind = Kind::Boolean;
    v.m_boolean = value;
    return v;
}

JsonValue JsonValue::make_number(double value)
{
    JsonValue v;
    v.m_kind = Kind::Number;
    v.m_number = value;
    return v;
}

JsonValue JsonValue::make_string(std::string value)
{
    JsonValue v;
    v.m_kind = Kind::String;
    v.m_string = std::move(value);
    return v;
}

JsonValue JsonValue::make_array(std::vector<JsonValue> items)
{
    JsonValue v;
    v.m_kind = Kind::Array;
    v.m_array = std::make_shared<std::vector<JsonValue>>(std::move(items));
    return v;
}

JsonValue JsonValue::make_object(std::vector<Member> members)
{
    JsonValue v;
    v.m_kind = Kind::Object;
    v.m_object = std::make_shared<std::vector<Member>>(std::move(members));
    return v;
}

bool JsonValue::as_boolean() const
{
    assert(is_boolean());
    return m_boolean;
}

double JsonValue::as_number() const
{
    assert(is_number());
    return m_number;
}

std::string const& JsonValue::as_string() const
{
    assert(is_string());
    return m_string;
}

std::vector<JsonValue> const& JsonValue::as_array() const
{
    assert(is_array());
    return *m_array;
}

std::vector<JsonValue::Member> const& JsonValue::as_object() const
{
    assert(is_object());
    return *m_object;
}

JsonValue const* JsonValue::find(std::string_view key) const
{
    if (!is_object())
        return nullptr;
    for (auto const& [name, value] : *m_object) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

namespace {

// Builds the value straight from the parser's events, without the library's
// own tree in between (the definitions are decoded at every start). A key
// written twice keeps its first place and takes the last value.
class TreeBuilder : public nlohmann::json_sax<nlohmann::ordered_json> {
public:
    JsonValue take_root() { return std::move(m_root); }

    bool null() override { return put(JsonValue()); }
    bool boolean(bool value) override { return put(JsonValue::make_boolean(value)); }
    bool number_integer(number_integer_t value) override { return put(JsonValue::make_number(double(value))); }
    bool number_unsigned(number_unsigned_t value) override { return put(JsonValue::make_number(double(value))); }
    bool number_float(number_float_t value, string_t const&) override { return put(JsonValue::make_number(value)); }
    bool string(string_t& value) override { return put(JsonValue::make_string(std::move(value))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override
    {
        m_open.push_back({ true, {}, {}, 0 });
        return true;
    }
    bool key(string_t& value) override
    {
        Open& object = m_open.back();
        for (size_t i = 0; i < object.members.size(); ++i) {
            if (object.members[i].first == value) {
                object.slot = i;
                return true;
            }
        }
        object.slot = object.members.size();
        object.members.emplace_back(std::move(value), JsonValue());
        return true;
    }
    bool end_object() override
    {
        auto members = std::move(m_open.back().members);
        m_open.pop_back();
        return put(JsonValue::make_object(std::move(members)));
    }
    bool start_array(std::size_t) override
    {
        m_open.push_back({ false, {}, {}, 0 });
        return true;
    }
    bool end_array() override
    {
        auto items = std::move(m_open.back().items);
        m_open.pop_back();
        return put(JsonValue::make_array(std::move(items)));
    }
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override { return false; }

private:
    // An array or object whose closing bracket is still to come.
    struct Open {
        bool is_object;
        std::vector<JsonValue> items;
        std::vector<JsonValue::Member> members;
        size_t slot;  // the member the next value is for
    };

    bool put(JsonValue value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
        } else if (Open& open = m_open.back(); open.is_object) {
            open.members[open.slot].second = std::move(value);
        } else {
            open.items.push_back(std::move(value));
        }
        return true;
    }

    std::vector<Open> m_open;
    JsonValue m_root;
};

}

bool JsonValue::parse(std::string_view text, JsonValue& out, std::string& error)
{
    TreeBuilder builder;
    if (!nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &builder, nlohmann::ordered_json::input_format_t::json, true)) {
        error = "not valid JSON text";
        return false;
    }
    out = builder.take_root();
    return true;
}

namespace {

class EventAdapter : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit EventAdapter(JsonEvents& events)
        : m_events(events)
    {
    }
    bool null() override { return m_events.null_value(), true; }
    bool boolean(bool value) override { return m_events.boolean_value(value), true; }
    bool number_integer(number_integer_t value) override { return m_events.number_value(double(value)), true; }
    bool number_unsigned(number_unsigned_t value) override { return m_events.number_value(double(value)), true; }
    bool number_float(number_float_t value, string_t const&) override { return m_events.number_value(value), true; }
    bool string(string_t& value) override { return m_events.string_value(value), true; }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return m_events.begin_object(), true; }
    bool key(string_t& value) override { return m_events.member_key(value), true; }
    bool end_object() override { return m_events.end_object(), true; }
    bool start_array(std::size_t) override { return m_events.begin_array(), true; }
    bool end_array() override { return m_events.end_array(), true; }
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override { return false; }

private:
    JsonEvents& m_events;
};

}

bool parse_json_events(std::string_view text, JsonEvents& events)
{
    EventAdapter adapter(events);
    return nlohmann::json::sax_parse(text.begin(), text.end(), &adapter, nlohmann::json::input_format_t::json, true);
}

void JsonValue::dump(std::string& out) const
{
    switch (m_kind) {
    case Kind::Null:
        out += "null";
        return;
    case Kind::Boolean:
        out += m_boolean ? "true" : "false";
        return;
    case Kind::Number: {
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, m_number);
        out.append(buffer, result.ptr);
        return;
    }
    case Kind::String:
        append_json_string(out, m_string);
        return;
    case Kind::Array:
        out.push_back('[');
        for (size_t i = 0; i < m_array->size(); ++i) {
            if (i)
                out.push_back(',');
            (*m_array)[i].dump(out);
        }
        out.push_back(']');
        return;
    case Kind::Object:
        out.push_back('{');
        for (size_t i = 0; i < m_object->size(); ++i) {
            if (i)
                out.push_back(',');
            append_json_string(out, (*m_object)[i].first);
            out.push_back(':');
            (*m_object)[i].second.dump(out);
        }
        out.push_back('}');
        return;
    }
}

void append_json_string(std::string& out, std::string_view utf8)
{
    out.push_back('"');
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out.push_back(char(c));
            }
        }
    }
    out.push_back('"');
}

}
