#include "interpreter/HostFunctions.h"

#include "interpreter/Calls.h"
#include "interpreter/HostServices.h"
#include "interpreter/Interpretation.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/Operators.h"
#include "support/Base64.h"
#include "support/Unicode.h"

namespace zentu {

namespace {

using Arguments = std::vector<Value>;

thread_local int t_guard_depth = 0;

ScriptFunction* function_of(Value const& value)
{
    Value resolved = resolve_variable_return(value);
    return resolved.is_heap(HeapObject::Type::ScriptFunction) ? static_cast<ScriptFunction*>(resolved.as_heap()) : nullptr;
}

Value parameter_list(std::vector<Value> arguments) { return HostList::make({ HostList::make(std::move(arguments)) }); }

// Tears down a finished scope and, repeatedly, its finished ancestors up to
// (not including) the global scope or a scope whose name marks it as kept.
void unset_finished_scope(ScriptObject* scope, ScriptObject* global)
{
    while (scope && scope->is_script_function()) {
        auto* function = static_cast<ScriptFunction*>(scope);
        if (!function->completed_execution)
            return;
        Ref<ScriptObject> parent = function->parent_context.strong();
        function->unset();
        function->unset_script_function();
        if (!parent || parent.get() == global || make_into_string(parent->identifier).find(u"__") != Text::npos)
            return;
        scope = parent.get();
    }
}

}

NativeFailureGuard::NativeFailureGuard() { ++t_guard_depth; }
NativeFailureGuard::~NativeFailureGuard() { --t_guard_depth; }
bool NativeFailureGuard::active() { return t_guard_depth > 0; }

std::vector<NativeFunction> interpreter_functions(Interpretation& interpretation)
{
    Interpretation* in = &interpretation;
    return {
        { u"sort", arguments_body([in](Arguments const& a) {
              ScriptObject* array = script_object_of(argument(a, 0));
              Value comparator = argument(a, 1);
              if (array && comparator.is_heap(HeapObject::Type::ScriptFunction))
                  array->sort([&](Value const& x, Value const& y) { return in->call_and_wait(comparator, { x, y }); });
              // A comparator that is not a function, or that never answers,
              // leaves the array as it was.
              return Value();
          }) },
        { u"get_layout", arguments_body([in](Arguments const&) {
              // A run without a window has no layout at all; a run that
              // followed a restart has a window but no item of its own.
              Value item = in->main_layout_item();
              return item.is_missing() ? in->host_services().main_layout_item() : item;
          }) },
        { u"quit_application", arguments_body([in](Arguments const&) {
              in->host_services().quit_application();
              return Value();
          }) },
        { u"get_function_parent", arguments_body([](Arguments const& a) {
              ScriptObject* object = script_object_of(resolved_argument(a, 0));
              Value member = object ? object->get_dictionary_value(resolved_argument(a, 1), false, false) : Value();
              ScriptFunction* function = function_of(member);
              log_line("result is : %@ - %@", { member, function ? Value::string(function->debug_text) : Value() });
              return member.is_missing() ? null_text() : member;
          }) },
        { u"set_call_count", arguments_body([](Arguments const& a) {
              if (ScriptFunction* function = function_of(argument(a, 0)))
                  function->call_count = number_form(argument(a, 1));
              return null_text();
          }) },
        { u"dispose_parent", arguments_body([in](Arguments const& a) {
              Ref<ScriptFunction> function(function_of(argument(a, 0)));
              if (function) {
                  if (Ref<ScriptObject> parent = function->parent_context.strong()) {
                      function->completed_execution = true;
                      unset_finished_scope(parent.get(), &in->global_context());
                      function->unset();
                  }
              }
              return null_text();
          }) },
        { u"once", arguments_body([in](Arguments const& a) {
              Ref<ScriptFunction> function(function_of(argument(a, 0)));
              // Steps run one at a time under the interpreter lock, so the
              // check and the set cannot be split by another caller.
              if (function && !function->has_run_once) {
                  function->has_run_once = true;
                  call_function(*in, function.value(), parameter_list(Arguments(a.begin() + 1, a.end())), false, false, {});
              }
              return Value();
          }) },
        { u"dispatch", arguments_body([in](Arguments const& a) {
              Ref<ScriptFunction> function(function_of(argument(a, 0)));
              if (function)
                  in->dispatch(function.value(), to_json_structure(resolved_argument(a, 1)));
              return null_text();
          }) },
        { u"trycatch", arguments_body([in](Arguments const& a) {
              Value callee = resolved_argument(a, 0);
              while (callee.is_list() && !callee.as_list().items().empty())
                  callee = resolve_variable_return(callee.as_list().items().front());
              if (function_of(callee)) {
                  NativeFailureGuard guard;
                  try {
                      call_function(*in, callee, parameter_list({}), false, false, {});
                  } catch (...) {
                  }
              }
              return Value();
          }) },
        { u"set_app_property", arguments_body([in](Arguments const& a) {
              in->set_application_property(interpreter_to_json(resolved_argument(a, 0)), interpreter_to_json(resolved_argument(a, 1)));
              return Value();
          }) },
        { u"device_id", arguments_body([](Arguments const&) { return Value(); }) },
        { u"send_result", arguments_body([in](Arguments const& a) {
              Value text = resolved_argument(a, 0);
              if (!text.is_string())
                  return Value();  // only text goes to the page
              std::string encoded = base64_encode(percent_encode_query(utf16_to_utf8(text.as_string())));
              in->host_services().evaluate_in_page("app.receive_messages('" + encoded + "');");
              return Value();
          }) },
        { u"assign_global_callback", arguments_body([in](Arguments const& a) {
              in->set_global_callback(make_into_string(resolved_argument(a, 0)), resolved_argument(a, 1));
              return null_text();
          }) },
        { u"send_depr", [in](Value const& parameter_values, ScriptFunction&) {
             log_line("send %@", { parameter_values });
             Arguments a = call_arguments(parameter_values);
             in->host_services().send_page_message(resolved_argument(a, 0), interpreter_to_json(resolved_argument(a, 1)), resolved_argument(a, 2));
             return Value();
         } },
        { u"set_ws_server", arguments_body([in](Arguments const& a) {
              in->host_services().start_websocket_server(*in, utf16_to_utf8(string_form(argument(a, 0))),
                  number_form(argument(a, 1)), resolved_argument(a, 2));
              return Value::integer(1);
          }) },
        { u"request", arguments_body([in](Arguments const& a) {
              Value url = Value::string(string_form(argument(a, 0)));
              log_line("make request : %@", { url });
              in->request(utf16_to_utf8(url.as_string()), resolved_argument(a, 1));
              return null_text();
          }) },
    };
}

}
