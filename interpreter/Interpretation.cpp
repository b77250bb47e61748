#include "interpreter/Interpretation.h"

#include "interpreter/Actions.h"
#include "interpreter/Calls.h"
#include "interpreter/Controls.h"
#include "interpreter/EvaluationReference.h"
#include "interpreter/HostFunctions.h"
#include "interpreter/ProgramHost.h"
#include "objects/CoreObject.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "support/MainThread.h"
#include "support/Unicode.h"

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <utility>

namespace zentu {

namespace {

// Objects of the walk that a thread lets go are kept by it for the next
// ones: they live a few steps, and most steps of a chain run on one worker.
template<typename T>
struct Kept {
    static constexpr size_t k_most = 1024;
    std::vector<T*> items;

    ~Kept()
    {
        for (T* item : items)
            delete item;
    }
    T* take()
    {
        if (items.empty())
            return new T();
        T* item = items.back();
        items.pop_back();
        return item;
    }
    void give(T* item)
    {
        if (items.size() >= k_most)
            delete item;
        else
            items.push_back(item);
    }
};

// The deliveries a worker runs one after another under one taking of the
// interpreter lock: while a delivery's step runs, the first delivery it
// posts waits here instead of in the worker's successor slot, and runs next
// on this thread, as it would from the slot. Only this thread touches it.
struct LocalRun {
    Interpretation* interpretation { nullptr };  // whose step runs on this thread
    ExecutorTask* next { nullptr };
};
thread_local LocalRun t_local_run;

// How many deliveries a worker runs in a row before it lets what waits in
// the shared queue go first (as the executor does with successors).
constexpr unsigned k_local_runs_before_yield = 64;

// A value on its way to a completion through the executor.
struct Delivery final : ExecutorTask {
    Interpretation* interpretation { nullptr };
    Completion completion;
    Value value;

    static Kept<Delivery>& kept()
    {
        thread_local Kept<Delivery> kept;
        return kept;
    }

    static void hand_over(Delivery* delivery)
    {
        // What the completion holds goes under the lock too.
        Completion completion = std::move(delivery->completion);
        Value value = std::move(delivery->value);
        kept().give(delivery);
        completion(std::move(value));
    }

    // Runs the delivery, then the one its step posted, and so on, holding
    // the lock throughout: taking it once per step cost more than most
    // steps. The lock is let go between steps when another thread waits for
    // it (a host thread, or a worker with another chain), and the chain
    // goes to the back of the shared queue now and then when other chains
    // wait there, so chains still interleave.
    static void run_delivery(ExecutorTask* task)
    {
        auto* delivery = static_cast<Delivery*>(task);
        Interpretation* interpretation = delivery->interpretation;
        InterpreterLock& lock = interpretation->lock();
        Executor& executor = interpretation->executor();
        bool let_go_for_a_waiter = false;
        {
            std::lock_guard guard(lock);
            LocalRun outer = std::exchange(t_local_run, LocalRun { interpretation, nullptr });
            Executor::set_local_successor(&t_local_run.next);
            for (unsigned runs = 1;; ++runs) {
                hand_over(delivery);
                ExecutorTask* next = std::exchange(t_local_run.next, nullptr);
                if (!next)
                    break;
                if (lock.contended()) {
                    executor.post(next);  // the worker's slot: it runs next, after the lock has been let go
                    let_go_for_a_waiter = true;
                    break;
                }
                if (runs % k_local_runs_before_yield == 0 && executor.has_waiting()) {
                    executor.post_behind(next);
                    break;
                }
                delivery = static_cast<Delivery*>(next);
            }
            Executor::set_local_successor(nullptr);
            t_local_run = outer;
        }
        if (let_go_for_a_waiter)
            lock.wait_for_handover();
    }
};
}

// Handles on evaluations and their contexts are made, copied and dropped
// only by steps of the walk, which run under the interpreter lock, so the
// counts need no atomic operations. An object whose last handle goes is
// cleared and kept for reuse.
template<typename T>
class Interpretation::StepHandle {
public:
    StepHandle() = default;
    explicit StepHandle(T* object)
        : m_object(object)
    {
        ++m_object->references;
    }
    // Not throwing, so that continuations that capture a handle (as a
    // const copy, which moves by copying) fit inside a completion.
    StepHandle(StepHandle const& other) noexcept
        : m_object(other.m_object)
    {
        if (m_object)
            ++m_object->references;
    }
    StepHandle(StepHandle&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    StepHandle& operator=(StepHandle other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~StepHandle()
    {
        if (m_object && --m_object->references == 0)
            T::recycle(m_object);
    }

    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }

private:
    T* m_object { nullptr };
};

// The contexts of an evaluation, shared with the evaluations of its
// operands and children, which nearly always see the same ones. One that
// changes them changes a copy of its own (`own_contexts`).
struct Interpretation::SharedContexts : EvaluationContexts {
    uint32_t references { 0 };

    static Kept<SharedContexts>& kept()
    {
        thread_local Kept<SharedContexts> kept;
        return kept;
    }
    static void recycle(SharedContexts* contexts)
    {
        static_cast<EvaluationContexts&>(*contexts) = {};
        kept().give(contexts);
    }
};

Interpretation::ContextsHandle Interpretation::share_contexts(EvaluationContexts contexts)
{
    SharedContexts* shared = SharedContexts::kept().take();
    static_cast<EvaluationContexts&>(*shared) = std::move(contexts);
    return ContextsHandle(shared);
}

EvaluationContexts& Interpretation::own_contexts(ContextsHandle& contexts)
{
    if (contexts->references > 1)
        contexts = share_contexts(*contexts);
    return *contexts;
}

// The state of one evaluation of one node, from its start until its value
// has been delivered. The continuations that still need it own it.
struct Interpretation::NodeEvaluation {
    static Kept<NodeEvaluation>& kept()
    {
        thread_local Kept<NodeEvaluation> kept;
        return kept;
    }
    static NodeEvaluation* make() { return kept().take(); }
    // Back to how `make` hands it out, keeping the capacity of the operand
    // lists. Clearing may let other evaluations go (the completion holds
    // their handles); they are kept before this one.
    static void recycle(NodeEvaluation* evaluation)
    {
        evaluation->contexts = {};
        evaluation->completion = nullptr;
        evaluation->operands.clear();
        evaluation->pending.clear();
        evaluation->result = Value();
        evaluation->return_result = Value();
        evaluation->action = {};
        evaluation->resolved_action = nullptr;
        evaluation->created_control = false;
        evaluation->reverse_after = false;
        evaluation->operands_listed = false;
        kept().give(evaluation);
    }

    uint32_t references { 0 };  // the handles on it
    Interpretation* interpretation { nullptr };
    size_t awaited_position { 0 };  // the operand record or child being evaluated
    uint32_t node { 0 };
    InterpretationEntry const* entry { nullptr };
    ContextsHandle contexts;
    Completion completion;
    std::vector<Value> operands;
    std::vector<Value> pending;  // continuations chained behind the value
    Value result;
    std::string_view action;
    ResolvedAction const* resolved_action { nullptr };
    bool created_control { false };
    bool reverse_after { false };  // the "reverse_array" post function
    bool operands_listed { false };  // `operands` stand for one value list of them (see ActionCall)
    Value return_result;           // met by the generic child walk
};

Interpretation::Interpretation(ParseTree& tree, Executor& executor)
    : m_tree(tree)
    , m_executor(executor)
    , m_global_context(ScriptFunction::make())
    , m_child_values(tree.node_count())
    , m_has_child_value(tree.node_count(), false)
    , m_text_values(tree.node_count())
    , m_host(std::make_unique<ProgramHost>(*this))
{
    Labels const& labels = tree.definitions().labels;
    std::vector<LabelId> ignored;
    for (char const* name : { "WhiteSpace", "comment" }) {
        if (LabelId label = labels.find(name); label != k_no_label)
            ignored.push_back(label);
    }
    m_tree.remove_children_labelled(ignored);

    // What each label's entry does before its operands, decided once from
    // the entry's "function" rather than on every evaluation.
    InterpretationDefinition const& definition = tree.definitions().interpretation;
    m_steps_by_label.assign(labels.size(), FirstStep::None);
    for (size_t i = 0; i < definition.size(); ++i) {
        std::string const& function = definition.entries()[i].function;
        FirstStep& step = m_steps_by_label[definition.labels()[i]];
        if (function == "null" || function == "set_control_switches")
            step = FirstStep::NoAction;
        else if (function == "create_script_function")
            step = FirstStep::CreateFunction;
        else if (function == "create_named_script_function")
            step = FirstStep::CreateNamedFunction;
        else if (function == "create_script_object")
            step = FirstStep::CreateObject;
        else if (function == "create_if_statement")
            step = FirstStep::CreateIf;
        else if (function == "create_while_loop")
            step = FirstStep::CreateWhile;
        else if (function == "create_for_loop")
            step = FirstStep::CreateFor;
        else if (function == "create_foreach_loop")
            step = FirstStep::CreateForeach;
    }
    m_async_prefix_label = labels.find("AsyncFunctionPrefix");

    m_actions_by_label.assign(labels.size(), nullptr);
    for (size_t i = 0; i < definition.size(); ++i) {
        LabelId label = definition.labels()[i];
        InterpretationEntry const& entry = definition.entries()[i];
        m_actions_by_label[label]
            = resolve_action(m_steps_by_label[label] == FirstStep::CreateObject ? entry.set_post_function : entry.function);
    }
    m_set_parameters = resolve_action("set_parameters");
    m_set_parameters_named = resolve_action("set_parameters_named");
    m_set_condition = resolve_action("set_condition");
    m_set_sub_routine = resolve_action("set_sub_routine");
    find_immediate_nodes();
}

namespace {

// The members of a built-in library and of the libraries inside it ($object's
// strings), for the run's teardown.
void unset_library_members(ScriptObject& library)
{
    std::vector<Ref<ScriptObject>> members;
    library.dictionary().for_each([&](Value const&, Value const& member) {
        if (ScriptObject* object = script_object_of(member))
            members.emplace_back(object);
    });
    for (auto const& member : members) {
        if (member->is_global_object)
            unset_library_members(*member);
        member->unset();
    }
}

}

Interpretation::~Interpretation()
{
    // Blocks still queued for dispatch run before the scopes go.
    m_host->finish_dispatch();
    std::lock_guard guard(m_lock);
    m_host->drop_global_callbacks();
    for (auto const& made : m_made) {
        Ref<ScriptObject> object = made.strong();
        if (!object)
            continue;
        // A built-in library's functions are made for this run too, and a
        // script can make one hold itself ($f = $object->log; $f[] = $f):
        // dropped by its library alone, it would keep itself and, through
        // its prototype, the library alive.
        if (object->is_global_object)
            unset_library_members(*object);
        object->unset();
        // The run is over: the references teardown keeps for a scope that
        // may still be used go too.
        object->parent_context_strong = {};
        object->original_class = {};
        if (object->is_script_function()) {
            auto* function = static_cast<ScriptFunction*>(object.get());
            function->unset_script_function();
            function->return_result_value = Value();
        }
    }
    m_global_context->unset();
    m_global_context->unset_script_function();
}

void Interpretation::record_made(ScriptObject* object)
{
    m_made.emplace_back(object);
    if (m_made.size() < m_made_compact_at)
        return;
    // Most objects die young; keep only the living, and wait until the
    // list has doubled again before looking.
    std::erase_if(m_made, [](WeakRef<ScriptObject> const& made) { return !made.strong(); });
    m_made_compact_at = std::max<size_t>(1024, m_made.size() * 2);
}

Value Interpretation::text_value(uint32_t node)
{
    TextValue value = m_tree.text_value(node);
    switch (value.kind) {
    case TextValue::Kind::None:
        return Value();
    case TextValue::Kind::Text: {
        // Names and string literals are read again and again (every loop
        // pass); each node's text is made into a string once.
        Value& cached = m_text_values[node];
        if (cached.is_missing())
            cached = Value::string(Text(m_tree.node_text(m_tree.node(node))));
        return cached;
    }
    case TextValue::Kind::Number:
        return Value::number(value.number);
    case TextValue::Kind::Integer:
        return Value::integer(int64_t(value.number));
    case TextValue::Kind::Boolean:
        return Value::boolean(value.number != 0);
    case TextValue::Kind::Null:
        return Value::null();
    }
    return Value();
}

void Interpretation::init_global_context()
{
    m_main_object = make_core_object(interpreter_functions(*this));
    bind_global(u"object", m_main_object.value());
}

void Interpretation::stop()
{
    set_hop_limit(0);
    std::vector<std::pair<std::weak_ptr<void const>, std::function<void()>>> hooks;
    {
        std::lock_guard guard(m_stop_hooks_mutex);
        hooks.swap(m_stop_hooks);
    }
    for (auto& [owner, hook] : hooks) {
        if (!owner.expired())
            hook();
    }
}

void Interpretation::on_stop(std::weak_ptr<void const> owner, std::function<void()> hook)
{
    {
        std::lock_guard guard(m_stop_hooks_mutex);
        if (!is_stopped()) {
            // Ties and searches come and go all through a run: the hooks of
            // those gone are let go as new ones come.
            std::erase_if(m_stop_hooks, [](auto const& entry) { return entry.first.expired(); });
            m_stop_hooks.emplace_back(std::move(owner), std::move(hook));
            return;
        }
    }
    hook();
}

void Interpretation::call_from_host(Value const& callee, std::vector<Value> const& host_values, Completion completion)
{
    // A run left behind hears nothing more from the host: a page, a search
    // or a panel of the earlier run must not start script work in it.
    if (is_stopped())
        return;
    std::lock_guard guard(m_lock);
    call_callback(*this, callee, host_values, std::move(completion));
}

void Interpretation::run_on_main_thread_and_wait(std::function<void()> work)
{
    if (is_main_thread()) {
        work();
        return;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable arrived;
        bool done { false };
    };
    auto done = std::make_shared<Done>();
    InterpreterLock::Release release(m_lock);
    Executor::BlockingScope blocking(m_executor);
    invoke_on_main_thread([done, work = std::move(work)] {
        work();
        std::lock_guard guard(done->mutex);
        done->done = true;
        done->arrived.notify_all();
    });
    std::unique_lock wait(done->mutex);
    done->arrived.wait(wait, [&] { return done->done; });
}

void Interpretation::bind_global(std::u16string_view name, Value value)
{
    std::lock_guard guard(m_lock);
    if (ScriptObject* library = script_object_of(value))
        record_made(library);
    m_global_context->set_variable_value(Value::string(Text(name)), std::move(value), true, false, false);
}

void Interpretation::start_program(std::function<void()> finished)
{
    auto const& top_level = m_tree.top_level();
    uint32_t node = top_level.empty() ? ParseTree::k_none_node : top_level.front();
    EvaluationContexts contexts;
    contexts.context = Ref<ScriptObject>(m_global_context.get());
    start(node, std::move(contexts), [this, finished = std::move(finished)](Value value) {
        log_line("intermediateResult : %@", { value });
        m_top_level_finished.store(true, std::memory_order_release);
        if (finished)
            finished();
    });
}

std::string Interpretation::source_position(uint32_t node) const
{
    if (!m_program_text || node >= m_tree.node_count())
        return {};
    return m_program_text->file_and_line(m_tree.node(node).start);
}

std::string Interpretation::describe_node(uint32_t node) const
{
    if (node >= m_tree.node_count())
        return "an unknown place";
    if (std::string place = source_position(node); !place.empty())
        return place;
    return "offset " + std::to_string(m_tree.node(node).start);
}

void Interpretation::refuse_deep_call(uint32_t node)
{
    if (!m_refused_call_sites.insert(node).second)
        return;
    log_line("call not made, calls nest deeper than %@ : %@",
        { Value::integer(k_max_call_depth), Value::string_from_utf8(describe_node(node)) });
}

void Interpretation::post(Completion completion, Value value)
{
    count(m_queue_hops);
    if (m_queue_hops.load(std::memory_order_relaxed) > m_hop_limit.load(std::memory_order_relaxed))
        return;  // over the bound: the chain ends here
    Delivery* delivery = Delivery::kept().take();
    delivery->run = &Delivery::run_delivery;
    delivery->interpretation = this;
    delivery->completion = std::move(completion);
    delivery->value = std::move(value);
    if (t_local_run.interpretation == this && m_executor.runs_here()) {
        // The first value a step hands on runs next on this thread; the
        // others queue behind the waiting chains, as they would if the
        // first had taken the worker's successor slot.
        if (!t_local_run.next)
            t_local_run.next = delivery;
        else
            m_executor.post_behind(delivery);
        return;
    }
    m_executor.post(delivery);
}

void Interpretation::start(uint32_t node, EvaluationContexts contexts, Completion completion)
{
    post([this, node, contexts = std::move(contexts), completion = std::move(completion)](Value) mutable {
        execute(node, std::move(contexts), std::move(completion));
    },
        Value());
}

Ref<ScriptFunction> Interpretation::create_function(ScriptObject* context, bool is_named, bool is_async)
{
    auto function = ScriptFunction::make();
    record_made(function.get());
    function->is_async = is_async;
    if (!context)
        return function;
    if (is_named) {
        // A method or a named function: it lives in the context's members
        // and encloses the context's own scope.
        Ref<ScriptObject> parent = context->parent_context.strong();
        function->parent_context.reset(parent.get());
        function->parent_context_strong = parent;
        function->class_value_class = Ref<ScriptObject>(context);
    } else if (context->is_script_function()) {
        function->parent_context.reset(context);
        function->parent_context_strong = Ref<ScriptObject>(context);
    } else {
        // Written inside an object or class body: a method of that object.
        Ref<ScriptObject> parent = context->parent_context.strong();
        function->parent_context.reset(parent.get());
        function->parent_context_strong = parent;
        function->prototype = Ref<ScriptObject>(context);
    }
    return function;
}

void Interpretation::execute(uint32_t node, EvaluationContexts contexts, Completion completion)
{
    evaluate(node, share_contexts(std::move(contexts)), std::move(completion));
}

namespace {

// How many levels the walk has gone down the tree on this thread by direct
// calls. Going down a node's first operand is a call (a frame or two a
// level) and only the values coming back up hop through the executor; past
// k_levels_per_hop levels the descent too continues from the executor's
// loop, on an unwound stack, so a tree of any depth is followed.
thread_local unsigned t_descent = 0;
constexpr unsigned k_levels_per_hop = 200;

struct DescentLevel {
    DescentLevel() { ++t_descent; }
    ~DescentLevel() { --t_descent; }
    DescentLevel(DescentLevel const&) = delete;
    DescentLevel& operator=(DescentLevel const&) = delete;
};

}

void Interpretation::evaluate(uint32_t node, ContextsHandle contexts, Completion completion)
{
    if (t_descent >= k_levels_per_hop) {
        post([this, node, contexts = std::move(contexts), completion = std::move(completion)](Value) mutable {
            evaluate(node, std::move(contexts), std::move(completion));
        },
            Value());
        return;
    }
    DescentLevel level;
    if (node != ParseTree::k_none_node)
        node = m_through[node];
    if (node != ParseTree::k_none_node && is_immediate(node)) {
        // The whole subtree at once: one hop for its value.
        post(std::move(completion), evaluate_now(node, *contexts));
        return;
    }
    count(m_nodes_evaluated);
    if (node == ParseTree::k_none_node) {
        post(std::move(completion), ScriptObject::make().value());
        return;
    }
    ParseNode const& parse_node = m_tree.node(node);
    InterpretationEntry const* entry = m_tree.entry(parse_node);
    if (parse_node.child_count == 0 && !(entry && entry->ignore_empty)) {
        post(std::move(completion), text_value(node));
        return;
    }
    if (!entry) {
        // A node without meaning of its own stands for its only child,
        // with the same contexts: what a node changes in them below, the
        // child changes the same way.
        if (parse_node.child_count == 1)
            evaluate(m_tree.child(parse_node, 0), std::move(contexts), std::move(completion));
        else
            post(std::move(completion), Value());
        return;
    }

    EvaluationHandle evaluation(NodeEvaluation::make());
    evaluation->interpretation = this;
    evaluation->node = node;
    evaluation->entry = entry;
    evaluation->contexts = std::move(contexts);
    // Inside a function, the function is the innermost function context;
    // an entry may go back to the preserved scope or preserve this one.
    ContextsHandle& shared = evaluation->contexts;
    if (shared->context && shared->context->is_script_function() && shared->function_context.get() != shared->context.get()) {
        EvaluationContexts& own = own_contexts(shared);
        own.function_context = own.context;
    }
    if (entry->parent_context && shared->context.get() != shared->preserved.get()) {
        EvaluationContexts& own = own_contexts(shared);
        own.context = own.preserved;
    }
    if (entry->preserve_context && shared->context && shared->context->is_script_function()
        && shared->preserved.get() != shared->context.get()) {
        EvaluationContexts& own = own_contexts(shared);
        own.preserved = own.context;
    }
    evaluation->completion = std::move(completion);
    evaluation->action = entry->function;
    evaluation->resolved_action = m_actions_by_label[parse_node.label];

    switch (m_steps_by_label[parse_node.label]) {
    case FirstStep::None:
        break;
    case FirstStep::NoAction:
        evaluation->action = {};
        break;
    case FirstStep::CreateFunction:
    case FirstStep::CreateNamedFunction: {
        bool is_named = m_steps_by_label[parse_node.label] == FirstStep::CreateNamedFunction;
        bool is_async = !is_named && entry->async_switch && parse_node.child_count > 0
            && m_tree.node(m_tree.child(parse_node, 0)).label == m_async_prefix_label;
        EvaluationContexts& own = own_contexts(evaluation->contexts);
        if (is_async)
            own.is_async = true;
        Ref<ScriptFunction> function = create_function(own.context.get(), is_named, is_async);
        function->debug_text = Text(m_tree.node_text(parse_node));
        own.context = Ref<ScriptObject>(function.get());
        evaluation->action = is_named ? std::string_view("set_parameters_named") : std::string_view("set_parameters");
        evaluation->resolved_action = is_named ? m_set_parameters_named : m_set_parameters;
        break;
    }
    case FirstStep::CreateObject: {
        auto object = ScriptObject::make();
        record_made(object.get());
        EvaluationContexts& own = own_contexts(evaluation->contexts);
        object->parent_context.reset(own.context.get());
        own.context = object;
        evaluation->result = object.value();
        evaluation->reverse_after = entry->post_function == "reverse_array";
        evaluation->action = entry->set_post_function;
        break;
    }
    case FirstStep::CreateIf:
    case FirstStep::CreateWhile:
    case FirstStep::CreateFor:
    case FirstStep::CreateForeach: {
        FirstStep step = m_steps_by_label[parse_node.label];
        EvaluationContexts& own = own_contexts(evaluation->contexts);
        Ref<ScriptObject> const& context = own.context;
        Control* control = nullptr;
        if (step == FirstStep::CreateIf) {
            control = new ConditionalControl(context);
        } else if (step == FirstStep::CreateWhile) {
            control = new WhileControl(context);
        } else {
            auto* loop = new ForControl(context);
            if (step == FirstStep::CreateForeach)
                loop->set_foreach();
            control = loop;
        }
        own.control = Value::heap(control);
        evaluation->created_control = true;
        bool is_conditional = step == FirstStep::CreateIf || step == FirstStep::CreateWhile;
        evaluation->action = is_conditional ? std::string_view("set_condition") : std::string_view("set_sub_routine");
        evaluation->resolved_action = is_conditional ? m_set_condition : m_set_sub_routine;
        break;
    }
    }

    if (parse_node.operand_count == 0)
        finish(evaluation);
    else
        gather(evaluation, 0);
}

namespace {

// An immediate subtree is evaluated by plain recursion, a frame or two a
// level: bounded so that it adds little to the stack of the walk around it.
constexpr unsigned k_most_immediate_height = 48;

// The operand lists of the immediate evaluations in progress on this
// thread, one per level, reused so that an evaluation allocates nothing.
// An evaluation started inside another's action (none of today's actions
// does this) gets a list of its own past the last level.
struct ImmediateOperands {
    static constexpr unsigned k_levels = 64;
    std::vector<Value> lists[k_levels];
    unsigned in_use { 0 };
};
thread_local ImmediateOperands t_immediate_operands;

class ImmediateLevel {
public:
    ImmediateLevel()
        : m_level(t_immediate_operands.in_use++)
    {
    }
    ~ImmediateLevel()
    {
        if (m_level < ImmediateOperands::k_levels)
            t_immediate_operands.lists[m_level].clear();
        --t_immediate_operands.in_use;
    }
    ImmediateLevel(ImmediateLevel const&) = delete;
    ImmediateLevel& operator=(ImmediateLevel const&) = delete;
    std::vector<Value>& operands() { return m_level < ImmediateOperands::k_levels ? t_immediate_operands.lists[m_level] : m_own; }

private:
    unsigned m_level;
    std::vector<Value> m_own;
};

}

void Interpretation::find_immediate_nodes()
{
    // Children before parents, without recursion: a tree may be hundreds
    // of thousands of levels deep.
    size_t const count = m_tree.node_count();
    m_immediate_height.assign(count, 0);
    m_through.resize(count);
    enum : uint8_t { Unseen, Opened, Decided };
    std::vector<uint8_t> state(count, Unseen);
    std::vector<uint32_t> stack;
    for (uint32_t root = 0; root < count; ++root) {
        if (state[root] != Unseen)
            continue;
        stack.push_back(root);
        while (!stack.empty()) {
            uint32_t node = stack.back();
            if (state[node] == Unseen) {
                state[node] = Opened;
                ParseNode const& parse_node = m_tree.node(node);
                for (uint32_t i = 0; i < parse_node.child_count; ++i) {
                    uint32_t child = m_tree.child(parse_node, i);
                    if (state[child] == Unseen)
                        stack.push_back(child);
                }
                continue;
            }
            stack.pop_back();
            if (state[node] == Decided)
                continue;
            state[node] = Decided;
            m_immediate_height[node] = immediate_height(node);
            ParseNode const& parse_node = m_tree.node(node);
            bool passes_through = parse_node.child_count == 1 && !m_tree.entry(parse_node);
            m_through[node] = passes_through ? m_through[m_tree.child(parse_node, 0)] : node;
        }
    }
}

// A node is immediate when its evaluation never waits: a leaf; a node
// without an entry over an immediate child; a node whose entry makes no
// function, object or control, chains nothing behind its value, runs an
// action that answers in its result slot, and whose evaluated operands (or
// children, for the generic child walk) are all immediate.
uint8_t Interpretation::immediate_height(uint32_t node) const
{
    ParseNode const& parse_node = m_tree.node(node);
    InterpretationEntry const* entry = m_tree.entry(parse_node);
    if (parse_node.child_count == 0 && !(entry && entry->ignore_empty))
        return 1;
    unsigned highest = 0;
    auto take = [&](uint32_t child) {
        highest = std::max<unsigned>(highest, m_immediate_height[child]);
        return m_immediate_height[child] != 0;
    };
    if (!entry) {
        if (parse_node.child_count == 1 && !take(m_tree.child(parse_node, 0)))
            return 0;
    } else {
        FirstStep step = m_steps_by_label[parse_node.label];
        if (step != FirstStep::None && step != FirstStep::NoAction)
            return 0;
        if (step == FirstStep::None && may_answer_later(m_actions_by_label[parse_node.label]))
            return 0;
        // The generic child walk, always or when the operands gave nothing.
        if (entry->variables.empty() || entry->exception) {
            for (uint32_t i = 0; i < parse_node.child_count; ++i) {
                if (!take(m_tree.child(parse_node, i)))
                    return 0;
            }
        }
        for (uint32_t record = 0; record < parse_node.operand_count; ++record) {
            OperandRecord const& operand = m_tree.operand(parse_node, record);
            OperandSpec const& spec = entry->variables[operand.spec_index];
            if (spec.has_sub_context)
                continue;  // bound for later, not evaluated here
            if (entry->set_context_sub && spec.opt)
                return 0;  // chained behind the value (deliver)
            if (spec.parse && !take(operand.child))
                return 0;
        }
    }
    return highest < k_most_immediate_height ? uint8_t(highest + 1) : 0;
}

// The walk of evaluate, gather, accept_operand, walk_children and run_action
// for an immediate node, in the same order with the same context changes.
Value Interpretation::evaluate_now(uint32_t node, EvaluationContexts const& given)
{
    node = m_through[node];
    count(m_nodes_evaluated);
    ParseNode const& parse_node = m_tree.node(node);
    InterpretationEntry const* entry = m_tree.entry(parse_node);
    if (parse_node.child_count == 0 && !(entry && entry->ignore_empty))
        return text_value(node);
    if (!entry)
        return Value();  // several children and no meaning (one child is passed through above)

    // The contexts are the caller's until a change needs a copy.
    std::optional<EvaluationContexts> own;
    EvaluationContexts const* contexts = &given;
    auto own_now = [&]() -> EvaluationContexts& {
        if (!own) {
            own.emplace(given);
            contexts = &*own;
        }
        return *own;
    };
    if (contexts->context && contexts->context->is_script_function() && contexts->function_context.get() != contexts->context.get())
        own_now().function_context = own_now().context;
    if (entry->parent_context && contexts->context.get() != contexts->preserved.get())
        own_now().context = own_now().preserved;
    if (entry->preserve_context && contexts->context && contexts->context->is_script_function()
        && contexts->preserved.get() != contexts->context.get())
        own_now().preserved = own_now().context;

    ImmediateLevel level;
    std::vector<Value>& operands = level.operands();
    for (uint32_t record = 0; record < parse_node.operand_count; ++record) {
        OperandRecord const& operand = m_tree.operand(parse_node, record);
        OperandSpec const& spec = entry->variables[operand.spec_index];
        if (spec.has_sub_context) {
            operands.push_back(EvaluationReference::make(*this, operand.child, *contexts));
            continue;
        }
        Value value = spec.parse ? evaluate_now(operand.child, *contexts) : text_value(operand.child);
        if (value.is_missing())
            continue;
        if (spec.set_context) {
            if (value.is_variable_reference()) {
                auto* reference = &value.as_variable_reference();
                if (reference->ignore_set_context()) {
                    operands.push_back(std::move(value));
                    continue;
                }
                value = reference->get();
                if (value.is_missing())
                    continue;
            }
            if (ScriptObject* object = script_object_of(value))
                own_now().context = Ref<ScriptObject>(object);
        }
        operands.push_back(std::move(value));
    }

    bool listed = false;
    if (entry->variables.empty() || (operands.empty() && entry->exception)) {
        for (uint32_t i = 0; i < parse_node.child_count; ++i) {
            uint32_t child = m_tree.child(parse_node, i);
            Value value;
            if (m_has_child_value[child]) {
                value = m_child_values[child];
            } else {
                value = evaluate_now(child, *contexts);
                if (!m_tree.node(child).contains_identifier && !value.is_missing() && !value.is_list()) {
                    m_child_values[child] = value;
                    m_has_child_value[child] = true;
                }
            }
            if (value.is_return_result())
                return value;  // a return statement ends the list
            if (!value.is_missing())
                operands.push_back(std::move(value));
        }
        listed = true;
    }
    Value result;
    if (m_steps_by_label[parse_node.label] != FirstStep::NoAction && !entry->function.empty()) {
        ActionCall call { *this, entry->function, operands, *contexts, *entry, result, m_actions_by_label[parse_node.label],
            listed, node };
        dispatch_action(call, Completion());
    }
    return result;
}

void Interpretation::gather(EvaluationHandle const& evaluation, size_t record)
{
    ParseNode const& parse_node = m_tree.node(evaluation->node);
    InterpretationEntry const& entry = *evaluation->entry;
    ContextsHandle const& contexts = evaluation->contexts;
    for (; record < parse_node.operand_count; ++record) {
        OperandRecord const& operand = m_tree.operand(parse_node, uint32_t(record));
        OperandSpec const& spec = entry.variables[operand.spec_index];
        if (spec.has_sub_context) {
            evaluation->operands.push_back(EvaluationReference::make(*this, operand.child, *contexts));
            continue;
        }
        if (entry.set_context_sub && spec.opt) {
            evaluation->pending.push_back(EvaluationReference::make(*this, operand.child, *contexts));
            continue;
        }
        if (spec.parse && is_immediate(operand.child)) {
            accept_operand(*evaluation, record, evaluate_now(operand.child, *contexts));
            continue;
        }
        if (spec.parse) {
            // Operands are gathered one after another: the rest continues
            // from this operand's delivery.
            // The continuation captures only the evaluation, so that it fits
            // a completion without an allocation of its own.
            evaluation->awaited_position = record;
            evaluate(operand.child, contexts, [evaluation](Value value) {
                Interpretation& self = *evaluation->interpretation;
                size_t awaited = evaluation->awaited_position;
                self.accept_operand(*evaluation, awaited, std::move(value));
                self.gather(evaluation, awaited + 1);
            });
            return;
        }
        accept_operand(*evaluation, record, text_value(operand.child));
    }
    finish(evaluation);
}

void Interpretation::accept_operand(NodeEvaluation& evaluation, size_t record, Value value)
{
    if (value.is_missing())
        return;
    ParseNode const& parse_node = m_tree.node(evaluation.node);
    OperandSpec const& spec = evaluation.entry->variables[m_tree.operand(parse_node, uint32_t(record)).spec_index];
    if (!spec.set_context) {
        evaluation.operands.push_back(std::move(value));
        return;
    }
    // An operand marked "set_context" makes its object the context of the
    // later operands and of the action.
    if (value.is_variable_reference()) {
        auto* reference = &value.as_variable_reference();
        if (reference->ignore_set_context()) {
            evaluation.operands.push_back(std::move(value));
            return;
        }
        value = reference->get();
        if (value.is_missing())
            return;
    }
    if (ScriptObject* object = script_object_of(value))
        own_contexts(evaluation.contexts).context = Ref<ScriptObject>(object);
    evaluation.operands.push_back(std::move(value));
}

void Interpretation::finish(EvaluationHandle const& evaluation)
{
    InterpretationEntry const& entry = *evaluation->entry;
    if (entry.variables.empty() || (evaluation->operands.empty() && entry.exception))
        walk_children(evaluation, 0);
    else
        run_action(evaluation);
}

// Takes one child's value in the generic child walk; false when it is a
// return result, which ends the walk.
bool Interpretation::take_child_value(NodeEvaluation& evaluation, Value value)
{
    if (value.is_return_result()) {
        evaluation.return_result = std::move(value);
        return false;
    }
    if (!value.is_missing())
        evaluation.operands.push_back(std::move(value));
    return true;
}

void Interpretation::walk_children(EvaluationHandle const& evaluation, size_t child)
{
    ParseNode const& parse_node = m_tree.node(evaluation->node);
    for (; child < parse_node.child_count; ++child) {
        uint32_t child_node = m_tree.child(parse_node, uint32_t(child));
        if (m_has_child_value[child_node]) {
            if (!take_child_value(*evaluation, m_child_values[child_node]))
                break;
            continue;
        }
        if (is_immediate(child_node)) {
            Value value = evaluate_now(child_node, *evaluation->contexts);
            if (!m_tree.node(child_node).contains_identifier && !value.is_missing() && !value.is_list()) {
                m_child_values[child_node] = value;
                m_has_child_value[child_node] = true;
            }
            if (!take_child_value(*evaluation, std::move(value)))
                break;
            continue;
        }
        evaluation->awaited_position = child;
        evaluate(child_node, evaluation->contexts, [evaluation](Value value) {
            Interpretation& self = *evaluation->interpretation;
            size_t awaited = evaluation->awaited_position;
            uint32_t awaited_node = self.m_tree.child(self.m_tree.node(evaluation->node), uint32_t(awaited));
            // A value list is not kept: it is the part of a longer list that
            // grows in place once it is held alone, and kept for every
            // nested part a list of n constants would cost n² (a call with
            // thousands of constant arguments).
            if (!self.m_tree.node(awaited_node).contains_identifier && !value.is_missing() && !value.is_list()) {
                self.m_child_values[awaited_node] = value;
                self.m_has_child_value[awaited_node] = true;
            }
            if (!take_child_value(*evaluation, std::move(value))) {
                self.post(std::move(evaluation->completion), evaluation->return_result);
                return;
            }
            self.walk_children(evaluation, awaited + 1);
        });
        return;
    }
    if (!evaluation->return_result.is_missing()) {
        // A return statement ends the list: its result goes up as the
        // list's value, and the list's own action does not run.
        post(std::move(evaluation->completion), evaluation->return_result);
        return;
    }
    // The children's values form the action's one operand, a value list;
    // the action makes the list if it needs one.
    evaluation->operands_listed = true;
    run_action(evaluation);
}

void Interpretation::run_action(EvaluationHandle const& evaluation)
{
    ActionOutcome outcome = ActionOutcome::Done;
    if (!evaluation->action.empty()) {
        ActionCall call { *this, evaluation->action, evaluation->operands, *evaluation->contexts, *evaluation->entry,
            evaluation->result, evaluation->resolved_action, evaluation->operands_listed, evaluation->node };
        outcome = dispatch_action(call, [this, evaluation](Value value) { deliver(evaluation, std::move(value)); });
    }
    if (outcome == ActionOutcome::Later)
        return;
    if (evaluation->created_control) {
        as_control(evaluation->contexts->control)->run([this, evaluation](Value outcome) {
            if (outcome.is_return_result() || (outcome.is_number() && truth(outcome))) {
                post(std::move(evaluation->completion), std::move(outcome));
                return;
            }
            deliver(evaluation, evaluation->result);
        });
        return;
    }
    if (evaluation->reverse_after && evaluation->contexts->context)
        evaluation->contexts->context->reverse_array();
    if (evaluation->result.is_missing()) {
        post(std::move(evaluation->completion), Value());
        return;
    }
    // Handed on, not copied: the receiver may hold it alone (a value list
    // growing along a long expression).
    deliver(evaluation, std::move(evaluation->result));
}

void Interpretation::deliver(EvaluationHandle const& evaluation, Value value)
{
    if (evaluation->pending.empty()) {
        post(std::move(evaluation->completion), std::move(value));
        return;
    }
    // Chained continuations (the ->b of $a->b, a call behind a value) run
    // in turn with the value as their context.
    Value context = script_object_of(value) ? value : parse_input_variable(value);
    auto collected = std::make_shared<std::vector<Value>>();
    // Each continuation's completion owns the step that runs the next one;
    // the step refers to itself weakly, so a continuation that never
    // answers frees the whole chain instead of keeping it alive.
    auto run_next = std::make_shared<std::function<void(size_t)>>();
    std::weak_ptr<std::function<void(size_t)>> weak_next = run_next;
    *run_next = [this, evaluation, context, collected, weak_next](size_t index) {
        if (index == evaluation->pending.size()) {
            Value result = collected->empty() ? context : HostList::make(std::move(*collected));
            post(std::move(evaluation->completion), std::move(result));
            return;
        }
        auto next = weak_next.lock();
        auto* reference = static_cast<EvaluationReference*>(evaluation->pending[index].as_heap());
        reference->call_in(Ref<ScriptObject>(script_object_of(context)), [collected, next, index](Value value) {
            if (!value.is_missing())
                collected->push_back(std::move(value));
            (*next)(index + 1);
        });
    };
    (*run_next)(0);
}

}
