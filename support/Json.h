#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentu {

// A decoded JSON document. Objects keep the order of their members as written,
// so data documents and their dumps stay deterministic.
class JsonValue {
public:
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    using Member = std::pair<std::string, JsonValue>;

    JsonValue() = default;
    static JsonValue make_boolean(bool value);
    static JsonValue make_number(double value);
    static JsonValue make_string(std::string value);
    static JsonValue make_array(std::vector<JsonValue> items);
    static JsonValue make_object(std::vector<Member> members);

    // Parses UTF-8 JSON text. On failure returns false and sets `error`.
    static bool parse(std::string_view text, JsonValue& out, std::string& error);

    Kind kind() const { return m_kind; }
    bool is_null() const { return m_kind == Kind::Null; }
    bool is_boolean() const { return m_kind == Kind::Boolean; }
    bool is_number() const { return m_kind == Kind::Number; }
    bool is_string() const { return m_kind == Kind::String; }
    bool is_array() const { return m_kind == Kind::Array; }
    bool is_object() const { return m_kind == Kind::Object; }

    bool as_boolean() const;
    double as_number() const;
    std::string const& as_string() const;
    std::vector<JsonValue> const& as_array() const;
    std::vector<Member> const& as_object() const;

    // Appends the value as compact JSON text.
    void dump(std::string& out) const;

    // Member lookup on an object; nullptr when absent or not an object.
    JsonValue const* find(std::string_view key) const;

private:
    Kind m_kind { Kind::Null };
    bool m_boolean { false };
    double m_number { 0 };
    std::string m_string;
    std::shared_ptr<std::vector<JsonValue>> m_array;
    std::shared_ptr<std::vector<Member>> m_object;
};

// Receives a JSON document piece by piece, in document order, so a caller
// can build its own structures without an intermediate tree.
class JsonEvents {
public:
    virtual ~JsonEvents() = default;
    virtual void null_value() = 0;
    virtual void boolean_value(bool value) = 0;
    virtual void number_value(double value) = 0;
    virtual void string_value(std::string_view utf8) = 0;
    virtual void begin_array() = 0;
    virtual void end_array() = 0;
    virtual void begin_object() = 0;
    virtual void member_key(std::string_view utf8) = 0;
    virtual void end_object() = 0;
};

// Parses UTF-8 JSON text into events; false when the text is not JSON (the
// events seen so far are then to be discarded).
bool parse_json_events(std::string_view text, JsonEvents& events);

// Appends `text` to `out` as a JSON string literal (quotes included).
void append_json_string(std::string& out, std::string_view utf8);

}
