#pragma once

#include "support/Unicode.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zentu {

// One metadata attribute of a file, as the file index keeps it: a text (a
// name, a path, a content type), a number (a size, a duration), a date
// (seconds since 1970, UTC), a boolean, or a list of texts (the content type
// tree, authors, keywords).
class AttributeValue {
public:
    enum class Kind : uint8_t { Text, Number, Date, Boolean, TextList };

    static AttributeValue text(Text text) { return AttributeValue(Kind::Text, std::move(text)); }
    static AttributeValue number(double number) { return AttributeValue(Kind::Number, number); }
    static AttributeValue date(double seconds_since_1970) { return AttributeValue(Kind::Date, seconds_since_1970); }
    static AttributeValue boolean(bool value) { return AttributeValue(Kind::Boolean, value ? 1.0 : 0.0); }
    static AttributeValue texts(std::vector<Text> texts)
    {
        AttributeValue value(Kind::TextList, 0.0);
        value.m_texts = std::move(texts);
        return value;
    }

    Kind kind() const { return m_kind; }
    Text const& as_text() const { return m_text; }
    // The number, the date's seconds, or 1 and 0 for a boolean.
    double as_number() const { return m_number; }
    std::vector<Text> const& as_texts() const { return m_texts; }

private:
    AttributeValue(Kind kind, Text text)
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }
    AttributeValue(Kind kind, double number)
        : m_kind(kind)
        , m_number(number)
    {
    }

    Kind m_kind;
    double m_number { 0 };
    Text m_text;
    std::vector<Text> m_texts;
};

// Where a predicate reads the attributes of the item it tests.
class AttributeSource {
public:
    virtual ~AttributeSource() = default;
    // The attribute `name` ("kMDItemDisplayName"), or nullptr when the item
    // has none.
    virtual AttributeValue const* attribute(TextView name) const = 0;
};

// A plain attribute set: the local filter's items, tests, benchmarks.
class AttributeMap final : public AttributeSource {
public:
    void set(Text name, AttributeValue value) { m_values.insert_or_assign(std::move(name), std::move(value)); }
    AttributeValue const* attribute(TextView name) const override
    {
        auto it = m_values.find(name);
        return it == m_values.end() ? nullptr : &it->second;
    }

private:
    // Lets a lookup by view skip building a Text.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(TextView name) const { return std::hash<TextView> {}(name); }
    };
    std::unordered_map<Text, AttributeValue, NameHash, std::equal_to<>> m_values;
};

}
