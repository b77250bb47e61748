/*
 * Implements script objects, which act either as an array (m_elements) or as a dictionary
 * (m_dictionary plus the key list m_keys), together with the references and return results that
 * point into them. Member reads go through get_dictionary_value, which handles array indices,
 * built-in names, access words and the prototype chain. Writes go through set_dictionary_value,
 * which may redirect to an inherited member. VariableReference stores a key and a context and
 * forwards get and set to the context's dictionary or scope methods, so an assignment through a
 * reference follows the same rules as a direct one. The array helpers, sorting, deletion and
 * copying keep m_keys in step with the dictionary.
 */
#include "objects/ScriptObject.h"

#include "objects/MergeSort.h"
#include "objects/Operators.h"
#include "objects/ScriptFunction.h"
#include "support/NumberText.h"

#include <algorithm>
#include <cmath>

namespace zentu {

namespace {

Text without_blanks(Text word)
{
    // Every space is removed, so an access word written as " protected" matches "protected".
    word.erase(std::remove(word.begin(), word.end(), u' '), word.end());
    return word;
}

// The literal markers that stand for fresh containers.
Value fresh_container_for_marker(Value value)
{
    // Works like the marker handling of variable assignment, but without resolving. Each call
    // makes a new container.
    if (!value.is_string())
        return value;
    Text const& text = value.as_string();
    if (text == u"{}")
        return ScriptObject::make().value();
    if (text == u"[]")
        return ScriptObject::make_array().value();
    if (text == u"''")
        return Value::string(Text());
    return value;
}

// An index that truncates to a signed 64-bit integer, or -1 when the number
// is not one (not finite, out of range).
int64_t truncated_index(double number)
{
    // 9.2e18 stays just under 2^63 (about 9.22e18), so the cast cannot overflow. Fractions
    // truncate toward zero: 2.7 gives 2, and -0.5 gives 0, which then counts as a valid index.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return -1;
    return int64_t(number);
}

}

bool host_equal(Value const& a, Value const& b)
{
    // Strings are checked before identity, because strings are heap values and two equal texts can
    // live in different objects. Numbers compare with ==, so NaN never equals itself. Across
    // kinds, only null with null or undefined with undefined are equal.
    if (a.is_string() && b.is_string())
        return a.as_string() == b.as_string();
    if (a.is_number() && b.is_number())
        return a.as_number() == b.as_number();
    if (a.is_heap() && b.is_heap())
        return a.as_heap() == b.as_heap();
    return a.kind() == b.kind() && (a.is_null() || a.is_undefined());
}

ScriptObject::ScriptObject()
    : HeapObject(Type::ScriptObject)
{
}

ScriptObject::ScriptObject(Type type)
    : HeapObject(type)
{
}

Ref<ScriptObject> ScriptObject::make_array()
{
    auto object = make();
    object->m_is_array = true;
    return object;
}

Text const& ScriptObject::function_access_flag() const
{
    // Plain objects have no function access word. An empty word grants access in access_granted.
    static Text const none;
    return none;
}

Text ScriptObject::access_word_of(Value const& key) const
{
    Value const* flag = m_access_flags.find(key);
    // A key with no string flag counts as public.
    return without_blanks(flag && flag->is_string() ? flag->as_string() : Text(u"public"));
}

bool ScriptObject::access_granted(Value const& key, Value const& stored, ScriptObject const* caller) const
{
    Text word = access_word_of(key);
    // A function member's own access word replaces the flag of its key.
    if (ScriptObject const* function = script_object_of(stored); function && function->is_script_function())
        word = without_blanks(function->function_access_flag());
    // A caller is related when it is this object or lies on either side of its prototype chain.
    // Access is granted for public, for an empty word and for this object itself; private and
    // protected are granted only to a related caller. Any other word denies access, and the read
    // returns undefined.
    bool related = caller && (caller == this || is_prototype_of(caller));
    return (word == u"private" && related) || word.empty() || caller == this || (word == u"protected" && related)
        || word == u"public";
}

bool ScriptObject::is_prototype_of(ScriptObject const* other) const
{
    // The chain is checked in both directions, so an ancestor and a descendant each count as the
    // other's relative.
    if (!other)
        return false;
    for (ScriptObject const* object = this; object; object = object->prototype.get()) {
        if (object == other)
            return true;
    }
    for (ScriptObject const* object = other; object; object = object->prototype.get()) {
        if (object == this)
            return true;
    }
    return false;
}

Value ScriptObject::get_dictionary_value(Value const& raw_key, bool return_reference, bool create_if_not_exists, ScriptObject* context)
{
    ScriptObject* caller = context ? context : this;
    // A function calling in is judged as the object it is a method of, its prototype, so methods
    // reach their object's private members. A function without a prototype becomes a null caller,
    // which passes only public and empty words.
    if (caller->is_script_function())
        caller = caller->prototype.get();

    // Numeric keys index arrays directly. A reference is returned even for an index past the end,
    // and a plain read past the end gives undefined.
    if (raw_key.is_number() && m_is_array) {
        if (return_reference)
            return VariableReference::make(raw_key, this, true);
        int64_t index = truncated_index(raw_key.as_number());
        if (index >= 0 && size_t(index) < m_elements.size())
            return m_elements[size_t(index)];
        return Value::undefined();
    }
    // On a dictionary, a number key is stored under its formatted text.
    Value key = raw_key.is_number() ? Value::string(format_number(raw_key.as_number())) : raw_key;

    if (key.is_string()) {
        Text const& name = key.as_string();
        // These built-in names shadow stored members of the same name. is_array answers with text,
        // and on a dictionary "parent" is the prototype.
        if (name == u"is_array")
            return Value::string(m_is_array ? u"true" : u"false");
        if (!m_is_array && name == u"parent")
            return prototype.value();
        if (name == u"length")
            return Value::number(double(length()));
    }

    if (Value const* stored = m_dictionary.find(key)) {
        // Access is checked only on plain reads; a reference is handed out unchecked.
        if (return_reference)
            return VariableReference::make(key, this, true);
        return access_granted(key, *stored, caller) ? *stored : Value::undefined();
    }
    // When a reference may create the member, a missing member gets a reference to this object
    // without consulting the prototype, so a write through it lands here.
    if (create_if_not_exists && return_reference)
        return VariableReference::make(key, this, true);
    // A private member of the direct prototype is hidden. Deeper lookups pass create false, so a
    // missing member ends up created on the last object of the chain, not on this one.
    if (prototype) {
        if (prototype->access_word_of(key) == u"private")
            return Value::undefined();
        return prototype->get_dictionary_value(key, return_reference, false, context);
    }
    // The end of the chain: a read of a missing member creates it.
    m_dictionary.set(key, Value::undefined());
    return VariableReference::make(key, this, true);
}

void ScriptObject::set_dictionary_value(Value key, Value value, ScriptObject* context)
{
    // An unnamed function stored as a member takes the key, or the reference's identifier, as its
    // identifier.
    if (value.is_function() && value.as_function().identifier.is_undefined())
        value.as_function().identifier = key.is_variable_reference() ? key.as_variable_reference().identifier() : key;
    // A missing value files the key in m_auxiliary instead; reverse_array later turns those
    // entries into the array's elements.
    if (value.is_missing()) {
        m_auxiliary.push_back(resolve_value_array(std::move(key)));
        return;
    }
    key = resolve(std::move(key));

    if (key.is_number() && m_is_array) {
        int64_t index = truncated_index(key.as_number());
        value = fresh_container_for_marker(resolve(std::move(value)));
        if (index >= 0 && size_t(index) < m_elements.size())
            m_elements[size_t(index)] = std::move(value);
        else if (index >= 0 && size_t(index) == m_elements.size())
            m_elements.push_back(std::move(value));
        // NOTE: an index past the end (or negative) is ignored: the list has
        // no holes.
        return;
    }

    if (prototype) {
        // An assignment to an inherited member changes it where it lives,
        // unless a function replaces a function (it then shadows it here).
        Value inherited = prototype->get_dictionary_value(key, true, false, context);
        if (inherited.is_variable_reference()) {
            auto const* reference = &inherited.as_variable_reference();
            Value current = reference->get();
            bool both_functions = current.is_function() && value.is_function();
            // An undefined inherited member counts as absent, so the new member is stored on this
            // object.
            if (!current.is_undefined() && !both_functions) {
                reference->set(fresh_container_for_marker(resolve(std::move(value))), context);
                return;
            }
        }
    }

    value = fresh_container_for_marker(resolve(std::move(value)));
    if (key.is_missing()) {
        if (ScriptObject* object = script_object_of(value))
            object->identifier = Value();
    }
    // Any dictionary write turns an array into a dictionary. Its elements stay in m_elements, but
    // keys() and values() then read the dictionary.
    m_is_array = false;
    list_key(key);
    m_dictionary.set(key, std::move(value));
}

void ScriptObject::list_key(Value const& key)
{
    // A few keys are searched in order; past that a search per insertion
    // would make building a dictionary quadratic.
    constexpr size_t k_index_threshold = 8;
    if (!m_listed_index && m_keys.size() < k_index_threshold) {
        ValueKeyEqual equal;
        if (std::none_of(m_keys.begin(), m_keys.end(), [&](Value const& listed) { return equal(listed, key); }))
            m_keys.push_back(key);
        return;
    }
    // The set is built from the keys already listed. Up to 8 keys are scanned linearly, and the
    // insertion made with 8 keys listed builds the index.
    if (!m_listed_index)
        m_listed_index = std::make_unique<std::unordered_set<Value, ValueKeyHash, ValueKeyEqual>>(m_keys.begin(), m_keys.end());
    if (m_listed_index->insert(key).second)
        m_keys.push_back(key);
}

void ScriptObject::set_member(Value const& key, Value value)
{
    if (value.is_missing()) {
        m_auxiliary.push_back(key);
        return;
    }
    // Stores directly, without access, prototype or array handling. The key does not enter m_keys,
    // so keys() and values() do not report it.
    m_dictionary.set(key, resolve_variable_return(std::move(value)));
}

Value ScriptObject::get_variable_value(Value const& key)
{
    if (m_is_array) {
        // Out-of-range or unconvertible keys give the default Value here, where
        // get_dictionary_value gives undefined.
        int64_t index = truncated_index(number_of(key));
        if (index >= 0 && size_t(index) < m_elements.size())
            return m_elements[size_t(index)];
        return Value();
    }
    Value const* stored = m_dictionary.find(key);
    return stored ? *stored : Value();
}

Value ScriptObject::set_variable_value(Value const& name, Value value, bool)
{
    // NOTE: a plain object is not a scope; an assignment that reaches one
    // stores a member, as a class body does.
    set_dictionary_value(name, value, this);
    return value;
}

void ScriptObject::push(Value value)
{
    m_elements.push_back(resolve(std::move(value)));
    // A push marks the object as an array even when it had dictionary members; unshift leaves the
    // flag as it is.
    m_is_array = true;
}

void ScriptObject::unshift(Value value)
{
    m_elements.insert(m_elements.begin(), resolve(std::move(value)));
}

Value ScriptObject::shift()
{
    if (m_elements.empty())
        return Value::undefined();
    Value last = std::move(m_elements.back());
    m_elements.pop_back();
    return last;
}

Value ScriptObject::pop()
{
    if (m_elements.empty())
        return Value::undefined();
    Value first = std::move(m_elements.front());
    m_elements.erase(m_elements.begin());
    return first;
}

std::vector<Value> const& ScriptObject::reverse_array()
{
    // First entry first, the rest reversed: the order the literal's entries
    // were stored in, undone.
    auto restore = [](std::vector<Value> const& stored) {
        std::vector<Value> ordered;
        ordered.reserve(stored.size());
        ordered.push_back(stored.front());
        // For stored [a, d, c, b], the front a is kept and the rest is read backwards, giving [a,
        // b, c, d].
        ordered.insert(ordered.end(), stored.rbegin(), stored.rend() - 1);
        return ordered;
    };
    // A "[]" marker among pending entries becomes a fresh array of its own.
    for (auto& entry : m_auxiliary) {
        if (entry.is_string() && entry.as_string() == u"[]")
            entry = make_array().value();
    }
    // When there are entries from m_auxiliary, they replace the elements and make this object an
    // array.
    if (!m_auxiliary.empty()) {
        m_elements = restore(m_auxiliary);
        m_is_array = true;
        m_auxiliary.erase(m_auxiliary.begin());
    } else if (!m_elements.empty()) {
        m_elements = restore(m_elements);
    } else if (!m_keys.empty()) {
        m_keys = restore(m_keys);
        // The entries themselves were stored in the same scrambled order;
        // they follow the restored keys, so that JSON text and log lines
        // list a literal's members as the source does.
        OrderedMap ordered;
        for (Value const& key : m_keys) {
            if (Value const* value = m_dictionary.find(key))
                ordered.set(key, *value);
        }
        // Members missing from m_keys, such as those stored by set_member, keep their order after
        // the listed ones.
        m_dictionary.for_each([&](Value const& key, Value const& value) {
            if (!ordered.contains(key))
                ordered.set(key, value);
        });
        m_dictionary = std::move(ordered);
    }
    return m_elements;
}

Value ScriptObject::get_array_value_context(Value const& key, bool return_reference, ScriptObject* context)
{
    Value found = get_dictionary_value(parse_input_variable(key), return_reference, true, context);
    // A function fetched as a member gets this and self_instance set from this object, so obj['m']
    // runs with this bound to obj or its most derived instance. The stored function itself is
    // changed.
    if (found.is_function())
        found.as_function().reset_this(this);
    return found;
}

Value ScriptObject::get_array_value_context_reference(Value const& key, std::optional<bool> return_reference)
{
    // The caller is null here, so access is judged with this object as the caller, which passes
    // every access word. References default on and are marked to ignore a set context.
    Value found = get_dictionary_value(parse_input_variable(key), return_reference.value_or(true), true, nullptr);
    if (found.is_function())
        found.as_function().reset_this(this);
    if (found.is_variable_reference())
        found.as_variable_reference().set_ignore_set_context(true);
    return found;
}

void ScriptObject::sort(SortComparator const& compare)
{
    // The comparator may answer inconsistently, and it may change this very
    // array while the sort asks it; the merge works on a private copy.
    std::vector<Value> items;
    items.reserve(m_elements.size());
    for (Value const& element : m_elements)
        items.push_back(resolve_variable_return(element));
    MergeSort merge(std::move(items));
    while (!merge.done()) {
        std::optional<Value> answer = compare(merge.first(), merge.second());
        // A comparator that gives no answer stops the sort and leaves the array as it was.
        if (!answer)
            return;
        merge.answer(*answer);
    }
    m_elements = merge.take();
}

void ScriptObject::delete_property(Value const& key)
{
    if (m_is_array) {
        double number = number_of(key);
        if (number >= 0 && std::isfinite(number) && number < double(m_elements.size()))
            m_elements.erase(m_elements.begin() + long(number));
        return;
    }
    Text name = make_into_string(key);
    // m_keys is matched by text, and only the first match found from the end is removed.
    for (size_t i = m_keys.size(); i-- > 0;) {
        if (make_into_string(m_keys[i]) == name) {
            if (m_listed_index)
                m_listed_index->erase(m_keys[i]);
            m_keys.erase(m_keys.begin() + long(i));
            break;
        }
    }
    m_dictionary.erase(key);
}

void ScriptObject::remove_item(Value const& value)
{
    if (m_is_array) {
        // Every element equal to the value under host_equal is removed, not just the first.
        std::erase_if(m_elements, [&](Value const& element) { return host_equal(element, value); });
        return;
    }
    m_dictionary.erase_if([&](Value const&, Value const& stored) { return host_equal(stored, value); });
}

std::vector<Value> ScriptObject::keys() const
{
    // Arrays report no keys.
    return m_is_array ? std::vector<Value>() : m_keys;
}

std::vector<Value> ScriptObject::values() const
{
    if (m_is_array)
        return m_elements;
    std::vector<Value> result;
    // Values follow m_keys order; a listed key with no stored value is skipped.
    for (auto const& key : m_keys) {
        if (Value const* stored = m_dictionary.find(key))
            result.push_back(*stored);
    }
    return result;
}

Ref<ScriptObject> ScriptObject::copy() const
{
    // The copy is shallow and has no prototype, parent context or key index; list_key rebuilds the
    // index when it is next needed.
    auto object = make();
    object->m_is_array = m_is_array;
    object->m_keys = m_keys;
    object->m_dictionary = m_dictionary;
    object->m_elements = m_elements;
    object->m_auxiliary = m_auxiliary;
    object->m_access_flags = m_access_flags;
    object->identifier = identifier;
    return object;
}

void ScriptObject::unset(ScriptObject* owner)
{
    // Parent links are cleared only when the owner, or the prototype when there is no owner, is a
    // function. The prototype and the contents are always cleared.
    ScriptObject* decides = owner ? owner : prototype.get();
    if (decides && decides->is_script_function()) {
        parent_context = {};
        parent_context_strong = {};
    }
    prototype = {};
    m_dictionary = OrderedMap();
    m_elements.clear();
    m_keys.clear();
    m_listed_index.reset();
    m_auxiliary.clear();
}

VariableReference::VariableReference(Value identifier, Ref<ScriptObject> context, bool is_property, bool define_in_context,
    bool ignore_set_context)
    : HeapObject(Type::VariableReference)
    , m_identifier(std::move(identifier))
    , m_context(std::move(context))
    , m_is_property(is_property)
    , m_define_in_context(define_in_context)
    , m_ignore_set_context(ignore_set_context)
{
}

Value VariableReference::get(ScriptObject* caller) const
{
    ScriptObject* context = m_context.get();
    if (!context)
        return Value();
    // A property reference reads the context's member, by number for arrays. A name reference
    // reads the scope: the context itself when it is a function, otherwise current_context when
    // set, then the context's parent, and last the context.
    if (m_is_property) {
        if (context->is_array())
            return context->get_variable_value(m_identifier);
        return context->get_dictionary_value(m_identifier, false, true, caller);
    }
    if (context->is_script_function())
        return context->get_variable_value(m_identifier);
    if (current_context)
        return current_context->get_variable_value(m_identifier);
    if (Ref<ScriptObject> parent = context->parent_context.strong())
        return parent->get_variable_value(m_identifier);
    return context->get_variable_value(m_identifier);
}

void VariableReference::set(Value value, ScriptObject* caller) const
{
    ScriptObject* context = m_context.get();
    if (!context)
        return;
    if (m_is_property) {
        context->set_dictionary_value(m_identifier, std::move(value), caller);
        return;
    }
    // Unlike get, set does not consult current_context: a name reference on a non-function writes
    // to the parent scope when there is one. m_define_in_context applies only to the final direct
    // write.
    if (!context->is_script_function()) {
        if (Ref<ScriptObject> parent = context->parent_context.strong()) {
            parent->set_variable_value(m_identifier, std::move(value), false);
            return;
        }
    }
    context->set_variable_value(m_identifier, std::move(value), m_define_in_context);
}

ReturnResult::ReturnResult(Value value)
    : HeapObject(Type::ReturnResult)
{
    // A "[]" marker becomes a fresh array, and a nested return result is unwrapped by one level.
    if (value.is_string() && value.as_string() == u"[]")
        value = ScriptObject::make_array().value();
    if (value.is_return_result())
        value = value.as_return_result().result();
    m_result = std::move(value);
}

}
