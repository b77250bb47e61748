#include "interpreter/Controls.h"

#include "objects/Log.h"
#include "objects/Operators.h"
#include "objects/OrderedMap.h"

#include <memory>

namespace zentu {

namespace {

Value zero() { return Value::number(0); }


// Runs a body, when there is one; an empty body completes at once.
void run_body(Value const& body, Completion then)
{
    if (DeferredEvaluation* deferred = as_deferred(body))
        deferred->call(nullptr, std::move(then));
    else
        then(Value());
}

// A condition-controlled loop on its way: the condition, then the body,
// then the step (when there is one), until the condition is false or the
// body returns. Each pass starts from the previous one's completion, which
// owns the loop (only one continuation is waiting at a time), so a pass
// copies nothing; `control` stays alive while the loop runs.
struct Loop {
    Ref<Control> control;
    Value condition;
    Value body;
    Value step;
    Completion callback;
};

void run_pass(std::unique_ptr<Loop> loop)
{
    DeferredEvaluation* test = as_deferred(loop->condition);
    if (!test) {
        loop->callback(zero());
        return;
    }
    test->call(nullptr, [loop = std::move(loop)](Value value) mutable {
        if (!condition_truth(parse_input_variable(value))) {
            loop->callback(zero());
            return;
        }
        Loop* running = loop.get();
        run_body(running->body, [loop = std::move(loop)](Value result) mutable {
            if (result.is_return_result()) {
                loop->callback(result);
                return;
            }
            Loop* running = loop.get();
            run_body(running->step, [loop = std::move(loop)](Value) mutable { run_pass(std::move(loop)); });
        });
    });
}

void run_loop(Ref<Control> control, Value condition, Value body, Value step, Completion callback)
{
    run_pass(std::unique_ptr<Loop>(new Loop { std::move(control), std::move(condition), std::move(body), std::move(step), std::move(callback) }));
}

}

bool condition_truth(Value const& value)
{
    Value resolved = resolve(value);
    if (!resolved.is_string())
        return truth(resolved);
    Text const& text = resolved.as_string();
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i == text.size())
        return false;
    char16_t first = text[i];
    return first == u'Y' || first == u'y' || first == u'T' || first == u't' || (first >= u'1' && first <= u'9');
}

void Control::set_condition(Value const&, Value const&, Value const&) { }

void ConditionalControl::set_condition(Value const& condition, Value const& body, Value const&)
{
    // A condition that delivered nothing shifts the body into its place;
    // such a branch never runs.
    if (as_deferred(condition)) {
        m_branches.push_back({ Value(), condition, false, false });
        return;
    }
    m_branches.push_back({ condition, body, false, true });
}

void ConditionalControl::set_else_condition(Value const& body) { m_branches.push_back({ Value(), body, true, false }); }

void ConditionalControl::run(Completion callback)
{
    // Entries were added innermost else-if first; the chain runs in source
    // order. Every condition was evaluated while the statement was gathered.
    for (size_t i = m_branches.size(); i-- > 0;) {
        Branch const& branch = m_branches[i];
        bool is_last = i == 0;
        bool taken = branch.is_else;
        if (!taken && branch.has_condition) {
            Value condition = branch.condition;
            if (condition.is_list() && !condition.as_list().items().empty()) {
                Value first = condition.as_list().items().front();
                condition = std::move(first);
            }
            Value value = resolve(condition);
            taken = (value.is_missing() && is_last) || (!value.is_missing() && condition_truth(value));
        }
        if (taken) {
            run_body(branch.body, [callback = std::move(callback)](Value result) {
                callback(result.is_return_result() ? result : zero());
            });
            return;
        }
    }
    callback(zero());
}

void WhileControl::set_condition(Value const& condition, Value const& body, Value const&)
{
    m_condition = condition;
    m_body = body;
}

void WhileControl::run(Completion callback)
{
    run_loop(Ref<Control>(this), m_condition, m_body, Value(), std::move(callback));
}

void ForControl::set_condition(Value const& a, Value const& b, Value const& c)
{
    m_from = a;
    if (c.is_missing() && m_is_foreach) {
        m_value_only = true;
        m_item_variable = b;
        return;
    }
    m_key_variable = b;
    m_item_variable = c;
}

void ForControl::run(Completion callback)
{
    if (m_is_foreach)
        run_foreach(std::move(callback));
    else
        run_counted(std::move(callback));
}

// The passes of one foreach run, over copies made when the run starts.
struct ForControl::Passes {
    Ref<Control> control;
    Completion callback;
    bool is_array { false };
    std::vector<Value> keys;
    std::vector<Value> items;  // elements, or the values of `keys`
    Value dictionary;          // the copied entries, for the closing log line
};

void ForControl::run_foreach(Completion callback)
{
    Value collection = parse_input_variable(m_from);
    ScriptObject* object = script_object_of(collection);
    if (!object || object->length() == 0) {
        callback(Value());
        return;
    }
    auto passes = std::make_shared<Passes>();
    passes->control = Ref<Control>(this);
    passes->callback = std::move(callback);
    passes->is_array = object->is_array();
    if (passes->is_array) {
        passes->items = object->elements();
    } else {
        Ref<HostMap> copy = HostMap::make();
        passes->dictionary = copy.value();
        object->dictionary().for_each([&](Value const& key, Value const& value) { copy->entries().set(key, value); });
        for (Value const& key : object->listed_keys()) {
            if (Value const* value = copy->entries().find(key)) {
                passes->keys.push_back(key);
                passes->items.push_back(*value);
            }
        }
    }
    foreach_pass(passes, 0);
}

void ForControl::foreach_pass(std::shared_ptr<Passes> const& passes, size_t pass)
{
    auto set = [](Value const& variable, Value value) {
        if (variable.is_variable_reference())
            variable.as_variable_reference().set(std::move(value));
    };
    if (pass == passes->items.size()) {
        if (!m_value_only && !passes->is_array)
            log_line("keys : %@ - %@", { HostList::make(passes->keys), passes->dictionary });
        auto callback = std::move(passes->callback);
        callback(zero());
        return;
    }
    if (!m_value_only)
        set(m_key_variable, passes->is_array ? Value::integer(int64_t(pass)) : passes->keys[pass]);
    set(m_item_variable, passes->items[pass]);
    run_body(m_body, [this, passes, pass](Value result) {
        if (result.is_return_result()) {
            auto callback = std::move(passes->callback);
            callback(result);
            return;
        }
        foreach_pass(passes, pass + 1);
    });
}

void ForControl::run_counted(Completion callback)
{
    // A loop without a condition would never end: run_loop runs no pass.
    Ref<Control> self(this);
    run_body(m_from, [self, callback = std::move(callback)](Value) mutable {
        auto* loop = static_cast<ForControl*>(self.get());
        run_loop(self, loop->m_key_variable, loop->m_body, loop->m_item_variable, std::move(callback));
    });
}

}
