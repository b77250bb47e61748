#pragma once

#include "interpreter/Interpretation.h"
#include "objects/DeferredEvaluation.h"

namespace zentu {

// A node bound to the contexts of the moment the walk met it. The walk makes
// a new one each time; nothing changes it afterwards except the async flag
// that the call machinery sets.
class EvaluationReference final : public DeferredEvaluation {
public:
    EvaluationReference(Interpretation& interpretation, uint32_t node, EvaluationContexts const& contexts);
    static Value make(Interpretation& interpretation, uint32_t node, EvaluationContexts const& contexts)
    {
        return Value::heap(new EvaluationReference(interpretation, node, contexts));
    }

    // Runs without a control. When the context is a run copy of a called
    // function, the value is stored as its return value before it is handed
    // on.
    void call(ScriptObject* context, Completion completion) override;
    // The same with exactly the given context: none means no context at all,
    // so every lookup finds nothing.
    void call_in(Ref<ScriptObject> context, Completion completion);

    uint32_t node() const { return m_node; }
    ScriptObject* context_value() const { return m_context.get(); }
    bool is_async() const { return m_is_async; }
    void set_is_async(bool is_async) { m_is_async = is_async; }

private:
    // The interpreter outlives its references: every scope a reference holds
    // belongs to the run, which ends before the interpreter does.
    Interpretation& m_interpretation;
    uint32_t m_node;
    Ref<ScriptObject> m_context;
    Ref<ScriptObject> m_function_context;
    Ref<ScriptObject> m_preserved;
    bool m_is_async;
    uint32_t m_call_depth;
};

}
