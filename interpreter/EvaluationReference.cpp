#include "interpreter/EvaluationReference.h"

namespace zentu {

EvaluationReference::EvaluationReference(Interpretation& interpretation, uint32_t node, EvaluationContexts const& contexts)
    : m_interpretation(interpretation)
    , m_node(node)
    , m_context(contexts.context)
    , m_function_context(contexts.function_context)
    , m_preserved(contexts.preserved)
    , m_is_async(contexts.is_async)
    , m_call_depth(contexts.call_depth)
{
}

void EvaluationReference::call(ScriptObject* context, Completion completion)
{
    call_in(context ? Ref<ScriptObject>(context) : m_context, std::move(completion));
}

void EvaluationReference::call_in(Ref<ScriptObject> current, Completion completion)
{
    EvaluationContexts contexts;
    contexts.context = current;
    contexts.preserved = m_preserved;
    contexts.function_context = m_function_context;
    contexts.is_async = m_is_async;
    std::lock_guard guard(m_interpretation.lock());
    // A function's body runs as deep as the call that made its run copy;
    // anything else runs as deep as the place it was written.
    auto* run = current && current->is_script_function() ? static_cast<ScriptFunction*>(current.get()) : nullptr;
    contexts.call_depth = run && run->call_depth ? run->call_depth : m_call_depth;
    // In a called function's run copy the value is also its return value.
    // The run copy is marked before its body starts and stays marked, so
    // the wrapping is decided here, and a plain evaluation's completion is
    // handed on as it is.
    auto* function = current && current->is_script_function() ? static_cast<ScriptFunction*>(current.get()) : nullptr;
    if (!function || !function->is_return_value_item) {
        if (!completion)
            completion = [](Value) { };
        m_interpretation.execute(m_node, std::move(contexts), std::move(completion));
        return;
    }
    m_interpretation.execute(m_node, std::move(contexts), [current, completion = std::move(completion)](Value value) {
        static_cast<ScriptFunction*>(current.get())->return_result_value = value;
        if (completion)
            completion(std::move(value));
    });
}

}
