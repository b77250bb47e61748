#pragma once

#include "objects/ScriptObject.h"

#include <functional>
#include <memory>

namespace zentu {

class ScriptFunction;

// A native body: takes the call's parameter-values list and the function
// object, returns one value.
using NativeBody = std::function<Value(Value const& parameter_values, ScriptFunction& function)>;

// A script function and, as a run copy, the scope of one call: its
// `variables` are the run's local variables, its parent context the scope
// it was defined in. The interpreter's global scope is one too.
class ScriptFunction final : public ScriptObject {
public:
    ScriptFunction();
    static Ref<ScriptFunction> make() { return Ref<ScriptFunction>(new ScriptFunction()); }
    // A function defined in `scope`, which it keeps alive.
    static Ref<ScriptFunction> make_in(ScriptFunction* scope, bool is_async = false);

    std::u16string_view type_of() const override { return u"function"; }
    Text const& function_access_flag() const override { return access_flag; }

    // Variables along the scope chain. An undefined local does not hide an
    // outer variable of the same name.
    Value get_variable_value(Value const& name) override;
    ScriptFunction* get_variable_container(Value const& name);
    // Assignment: writes to the innermost scope that holds the name, defines
    // it here when none does, and in methods always writes locally. The
    // target is a name, a reference, a parameter record or a list whose
    // first element is one of these.
    Value set_variable_value(Value const& target, Value value, bool define_in_context) override;
    Value set_variable_value(Value target, Value value, bool define_in_context, bool input_parameter, bool override_this);
    // Compound assignment with one of . + - * / .
    Value set_variable_value_addition(Value target, Value value, char16_t op);
    // ++ and --: the result is the old value.
    Value set_variable_increment(Value const& target);
    Value set_variable_decrement(Value const& target);
    // $a[] = value.
    void script_push_array(Value const& target, Value value);

    // Sets "this" (the most derived instance built on the object) and
    // "self_instance" (the object itself); the object defaults to the
    // function's prototype.
    void reset_this(ScriptObject* object = nullptr);

    // Declares the parameters (names, or parameter records with a default)
    // in order, and binds a call's arguments to them on a run copy.
    void declare_parameters(std::vector<Value> const& parameters);
    void bind_arguments(std::vector<Value> const& arguments);

    // A fresh run copy: same body, parameters, contexts and shared tables,
    // no variables.
    Ref<ScriptFunction> copy_function() const;

    // Teardown: `unset` drops variables, members, body and class table as
    // well; `unset_script_function` clears the rest.
    void unset(ScriptObject* owner = nullptr) override;
    void unset_script_function();

    // The classes defined in this scope, found along the scope chain.
    void set_class_value(Text const& name, Ref<ScriptObject> class_object);
    Ref<ScriptObject> class_reference(Text const& name);

    // Members of a function object: string keys only, no key order.
    Value get_dictionary_value(Value const& key, bool return_reference = false, bool create_if_not_exists = true,
        ScriptObject* context = nullptr) override;
    void set_dictionary_value(Value key, Value value, ScriptObject* context = nullptr) override;

    void set_closure(Text const& name, NativeBody body) { (*m_closures)[name] = std::move(body); }
    NativeBody const* closure(Text const& name) const;

    OrderedMap& variables() { return m_variables; }
    OrderedMap const& input_parameters() const { return m_input_parameters; }
    std::vector<Value> const& input_parameter_keys() const { return m_input_parameter_keys; }

    bool is_async { false };
    bool completed_execution { false };
    bool has_run_once { false };
    bool is_return_value_item { false };
    // How many script calls deep this run copy is: a call made in a body
    // is one deeper than the body's run; a call the host starts is at
    // depth 1; 0 for a function that is not a run copy.
    uint32_t call_depth { 0 };
    double call_count { 0 };  // set by scripts, kept for them
    Text access_flag;
    Ref<ScriptObject> class_value_class;
    Value script_index_reference;  // the body: a deferred evaluation
    Text debug_text;
    Value return_result_value;

private:
    // Makes an assigned value what a variable holds: literal markers become
    // fresh containers, references are read, value lists evaluated.
    static Value prepare_value(Value value);
    Value current_value_of(Value const& target);
    // The place of a variable that `.=` may append to in place: a variable
    // of a scope, read and written there, holding a string nobody else holds.
    static Value* sole_string_variable(Value const& target, ScriptFunction* scope);
    Value step(Value const& target, double delta);

    OrderedMap m_variables;
    OrderedMap m_input_parameters;       // name -> default
    std::vector<Value> m_input_parameter_keys;
    std::shared_ptr<std::unordered_map<Text, NativeBody>> m_closures;  // shared with copies
    std::shared_ptr<OrderedMap> m_classes;                             // shared with copies
};

inline ScriptFunction& Value::as_function() const
{
    assert(is_function());
    return *static_cast<ScriptFunction*>(as_heap());
}

// The function a value holds, or null.
inline ScriptFunction* script_function_of(Value const& value) { return value.is_function() ? &value.as_function() : nullptr; }

// The spread forms {...$x} and [...$x], evaluated in `scope`: a copy of the
// object or function the value holds (members shared, not copied). The
// functions of a copied dictionary become methods of the copy, enclosed by
// `scope`. Other values are returned as they are.
Value clone_object(Value const& value, ScriptObject& scope);

// `new`: an instance of a class object, made in `scope`. An instance is a
// chain of parts mirroring the class chain, the topmost class's part first:
// each part a shallow copy of its class with its methods copied and bound
// to it, linked to its parent part by `prototype` and back by
// `instance_item`. The most derived part is returned.
Ref<ScriptObject> make_instance(ScriptObject& class_object, ScriptObject& scope);

// True when the object's class, or a class above it, is named `name`.
bool instance_of(ScriptObject const& object, Text const& name);

}
