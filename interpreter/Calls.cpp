/*
 * Finds the function behind a callee, turns the argument list into native arguments, and then
 * takes one of four paths: a native body runs at once under a thread-local pointer to its
 * completion, a call deeper than k_max_call_depth is refused, an async function called without
 * await is queued, and any other script body runs on a fresh copy whose answer is posted through
 * the interpretation. call_callback converts host values and enters the same path while holding
 * the interpretation's lock.
 */
#include "interpreter/Calls.h"

#include "interpreter/EvaluationReference.h"
#include "interpreter/HostFunctions.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "support/Unicode.h"

#include <exception>
#include <utility>

namespace zentu {

namespace {

// Element 0 of the parameter values, with every argument read as a native
// argument (references read, value lists evaluated); an empty list stays.
Value resolved_parameter_values(Value parameter_values)
{
    // Values that are not lists, and empty lists, come back unchanged; a missing value is replaced
    // at the caller.
    if (!parameter_values.is_list() || parameter_values.as_list().items().empty())
        return parameter_values;
    std::vector<Value> items = parameter_values.as_list().items();
    std::vector<Value> arguments;
    // Element 0 is either a list of arguments or a lone argument. Either way it becomes a list:
    // [5] becomes [[5 as read]], and [[a, b]] becomes [[a as read, b as read]].
    if (items[0].is_list()) {
        for (Value const& argument : items[0].as_list().items()) {
            // An empty list argument is kept as it is rather than read through
            // parse_input_variable.
            bool empty_list = argument.is_list() && argument.as_list().items().empty();
            arguments.push_back(empty_list ? argument : parse_input_variable(argument));
        }
    } else {
        arguments.push_back(parse_input_variable(items[0]));  // a lone argument
    }
    items[0] = HostList::make(std::move(arguments));
    return HostList::make(std::move(items));
}

// The completion of the native call running on this thread, for
// take_call_completion.
thread_local Completion* t_native_completion = nullptr;

}

Completion take_call_completion()
{
    // Empty when no native call is running on this thread.
    return t_native_completion ? std::move(*t_native_completion) : Completion();
}

void call_function(Interpretation& interpretation, Value const& callee_value, Value parameter_values, bool awaited,
    bool return_object, Completion completion, CallSite const& site)
{
    Value callee_unwrapped = callee_value;
    while (callee_unwrapped.is_return_result())
        callee_unwrapped = callee_unwrapped.as_return_result().result();
    if (!callee_unwrapped.is_function())
        return;
    Ref<ScriptFunction> callee(&callee_unwrapped.as_function());
    parameter_values = resolved_parameter_values(std::move(parameter_values));
    if (parameter_values.is_missing())
        parameter_values = HostList::make({});

    if (NativeBody const* body = callee->closure(Text(u"main"))) {
        // A failure inside native code ends that call only: it gives no
        // value, and the script goes on.
        Value result;
        // The outer pointer is saved so that nested native calls restore their caller's completion
        // at the end.
        Completion* outer = std::exchange(t_native_completion, &completion);
        try {
            result = (*body)(parameter_values, *callee);
        } catch (std::exception const& failure) {
            if (!NativeFailureGuard::active())
                log_line("native function failed : %@", { Value::string_from_utf8(failure.what()) });
        } catch (...) {
            if (!NativeFailureGuard::active())
                log_line("native function failed : %@", { Value::string(Text(u"unknown failure")) });
        }
        // Restored after a normal return and after a caught failure alike; a failed body hands an
        // empty Value to the completion.
        t_native_completion = outer;
        if (completion)
            completion(std::move(result));
        return;
    }

    uint32_t depth = site.depth + 1;
    // For example, a site at depth 10000 gives depth 10001, which exceeds the limit, so the call
    // is not made.
    if (depth > k_max_call_depth) {
        interpretation.refuse_deep_call(site.node);
        if (completion)
            interpretation.post(std::move(completion), Value());
        return;
    }

    auto* body = dynamic_cast<EvaluationReference*>(as_deferred(callee->script_index_reference));
    // Each call runs on its own copy, so recursive calls keep separate arguments, `this` and
    // return values.
    Ref<ScriptFunction> run = callee->copy_function();
    run->call_depth = depth;
    interpretation.record_made(run.get());
    run->completed_execution = false;
    run->reset_this();
    run->bind_arguments(call_arguments(parameter_values));

    // The queued body runs later on its own. The completion gets an empty value now, or a log line
    // is written when there is none.
    if (callee->is_async && !awaited) {
        Ref<EvaluationReference> queued_body(body);
        interpretation.post(
            [queued_body, run](Value) {
                if (queued_body) {
                    queued_body->set_is_async(true);
                    queued_body->call(run.get(), {});
                }
            },
            Value());
        if (completion)
            completion(Value());
        else
            log_line("NO CALLBACK : %@", { Value::string(run->debug_text) });
        return;
    }

    run->is_return_value_item = true;
    auto finished = [&interpretation, run, return_object, completion = std::move(completion)](Value) mutable {
        // For `new` (return_object), the answer is the prototype, or missing when there is none;
        // otherwise it is the return value the body recorded.
        Value result = return_object ? (run->prototype ? run->prototype.value() : Value()) : run->return_result_value;
        if (completion)
            interpretation.post(std::move(completion), std::move(result));
    };
    if (body)
        body->call(run.get(), std::move(finished));
    else
        finished(Value());  // a function without a body returns nothing
}

void call_callback(Interpretation& interpretation, Value const& callee, std::vector<Value> const& host_values,
    Completion completion)
{
    std::lock_guard guard(interpretation.lock());
    std::vector<Value> arguments;
    arguments.reserve(host_values.size());
    for (Value const& value : host_values)
        arguments.push_back(make_into_objects(value));
    call_function(interpretation, callee, HostList::make({ HostList::make(std::move(arguments)) }), false, false,
        std::move(completion));
}

}
