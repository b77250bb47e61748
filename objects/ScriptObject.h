#pragma once

#include "objects/OrderedMap.h"
#include "objects/Ref.h"
#include "objects/Value.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace zentu {

// The one container type of the language: arrays, dictionaries, classes,
// instances and library objects. Both storage forms always exist; the form
// flag selects which one lookups, "length", key lists and element operations
// use, and switching it never converts or clears the other form's content.
//
// Script functions and scopes derive from it and replace the lookups marked
// virtual. Objects take no locks of their own: script steps are serialised
// by the interpreter lock.
class ScriptObject : public HeapObject {
public:
    ScriptObject();
    static Ref<ScriptObject> make() { return Ref<ScriptObject>(new ScriptObject()); }
    // A new empty object in array form (the "[]" literal marker).
    static Ref<ScriptObject> make_array();

    bool is_array() const { return m_is_array; }
    void set_array(bool is_array) { m_is_array = is_array; }
    std::u16string_view type_of() const override { return m_is_array ? u"object" : u"array"; }

    // Keyed read ($x[k], $x->k): a value, or a property reference. A missing
    // key ends at the last object of the prototype chain, which gains an
    // undefined entry, and yields a reference to it.
    virtual Value get_dictionary_value(Value const& key, bool return_reference = false, bool create_if_not_exists = true,
        ScriptObject* context = nullptr);
    // Keyed store used by assignments and literals; a missing value stores
    // the key as an entry of the literal being built.
    virtual void set_dictionary_value(Value key, Value value, ScriptObject* context = nullptr);
    // $x[k] and $x->k as the interpreter reads them: the key is read as an
    // argument and looked up, creating a missing entry; a function found
    // this way gets this object as its "this". The reference form answers a
    // reference (unless told otherwise) that does not change the context of
    // what follows it.
    Value get_array_value_context(Value const& key, bool return_reference, ScriptObject* context);
    Value get_array_value_context_reference(Value const& key, std::optional<bool> return_reference);
    // Plain store used by hosts to install members: no key order, no change
    // of form.
    void set_member(Value const& key, Value value);
    // Raw read used by references: the element at the key's integer value in
    // array form, else the entry under the key as it is.
    virtual Value get_variable_value(Value const& key);
    // Assignment to a variable of this object as a scope. A plain object has
    // no variables and stores a member; scopes replace this.
    virtual Value set_variable_value(Value const& name, Value value, bool define_in_context);

    // Array operations. Shift takes the last element and pop the first.
    void push(Value value);
    void unshift(Value value);
    Value shift();
    Value pop();
    // The literal normaliser: restores source order after a bracket literal
    // was stored first entry first, then the rest from last to first.
    std::vector<Value> const& reverse_array();

    // The comparator's answer for one pair (a, b): the value the script
    // comparator returned, or nothing when it cannot answer. The caller
    // decides how the answer is waited for.
    using SortComparator = std::function<std::optional<Value>(Value const& a, Value const& b)>;
    // Sorts the elements in place. An answer that truncates to 1 puts a
    // before b, -1 puts b before a; any other answer means "equal", and
    // equal elements keep their order. Any comparator, however inconsistent,
    // leaves a permutation of the elements; one that cannot answer leaves
    // them as they were.
    void sort(SortComparator const& compare);

    void delete_property(Value const& key);
    // Removes every element (array form) or entry (dictionary form) equal
    // to the value: equal strings, equal numbers, or the same object.
    void remove_item(Value const& value);

    // Enumeration as the built-ins see it.
    std::vector<Value> keys() const;        // nothing in array form
    std::vector<Value> values() const;      // elements, or values of the listed keys
    size_t length() const { return m_is_array ? m_elements.size() : m_dictionary.size(); }

    Ref<ScriptObject> copy() const;
    // Teardown of a finished scope or object: the references that form the
    // language's cycles (scopes, prototypes, members) are dropped. The
    // parent contexts go only when the owner (or, without one, the
    // prototype) is a function.
    virtual void unset(ScriptObject* owner = nullptr);

    // The host value this object stands for in scripts (a search result),
    // which the interpreter's JSON form gives back; missing for every other
    // object.
    virtual Value wrapped_host_item() const { return Value(); }
    // True when the other object is this one or on its prototype chain, or
    // this one is on the other's chain.
    bool is_prototype_of(ScriptObject const* other) const;

    bool is_script_function() const { return heap_type() == Type::ScriptFunction; }
    // The access word of a member stored as a function, which replaces the
    // object's own access flag for it. Functions replace this.
    virtual Text const& function_access_flag() const;

    // Fields the interpreter and the class machinery read and write.
    Ref<ScriptObject> prototype;
    WeakRef<ScriptObject> parent_context;       // the creating scope, not kept alive
    Ref<ScriptObject> parent_context_strong;    // set where the scope must live on
    WeakRef<ScriptObject> instance_item;        // parent-class part -> derived instance
    Ref<ScriptObject> original_class;
    Text class_identifier;
    Value identifier;
    bool is_global_object { false };  // a built-in library object
    Value hidden_slot_key;            // made on first use by the core object's hidden slot

    OrderedMap& dictionary() { return m_dictionary; }
    OrderedMap const& dictionary() const { return m_dictionary; }
    std::vector<Value>& elements() { return m_elements; }
    std::vector<Value> const& listed_keys() const { return m_keys; }
    void reverse_listed_keys() { std::reverse(m_keys.begin(), m_keys.end()); }
    std::vector<Value> const& auxiliary() const { return m_auxiliary; }
    OrderedMap& access_flags() { return m_access_flags; }
    OrderedMap const& access_flags() const { return m_access_flags; }

protected:
    explicit ScriptObject(Type type);

private:
    bool access_granted(Value const& key, Value const& stored, ScriptObject const* caller) const;
    // Adds a key to the listed keys unless it is there already.
    void list_key(Value const& key);
    Text access_word_of(Value const& key) const;

    bool m_is_array { false };
    std::vector<Value> m_keys;       // listed keys of the dictionary form, first insertion order
    // The same keys for the search of a large dictionary: made when it
    // first grows past a few keys, then kept in step with additions and
    // removals (reordering the list does not change it).
    std::unique_ptr<std::unordered_set<Value, ValueKeyHash, ValueKeyEqual>> m_listed_index;
    OrderedMap m_dictionary;         // entries of the dictionary form, and named members
    std::vector<Value> m_elements;   // the array form
    std::vector<Value> m_auxiliary;  // literal entries stored without a key
    OrderedMap m_access_flags;       // key -> "public" / "private" / "protected"
};

// A named storage place: a variable of a scope, or a member of an object
// (`is_property`), handed around before it is read or written.
class VariableReference final : public HeapObject {
public:
    VariableReference(Value identifier, Ref<ScriptObject> context, bool is_property, bool define_in_context = false,
        bool ignore_set_context = false);
    static Value make(Value identifier, ScriptObject* context, bool is_property)
    {
        return Value::heap(new VariableReference(std::move(identifier), Ref<ScriptObject>(context), is_property));
    }

    Value get(ScriptObject* caller = nullptr) const;
    void set(Value value, ScriptObject* caller = nullptr) const;

    bool is_wrapper() const override { return true; }
    Value unwrap() const override { return get(); }

    Value const& identifier() const { return m_identifier; }
    ScriptObject* context() const { return m_context.get(); }
    bool is_property() const { return m_is_property; }
    bool define_in_context() const { return m_define_in_context; }
    bool ignore_set_context() const { return m_ignore_set_context; }
    void set_ignore_set_context(bool ignore) { m_ignore_set_context = ignore; }
    Ref<ScriptObject> current_context;  // the function context of the evaluation that made it

private:
    Value m_identifier;
    Ref<ScriptObject> m_context;
    bool m_is_property;
    bool m_define_in_context;
    bool m_ignore_set_context;
};

// The value of a return statement, recognised by statement lists, controls
// and calls, which stop at it. Return results never nest.
class ReturnResult final : public HeapObject {
public:
    explicit ReturnResult(Value value);
    static Value make(Value value) { return Value::heap(new ReturnResult(std::move(value))); }

    Value const& result() const { return m_result; }
    bool is_wrapper() const override { return true; }
    Value unwrap() const override { return m_result; }

private:
    Value m_result;
};

inline ScriptObject& Value::as_object() const
{
    assert(is_object());
    return *static_cast<ScriptObject*>(as_heap());
}

inline VariableReference& Value::as_variable_reference() const
{
    assert(is_variable_reference());
    return *static_cast<VariableReference*>(as_heap());
}

inline ReturnResult& Value::as_return_result() const
{
    assert(is_return_result());
    return *static_cast<ReturnResult*>(as_heap());
}

// The object a value holds (script functions included), or null.
inline ScriptObject* script_object_of(Value const& value) { return value.is_object() ? &value.as_object() : nullptr; }

// The host's value equality: equal strings, equal numbers, the same object.
bool host_equal(Value const& a, Value const& b);

}
