#pragma once

#include "objects/DeferredEvaluation.h"
#include "objects/Ref.h"
#include "objects/ScriptObject.h"

#include <vector>

namespace zentu {

// The object that runs an if chain, a while loop or a foreach (or counted
// for) loop. The walk creates it when it meets the statement, the
// statement's operands configure it, and after the statement's action the
// walk runs it. Conditions and bodies that run zero or more times arrive as
// deferred evaluations; each step starts from the previous step's
// completion, so long loops do not deepen the host stack.
//
// `run` calls back with a return result when a body returned, the number 0
// when the statement ran to its end, and no value when a foreach had
// nothing to iterate.
class Control : public HeapObject {
public:
    explicit Control(Ref<ScriptObject> context)
        : HeapObject(Type::HostItem)
        , m_context(std::move(context))
    {
    }
    std::u16string_view type_of() const override { return u"array"; }

    // The configuring actions. Operands the statement did not deliver are
    // missing; a control never fails on them.
    virtual void set_condition(Value const& a, Value const& b, Value const& c);
    virtual void set_else_condition(Value const&) { }
    virtual void set_sub_routine(Value const&) { }

    virtual void run(Completion callback) = 0;

protected:
    ScriptObject* context() const { return m_context.get(); }

private:
    Ref<ScriptObject> m_context;
};

// if / else if / else.
class ConditionalControl final : public Control {
public:
    using Control::Control;
    void set_condition(Value const& condition, Value const& body, Value const&) override;
    void set_else_condition(Value const& body) override;
    void run(Completion callback) override;

private:
    struct Branch {
        Value condition;   // already evaluated; missing for an else branch
        Value body;        // a deferred evaluation, or missing for empty braces
        bool is_else { false };
        bool has_condition { false };
    };
    std::vector<Branch> m_branches;  // innermost else-if first, the if's own branch last
};

class WhileControl final : public Control {
public:
    using Control::Control;
    void set_condition(Value const& condition, Value const& body, Value const&) override;
    void run(Completion callback) override;

private:
    Value m_condition;
    Value m_body;
};

// foreach over an array or dictionary, and the counted for loop, which
// runs its initialiser once, then condition, body and step until the
// condition is false or the body returns.
class ForControl final : public Control {
public:
    using Control::Control;
    void set_foreach() { m_is_foreach = true; }
    void set_condition(Value const& a, Value const& b, Value const& c) override;
    void set_sub_routine(Value const& body) override { m_body = body; }
    void run(Completion callback) override;

private:
    struct Passes;
    void run_foreach(Completion callback);
    void run_counted(Completion callback);
    void foreach_pass(std::shared_ptr<Passes> const& passes, size_t pass);

    bool m_is_foreach { false };
    Value m_from;            // the collection, or the initialiser
    Value m_key_variable;    // or the condition
    Value m_item_variable;   // or the step
    bool m_value_only { false };
    Value m_body;
};

// The truth of an if or while condition: a number is true when not zero; a
// text when, after leading white space, a sign and leading zeros, it starts
// with Y, y, T, t or a digit from 1 to 9. Other values convert to a number.
bool condition_truth(Value const& value);

inline Control* as_control(Value const& value)
{
    // Controls are the only host items the walk carries as its control.
    return value.is_heap(HeapObject::Type::HostItem) ? dynamic_cast<Control*>(value.as_heap()) : nullptr;
}

}
