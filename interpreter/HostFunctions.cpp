/*
 * Builds the table of native functions that scripts of one interpretation can call, each a name
 * paired with a lambda that keeps a pointer to that interpretation. Most bodies go through
 * arguments_body, resolve their arguments and hand the work to the host or its services. The sort
 * body instead keeps the call's completion and answers through ComparatorSort, a merge sort whose
 * comparisons are ordinary script calls. Helpers list the machine's IPv4 addresses and tear down
 * chains of finished scopes. NativeFailureGuard keeps a per-thread count of guarded native calls,
 * which trycatch raises while its callee runs.
 */
#include "interpreter/HostFunctions.h"

#include "interpreter/Calls.h"
#include "interpreter/HostServices.h"
#include "interpreter/Interpretation.h"
#include "interpreter/ProgramHost.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/MergeSort.h"
#include "objects/Operators.h"
#include "support/Base64.h"
#include "support/Unicode.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace zentu {

namespace {

using Arguments = std::vector<Value>;

// Count of NativeFailureGuards open on this thread; nested guards add up, and active() holds while
// any is open.
thread_local int t_guard_depth = 0;

// The IPv4 addresses of this computer's interfaces that are up, other than
// loopback: where other devices on the network can reach a server that
// listens on 0.0.0.0.
Value local_addresses()
{
    std::vector<Value> found;
    ifaddrs* list = nullptr;
    // When the interface list cannot be read, scripts get an empty list rather than an error, and
    // there is nothing to free.
    if (getifaddrs(&list) != 0)
        return HostList::make({});
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Entries may lack an address; those, non-IPv4 ones, interfaces that are down, and
        // loopback are skipped.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        // INET_ADDRSTRLEN fits a dotted quad and its terminator; an address that fails to convert
        // is left out.
        char text[INET_ADDRSTRLEN] = {};
        auto const* address = reinterpret_cast<sockaddr_in const*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            found.push_back(Value::string_from_utf8(text));
    }
    // Freed only after every address text has been copied into a Value.
    freeifaddrs(list);
    return HostList::make(std::move(found));
}

// Wraps the arguments one level deeper, as the parameter value that call_function receives here:
// {a, b} becomes [[a, b]].
Value parameter_list(std::vector<Value> arguments) { return HostList::make({ HostList::make(std::move(arguments)) }); }

// Tears down a finished scope and, repeatedly, its finished ancestors up to
// (not including) the global scope or a scope whose name marks it as kept.
void unset_finished_scope(ScriptObject* scope, ScriptObject* global)
{
    while (scope && scope->is_script_function()) {
        auto* function = static_cast<ScriptFunction*>(scope);
        // The walk stops at the first scope still running, so the ancestors of an unfinished scope
        // stay intact.
        if (!function->completed_execution)
            return;
        // The parent is held strongly before teardown so the walk can go on from it afterwards.
        Ref<ScriptObject> parent = function->parent_context.strong();
        function->unset();
        function->unset_script_function();
        // Example: a finished scope whose parent is named "__root" is torn down while the parent
        // stays; a null parent or the global scope also ends the walk.
        if (!parent || parent.get() == global || make_into_string(parent->identifier).find(u"__") != Text::npos)
            return;
        scope = parent.get();
    }
}

// A sort whose comparator is called like any script function: each answer
// continues the sort from the step that delivers it, so no thread waits for
// a comparison and the lock never changes hands for one. The call that
// started the sort answers once the array holds the result.
class ComparatorSort {
public:
    static void start(Interpretation& interpretation, Ref<ScriptObject> array, Value comparator, Completion sorted)
    {
        // Elements are resolved before sorting, so the comparator sees values rather than variable
        // returns.
        std::vector<Value> items;
        items.reserve(array->elements().size());
        for (Value const& element : array->elements())
            items.push_back(resolve_variable_return(element));
        // Shared ownership lets every pending comparison callback keep the sort alive until its
        // answer arrives.
        auto sort = std::make_shared<ComparatorSort>(interpretation, std::move(array), std::move(comparator),
            std::move(items), std::move(sorted));
        ask(sort);
    }

    ComparatorSort(Interpretation& interpretation, Ref<ScriptObject> array, Value comparator, std::vector<Value> items,
        Completion sorted)
        : m_interpretation(interpretation)
        , m_array(std::move(array))
        , m_comparator(std::move(comparator))
        , m_merge(std::move(items))
        , m_sorted(std::move(sorted))
    {
    }

private:
    // Asks for comparisons until one answers later (its answer calls this
    // again) or the sort is done. A native comparator answers during the
    // call; its answers are taken in this loop rather than by recursion.
    static void ask(std::shared_ptr<ComparatorSort> const& sort)
    {
        // A comparator answering inside call_function sets m_answered while m_asking is true, so
        // the loop takes the next pair; one answering later finds m_asking false and calls ask
        // itself, continuing the sort from that step.
        while (!sort->m_merge.done()) {
            sort->m_answered = false;
            sort->m_asking = true;
            call_function(sort->m_interpretation, sort->m_comparator,
                parameter_list({ sort->m_merge.first(), sort->m_merge.second() }), false, false, [sort](Value answer) {
                    sort->m_merge.answer(answer);
                    sort->m_answered = true;
                    if (!sort->m_asking)
                        ask(sort);
                });
            sort->m_asking = false;
            if (!sort->m_answered)
                return;
        }
        // The array changes only once every comparison is answered, all at once, with the merged
        // order.
        sort->m_array->elements() = sort->m_merge.take();
        // Moving the completion out means it runs at most once, even if ask is entered again.
        if (Completion sorted = std::move(sort->m_sorted))
            sorted(Value());
    }

    Interpretation& m_interpretation;
    Ref<ScriptObject> m_array;
    Value m_comparator;
    MergeSort m_merge;
    Completion m_sorted;
    bool m_asking { false };
    bool m_answered { false };
};

}

NativeFailureGuard::NativeFailureGuard() { ++t_guard_depth; }
NativeFailureGuard::~NativeFailureGuard() { --t_guard_depth; }
bool NativeFailureGuard::active() { return t_guard_depth > 0; }

std::vector<NativeFunction> interpreter_functions(Interpretation& interpretation)
{
    Interpretation* in = &interpretation;
    return {
        { u"sort", [in](Value const& parameter_values, ScriptFunction&) {
              // The call's completion is taken only for a valid array and function; the sort then
              // answers through it, while this body returns at once.
              Arguments a = call_arguments(parameter_values);
              ScriptObject* array = script_object_of(argument(a, 0));
              Value comparator = argument(a, 1);
              // A comparator that is not a function leaves the array as it
              // was.
              if (array && comparator.is_function())
                  ComparatorSort::start(*in, Ref<ScriptObject>(array), std::move(comparator), take_call_completion());
              return Value();
          } },
        { u"get_layout", arguments_body([in](Arguments const&) { return in->host().main_layout_item(); }) },
        { u"quit_application", arguments_body([in](Arguments const&) {
              in->host().services().quit_application();
              return Value();
          }) },
        { u"get_function_parent", arguments_body([](Arguments const& a) {
              ScriptObject* object = script_object_of(resolved_argument(a, 0));
              Value member = object ? object->get_dictionary_value(resolved_argument(a, 1), false, false) : Value();
              ScriptFunction* function = script_function_of(resolve_variable_return(member));
              log_line("result is : %@ - %@", { member, function ? Value::string(function->debug_text) : Value() });
              // A member that is missing is reported as null text instead.
              return member.is_missing() ? null_text() : member;
          }) },
        { u"set_call_count", arguments_body([](Arguments const& a) {
              // A first argument that is not a function leaves everything unchanged.
              if (ScriptFunction* function = script_function_of(resolve_variable_return(argument(a, 0))))
                  function->call_count = number_form(argument(a, 1));
              return null_text();
          }) },
        { u"dispose_parent", arguments_body([in](Arguments const& a) {
              Ref<ScriptFunction> function(script_function_of(resolve_variable_return(argument(a, 0))));
              if (function) {
                  if (Ref<ScriptObject> parent = function->parent_context.strong()) {
                      // The function is marked finished so unset_finished_scope starts from its
                      // parent chain; the function itself is torn down last.
                      function->completed_execution = true;
                      unset_finished_scope(parent.get(), &in->global_context());
                      function->unset();
                  }
              }
              return null_text();
          }) },
        { u"once", arguments_body([in](Arguments const& a) {
              Ref<ScriptFunction> function(script_function_of(resolve_variable_return(argument(a, 0))));
              // Steps run one at a time under the interpreter lock, so the
              // check and the set cannot be split by another caller.
              if (function && !function->has_run_once) {
                  function->has_run_once = true;
                  // Every argument after the function is passed on to it, and the call's result is
                  // not awaited.
                  call_function(*in, function.value(), parameter_list(Arguments(a.begin() + 1, a.end())), false, false, {});
              }
              return Value();
          }) },
        { u"dispatch", arguments_body([in](Arguments const& a) {
              Ref<ScriptFunction> function(script_function_of(resolve_variable_return(argument(a, 0))));
              if (function)
                  in->host().dispatch(function.value(), to_json_structure(resolved_argument(a, 1)));
              return null_text();
          }) },
        { u"trycatch", arguments_body([in](Arguments const& a) {
              Value callee = resolved_argument(a, 0);
              // Nested non-empty lists are unwrapped by their first item: [[f]] ends at f.
              while (callee.is_list() && !callee.as_list().items().empty())
                  callee = resolve_variable_return(callee.as_list().items().front());
              if (resolve_variable_return(callee).is_function()) {
                  // The guard stays open for the whole call, so native code reached from it sees
                  // active(); any exception is swallowed and the call yields an empty value.
                  NativeFailureGuard guard;
                  try {
                      call_function(*in, callee, parameter_list({}), false, false, {});
                  } catch (...) {
                  }
              }
              return Value();
          }) },
        { u"set_app_property", arguments_body([in](Arguments const& a) {
              in->host().set_application_property(interpreter_to_json(resolved_argument(a, 0)), interpreter_to_json(resolved_argument(a, 1)));
              return Value();
          }) },
        { u"device_id", arguments_body([](Arguments const&) { return Value(); }) },
        { u"send_result", arguments_body([in](Arguments const& a) {
              Value text = resolved_argument(a, 0);
              if (!text.is_string())
                  return Value();  // only text goes to the page
              // Text is turned into UTF-8, percent-encoded, then base64-encoded, so only base64
              // characters appear inside the quoted page call.
              std::string encoded = base64_encode(percent_encode_query(utf16_to_utf8(text.as_string())));
              in->host().services().evaluate_in_page("app.receive_messages('" + encoded + "');");
              return Value();
          }) },
        { u"assign_global_callback", arguments_body([in](Arguments const& a) {
              in->host().set_global_callback(make_into_string(resolved_argument(a, 0)), resolved_argument(a, 1));
              return null_text();
          }) },
        { u"send_depr", [in](Value const& parameter_values, ScriptFunction&) {
             // Logs the raw parameter value before it is split into arguments.
             log_line("send %@", { parameter_values });
             Arguments a = call_arguments(parameter_values);
             in->host().services().send_page_message(resolved_argument(a, 0), interpreter_to_json(resolved_argument(a, 1)), resolved_argument(a, 2));
             return Value();
         } },
        { u"set_ws_server", arguments_body([in](Arguments const& a) {
              in->host().services().start_websocket_server(*in, utf16_to_utf8(string_form(argument(a, 0))),
                  number_form(argument(a, 1)), resolved_argument(a, 2));
              // Answers 1 whatever the server start does.
              return Value::integer(1);
          }) },
        { u"local_addresses", arguments_body([](Arguments const&) { return local_addresses(); }) },
        { u"request", arguments_body([in](Arguments const& a) {
              // The address is taken in string form before logging, so a non-text argument is
              // converted first.
              Value url = Value::string(string_form(argument(a, 0)));
              log_line("make request : %@", { url });
              in->host().request(utf16_to_utf8(url.as_string()), resolved_argument(a, 1));
              return null_text();
          }) },
    };
}

}
