#pragma once

#include "objects/Completion.h"

namespace zentu {

class ScriptObject;

// A piece of the program bound to the contexts of the place it stands in,
// evaluated later and possibly many times: function bodies, loop conditions
// and bodies, branches, the right side of || and &&. The value model calls
// it without knowing how the evaluation is done; the interpreter makes them.
class DeferredEvaluation : public HeapObject {
public:
    DeferredEvaluation()
        : HeapObject(Type::EvaluationReference)
    {
    }
    // Evaluates with `context` as the current context, or with the context
    // of the place it was made when none is given. The value goes to the
    // completion, when there is one.
    virtual void call(ScriptObject* context, Completion completion) = 0;
};

inline DeferredEvaluation* as_deferred(Value const& value)
{
    return value.is_heap(HeapObject::Type::EvaluationReference) ? static_cast<DeferredEvaluation*>(value.as_heap()) : nullptr;
}

}
