/*
 * Handles variables and scopes for script functions, and builds copies and instances of script
 * objects. A function object also serves as the scope of one run. Assignment (set_variable_value)
 * first normalizes the value through prepare_value and resolve_variable_return. It then writes
 * through a VariableReference, into this scope's m_variables, or into the enclosing scope reached
 * through parent_context; reads walk the same chain. declare_parameters records parameter names
 * and defaults on a definition, copy_function carries them to a run copy, and bind_arguments on
 * that copy turns them into locals. clone_object and make_instance copy objects and rebind their
 * function members, so each copy's methods have that copy as their prototype.
 */
#include "objects/ScriptFunction.h"

#include "objects/Operators.h"

namespace zentu {

namespace {

bool is_name(Value const& value, std::u16string_view name) { return value.is_string() && value.as_string() == name; }

VariableReference const* as_reference(Value const& value)
{
    return value.is_variable_reference() ? &value.as_variable_reference() : nullptr;
}

HostMap const* as_record(Value const& value) { return value.is_map() ? &value.as_map() : nullptr; }

// A target list stands for its first element, repeatedly.
Value first_of_lists(Value target)
{
    while (target.is_list() && !target.as_list().items().empty()) {
        // The first element is copied out before `target` is reassigned, because that assignment
        // can release the list that owns the element being read. For [[a, b], c] the loop moves to
        // [a, b] and then to a. An empty list stops the loop and is returned itself.
        Value first = target.as_list().items().front();
        target = std::move(first);
    }
    return target;
}

// The two keys that reset_this writes into m_variables, built once and reused on every call.
Value const k_this = Value::string(Text(u"this"));
Value const k_self_instance = Value::string(Text(u"self_instance"));

}

// Every function starts with its own empty closure table. copy_function then shares this pointer
// instead of copying the table.
ScriptFunction::ScriptFunction()
    : ScriptObject(Type::ScriptFunction)
    , m_closures(std::make_shared<std::unordered_map<Text, NativeBody>>())
{
}

Ref<ScriptFunction> ScriptFunction::make_in(ScriptFunction* scope, bool is_async)
{
    auto function = make();
    // The weak link lets lookups find the scope. parent_context_strong holds a counted reference
    // to the same object, so the defining scope stays alive as long as the function does. A null
    // scope leaves both links empty.
    function->parent_context.reset(scope);
    function->parent_context_strong = Ref<ScriptObject>(scope);
    function->is_async = is_async;
    return function;
}

NativeBody const* ScriptFunction::closure(Text const& name) const
{
    // The pointer goes into the table shared with copies. A later set_closure of the same name,
    // from any copy, changes what it points at.
    auto it = m_closures->find(name);
    return it == m_closures->end() ? nullptr : &it->second;
}

// A missing value becomes undefined. Each of the three marker strings becomes a new container, so
// two assignments of "[]" never share one array. Any other value goes through resolve.
Value ScriptFunction::prepare_value(Value value)
{
    if (value.is_missing())
        return Value::undefined();
    if (value.is_string()) {
        Text const& text = value.as_string();
        if (text == u"{}")
            return ScriptObject::make().value();
        if (text == u"[]")
            return ScriptObject::make_array().value();
        if (text == u"''")
            return Value::string(Text());
    }
    return resolve(std::move(value));
}

Value ScriptFunction::get_variable_value(Value const& name)
{
    // A local holding undefined counts as absent, so the search carries on outward. The
    // `parent.get() != this` test stops a scope that is its own parent from recursing. An outer
    // undefined comes back as the default Value, not as undefined.
    if (Value const* value = m_variables.find(name); value && !value->is_undefined())
        return *value;
    Ref<ScriptObject> parent = parent_context.strong();
    if (parent && parent.get() != this) {
        Value outer = parent->get_variable_value(name);
        return outer.is_undefined() ? Value() : outer;
    }
    return Value();
}

ScriptFunction* ScriptFunction::get_variable_container(Value const& name)
{
    if (Value const* value = m_variables.find(name); value && !value->is_undefined())
        return this;
    Ref<ScriptObject> parent = parent_context.strong();
    // The search continues only through parents that are script functions; reaching any other kind
    // of parent ends it with null.
    if (parent && parent.get() != this && parent->is_script_function())
        return static_cast<ScriptFunction*>(parent.get())->get_variable_container(name);
    return nullptr;
}

Value ScriptFunction::set_variable_value(Value const& target, Value value, bool define_in_context)
{
    return set_variable_value(target, std::move(value), define_in_context, false, false);
}

Value ScriptFunction::set_variable_value(Value target, Value value, bool define_in_context, bool input_parameter, bool override_this)
{
    // An assignment to "this", by plain name or by a non-property reference, is refused and yields
    // 0 unless override_this is set. A property named "this" can still be assigned.
    if (!override_this) {
        VariableReference const* reference = as_reference(target);
        if (is_name(target, u"this") || (reference && !reference->is_property() && is_name(reference->identifier(), u"this")))
            return Value::number(0);
    }
    value = prepare_value(std::move(value));

    // A parameter record {identifier, value} registers its default under the identifier, or under
    // the default Value when there is no identifier. A plain name or reference registers no
    // default and erases any earlier one, so it binds to undefined. In both cases the name is
    // appended to the key list in declaration order, and the assignment continues with the bare
    // name.
    if (input_parameter) {
        Value name = target;
        if (HostMap const* record = as_record(target)) {
            Value const* identifier = record->entries().find(Value::string(Text(u"identifier")));
            Value const* default_value = record->entries().find(Value::string(Text(u"value")));
            name = identifier ? *identifier : Value();
            m_input_parameters.set(name, default_value ? *default_value : Value::undefined());
        } else {
            if (VariableReference const* reference = as_reference(target))
                name = reference->identifier();
            m_input_parameters.erase(name);
        }
        m_input_parameter_keys.push_back(name);
        target = name;
    }

    if (VariableReference const* reference = as_reference(target)) {
        if (ScriptFunction* function = script_function_of(value)) {
            // A function assigned to a property becomes a method of that object.
            auto method = function->copy_function();
            method->prototype = Ref<ScriptObject>(reference->context());
            // Called with no argument, reset_this reads the prototype just set, so the copy's this
            // and self_instance refer to the object that owns the property.
            method->reset_this();
            value = method.value();
        }
    }
    value = resolve_variable_return(std::move(value));
    // A list target is reduced only now, so [$a, $b] = x assigns x to $a alone.
    target = first_of_lists(std::move(target));

    if (VariableReference const* reference = as_reference(target)) {
        // A reference writes through its own set, with this scope passed as the caller.
        reference->set(value, this);
        return value;
    }

    // A variable of this scope (the usual case) is assigned in its slot,
    // found once.
    if (Value* slot = m_variables.find(target)) {
        *slot = value;
        return value;
    }
    // A null container means no scope on the chain holds the name with a defined value, so the
    // name is defined here. define_in_context forces a local definition even when an outer scope
    // holds the name.
    ScriptFunction* container = get_variable_container(target);
    if (!container || define_in_context) {
        m_variables.set(target, value);
        return value;
    }
    Ref<ScriptObject> parent = parent_context.strong();
    // Only a function without a prototype forwards outward. A method, which has a prototype, keeps
    // the variable local. The forwarded call passes define_in_context false, so the outer scope
    // repeats the same search from its own position.
    if (parent_context.is_set() && !prototype) {
        // The name lives further out: the assignment goes there. A parent
        // that has gone away meanwhile stores nothing.
        if (parent && parent->is_script_function())
            static_cast<ScriptFunction*>(parent.get())->set_variable_value(target, value, false, false, false);
        return value;
    }
    m_variables.set(target, value);
    return value;
}

Value ScriptFunction::current_value_of(Value const& target)
{
    if (VariableReference const* reference = as_reference(target))
        return reference->get();
    return get_variable_value(target);
}

Value* ScriptFunction::sole_string_variable(Value const& target, ScriptFunction* scope)
{
    // Succeeds only when the named slot is in `scope` itself, not in an outer scope. The slot must
    // hold a string with no other holder, because appending in place changes what every holder of
    // that string sees.
    if (!scope)
        return nullptr;
    VariableReference const* reference = as_reference(target);
    Value const& name = reference ? reference->identifier() : target;
    // Reads and writes of a variable the scope holds itself (not undefined)
    // both go to its own slot; "this" is never assigned.
    if (!name.is_string() || is_name(name, u"this"))
        return nullptr;
    Value* slot = scope->m_variables.find(name);
    if (!slot || !slot->is_string() || !slot->as_heap()->is_sole_reference())
        return nullptr;
    return slot;
}

Value ScriptFunction::set_variable_value_addition(Value target, Value value, char16_t op)
{
    target = first_of_lists(std::move(target));
    if (op == u'.') {
        ScriptFunction* scope = this;
        // A non-property reference looks in its own context when that context is a function;
        // otherwise the scope is null and nothing qualifies for the fast path.
        if (VariableReference const* reference = as_reference(target); reference && !reference->is_property())
            scope = reference->context() && reference->context()->is_script_function() ? static_cast<ScriptFunction*>(reference->context()) : nullptr;
        if (Value* slot = sole_string_variable(target, scope)) {
            Value right = resolve(value);
            // A string right side is viewed in place. Any other kind is converted into
            // `converted`, which must outlive the view `more`; for $s .= 5, `converted` holds the
            // text of 5.
            Text converted = right.is_string() ? Text() : make_into_string(right);
            std::u16string_view more = right.is_string() ? std::u16string_view(right.as_string()) : std::u16string_view(converted);
            auto* text = static_cast<ScriptString*>(slot->as_heap());
            // A result of two characters may be a literal marker ("{}"),
            // which an assignment turns into a container: that one takes
            // the ordinary path. Resolving the right side may have copied
            // the string for a moment; it must be alone again.
            if (text->text().size() + more.size() != 2 && text->is_sole_reference()) {
                text->append(more);
                return *slot;
            }
        }
    }
    // The general path reads the current value, computes the result, and assigns it through the
    // full set_variable_value. The scope rules and prepare_value therefore apply, so "{" joined
    // with "}" becomes an object.
    Value current = current_value_of(target);
    Value result;
    switch (op) {
    case u'.': {
        // Strings are joined without copying either side first: a string
        // built up piece by piece is copied once per piece, not three times.
        Value left = resolve(current);
        Value right = resolve(value);
        Text left_text = left.is_string() ? Text() : make_into_string(left);
        Text right_text = right.is_string() ? Text() : make_into_string(right);
        Text const& left_part = left.is_string() ? left.as_string() : left_text;
        Text const& right_part = right.is_string() ? right.as_string() : right_text;
        Text joined;
        joined.reserve(left_part.size() + right_part.size());
        joined.append(left_part).append(right_part);
        result = Value::string(std::move(joined));
        break;
    }
    // `+` always adds numbers and never joins strings; both operands go through number_of.
    case u'+':
        result = Value::number(number_of(resolve(value)) + number_of(resolve(current)));
        break;
    case u'-':
        result = Value::number(number_of(resolve(current)) - number_of(resolve(value)));
        break;
    case u'*':
        result = Value::number(number_of(resolve(current)) * number_of(resolve(value)));
        break;
    case u'/':
        // number_of yields doubles, so dividing by zero stores an infinity or NaN and does not
        // fail.
        result = Value::number(number_of(resolve(current)) / number_of(resolve(value)));
        break;
    // Any other operator character just stores the current value as a number.
    default:
        result = Value::number(number_of(resolve(current)));
        break;
    }
    return set_variable_value(target, result, false, false, false);
}

Value ScriptFunction::step(Value const& target, double delta)
{
    // The value returned is the one read before the change. With $i holding 4, ++ stores 5 and
    // returns 4. A reference is written with no caller; a name goes through the normal assignment.
    Value old = current_value_of(target);
    Value updated = Value::number(number_of(resolve(old)) + delta);
    if (VariableReference const* reference = as_reference(target))
        reference->set(updated);
    else
        set_variable_value(target, updated, false, false, false);
    return old;
}

// The list form is reduced first, so the read and the write in step use the same target.
Value ScriptFunction::set_variable_increment(Value const& target) { return step(first_of_lists(target), 1.0); }
Value ScriptFunction::set_variable_decrement(Value const& target) { return step(first_of_lists(target), -1.0); }

void ScriptFunction::script_push_array(Value const& target, Value value)
{
    Value resolved = resolve_variable_return(target);
    // A push onto anything that does not resolve to an object has no effect.
    if (resolved.is_object())
        resolved.as_object().push(std::move(value));
}

void ScriptFunction::reset_this(ScriptObject* object)
{
    // With no object and no prototype nothing is written, and any earlier this stays in place.
    // instance_item points from a part to the part derived from it, so the loop climbs to the most
    // derived part. Called with the A part of a B instance built over A, this becomes the B part
    // and self_instance the A part.
    Ref<ScriptObject> base(object ? object : prototype.get());
    if (!base)
        return;
    Ref<ScriptObject> instance = base;
    while (Ref<ScriptObject> derived = instance->instance_item.strong())
        instance = derived;
    m_variables.set(k_this, instance.value());
    m_variables.set(k_self_instance, base.value());
}

void ScriptFunction::declare_parameters(std::vector<Value> const& parameters)
{
    // Each parameter takes the input-parameter branch of set_variable_value in turn, so
    // input_parameter_keys ends up in declaration order.
    for (auto const& parameter : parameters)
        set_variable_value(parameter, Value(), true, true, false);
}

void ScriptFunction::bind_arguments(std::vector<Value> const& arguments)
{
    // The defaults and names are copied before the loop because each input-parameter assignment
    // below rewrites m_input_parameters and appends to m_input_parameter_keys.
    OrderedMap defaults = m_input_parameters;
    std::vector<Value> names = m_input_parameter_keys;
    m_input_parameter_keys.clear();
    for (size_t k = 0; k < names.size(); ++k) {
        Value const* default_value = defaults.find(names[k]);
        // The default is assigned first and a present argument then overwrites it. f($a, $b = 2)
        // called as f(1) gives $a = 1 and $b = 2. A missing argument also keeps the default, and
        // arguments beyond the last parameter are not bound.
        set_variable_value(names[k], default_value ? *default_value : Value::undefined(), true, true, false);
        if (k < arguments.size() && !arguments[k].is_missing())
            set_variable_value(names[k], arguments[k], true, true, false);
    }
}

Ref<ScriptFunction> ScriptFunction::copy_function() const
{
    // The closure and class tables are shared pointers, so set_closure on one copy is seen by all.
    // The parameter tables are copied by value. Variables, return_result_value, call_depth,
    // call_count and every run flag except is_async start fresh.
    auto copy = make();
    copy->is_async = is_async;
    copy->debug_text = debug_text;
    Ref<ScriptObject> parent = parent_context.strong();
    copy->parent_context.reset(parent.get());
    copy->parent_context_strong = parent;
    copy->set_array(is_array());
    copy->access_flag = access_flag;
    copy->prototype = prototype;
    copy->identifier = identifier;
    copy->class_value_class = class_value_class;
    copy->script_index_reference = script_index_reference;
    copy->access_flags() = access_flags();
    copy->m_closures = m_closures;
    copy->m_classes = m_classes;
    copy->m_input_parameters = m_input_parameters;
    copy->m_input_parameter_keys = m_input_parameter_keys;
    return copy;
}

void ScriptFunction::unset(ScriptObject* owner)
{
    ScriptObject::unset(owner);
    // reset drops only this function's share of the class table; copies keep theirs.
    m_classes.reset();
    script_index_reference = Value();
    m_variables = OrderedMap();
}

void ScriptFunction::unset_script_function()
{
    is_async = completed_execution = has_run_once = is_return_value_item = false;
    debug_text.clear();
    parent_context = {};
    access_flag.clear();
    access_flags() = OrderedMap();
    identifier = Value();
    // The closure table is replaced with a new empty one instead of being cleared, so copies
    // sharing the old table keep their bodies.
    m_closures = std::make_shared<std::unordered_map<Text, NativeBody>>();
    m_input_parameters = OrderedMap();
    m_input_parameter_keys.clear();
    class_value_class = {};
    script_index_reference = Value();
    m_classes.reset();
}

void ScriptFunction::set_class_value(Text const& name, Ref<ScriptObject> class_object)
{
    // The shared table is created on first use. A function copied before its first class was added
    // still holds a null table and does not see classes added later.
    if (!m_classes)
        m_classes = std::make_shared<OrderedMap>();
    class_object->class_identifier = name;
    m_classes->set(Value::string(name), class_object.value());
}

Ref<ScriptObject> ScriptFunction::class_reference(Text const& name)
{
    if (m_classes) {
        // Entries come only from set_class_value, which stores class objects. A name not found
        // here is looked up through parent functions, as get_variable_container does.
        if (Value const* found = m_classes->find(Value::string(name)))
            return Ref<ScriptObject>(&found->as_object());
    }
    Ref<ScriptObject> parent = parent_context.strong();
    if (parent && parent.get() != this && parent->is_script_function())
        return static_cast<ScriptFunction*>(parent.get())->class_reference(name);
    return {};
}

Value ScriptFunction::get_dictionary_value(Value const& key, bool return_reference, bool create_if_not_exists, ScriptObject*)
{
    // A key that is not a string reads as the default Value and creates nothing. A missing string
    // key is created as undefined unless create_if_not_exists is false, so a plain read can add a
    // member.
    if (!key.is_string())
        return Value();
    if (!dictionary().contains(key)) {
        if (!create_if_not_exists)
            return Value();
        dictionary().set(key, Value::undefined());
    }
    if (return_reference)
        return VariableReference::make(key, this, true);
    return *dictionary().find(key);
}

void ScriptFunction::set_dictionary_value(Value key, Value value, ScriptObject*)
{
    // The key is resolved, and the value is normalized like a variable assignment: markers become
    // containers and references are read.
    key = resolve(std::move(key));
    dictionary().set(key, resolve_variable_return(prepare_value(std::move(value))));
}

// A copy of a member function made a method of `owner`, enclosed by the
// scope in which the owner was made (a spread or `new`).
Value bound_method(Value const& function, Ref<ScriptObject> const& owner, ScriptObject& scope)
{
    // copy_function gives a fresh run copy. The owner becomes its prototype, so its variables stay
    // local, and `scope` replaces both the weak and the strong enclosing link. this is not set
    // here; get_array_value_context sets it when the member is fetched.
    auto method = function.as_function().copy_function();
    method->prototype = owner;
    method->parent_context.reset(&scope);
    method->parent_context_strong = Ref<ScriptObject>(&scope);
    return method.value();
}

Value clone_object(Value const& value, ScriptObject& scope)
{
    Value source = parse_input_variable(value);
    if (source.is_function())
        return source.as_function().copy_function().value();
    ScriptObject* object = script_object_of(source);
    if (!object)
        return source;

    // The copy is shallow: nested containers stay shared between the original and the clone.
    // Functions inside an array stay as they are; only a dictionary's function members are
    // rebound.
    Ref<ScriptObject> clone = object->copy();
    if (!clone->is_array()) {
        // Replacements are gathered during the walk and written afterwards, so the map is not
        // changed while for_each iterates it.
        std::vector<std::pair<Value, Value>> methods;
        clone->dictionary().for_each([&](Value const& key, Value const& member) {
            if (member.is_function())
                methods.emplace_back(key, bound_method(member, clone, scope));
        });
        for (auto& [key, method] : methods)
            clone->dictionary().set(key, std::move(method));
    }
    return clone.value();
}

Ref<ScriptObject> make_instance(ScriptObject& class_object, ScriptObject& scope)
{
    // The recursion builds the parent class's part first. For C extends B extends A, the A part is
    // made first and the C part is returned. Each part's prototype is the part built just before
    // it.
    Ref<ScriptObject> parent_part;
    if (class_object.prototype)
        parent_part = make_instance(*class_object.prototype, scope);

    Ref<ScriptObject> part = class_object.copy();
    // Each part keeps `scope` alive through parent_context_strong; the weak parent_context is not
    // set here.
    part->parent_context_strong = Ref<ScriptObject>(&scope);
    part->prototype = parent_part;
    if (parent_part)
        parent_part->instance_item.reset(part.get());

    std::vector<std::pair<Value, Value>> replaced;
    part->dictionary().for_each([&](Value const& key, Value const& member) {
        if (member.is_function()) {
            replaced.emplace_back(key, bound_method(member, part, scope));
        } else if (member.is_object()) {
            // Each instance gets its own copy of an array or dictionary default.
            replaced.emplace_back(key, member.as_object().copy().value());
        }
    });
    for (auto& [key, value] : replaced)
        part->dictionary().set(key, std::move(value));
    // original_class is what instance_of compares by class_identifier. Plain values such as
    // numbers and strings stay shared with the class object.
    part->original_class = Ref<ScriptObject>(&class_object);
    return part;
}

bool instance_of(ScriptObject const& object, Text const& name)
{
    // For a C instance, asking for A succeeds because the A part is reached through prototype. A
    // part without original_class is skipped and does not end the walk.
    for (ScriptObject const* part = &object; part; part = part->prototype.get()) {
        if (part->original_class && part->original_class->class_identifier == name)
            return true;
    }
    return false;
}

}
