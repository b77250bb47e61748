/*
 * Tests ScriptFunction scopes: how assignment picks the scope that holds a name, and how
 * parameters take arguments and defaults. Also covered are increments and compound assignment, the
 * this binding along prototypes, stores through references and members, class lookup along the
 * parent chain, and cloning of objects with their methods. Functions made with make_in have a
 * parent scope, and copy_function gives the copy that a test binds and assigns into. Tests that
 * build method and object cycles end with the unset calls that tear them down.
 */
#include "TestValues.h"
#include "objects/Operators.h"
#include "objects/ScriptFunction.h"

#include <gtest/gtest.h>
#include <string>

using namespace zentu;
using namespace zentu::test;

namespace {

// Resolves references before converting, so values read through a variable or member print as
// their target.
std::string text(Value const& value) { return utf16_to_utf8(make_into_string(resolve(value))); }

// Builds the record that declare_parameters reads for a parameter with a default: a map whose
// "identifier" names it and whose "value" holds the default.
Value parameter_with_default(char const* name, Value value)
{
    Ref<HostMap> record = HostMap::make();
    record->entries().set(s("identifier"), s(name));
    record->entries().set(s("value"), std::move(value));
    return record.value();
}

}

TEST(ScriptFunction, AssignmentFindsTheScopeThatHoldsTheName)
{
    auto global = ScriptFunction::make();
    global->set_variable_value(s("x"), n(1), false);
    auto closure = ScriptFunction::make_in(global.get());
    // The copy still reaches global through its parent chain, as the next assignment shows.
    auto run = closure->copy_function();
    run->set_variable_value(s("x"), n(2), false);
    EXPECT_EQ(text(global->get_variable_value(s("x"))), "2");
    // The run copy gets no local x from assigning to it.
    EXPECT_EQ(run->variables().find(s("x")), nullptr);

    // A new name is defined where it is assigned.
    run->set_variable_value(s("y"), n(3), false);
    EXPECT_EQ(text(run->get_variable_value(s("y"))), "3");
    // The global scope never sees y: the read gives a missing value, not undefined.
    EXPECT_TRUE(global->get_variable_value(s("y")).is_missing());

    // In a method (a function with a prototype) assignment stays local.
    auto method = ScriptFunction::make_in(global.get());
    // Giving the function a prototype is what makes it a method here.
    method->prototype = ScriptObject::make();
    method->set_variable_value(s("x"), n(9), false);
    EXPECT_EQ(text(global->get_variable_value(s("x"))), "2");
    EXPECT_EQ(text(method->get_variable_value(s("x"))), "9");

    // An undefined local does not hide the outer variable.
    run->variables().set(s("x"), Value::undefined());
    // Reading x skips the local undefined and returns the outer 2.
    EXPECT_EQ(text(run->get_variable_value(s("x"))), "2");
}

TEST(ScriptFunction, ThisCannotBeAssignedAndMarkersBecomeContainers)
{
    auto scope = ScriptFunction::make();
    // Assigning to this is refused: the call returns a value printing as 0 and stores nothing.
    Value result = scope->set_variable_value(s("this"), n(5), false);
    EXPECT_EQ(text(result), "0");
    EXPECT_TRUE(scope->get_variable_value(s("this")).is_missing());

    // The string "[]" is a marker: stored in a variable it becomes a new script object in array
    // form.
    scope->set_variable_value(s("list"), s("[]"), false);
    Value list = scope->get_variable_value(s("list"));
    ASSERT_TRUE(list.is_heap(HeapObject::Type::ScriptObject));
    EXPECT_TRUE(list.as_object().is_array());
}

TEST(ScriptFunction, ParametersTakeArgumentsAndDefaults)
{
    auto function = ScriptFunction::make();
    // Plain names and default records can be mixed; both become input parameter keys.
    function->declare_parameters({ s("a"), parameter_with_default("b", n(3)) });
    ASSERT_EQ(function->input_parameter_keys().size(), 2u);
    // A parameter without a default starts out undefined in the function's own variables.
    EXPECT_TRUE(function->variables().find(s("a"))->is_undefined());

    auto with_one = function->copy_function();
    with_one->bind_arguments({ s("first") });
    EXPECT_EQ(text(with_one->get_variable_value(s("a"))), "first");
    // With one argument, b keeps its default 3.
    EXPECT_EQ(text(with_one->get_variable_value(s("b"))), "3");

    auto with_none = function->copy_function();
    with_none->bind_arguments({});
    // With no arguments, a stays undefined while the default still fills b.
    EXPECT_TRUE(with_none->get_variable_value(s("a")).is_undefined());
    EXPECT_EQ(text(with_none->get_variable_value(s("b"))), "3");

    auto with_extra = function->copy_function();
    // Arguments fill parameters in order, so b takes 2; the third argument has no parameter.
    with_extra->bind_arguments({ n(1), n(2), n(99) });
    EXPECT_EQ(text(with_extra->get_variable_value(s("b"))), "2");
}

TEST(ScriptFunction, IncrementsAndCompoundAssignments)
{
    auto scope = ScriptFunction::make();
    scope->set_variable_value(s("i"), n(4), false);
    // Increment and decrement return the value before the change: 4, then 5.
    EXPECT_EQ(text(scope->set_variable_increment(s("i"))), "4");
    EXPECT_EQ(text(scope->get_variable_value(s("i"))), "5");
    EXPECT_EQ(text(scope->set_variable_decrement(s("i"))), "5");
    EXPECT_EQ(text(scope->get_variable_value(s("i"))), "4");

    // An unknown name starts from undefined: that is the old value returned, and the name ends at
    // 1.
    Value old = scope->set_variable_increment(s("fresh"));
    EXPECT_TRUE(old.is_undefined());
    EXPECT_EQ(text(scope->get_variable_value(s("fresh"))), "1");

    // Compound assignment returns the new value; '.' appends text, so t becomes "x", then "xy".
    EXPECT_EQ(text(scope->set_variable_value_addition(s("t"), s("x"), u'.')), "x");
    EXPECT_EQ(text(scope->set_variable_value_addition(s("t"), s("y"), u'.')), "xy");
    // From an unset n the steps run 0 + 2 = 2, 2 - 5 = -3, -3 * -2 = 6, 6 / 4 = 1.5.
    EXPECT_EQ(text(scope->set_variable_value_addition(s("n"), n(2), u'+')), "2");
    EXPECT_EQ(text(scope->set_variable_value_addition(s("n"), n(5), u'-')), "-3");
    EXPECT_EQ(text(scope->set_variable_value_addition(s("n"), n(-2), u'*')), "6");
    EXPECT_EQ(text(scope->set_variable_value_addition(s("n"), n(4), u'/')), "1.5");
}

// reset_this binds this to the most derived instance, reached through the prototype's
// instance_item, and self_instance to the prototype itself.
TEST(ScriptFunction, ThisIsTheMostDerivedInstance)
{
    auto parent_part = ScriptObject::make();
    auto child_part = ScriptObject::make();
    child_part->prototype = parent_part;
    // The weak link from the parent part to the child is what reset_this follows.
    parent_part->instance_item = WeakRef<ScriptObject>(child_part.get());
    auto method = ScriptFunction::make();
    method->prototype = parent_part;
    method->reset_this();
    EXPECT_EQ(method->variables().find(s("this"))->as_heap(), child_part.get());
    EXPECT_EQ(method->variables().find(s("self_instance"))->as_heap(), parent_part.get());
}

TEST(ScriptFunction, ReferencesAndMembers)
{
    auto scope = ScriptFunction::make();
    auto object = ScriptObject::make();
    scope->set_variable_value(s("o"), object.value(), false);
    // $o->m = function(){}: the stored function is a method of $o.
    Value target = object->get_dictionary_value(s("m"), true);
    auto function = ScriptFunction::make_in(scope.get());
    // Storing a function through the member reference stores a separate function whose prototype
    // and this are the object.
    scope->set_variable_value(target, function.value(), false);
    Value stored = object->get_dictionary_value(s("m"));
    ASSERT_TRUE(stored.is_function());
    auto* method = &stored.as_function();
    EXPECT_NE(method, function.get());
    EXPECT_EQ(method->prototype.get(), object.get());
    EXPECT_EQ(method->variables().find(s("this"))->as_heap(), object.get());

    // $a[] = 5 through a variable.
    scope->set_variable_value(s("a"), s("[]"), false);
    // Pushes through the value read from a; the array held by a grows, so the read handed back
    // that same array.
    scope->script_push_array(scope->get_variable_value(s("a")), n(5));
    EXPECT_EQ(scope->get_variable_value(s("a")).as_object().elements().size(), 1u);

    // Members of a function object: string keys only.
    function->set_dictionary_value(s("tag"), s("t"));
    EXPECT_EQ(text(function->get_dictionary_value(s("tag"))), "t");
    // A number key finds nothing on a function object.
    EXPECT_TRUE(function->get_dictionary_value(n(1)).is_missing());
    // With both extra arguments false, an absent key reads as missing.
    EXPECT_TRUE(function->get_dictionary_value(s("absent"), false, false).is_missing());
    EXPECT_EQ(type_of(function.value()), u"function");

    // A method and its object refer to each other (prototype, "this"); the
    // teardown of finished scopes is what breaks such cycles.
    method->unset(method);
    method->unset_script_function();
    // Unsetting the object empties its dictionary.
    object->unset();
    EXPECT_TRUE(method->variables().find(s("this")) == nullptr);
    EXPECT_FALSE(method->prototype);
    EXPECT_EQ(object->dictionary().size(), 0u);
}

TEST(ScriptFunction, ClassesAreFoundAlongTheScopeChain)
{
    auto global = ScriptFunction::make();
    auto inner = ScriptFunction::make_in(global.get());
    global->set_class_value(u"point", ScriptObject::make());
    // Lookup climbs from the inner scope to the global one that stores the class; the result
    // carries the name it was stored under.
    auto found = inner->class_reference(u"point");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->class_identifier, u"point");
    EXPECT_FALSE(inner->class_reference(u"missing"));
    // A scope that has gone away stores nothing and finds nothing.
    auto orphan = ScriptFunction::make_in(ScriptFunction::make().get());
    orphan->parent_context_strong = {};
    EXPECT_FALSE(orphan->class_reference(u"point"));
}

TEST(ScriptFunction, SpreadCloneCopiesAndRebindsMethods)
{
    auto scope = ScriptFunction::make();
    auto source = ScriptObject::make();
    source->set_dictionary_value(s("a"), n(1));
    auto method = ScriptFunction::make_in(scope.get());
    method->prototype = source;
    source->set_dictionary_value(s("m"), method.value());

    // A reference to the object is read before copying.
    scope->set_variable_value(s("x"), source.value(), false);
    // The scope argument becomes the enclosing scope of methods copied into the clone.
    Value cloned = clone_object(VariableReference::make(s("x"), scope.get(), false), *scope);
    ScriptObject* clone = script_object_of(cloned);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, source.get());
    EXPECT_FALSE(clone->is_array());
    EXPECT_EQ(text(clone->get_dictionary_value(s("a"))), "1");
    clone->set_dictionary_value(s("a"), n(2));
    // Changing the clone leaves the source's a at 1.
    EXPECT_EQ(text(source->get_dictionary_value(s("a"))), "1");

    // The copied method belongs to the clone and is enclosed by the scope
    // the spread stands in; the original method is untouched.
    auto* copied = static_cast<ScriptFunction*>(script_object_of(*clone->dictionary().find(s("m"))));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, method.get());
    EXPECT_EQ(copied->prototype.get(), clone);
    // Both the weak and the strong parent links of the copied method point at the given scope.
    EXPECT_EQ(copied->parent_context.strong().get(), scope.get());
    EXPECT_EQ(copied->parent_context_strong.get(), scope.get());
    EXPECT_EQ(method->prototype.get(), source.get());

    // Arrays are copied element by element; functions by a fresh copy;
    // other values pass through unchanged.
    auto array = ScriptObject::make_array();
    array->push(n(1));
    // An array clone gets its own element storage: pushing to it leaves the source at length 1.
    Value array_cloned = clone_object(array.value(), *scope);
    ScriptObject* array_clone = script_object_of(array_cloned);
    ASSERT_NE(array_clone, nullptr);
    array_clone->push(n(2));
    EXPECT_EQ(array->length(), 1u);
    EXPECT_EQ(array_clone->length(), 2u);
    Value function_clone = clone_object(method.value(), *scope);
    EXPECT_TRUE(function_clone.is_function());
    EXPECT_NE(function_clone.as_heap(), method.get());
    // Strings and numbers come back with the same text.
    EXPECT_EQ(text(clone_object(s("text"), *scope)), "text");
    EXPECT_EQ(text(clone_object(n(4), *scope)), "4");

    // Each method and object is unset so their mutual references are released before the test
    // ends.
    copied->unset(copied);
    clone->unset();
    method->unset(method.get());
    source->unset();
    scope->unset();
}
