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

// Appends `text` to `out` as a JSON string literal (quotes included).
void append_json_string(std::string& out, std::string_view utf8);

}
