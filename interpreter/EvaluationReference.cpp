#include "interpreter/EvaluationReference.h"

namespace zentu {

EvaluationReference::EvaluationReference(Interpretation& interpretation, uint32_t node, EvaluationContexts const& contexts)
    : m_interpretation(interpretation)
    , m_node(node)
    , m_context(contexts.context)
    , m_function_context(contexts.function_context)
    , m_preserved(contexts.preserved)
    , m_is_async(contexts.is_async)
{
}

void EvaluationReference::call(ScriptObject* context, std::function<void(Value)> completion)
{
    call_in(context ? Ref<ScriptObject>(context) : m_context, std::move(completion));
}

void EvaluationReference::call_in(Ref<ScriptObject> current, std::function<void(Value)> completion)
{
    EvaluationContexts contexts;
    contexts.context = current;
    contexts.preserved = m_preserved;
    contexts.function_context = m_function_context;
    contexts.is_async = m_is_async;
    std::lock_guard guard(m_interpretation.lock());
    m_interpretation.execute(m_node, std::move(contexts), [current, completion = std::move(completion)](Value value) {
        if (current && current->is_script_function()) {
            auto* function = static_cast<ScriptFunction*>(current.get());
            if (function->is_return_value_item)
                function->return_result_value = value;
        }
        if (completion)
            completion(std::move(value));
    });
}

}
