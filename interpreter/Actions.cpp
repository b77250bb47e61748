/*
 * Runs the interpreter's actions by name. Each name maps to an `ActionEntry` holding a receiver
 * rule and a handler. `dispatch_action` first finds the action's precomputed flags, either cached
 * on the call or looked up by name. It then reshapes the operands: it may insert an empty
 * parameter list, append an empty argument list, or wrap the operands into one value list that
 * list readers may read directly. Next it picks the target (the control or the current context),
 * looks through return results, and chooses the receiver by the entry's rule before calling the
 * handler. A handler either sets `call.result` and returns Done, or hands its answer to the
 * completion and returns Later. Both tables are function-local statics built on first use.
 */
#include "interpreter/Actions.h"

#include "interpreter/Calls.h"
#include "interpreter/Controls.h"
#include "objects/Log.h"

#include "objects/DeferredEvaluation.h"
#include "objects/Operators.h"
#include "objects/OrderedMap.h"
#include "support/Unicode.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zentu {

namespace {

// Who receives an action's message, from the target (the control for the
// control actions, else the current context). docs/interpreter.md names
// the rules the same way, with their short names (T, RF, RC, RO).
enum class Receiver {
    Target,              // T: the target itself, whatever its kind
    FunctionOrParent,    // RF: a function, or an object's creating scope (parentContext)
    FunctionOrGlobal,    // RC: a function, or the global scope (the current context) for an object
    ObjectOrInputValue,  // RO: an object, or the target read as an input value
};

// A handler's view of one action: the call, whose `result` it sets, the operands, and the receiver
// chosen for it. An index past the end reads as a missing value, so handlers never check the
// operand count.
struct Dispatch {
    Value operand(size_t index) const { return index < operands.size() ? operands[index] : Value(); }
    // The operand itself, for an action that reads it once: a value list
    // taken this way is its own alone and may be extended in place.
    Value take(size_t index) const { return index < operands.size() ? std::move(operands[index]) : Value(); }
    // A missing operand counts as false.
    bool flag(size_t index) const { return index < operands.size() && truth(operands[index]); }

    ActionCall const& call;
    std::vector<Value>& operands;
    // Refers either to the target or to the `made` value in `dispatch_action`; both outlive the
    // handler call but not the handler's completion.
    Value const& receiver;
    // `operands` are the items of the one value list the action reads (and
    // there is at least one): the list itself was never made.
    bool listed { false };
};

// The receiver: the target itself, or another value, made into `made`.
Value const& choose_receiver(Receiver rule, Value const& target, Interpretation& interpretation, Value& made)
{
    // For a missing value of `rule`, `made` is returned as the caller passed it; from
    // `dispatch_action` that is missing, which ends the action with no result.
    switch (rule) {
    case Receiver::Target:
        return target;
    case Receiver::FunctionOrParent:
        if (target.is_function())
            return target;
        // An object answers its creating scope while that scope is still alive; otherwise, and for
        // anything that is neither function nor object, the receiver is missing.
        if (ScriptObject* object = script_object_of(target)) {
            Ref<ScriptObject> parent = object->parent_context.strong();
            made = parent ? parent.value() : Value();
        }
        return made;
    // Unlike RF, an object here yields the global scope and not its own parent; any other
    // non-function value leaves the receiver missing.
    case Receiver::FunctionOrGlobal:
        if (target.is_function())
            return target;
        if (script_object_of(target))
            made = Value::heap(&interpretation.global_context());
        return made;
    case Receiver::ObjectOrInputValue:
        if (script_object_of(target))
            return target;
        // A value that is not an object is still a receiver here, parsed as an input value, so RO
        // actions always get one unless parsing yields missing.
        made = parse_input_variable(target);
        return made;
    }
    return made;
}

// The statement list's value: the return result inside it, else the value
// of its last statement.
// The list readers below take either a value or, when it is a value list
// with items, its items.
Value return_result_of(std::vector<Value> const& items)
{
    // The first return result wins, wherever it stands. For example, [a, return(x), b] gives
    // return(x) and [a, b] gives b. `items` must not be empty: `return_result` checks this, and
    // the listed path only runs with at least one operand.
    for (auto const& item : items) {
        if (item.is_return_result())
            return item;
    }
    return items.back();
}

Value return_result(Value const& value)
{
    // A plain value, or an empty list, is its own result.
    if (!value.is_list() || value.as_list().items().empty())
        return value;
    return return_result_of(value.as_list().items());
}

// A dereference chain's value: the value after its first step.
Value return_result_dereference_of(std::vector<Value> const& items) { return items.size() == 1 ? items[0] : items[1]; }

Value return_result_dereference(Value const& value)
{
    // For example, [object, member, ...] gives member and [x] gives x; a non-list or empty list is
    // returned unchanged.
    if (!value.is_list() || value.as_list().items().empty())
        return value;
    return return_result_dereference_of(value.as_list().items());
}

Value last_of_list(Value const& value)
{
    if (!value.is_list() || value.as_list().items().empty())
        return value;
    return value.as_list().items().back();
}

// An argument list from (first argument, list of the remaining ones).
Value collect_parameters(Value value)
{
    // A one-item list is returned as the list itself, not its item, and neither path resolves it.
    if (!value.is_list() || value.as_list().items().size() == 1)
        return value;
    auto& items = value.as_list().items();
    // The arguments arrive nested, one level per argument: copying the rest
    // at each level would cost the square of their number. A rest made
    // here one level in, that nobody else holds, takes the first argument
    // in front instead (its own are resolved already).
    if (items.size() == 2 && items[1].is_list() && items[1].as_list().collected_arguments && value.as_heap()->is_sole_reference()
        && items[1].as_heap()->is_sole_reference()) {
        // Moving the rest out of the outer list changes it, which is allowed only because the
        // outer list has no other holder (checked above).
        Value rest = std::move(items[1]);
        Value const& first = items[0];
        // The first argument is resolved here, like every item on the copying path below. For
        // example, [a, [b, c]] with a collected rest becomes that same list holding [a, b, c].
        rest.as_list().prepend(first.is_variable_reference() ? resolve_variable_return(first) : first);
        return rest;
    }
    // The copying path: the first item, then the rest's items, or the rest itself when it is not a
    // list. For example, [a, b] gives [a, b], and [a, [b, c]] with an uncollected rest gives [a,
    // b, c].
    std::vector<Value> arguments;
    auto add = [&](Value const& item) {
        arguments.push_back(item.is_variable_reference() ? resolve_variable_return(item) : item);
    };
    if (!items.empty())
        add(items[0]);
    if (items.size() > 1) {
        if (items[1].is_list()) {
            for (auto const& rest : items[1].as_list().items())
                add(rest);
        } else {
            add(items[1]);
        }
    }
    Value collected = HostList::make(std::move(arguments));
    // Marks the result so that the next level out may extend it in place instead of copying it.
    collected.as_list().collected_arguments = true;
    return collected;
}

// The declared parameters: names, or parameter records with a default.
std::vector<Value> parameter_names(Value const& list)
{
    // A missing list declares no parameters, and a single non-list value is one name.
    if (list.is_missing())
        return {};
    if (!list.is_list())
        return { list };
    // Parameter lists nest one level per parameter: the open ones wait on
    // a stack of their own, however many parameters there are.
    std::vector<Value> names;
    // A stack of (list, next index) pairs walks the nesting depth-first. For example, [a, [b,
    // [c]]] gives a, b, c in that order, and missing items are skipped.
    std::vector<std::pair<HostList const*, size_t>> open { { &list.as_list(), 0 } };
    while (!open.empty()) {
        auto& [current, position] = open.back();
        if (position == current->items().size()) {
            open.pop_back();
            continue;
        }
        // `position` is advanced before any push, because `emplace_back` may move the stack and
        // leave `current` and `position` dangling.
        Value const& item = current->items()[position++];
        if (item.is_list())
            open.emplace_back(&item.as_list(), 0);  // `current` is not used after
        else if (!item.is_missing())
            names.push_back(item);
    }
    return names;
}

Value class_reference(ScriptObject* scope, Value const& name)
{
    // Asks at most two scopes: the given one and its parent. An object inside an object inside a
    // function therefore gets a missing value. A null scope also gives a missing value.
    for (int hops = 0; scope && hops < 2; ++hops) {
        if (scope->is_script_function())
            return static_cast<ScriptFunction*>(scope)->class_reference(make_into_string(name)).value();
        scope = scope->parent_context.strong().get();  // a plain object forwards to its scope
    }
    return Value();
}

// Evaluates an operand that may be deferred, then hands its truth on.
template<typename Then>
void truth_of(Value const& operand, Then then)
{
    // A deferred operand is evaluated first with no context, and `then` runs when its value
    // arrives, possibly after this function has returned. Any other operand is tested at once.
    if (DeferredEvaluation* deferred = as_deferred(operand)) {
        deferred->call(nullptr, [then = std::move(then)](Value value) mutable { then(truth(value)); });
        return;
    }
    then(truth(operand));
}

// The name a call was written with: the member or variable just before
// its argument list ("->upper", "$f"), or nothing for a call of an
// expression ("$a[0](1)").
std::string called_name(ActionCall const& call)
{
    ParseTree const& tree = call.interpretation.tree();
    // A node index outside the tree gives no name.
    if (call.node >= tree.node_count())
        return {};
    TextView text(tree.source());
    // The scan runs backwards from the start of the call node, clamped to the source length.
    size_t end = std::min<size_t>(tree.node(call.node).start, text.size());
    size_t begin = end;
    // For example, in "$f(1)" the scan from "(" passes over "f" and then takes the "$", giving
    // "$f". In "$a[0](1)" the character before "(" is "]", so no name is found.
    while (begin > 0 && is_name_character(text[begin - 1]))
        --begin;
    if (begin == end)
        return {};
    if (begin > 0 && text[begin - 1] == u'$')
        --begin;
    else if (begin > 1 && text[begin - 1] == u'>' && text[begin - 2] == u'-')
        begin -= 2;
    return utf16_to_utf8(text.substr(begin, end - begin));
}

// One line for a call of something that is not a function, naming what was
// called and where.
void report_not_a_function(ActionCall const& call)
{
    std::string name = called_name(call);
    // With no name found, the line reads "a value".
    Value shown = Value::string_from_utf8(name.empty() ? "a value" : name);
    // When the node has no known position, the shorter form without "at" is logged.
    std::string place = call.interpretation.source_position(call.node);
    if (place.empty())
        log_line("not a function : %@", { shown });
    else
        log_line("not a function : %@ at %@", { shown, Value::string_from_utf8(place) });
}

using Handler = ActionOutcome (*)(Dispatch const&, Completion&);

struct ActionEntry {
    Receiver receiver;
    Handler handler;
};

// `op` is the operator passed to the scope: '.' for appending, or an arithmetic sign. Receivers
// that are not functions leave the result unset.
template<char16_t op>
ActionOutcome compound_assignment(Dispatch const& d, Completion&)
{
    if (ScriptFunction* scope = script_function_of(d.receiver))
        d.call.result = scope->set_variable_value_addition(d.operand(0), d.operand(1), op);
    return ActionOutcome::Done;
}

template<char16_t op>
ActionOutcome arithmetic(Dispatch const& d, Completion&)
{
    // Division is computed at once, and a missing right operand makes '-' unary. Every other
    // operator, modulo and string '.' included, builds a value list of (left, op, right) from the
    // moved operands.
    if (op == u'/')
        d.call.result = numeric_division(d.operand(0), d.operand(1));
    else if (op == u'-' && d.operand(1).is_missing())
        d.call.result = unary_minus(d.take(0));  // -a: the operand arrives alone
    else
        d.call.result = build_value_list(d.take(0), op, d.take(1));
    return ActionOutcome::Done;
}

template<Value (*compare)(Value const&, Value const&)>
ActionOutcome comparison(Dispatch const& d, Completion&)
{
    d.call.result = compare(d.operand(0), d.operand(1));
    return ActionOutcome::Done;
}

template<bool is_and>
ActionOutcome logical(Dispatch const& d, Completion& later)
{
    // `right` is copied before `later` is moved into the closure. The right operand is evaluated
    // only when the left one does not decide the answer.
    Value right = d.operand(1);
    truth_of(d.operand(0), [right, later = std::move(later)](bool left) mutable {
        // For example, && with a false left, or || with a true left, answers at once (0 and 1
        // respectively). Otherwise the answer is the truth of the right operand. The result is
        // always a number, 0 or 1.
        if (left != is_and) {
            later(Value::number(left ? 1 : 0));
            return;
        }
        truth_of(right, [later = std::move(later)](bool value) { later(Value::number(value ? 1 : 0)); });
    });
    // Always Later, even when both truths were known at once and `later` has already run.
    return ActionOutcome::Later;
}

std::unordered_map<std::string_view, ActionEntry> const& action_table()
{
    // Built once, on first use; the keys view string literals, so they stay valid for the
    // program's lifetime.
    static std::unordered_map<std::string_view, ActionEntry> const table {
        { "set_variable_value", { Receiver::FunctionOrParent, [](Dispatch const& d, Completion&) {
              // A function scope takes three flags and an object takes one. Any other receiver
              // leaves the result unset.
              if (ScriptFunction* scope = script_function_of(d.receiver))
                  d.call.result = scope->set_variable_value(d.operand(0), d.operand(1), d.flag(2), d.flag(3), d.flag(4));
              else if (ScriptObject* object = script_object_of(d.receiver))
                  d.call.result = object->set_variable_value(d.operand(0), d.operand(1), d.flag(2));
              return ActionOutcome::Done;
          } } },
        { "set_variable_value_in_context", { Receiver::Target, [](Dispatch const& d, Completion&) {
              if (ScriptFunction* scope = script_function_of(d.receiver)) {
                  // defineInContext counts only when the inputParameter flag is given.
                  bool define = d.operands.size() > 3 && d.flag(2);
                  d.call.result = scope->set_variable_value(d.operand(0), d.operand(1), define, d.flag(3), d.flag(4));
              } else if (ScriptObject* object = script_object_of(d.receiver)) {
                  // A class body: the default becomes a member.
                  object->set_dictionary_value(d.operand(0), d.operand(1), d.call.contexts.function_context.get());
                  // The answer is a reference to the new member, so that later actions can address
                  // it.
                  d.call.result = VariableReference::make(d.operand(0), object, true);
              }
              return ActionOutcome::Done;
          } } },
        { "set_variable_value_append", { Receiver::FunctionOrParent, compound_assignment<u'.'> } },
        { "set_variable_value_addition", { Receiver::FunctionOrParent, compound_assignment<u'+'> } },
        { "set_variable_value_subtraction", { Receiver::FunctionOrParent, compound_assignment<u'-'> } },
        { "set_variable_value_multiplication", { Receiver::FunctionOrParent, compound_assignment<u'*'> } },
        { "set_variable_value_division", { Receiver::FunctionOrParent, compound_assignment<u'/'> } },
        { "set_variable_increment", { Receiver::FunctionOrParent, [](Dispatch const& d, Completion&) {
              // Increment and decrement act only on function scopes; for other receivers the
              // result is left unset.
              if (ScriptFunction* scope = script_function_of(d.receiver))
                  d.call.result = scope->set_variable_increment(d.operand(0));
              return ActionOutcome::Done;
          } } },
        { "set_variable_decrement", { Receiver::FunctionOrParent, [](Dispatch const& d, Completion&) {
              if (ScriptFunction* scope = script_function_of(d.receiver))
                  d.call.result = scope->set_variable_decrement(d.operand(0));
              return ActionOutcome::Done;
          } } },
        { "script_push_array", { Receiver::FunctionOrParent, [](Dispatch const& d, Completion&) {
              if (ScriptFunction* scope = script_function_of(d.receiver))
                  scope->script_push_array(d.operand(0), d.operand(1));
              return ActionOutcome::Done;
          } } },
        { "numeric_addition", { Receiver::FunctionOrGlobal, arithmetic<u'+'> } },
        { "numeric_subtraction", { Receiver::FunctionOrGlobal, arithmetic<u'-'> } },
        { "numeric_multiplication", { Receiver::FunctionOrGlobal, arithmetic<u'*'> } },
        { "numeric_division", { Receiver::FunctionOrGlobal, arithmetic<u'/'> } },
        { "numeric_modulo", { Receiver::FunctionOrGlobal, arithmetic<u'%'> } },
        { "string_addition", { Receiver::FunctionOrGlobal, arithmetic<u'.'> } },
        { "set_paranthesis", { Receiver::FunctionOrParent, [](Dispatch const& d, Completion&) {
              d.call.result = set_paranthesis(d.operand(0));
              return ActionOutcome::Done;
          } } },
        { "equals", { Receiver::Target, comparison<equals> } },
        { "inequality", { Receiver::Target, comparison<inequality> } },
        { "equals_strong", { Receiver::Target, comparison<equals_strong> } },
        { "inequality_strong", { Receiver::Target, comparison<inequality_strong> } },
        { "greater", { Receiver::Target, comparison<greater> } },
        { "less", { Receiver::Target, comparison<less> } },
        { "greater_equals", { Receiver::Target, comparison<greater_equals> } },
        { "less_equals", { Receiver::Target, comparison<less_equals> } },
        { "or_condition", { Receiver::Target, logical<false> } },
        { "and_condition", { Receiver::Target, logical<true> } },
        { "negate_value", { Receiver::Target, [](Dispatch const& d, Completion&) {
              d.call.result = negate_value(d.operand(0));
              return ActionOutcome::Done;
          } } },
        { "negative_value", { Receiver::Target, [](Dispatch const& d, Completion&) {
              d.call.result = Value::number(-double(float(number_of(d.operand(0)))));
              return ActionOutcome::Done;
          } } },
        { "set_string", { Receiver::Target, [](Dispatch const& d, Completion&) {
              d.call.result = Value::string(make_into_string(d.operand(0)));
              return ActionOutcome::Done;
          } } },
        { "return_result", { Receiver::Target, [](Dispatch const& d, Completion&) {
              // When listed, the operands are already the list's items.
              d.call.result = d.listed ? return_result_of(d.operands) : return_result(d.operand(0));
              return ActionOutcome::Done;
          } } },
        { "return_result_dereference", { Receiver::ObjectOrInputValue, [](Dispatch const& d, Completion&) {
              d.call.result = d.listed ? return_result_dereference_of(d.operands) : return_result_dereference(d.operand(0));
              return ActionOutcome::Done;
          } } },
        { "return_value_result", { Receiver::FunctionOrParent, [](Dispatch const& d, Completion&) {
              // Wrapping the resolved value lets `return_result_of` pick it out of a statement
              // list.
              d.call.result = ReturnResult::make(resolve(d.operand(0)));
              return ActionOutcome::Done;
          } } },
        { "collect_parameters", { Receiver::Target, [](Dispatch const& d, Completion&) {
              // `take` leaves the list with a single holder, which `collect_parameters` needs in
              // order to extend it in place.
              d.call.result = collect_parameters(d.take(0));
              return ActionOutcome::Done;
          } } },
        { "return_parameter_input", { Receiver::Target, [](Dispatch const& d, Completion&) {
              d.call.result = d.operand(0);
              return ActionOutcome::Done;
          } } },
        { "return_parameter_input_identifier_value", { Receiver::Target, [](Dispatch const& d, Completion&) {
              // Without a default the name stands alone; with one, a map with "identifier" and
              // "value" entries is made.
              if (d.operand(1).is_missing()) {
                  d.call.result = d.operand(0);
              } else {
                  Ref<HostMap> record = HostMap::make();
                  record->entries().set(Value::string(Text(u"identifier")), d.operand(0));
                  record->entries().set(Value::string(Text(u"value")), d.operand(1));
                  d.call.result = record.value();
              }
              return ActionOutcome::Done;
          } } },
        { "set_variable_reference", { Receiver::Target, [](Dispatch const& d, Completion&) {
              if (ScriptObject* scope = script_object_of(d.receiver)) {
                  // Operand 2 and then operand 1 go to the constructor, in that order. The
                  // reference keeps the current function context.
                  auto* reference = new VariableReference(d.operand(0), Ref<ScriptObject>(scope), false, d.flag(2), d.flag(1));
                  reference->current_context = d.call.contexts.function_context;
                  d.call.result = Value::heap(reference);
              }
              return ActionOutcome::Done;
          } } },
        { "set_variable_reference_ignore", { Receiver::Target, [](Dispatch const& d, Completion&) {
              if (ScriptObject* scope = script_object_of(d.receiver)) {
                  auto* reference = new VariableReference(d.operand(0), Ref<ScriptObject>(scope), false, false, true);
                  reference->current_context = d.call.contexts.function_context;
                  d.call.result = Value::heap(reference);
              }
              return ActionOutcome::Done;
          } } },
        { "set_class_reference", { Receiver::Target, [](Dispatch const& d, Completion&) {
              // A receiver that is not an object passes null, which gives a missing value.
              d.call.result = class_reference(script_object_of(d.receiver), d.operand(0));
              return ActionOutcome::Done;
          } } },
        { "set_dictionary_value", { Receiver::Target, [](Dispatch const& d, Completion&) {
              if (ScriptObject* object = script_object_of(d.receiver))
                  object->set_dictionary_value(d.operand(0), d.operand(1), d.call.contexts.function_context.get());
              return ActionOutcome::Done;
          } } },
        { "script_array_push", { Receiver::Target, [](Dispatch const& d, Completion&) {
              if (ScriptObject* object = script_object_of(d.receiver))
                  object->push(d.operand(0));
              return ActionOutcome::Done;
          } } },
        { "set_condition", { Receiver::Target, [](Dispatch const& d, Completion&) {
              if (Control* control = as_control(d.receiver))
                  control->set_condition(d.operand(0), d.operand(1), d.operand(2));
              return ActionOutcome::Done;
          } } },
        { "set_else_condition", { Receiver::Target, [](Dispatch const& d, Completion&) {
              if (Control* control = as_control(d.receiver))
                  control->set_else_condition(d.operand(0));
              return ActionOutcome::Done;
          } } },
        { "set_sub_routine", { Receiver::Target, [](Dispatch const& d, Completion&) {
              if (Control* control = as_control(d.receiver))
                  control->set_sub_routine(d.operand(0));
              return ActionOutcome::Done;
          } } },
        { "set_parameters", { Receiver::Target, [](Dispatch const& d, Completion&) {
              if (ScriptFunction* function = script_function_of(d.receiver)) {
                  // Operand 0 is the parameter list, which `dispatch_action` fills with an empty
                  // list when only the body was given. Operand 1 is the body. The answer is the
                  // function itself.
                  function->declare_parameters(parameter_names(d.operand(0)));
                  function->script_index_reference = d.operand(1);
                  d.call.result = d.receiver;
              }
              return ActionOutcome::Done;
          } } },
        { "set_parameters_named", { Receiver::Target, [](Dispatch const& d, Completion&) {
              ScriptFunction* function = script_function_of(d.receiver);
              if (!function)
                  return ActionOutcome::Done;
              // Without a parameter list the body stands in its place.
              bool no_parameters = d.operands.size() == 2 || as_deferred(d.operand(1));
              Value body = no_parameters ? d.operand(1) : d.operand(2);
              function->declare_parameters(no_parameters ? std::vector<Value>() : parameter_names(d.operand(1)));
              function->script_index_reference = body;
              function->identifier = d.operand(0);
              // A function that belongs to a class also becomes a member of that class under its
              // name.
              if (function->class_value_class)
                  function->class_value_class->set_member(d.operand(0), d.receiver);
              d.call.result = d.receiver;
              return ActionOutcome::Done;
          } } },
        { "call_script_function_sub", { Receiver::Target, [](Dispatch const& d, Completion& later) {
              // The callee is the receiver when it is a function called with
              // a parameter list; otherwise the first operand.
              bool receiver_is_callee = d.receiver.is_function() && (d.operand(0).is_list() || d.operand(0).is_missing());
              // For example, with a function receiver and a list in operand 0, the parameters are
              // operand 0 and the flags are operands 1 and 2. Otherwise the callee is operand 0,
              // the parameters are operand 1 and the flags are operands 2 and 3. The empty list
              // appended by `dispatch_action` makes a call with no operands take the first form.
              size_t first = receiver_is_callee ? 0 : 1;
              Value callee = receiver_is_callee ? d.receiver : d.operand(0);
              Value parameters = d.operand(first);
              Value const* bare = &callee;
              // Only the check looks through return-result wrappers; the callee is passed on as it
              // came.
              while (bare->is_return_result())
                  bare = &bare->as_return_result().result();
              if (!bare->is_function()) {
                  // A call of a missing member or of a value goes on with
                  // no value, as it does where the receiver itself is
                  // missing; stopping here would end the whole chain
                  // silently, loops and callers included.
                  report_not_a_function(d.call);
                  later(Value());
                  return ActionOutcome::Later;
              }
              // The call depth and node travel with the call, so that nested calls and reports can
              // place themselves.
              call_function(d.call.interpretation, callee, parameters.is_missing() ? HostList::make({}) : parameters,
                  d.flag(first + 1), d.flag(first + 2), std::move(later), { d.call.contexts.call_depth, d.call.node });
              return ActionOutcome::Later;
          } } },
        { "call_script_function", { Receiver::Target, [](Dispatch const&, Completion&) {
              return ActionOutcome::Done;  // never produced by the grammar; answers nothing
          } } },
        { "call_script_function_reference", { Receiver::FunctionOrParent, [](Dispatch const&, Completion&) {
              // Only logs a line, and leaves the result unset.
              log_line("callScriptFunctionReference---", {});
              return ActionOutcome::Done;
          } } },
        { "call_script_function_sub_reference", { Receiver::Target, [](Dispatch const&, Completion&) {
              log_line("call scriptfunciton sub ref", {});
              return ActionOutcome::Done;
          } } },
        { "get_array_value_context", { Receiver::ObjectOrInputValue, [](Dispatch const& d, Completion&) {
              if (ScriptObject* object = script_object_of(d.receiver))
                  d.call.result = object->get_array_value_context(d.operand(0), d.flag(1), d.call.contexts.function_context.get());
              return ActionOutcome::Done;
          } } },
        { "get_array_value_context_reference", { Receiver::ObjectOrInputValue, [](Dispatch const& d, Completion&) {
              if (ScriptObject* object = script_object_of(d.receiver)) {
                  // Left empty when operand 1 is missing, so the object applies its own default.
                  std::optional<bool> return_reference;
                  if (!d.operand(1).is_missing())
                      return_reference = d.flag(1);
                  d.call.result = object->get_array_value_context_reference(d.operand(0), return_reference);
              }
              return ActionOutcome::Done;
          } } },
        { "set_object_identifier", { Receiver::Target, [](Dispatch const& d, Completion&) {
              // The class is registered by name in the scope that defines it.
              ScriptObject* class_object = script_object_of(d.receiver);
              if (!class_object)
                  return ActionOutcome::Done;
              // Only a function scope that is still alive registers the class; otherwise the name
              // is dropped.
              Ref<ScriptObject> scope = class_object->parent_context.strong();
              if (scope && scope->is_script_function())
                  static_cast<ScriptFunction*>(scope.get())->set_class_value(make_into_string(d.operand(0)), Ref<ScriptObject>(class_object));
              return ActionOutcome::Done;
          } } },
        { "set_prototype", { Receiver::Target, [](Dispatch const& d, Completion&) {
              ScriptObject* class_object = script_object_of(d.receiver);
              // The prototype is set only when both the class and the resolved operand are
              // objects.
              if (ScriptObject* parent = script_object_of(resolve_variable_return(d.operand(0))); class_object && parent)
                  class_object->prototype = Ref<ScriptObject>(parent);
              return ActionOutcome::Done;
          } } },
        { "set_access_flag", { Receiver::Target, [](Dispatch const& d, Completion&) {
              ScriptObject* class_object = script_object_of(d.receiver);
              Value word = d.operand(0);
              Value member = d.operand(1);
              if (!class_object)
                  return ActionOutcome::Done;
              // A property's flag is stored on the class by identifier, while a method keeps its
              // own; any other member is ignored.
              if (member.is_variable_reference())
                  class_object->access_flags().set(member.as_variable_reference().identifier(), word);
              else if (ScriptFunction* method = script_function_of(member))
                  method->access_flag = make_into_string(word);
              return ActionOutcome::Done;
          } } },
        { "new_instance", { Receiver::FunctionOrParent, [](Dispatch const& d, Completion& later) {
              ScriptObject* scope = script_object_of(d.receiver);
              ScriptObject* class_object = script_object_of(resolve_variable_return(d.operand(0)));
              // A missing scope or class answers a missing value through the completion, not Done,
              // because this action may answer later.
              if (!scope || !class_object) {
                  later(Value());
                  return ActionOutcome::Later;
              }
              Ref<ScriptObject> instance = make_instance(*class_object, *scope);
              // Each object along the instance's prototype chain is recorded with the
              // interpretation.
              for (ScriptObject* part = instance.get(); part; part = part->prototype.get())
                  d.call.interpretation.record_made(part);
              // The constructor, found along the chain, runs first; `new`
              // answers the instance whatever it returns.
              Value constructor = instance->get_dictionary_value(Value::string(Text(u"__construct")), false, false);
              if (!constructor.is_function()) {
                  later(instance.value());
                  return ActionOutcome::Later;
              }
              Value parameters = d.operand(1).is_missing() ? HostList::make({}) : d.operand(1);
              // The constructor's own return value is discarded; the completion receives the
              // instance.
              call_function(d.call.interpretation, constructor, parameters, false, false,
                  [instance, later = std::move(later)](Value) { later(instance.value()); },
                  { d.call.contexts.call_depth, d.call.node });
              return ActionOutcome::Later;
          } } },
        { "delete_property_reference", { Receiver::Target, [](Dispatch const& d, Completion&) {
              // delete $x[k]: the operand is the member's reference, possibly
              // wrapped in lists.
              Value target = d.operand(0);
              // For example, [[ref, x]] is reduced to ref by following first items. An empty list
              // stops the loop and is left as it is.
              while (target.is_list() && !target.as_list().items().empty()) {
                  Value first = target.as_list().items().front();
                  target = std::move(first);
              }
              if (target.is_variable_reference()) {
                  auto* reference = &target.as_variable_reference();
                  // A reference with no context deletes nothing.
                  if (reference->context())
                      reference->context()->delete_property(reference->identifier());
              }
              return ActionOutcome::Done;
          } } },
        // The four below are named only by labels the built-in grammar never
        // produces; a grammar of another language may use them.
        { "get_array_value", { Receiver::ObjectOrInputValue, [](Dispatch const& d, Completion&) {
              ScriptObject* object = script_object_of(d.receiver);
              Value name = d.operand(0);
              // The name must be a reference. Its member is looked up on the receiver, and then
              // the second operand, parsed as an input value, is looked up in that member.
              if (!object || !name.is_variable_reference())
                  return ActionOutcome::Done;
              Value container = object->get_dictionary_value(name.as_variable_reference().identifier());
              if (ScriptObject* inner = script_object_of(resolve_variable_return(container)))
                  d.call.result = inner->get_dictionary_value(parse_input_variable(d.operand(1)));
              return ActionOutcome::Done;
          } } },
        { "return_prop_result", { Receiver::Target, [](Dispatch const& d, Completion&) {
              // Takes the last item and resolves it when it is a reference;
              // `return_last_prop_result` below returns it as it stands.
              Value value = d.listed ? d.operands.back() : last_of_list(d.operand(0));
              d.call.result = value.is_variable_reference() ? resolve_variable_return(value) : value;
              return ActionOutcome::Done;
          } } },
        { "return_last_prop_result", { Receiver::Target, [](Dispatch const& d, Completion&) {
              d.call.result = d.listed ? d.operands.back() : last_of_list(d.operand(0));
              return ActionOutcome::Done;
          } } },
        { "set_property_reference", { Receiver::Target, [](Dispatch const& d, Completion&) {
              if (ScriptObject* object = script_object_of(d.receiver))
                  d.call.result = VariableReference::make(d.operand(0), object, true);
              return ActionOutcome::Done;
          } } },
        { "clone_object", { Receiver::Target, [](Dispatch const& d, Completion&) {
              if (ScriptObject* scope = script_object_of(d.receiver))
                  d.call.result = clone_object(d.operand(0), *scope);
              return ActionOutcome::Done;
          } } },
    };
    return table;
}

}

// Flags derived once from the action's name, so that a dispatch compares no strings beyond the
// single lookup.
struct ResolvedAction {
    ActionEntry const* entry { nullptr };  // none for a name the dispatcher does not know
    bool sets_parameters { false };        // a lone operand is the body: an empty parameter list goes first
    bool calls_sub { false };              // an empty list goes after the operands
    bool on_control { false };             // the enclosing control receives it
    bool reads_list { false };             // it reads its first operand as a value list and nothing else
    bool may_answer_later { false };       // it may answer through its completion (calls, `new`, && and ||)
};

ResolvedAction const* resolve_action(std::string_view name)
{
    // Has exactly one entry per name in the action table, each pointing at that name's table
    // entry.
    static std::unordered_map<std::string_view, ResolvedAction> const resolved = [] {
        std::unordered_map<std::string_view, ResolvedAction> all;
        for (auto const& [action, entry] : action_table()) {
            ResolvedAction& item = all[action];
            item.entry = &entry;
            item.sets_parameters = action == "set_parameters";
            item.calls_sub = action == "call_script_function_sub";
            item.on_control = action == "set_condition" || action == "set_else_condition" || action == "set_sub_routine";
            item.reads_list = action == "return_result" || action == "return_result_dereference" || action == "return_prop_result"
                || action == "return_last_prop_result";
            item.may_answer_later = action == "call_script_function_sub" || action == "new_instance" || action == "or_condition"
                || action == "and_condition";
        }
        return all;
    }();
    // The answer for an unknown name: every flag is false and the entry is null, so dispatch only
    // reshapes the operands and returns Done.
    static ResolvedAction const unknown;
    auto found = resolved.find(name);
    return found == resolved.end() ? &unknown : &found->second;
}

// A null action never answers later.
bool may_answer_later(ResolvedAction const* action) { return action && action->may_answer_later; }

ActionOutcome dispatch_action(ActionCall const& call, Completion later)
{
    // A call that carries its resolved action skips the name lookup.
    ResolvedAction const& action = call.resolved ? *call.resolved : *resolve_action(call.action);
    std::vector<Value>& operands = call.operands;
    // A lone operand is the body, so an empty parameter list is placed in front of it.
    if (action.sets_parameters && operands.size() == 1)
        operands.insert(operands.begin(), HostList::make({}));
    if (action.calls_sub)
        operands.push_back(HostList::make({}));
    // Operands wrapped into one value list: an action that only reads the
    // list's items gets them as they are, without the list.
    auto wrap = [&] {
        std::vector<Value> all = std::move(operands);
        operands = { HostList::make(std::move(all)) };
    };
    // Operands that arrived as a list's items are made into that list, unless a list reader may
    // keep reading them as items. `wrap_values` then adds one level of wrapping, which a list
    // reader with operands skips by reading the current operands as items. For example, set_string
    // with wrap_values and [a, b] gets [list(a, b)], while return_result gets [a, b] with listed
    // set.
    bool listed = call.operands_listed;
    bool may_stay_listed = action.reads_list && !operands.empty();
    if (listed && (call.entry.wrap_values || !may_stay_listed)) {
        wrap();
        listed = false;
    }
    if (call.entry.wrap_values) {
        if (may_stay_listed)
            listed = true;
        else
            wrap();
    }

    // An unknown action stops here, after its operands were already reshaped in the call.
    if (!action.entry)
        return ActionOutcome::Done;

    // The contexts keep the target alive for the whole call.
    BorrowedValue context(call.contexts.context.get());
    // The control actions address the enclosing control when one is present; every other action
    // addresses the current context.
    Value const* target = action.on_control && !call.contexts.control.is_missing() ? &call.contexts.control : &context.get();
    while (target->is_return_result())
        target = &target->as_return_result().result();

    // Holds any receiver other than the target, so it must stay alive until the handler returns.
    Value made;
    Value const& receiver = choose_receiver(action.entry->receiver, *target, call.interpretation, made);
    // A missing receiver ends the action with no result and without calling `later`; a call
    // reports it first.
    if (receiver.is_missing()) {
        if (action.calls_sub)
            report_not_a_function(call);
        return ActionOutcome::Done;
    }
    // The handler receives the operands by reference, so any `take` empties them in the call
    // itself.
    return action.entry->handler(Dispatch { call, operands, receiver, listed }, later);
}

}
