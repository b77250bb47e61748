/*
 * Holds JSON values as a tagged value whose arrays and objects sit behind shared pointers, so
 * copying a JsonValue shares its children rather than duplicating them. JsonValue::parse runs a
 * local non-recursive reader that builds the tree directly, while parse_json_events forwards the
 * nlohmann library's SAX callbacks to a JsonEvents receiver. dump and append_json_string write
 * compact JSON text back, keeping object members in their stored order.
 */
#include "support/Json.h"

#include "support/Unicode.h"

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

// Each accessor checks the kind only through assert, so a caller unsure of the kind tests the
// matching is_ function first.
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

// A linear scan returning the first member with the key; documents read by parse hold each key
// once, since the reader merges repeats.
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

// A strict reader of JSON text (RFC 8259) straight into JsonValue. The
// definitions are read at every start of the program, and this costs a
// fraction of the general library's reader per byte. It keeps no recursion:
// the arrays and objects still open are a stack. A key written twice keeps
// its first place and takes the last value.
class JsonReader {
public:
    explicit JsonReader(std::string_view text)
        : m_text(text)
    {
    }

    // Reads one whole document into `out`, which is assigned only on success. The outer loop
    // starts where a value is due: an opening bracket pushes an Open and loops back for its first
    // element, after its key for an object, while a scalar or an empty container is stored at
    // once. The inner loop then takes commas and closing brackets, each closing bracket turning
    // the innermost Open into a value of its parent, until another value is due or nothing is
    // open.
    bool read(JsonValue& out)
    {
        skip_space();
        for (;;) {
            // A value is due here.
            if (m_at >= m_text.size())
                return false;
            char const c = m_text[m_at];
            if (c == '{' || c == '[') {
                bool const is_object = c == '{';
                ++m_at;
                m_open.push_back({ is_object, {}, {}, 0 });
                skip_space();
                // An empty container closes right away, so "[]" and "{}" never look for a first
                // element.
                if (m_at < m_text.size() && m_text[m_at] == (is_object ? '}' : ']')) {
                    ++m_at;
                    close();
                } else {
                    if (is_object && !read_key())
                        return false;
                    continue;
                }
            } else if (!read_scalar()) {
                return false;
            }
            // After a value: separators and closing brackets until the next
            // value is due, or the end of the document.
            for (;;) {
                skip_space();
                // With nothing open the root is complete, and anything but whitespace after it, as
                // in "1 2", fails the document.
                if (m_open.empty()) {
                    if (m_at != m_text.size())
                        return false;
                    out = std::move(m_root);
                    return true;
                }
                if (m_at >= m_text.size())
                    return false;
                char const next = m_text[m_at++];
                bool const in_object = m_open.back().is_object;
                // After a comma a value is always due, so a trailing comma as in "[1,]" fails when
                // the next scalar is read.
                if (next == ',') {
                    skip_space();
                    if (in_object && !read_key())
                        return false;
                    break;
                }
                // Any other character, or a bracket of the wrong kind as in "[1}", fails.
                if (next != (in_object ? '}' : ']'))
                    return false;
                close();
            }
        }
    }

private:
    // An array or object whose closing bracket is still to come.
    struct Open {
        bool is_object;
        // Only `items` fills for an array and only `members` for an object; the other stays empty.
        std::vector<JsonValue> items;
        std::vector<JsonValue::Member> members;
        size_t slot;  // the member the next value is for
    };

    void skip_space()
    {
        while (m_at < m_text.size()) {
            char const c = m_text[m_at];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_at;
        }
    }

    // A value goes to the root when nothing is open, into the member slot read_key chose for an
    // object, or onto the end of an array.
    void put(JsonValue value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
        } else if (Open& open = m_open.back(); open.is_object) {
            open.members[open.slot].second = std::move(value);
        } else {
            open.items.push_back(std::move(value));
        }
    }

    // The Open is moved off the stack before put, because put writes into whatever is then on top:
    // the parent, or the root when the stack is empty.
    void close()
    {
        Open open = std::move(m_open.back());
        m_open.pop_back();
        put(open.is_object ? JsonValue::make_object(std::move(open.members)) : JsonValue::make_array(std::move(open.items)));
    }

    // `"key" :`, leaving the reader where the member's value starts.
    bool read_key()
    {
        std::string key;
        if (!read_string(key))
            return false;
        skip_space();
        if (m_at >= m_text.size() || m_text[m_at] != ':')
            return false;
        ++m_at;
        skip_space();
        // {"a":1,"b":2,"a":3} thus reads as a:3 followed by b:2.
        Open& object = m_open.back();
        for (size_t i = 0; i < object.members.size(); ++i) {
            if (object.members[i].first == key) {
                object.slot = i;
                return true;
            }
        }
        object.slot = object.members.size();
        object.members.emplace_back(std::move(key), JsonValue());
        return true;
    }

    bool read_scalar()
    {
        // A character is always here: read only calls this while m_at is inside the text.
        char const c = m_text[m_at];
        if (c == '"') {
            std::string text;
            if (!read_string(text))
                return false;
            put(JsonValue::make_string(std::move(text)));
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return read_number();
        // substr clips at the end of the text, so a short tail like "tru" fails to match. Letters
        // after a literal, as in "trueX", are rejected afterwards by the separator loop or the
        // end-of-document check.
        if (m_text.substr(m_at, 4) == "true") {
            m_at += 4;
            put(JsonValue::make_boolean(true));
        } else if (m_text.substr(m_at, 5) == "false") {
            m_at += 5;
            put(JsonValue::make_boolean(false));
        } else if (m_text.substr(m_at, 4) == "null") {
            m_at += 4;
            put(JsonValue());
        } else {
            return false;
        }
        return true;
    }

    // False past the end, so the scans below need no bound checks of their own.
    bool digit_at(size_t at) const { return at < m_text.size() && m_text[at] >= '0' && m_text[at] <= '9'; }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool read_number()
    {
        // The scan follows the grammar above, so from_chars gets exactly the matched text; a
        // leading zero ends the integer part, so in "01" the 0 is read and the stray 1 fails the
        // document.
        size_t const start = m_at;
        size_t at = m_at;
        if (m_text[at] == '-')
            ++at;
        if (!digit_at(at))
            return false;
        if (m_text[at] == '0') {
            ++at;
        } else {
            while (digit_at(at))
                ++at;
        }
        bool integer = true;
        if (at < m_text.size() && m_text[at] == '.') {
            integer = false;
            if (!digit_at(++at))
                return false;
            while (digit_at(at))
                ++at;
        }
        if (at < m_text.size() && (m_text[at] == 'e' || m_text[at] == 'E')) {
            integer = false;
            ++at;
            if (at < m_text.size() && (m_text[at] == '+' || m_text[at] == '-'))
                ++at;
            if (!digit_at(at))
                return false;
            while (digit_at(at))
                ++at;
        }
        // A negative integer zero such as "-0" comes back from from_chars as -0.0 and is turned
        // into +0 below, while "-0.0" and "-0e0" keep their sign.
        double value = 0;
        // from_chars reports a value outside the range of double, such as 1e400, as an error,
        // which fails the whole document.
        auto [end, error] = std::from_chars(m_text.data() + start, m_text.data() + at, value);
        if (error != std::errc() || end != m_text.data() + at)
            return false;
        // An integer has no negative zero (it is read as one).
        if (integer && value == 0)
            value = 0;
        m_at = at;
        put(JsonValue::make_number(value));
        return true;
    }

    int hex_digit(char c) const
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The four hex digits of a \u escape at `at` (after the "\u").
    bool read_hex4(size_t at, uint32_t& unit) const
    {
        // Fails when fewer than four characters remain, before any digit is looked at.
        if (at + 4 > m_text.size())
            return false;
        unit = 0;
        for (size_t i = 0; i < 4; ++i) {
            int digit = hex_digit(m_text[at + i]);
            if (digit < 0)
                return false;
            unit = unit * 16 + uint32_t(digit);
        }
        return true;
    }

    bool read_string(std::string& out)
    {
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            return false;
        ++m_at;
        for (;;) {
            // A run of plain characters goes in at once.
            size_t run = m_at;
            while (run < m_text.size()) {
                uint8_t const c = uint8_t(m_text[run]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++run;
            }
            out.append(m_text.substr(m_at, run - m_at));
            m_at = run;
            if (m_at >= m_text.size())
                return false;
            uint8_t const c = uint8_t(m_text[m_at]);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                // A length of 0 marks a malformed sequence, which fails the string.
                size_t length = utf8_sequence_length(m_text, m_at);
                if (length == 0)
                    return false;
                out.append(m_text.substr(m_at, length));
                m_at += length;
                continue;
            }
            // A backslash.
            if (++m_at >= m_text.size())
                return false;
            char const escape = m_text[m_at++];
            switch (escape) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                uint32_t unit = 0;
                if (!read_hex4(m_at, unit))
                    return false;
                m_at += 4;
                // A low surrogate with no high one before it fails.
                if (unit >= 0xDC00 && unit <= 0xDFFF)
                    return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    // A high surrogate takes the low one of the next escape.
                    uint32_t low = 0;
                    if (m_text.substr(m_at, 2) != "\\u" || !read_hex4(m_at + 2, low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    m_at += 6;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, char32_t(unit));
                break;
            }
            default:
                return false;
            }
        }
    }

    std::string_view m_text;
    size_t m_at { 0 };
    // The containers still open, innermost last.
    std::vector<Open> m_open;
    // The finished top-level value, set by put once nothing is open.
    JsonValue m_root;
};

}

// Every failure gets the same message, with no position in the text.
bool JsonValue::parse(std::string_view text, JsonValue& out, std::string& error)
{
    JsonReader reader(text);
    if (!reader.read(out)) {
        error = "not valid JSON text";
        return false;
    }
    return true;
}

namespace {

// Passes the SAX callbacks on to a JsonEvents receiver. Returning true lets the parse go on;
// binary data and parse errors return false, which stops sax_parse and makes it return false.
class EventAdapter : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit EventAdapter(JsonEvents& events)
        : m_events(events)
    {
    }
    bool null() override { return m_events.null_value(), true; }
    bool boolean(bool value) override { return m_events.boolean_value(value), true; }
    // Integers become doubles, so those beyond 2 to the 53rd may not be exact.
    bool number_integer(number_integer_t value) override { return m_events.number_value(double(value)), true; }
    bool number_unsigned(number_unsigned_t value) override { return m_events.number_value(double(value)), true; }
    // The number's original text, the second argument, is not used.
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
    // The final true makes the parse strict, so text after the document fails it instead of being
    // ignored.
    return nlohmann::json::sax_parse(text.begin(), text.end(), &adapter, nlohmann::json::input_format_t::json, true);
}

// Writes compact JSON with no whitespace, recursing into arrays and into objects in their stored
// member order.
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
        // to_chars with no format gives the shortest text that reads back as the same double, such
        // as 0.1 for 0.1 and 100 for 100.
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
