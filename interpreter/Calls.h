#pragma once

#include "interpreter/Interpretation.h"

namespace zentu {

// The one call operation: every call of a script function goes through it,
// whether a script, a native function or a host makes it.
//
// `parameter_values` is a host list whose element 0 is the argument list.
// A native body runs at once on the calling thread and its result goes to
// the completion at once. A script body runs on a fresh run copy of the
// function; its result reaches the completion through the executor. An
// async function called without await is queued: the completion gets no
// value at once and the body runs later on its own. Calling something that
// is not a function does nothing, and the completion is not called: the
// script's own call sites report such a call and go on before they get
// here (Actions.cpp).
//
// Script calls nest at most k_max_call_depth deep (a runaway recursion would
// otherwise grow without end): a call past the limit is not made, its
// completion gets no value, and the first refusal at each call site is
// logged with the site's place in the program.
constexpr uint32_t k_max_call_depth = 10000;

// Where a script makes a call: how many calls deep the calling evaluation
// runs, and the call's node, for the log line of a refused call.
struct CallSite {
    uint32_t depth { 0 };
    uint32_t node { UINT32_MAX };
};

void call_function(Interpretation& interpretation, Value const& callee, Value parameter_values, bool awaited,
    bool return_object, Completion completion, CallSite const& site = {});

// For a native body that answers later (the sort, whose comparator is script
// code): takes, during the body, the completion its call was made with. The
// body's own result then goes nowhere, and the body hands its answer to the
// taken completion, exactly once, when it has it. Empty when the call was
// made without a completion.
Completion take_call_completion();

// How a host calls a script callback: the host values become script values
// (lists become arrays, maps dictionaries) and form the argument list.
void call_callback(Interpretation& interpretation, Value const& callee, std::vector<Value> const& host_values,
    Completion completion = {});

}
