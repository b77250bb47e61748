#pragma once

#include "interpreter/Interpretation.h"

#include <string_view>
#include <vector>

namespace zentu {

// An action name looked up once, so that the walk does not look it up by
// name on every evaluation.
struct ResolvedAction;
// Never null: a name the dispatcher does not know resolves to an action
// that sends nothing.
ResolvedAction const* resolve_action(std::string_view name);
// Whether the action may answer through its completion (ActionOutcome::Later)
// rather than in its result slot: the calls, `new`, `&&` and `||`. Every
// other action is done when dispatch_action returns.
bool may_answer_later(ResolvedAction const* action);

// One node's action, with the operands the walk gathered and the contexts
// as they stand after the operands' context changes.
struct ActionCall {
    Interpretation& interpretation;
    std::string_view action;
    std::vector<Value>& operands;
    EvaluationContexts const& contexts;
    InterpretationEntry const& entry;
    Value& result;  // the node's result slot
    ResolvedAction const* resolved { nullptr };  // `action` looked up already; else it is looked up by name
    // `operands` stand for one value list of them, which the action
    // receives as its first operand (made only if the action needs it).
    bool operands_listed { false };
    // The node whose action this is, for messages that name its place.
    uint32_t node { ParseTree::k_none_node };
};

enum class ActionOutcome {
    Done,   // the result slot holds the node's value
    Later,  // the receiver hands the value to `later`, exactly once
};

// Maps an action name to one operation on the value model: which object
// receives it and which operands go where. Nothing is evaluated here. An
// action without a receiver, or a name the dispatcher does not know, sends
// nothing and leaves the result slot as it is.
ActionOutcome dispatch_action(ActionCall const& call, Completion later);

}
