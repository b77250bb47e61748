#pragma once

#include "support/Unicode.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>
#include <cstdint>
#include <utility>
#include <vector>

namespace zentu {

class Value;

// The base of every value that lives on the heap: strings, value lists,
// script objects and functions, references, return results. Reference counts
// are atomic because script steps run on several threads; cycles (closures,
// back references) are broken by the teardown operations, not collected.
class HeapObject {
public:
    enum class Type : uint8_t {
        String,
        List,          // a host list: a value list, an argument list, a JSON array
        Map,           // a host map: a parameter record, a JSON object
        ScriptObject,  // containers, classes, instances, library objects
        ScriptFunction,
        VariableReference,
        ReturnResult,
        EvaluationReference,
        HostItem,      // anything else the host hands to scripts
    };

    explicit HeapObject(Type type)
        : m_type(type)
    {
    }
    virtual ~HeapObject() = default;
    HeapObject(HeapObject const&) = delete;
    HeapObject& operator=(HeapObject const&) = delete;

    Type heap_type() const { return m_type; }

    // What "typeof" reports for a value of this kind.
    virtual std::u16string_view type_of() const { return u"array"; }
    // Wrappers (a return result, a variable reference) stand for another
    // value, which operations read before they compute.
    virtual bool is_wrapper() const { return false; }
    virtual Value unwrap() const;

    void ref() const { m_references.fetch_add(1, std::memory_order_relaxed); }
    void unref() const
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy();
    }
    // Takes a reference unless the object is already being destroyed.
    bool try_ref() const;
    // True when the caller's reference is the only one: nothing else, on
    // any thread, can see the object (acquire pairs with the release of
    // every other holder's unref).
    bool is_sole_reference() const { return m_references.load(std::memory_order_acquire) == 1; }

    // The anchor that weak references to this object hold (made on first use).
    class WeakAnchor* weak_anchor() const;

private:
    void destroy() const;

    mutable std::atomic<uint32_t> m_references { 0 };
    mutable std::atomic<class WeakAnchor*> m_anchor { nullptr };
    Type const m_type;
};

// What a weak reference holds: the object while it lives, then nothing. The
// object clears it under the anchor's lock before it is freed, and a weak
// reference takes its strong reference under the same lock, so it never
// touches a freed object.
class WeakAnchor {
public:
    explicit WeakAnchor(HeapObject* target)
        : m_target(target)
    {
    }
    void ref() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void unref()
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    // A new strong reference to the target, or nullptr once it is gone.
    HeapObject* lock_target();
    void clear();

private:
    std::atomic<uint32_t> m_references { 1 };  // the object's own
    std::mutex m_mutex;
    HeapObject* m_target;
};

// An immutable UTF-16 string, shared between values, with its hash computed
// once on first use (strings are dictionary keys all the time).
//
// The one exception to immutability is `append`, for a string that only its
// caller holds: a string built with `.=` grows in place (with the storage's
// geometric growth) instead of being copied once per piece. A string anybody
// else holds (another variable, an array, a dictionary key, a cached literal,
// a host thread) has a count above one and is never changed.
class ScriptString final : public HeapObject {
public:
    explicit ScriptString(Text text)
        : HeapObject(Type::String)
        , m_text(std::move(text))
    {
    }
    Text const& text() const { return m_text; }
    size_t hash() const;

    // Appends in place; the caller must hold the only reference
    // (is_sole_reference), so nobody can observe the change.
    void append(std::u16string_view more)
    {
        assert(is_sole_reference());
        m_text.append(more);
        m_hash.store(0, std::memory_order_relaxed);
    }

private:
    Text m_text;
    mutable std::atomic<size_t> m_hash { 0 };  // 0: not computed yet
};

class HostList;
class HostMap;
class ScriptObject;
class ScriptFunction;
class VariableReference;
class ReturnResult;

// A script value: a small tagged value. Numbers carry a flavour: a double
// (every number the language computes), an integer (values the host makes,
// such as counts) or a boolean (comparison and negation results, "true" and
// "false" converted), which only "typeof" tells apart from 1 and 0.
//
// NOTE: the original model made each undefined a fresh object; nothing in the
// language can tell two undefineds apart except host identity, so here
// undefined is a plain kind.
class Value {
public:
    enum class Kind : uint8_t { Missing, Undefined, Null, Number, Operator, Heap };
    enum class Flavour : uint8_t { Double, Integer, Boolean };

    Value() = default;  // missing: no value at all
    static Value undefined() { return Value(Kind::Undefined); }
    static Value null() { return Value(Kind::Null); }
    static Value number(double value) { return Value(value, Flavour::Double); }
    static Value integer(int64_t value) { return Value(double(value), Flavour::Integer); }
    static Value boolean(bool value) { return Value(value ? 1.0 : 0.0, Flavour::Boolean); }
    static Value string(Text text);
    // A string from UTF-8 bytes; bytes that are not UTF-8 give the empty string.
    static Value string_from_utf8(std::string_view utf8);
    // An operator marker of a value list: one of + - * / % .
    static Value operator_marker(char16_t op);
    // Takes a new reference on the object.
    static Value heap(HeapObject* object);

    // Copies and moves are on every step of the walk: kept inline, with
    // the reference count touched only for heap values.
    Value(Value const& other)
        : m_kind(other.m_kind)
        , m_flavour(other.m_flavour)
        , m_payload(other.m_payload)
    {
        if (m_kind == Kind::Heap)
            m_payload.object->ref();
    }
    Value(Value&& other) noexcept
        : m_kind(other.m_kind)
        , m_flavour(other.m_flavour)
        , m_payload(other.m_payload)
    {
        other.m_kind = Kind::Missing;
    }
    Value& operator=(Value const& other)
    {
        if (this != &other) {
            Value copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            // The old value goes last: it may own what `other` lives in.
            Kind old_kind = m_kind;
            HeapObject* old_object = m_payload.object;
            m_kind = other.m_kind;
            m_flavour = other.m_flavour;
            m_payload = other.m_payload;
            other.m_kind = Kind::Missing;
            if (old_kind == Kind::Heap)
                old_object->unref();
        }
        return *this;
    }
    ~Value()
    {
        if (m_kind == Kind::Heap)
            m_payload.object->unref();
    }

    Kind kind() const { return m_kind; }
    bool is_missing() const { return m_kind == Kind::Missing; }
    // Undefined, or no value at all: the two count the same to scripts.
    bool is_undefined() const { return m_kind == Kind::Undefined || m_kind == Kind::Missing; }
    bool is_null() const { return m_kind == Kind::Null; }
    bool is_number() const { return m_kind == Kind::Number; }
    bool is_operator() const { return m_kind == Kind::Operator; }
    bool is_heap() const { return m_kind == Kind::Heap; }
    bool is_heap(HeapObject::Type type) const { return m_kind == Kind::Heap && m_payload.object->heap_type() == type; }
    bool is_string() const { return is_heap(HeapObject::Type::String); }
    bool is_list() const { return is_heap(HeapObject::Type::List); }
    bool is_map() const { return is_heap(HeapObject::Type::Map); }
    // A script object of any kind: script functions are objects too.
    bool is_object() const
    {
        return m_kind == Kind::Heap
            && (m_payload.object->heap_type() == HeapObject::Type::ScriptObject
                || m_payload.object->heap_type() == HeapObject::Type::ScriptFunction);
    }
    bool is_function() const { return is_heap(HeapObject::Type::ScriptFunction); }
    bool is_variable_reference() const { return is_heap(HeapObject::Type::VariableReference); }
    bool is_return_result() const { return is_heap(HeapObject::Type::ReturnResult); }
    bool is_boolean() const { return is_number() && m_flavour == Flavour::Boolean; }

    double as_number() const
    {
        assert(is_number());
        return m_payload.number;
    }
    Flavour flavour() const { return m_flavour; }
    char16_t as_operator() const
    {
        assert(is_operator());
        return m_payload.op;
    }
    // Each asserts its kind. The ones for types declared elsewhere are
    // defined beside their type, so this header needs none of them.
    Text const& as_string() const;
    HostList& as_list() const;
    HostMap& as_map() const;                        // objects/OrderedMap.h
    ScriptObject& as_object() const;                // objects/ScriptObject.h
    ScriptFunction& as_function() const;            // objects/ScriptFunction.h
    VariableReference& as_variable_reference() const;  // objects/ScriptObject.h
    ReturnResult& as_return_result() const;         // objects/ScriptObject.h
    HeapObject* as_heap() const
    {
        assert(is_heap());
        return m_payload.object;
    }

private:
    friend class BorrowedValue;

    explicit Value(Kind kind)
        : m_kind(kind)
    {
    }
    Value(double number, Flavour flavour)
        : m_kind(Kind::Number)
        , m_flavour(flavour)
    {
        m_payload.number = number;
    }

    Kind m_kind { Kind::Missing };
    Flavour m_flavour { Flavour::Double };
    union Payload {
        double number;
        char16_t op;
        HeapObject* object;
    } m_payload { 0.0 };
};

// A value for an object that something else keeps alive, made and dropped
// without touching the object's count: for the moment of one operation on
// the hot path, where the count's atomic operations would cost more than the
// operation. Only ever read it; a copy of it is an ordinary value. Never
// borrow a string: a borrow is not counted, and a string whose count is one
// may be appended to in place.
class BorrowedValue {
public:
    explicit BorrowedValue(HeapObject* object)
    {
        if (object) {
            m_value.m_kind = Value::Kind::Heap;
            m_value.m_payload.object = object;
        }
    }
    ~BorrowedValue() { m_value.m_kind = Value::Kind::Missing; }
    BorrowedValue(BorrowedValue const&) = delete;
    BorrowedValue& operator=(BorrowedValue const&) = delete;

    Value const& get() const { return m_value; }

private:
    Value m_value;
};

// An ordered list of values that is not a script object: the operands and
// operator markers of an expression, an argument list, a JSON array.
class HostList final : public HeapObject {
public:
    HostList()
        : HeapObject(Type::List)
    {
    }
    explicit HostList(std::vector<Value> items)
        : HeapObject(Type::List)
        , m_items(std::move(items))
    {
    }
    std::vector<Value>& items()
    {
        settle();
        return m_items;
    }
    std::vector<Value> const& items() const
    {
        settle();
        return m_items;
    }
    // Puts a value in front. An expression's value list grows from its
    // right end, an operand and an operator at a time: meanwhile the list
    // keeps its items back to front, so each step is a push, and turns them
    // round once, when they are next read. Only for a list its caller holds
    // alone; reads happen under the interpreter lock, like every other use
    // of script values.
    void prepend(Value value)
    {
        if (!m_reversed) {
            std::reverse(m_items.begin(), m_items.end());
            m_reversed = true;
        }
        m_items.push_back(std::move(value));
    }

    static Value make(std::vector<Value> items) { return Value::heap(new HostList(std::move(items))); }

    // An argument list the call machinery collected: its arguments are
    // resolved values, not references.
    bool collected_arguments { false };

private:
    void settle() const
    {
        if (m_reversed) {
            std::reverse(m_items.begin(), m_items.end());
            m_reversed = false;
        }
    }

    mutable std::vector<Value> m_items;
    mutable bool m_reversed { false };
};

inline Value Value::heap(HeapObject* object)
{
    if (!object)
        return Value();
    Value value(Kind::Heap);
    object->ref();
    value.m_payload.object = object;
    return value;
}

inline Text const& Value::as_string() const
{
    assert(is_string());
    return static_cast<ScriptString const*>(m_payload.object)->text();
}

inline HostList& Value::as_list() const
{
    assert(is_list());
    return *static_cast<HostList*>(m_payload.object);
}

}
