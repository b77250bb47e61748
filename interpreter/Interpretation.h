#pragma once

#include "frontend/ModuleLoader.h"
#include "frontend/ParseTree.h"
#include "interpreter/Executor.h"
#include "interpreter/InterpreterLock.h"
#include "objects/Completion.h"
#include "objects/Ref.h"
#include "objects/ScriptFunction.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace zentu {

class ProgramHost;
struct ResolvedAction;

// The values that travel with an evaluation besides the node.
struct EvaluationContexts {
    Ref<ScriptObject> context;           // where names are resolved; the receiver of most actions
    Value control;                       // the enclosing if/while/for/foreach control, if any
    Ref<ScriptObject> preserved;         // the scope saved for argument lists
    Ref<ScriptObject> function_context;  // the innermost script function
    bool is_async { false };             // inside an async function literal
    uint32_t call_depth { 0 };           // how many script calls deep (Calls.h)
};

// One running program's evaluator: walks the annotated tree under the
// interpretation definition. No label has a meaning written here; the
// definition names each node's action and operands, and the action
// dispatcher (Actions) gives the action names their meaning.
//
// Evaluation is continuation-passing. A node's value is posted to the
// executor, so the host stack never deepens with the script's own nesting,
// and every posted step runs under the interpreter lock: steps of different
// chains interleave, but never run at the same time.
class Interpretation {
public:
    Interpretation(ParseTree& tree, Executor& executor);
    ~Interpretation();
    Interpretation(Interpretation const&) = delete;
    Interpretation& operator=(Interpretation const&) = delete;

    // Makes the global scope ready: binds the core object as "object".
    // Hosts start a run with start_run (services/RunSettings.h), which
    // calls this and binds the service libraries with `bind_global`.
    void init_global_context();
    // Binds a global variable in the global scope. Library objects bound
    // here are torn down with the run.
    void bind_global(std::u16string_view name, Value value);
    // The core built-in object, the global "object".
    ScriptObject& main_object() { return *m_main_object; }

    // What the program has of its host: the host's services, dispatch,
    // requests, application properties, global callbacks and the layout.
    ProgramHost& host() { return *m_host; }

    // Calls a script callback from a host thread, with host values as its
    // arguments; the interpreter lock is taken for the start. A run that
    // has been stopped is not entered. `completion` (optional) hears the
    // callback's result once it has finished.
    void call_from_host(Value const& callee, std::vector<Value> const& host_values, Completion completion = {});
    bool has_global_context() const { return bool(m_global_context); }

    // Runs `work` on the main thread and returns once it has run, for
    // native bodies that need views or the page. The interpreter lock is
    // handed over meanwhile: main-thread work may start script calls, and
    // those need it. On the main thread itself the work runs at once.
    void run_on_main_thread_and_wait(std::function<void()> work);

    // Runs the program's top level (its first top-level node) in the global
    // scope. When it has delivered, the line "intermediateResult : %@" is
    // logged with its value and `finished` is called. Returns at once; the
    // program runs on the executor.
    void start_program(std::function<void()> finished);

    // Evaluates a node (ParseTree::k_none_node for an absent one). Callers
    // outside a posted step must hold `lock()`.
    void execute(uint32_t node, EvaluationContexts contexts, Completion completion);
    // Starts the evaluation of a node from outside the executor.
    void start(uint32_t node, EvaluationContexts contexts, Completion completion);
    // Hands a value to a completion through the executor.
    void post(Completion completion, Value value);

    ParseTree& tree() { return m_tree; }
    // The program's sources, so that messages about the running program can
    // name the file and line a node comes from. The host that parsed the
    // program sets it before the start; it must outlive the run.
    void set_program_text(ProgramText const* program) { m_program_text = program; }
    // "file:line" of a node's first character in its module; empty when the
    // sources are unknown.
    std::string source_position(uint32_t node) const;
    // Whether the top level has delivered its value (and logged
    // "intermediateResult"); a run that goes idle before it never will.
    bool top_level_finished() const { return m_top_level_finished.load(std::memory_order_acquire); }
    Executor& executor() { return m_executor; }
    InterpreterLock& lock() { return m_lock; }
    // The global scope: the context of the top-level evaluation.
    ScriptFunction& global_context() { return *m_global_context; }

    // Names a place in the program for log lines: source_position, or the
    // node's offset in the program text when the sources are unknown.
    std::string describe_node(uint32_t node) const;
    // Logs, once per call site, that a call was not made because the calls
    // nest deeper than the limit (Calls.h). Under the lock.
    void refuse_deep_call(uint32_t node);

    // Records an object or function made during the run. The language's
    // scopes, closures and methods hold each other; at the end of the run
    // every recorded one still alive is torn down, which breaks the cycles.
    void record_made(ScriptObject* object);

    // Work counters, for cost per node: nodes whose evaluation started, and
    // values handed on through the executor.
    uint64_t nodes_evaluated() const { return m_nodes_evaluated.load(std::memory_order_relaxed); }
    uint64_t queue_hops() const { return m_queue_hops.load(std::memory_order_relaxed); }

    // Bounds the run's work: once this many values have been handed on,
    // further deliveries are dropped and every chain ends where it is, so
    // the run becomes idle and can be torn down. For runs of programs that
    // nobody vetted (fuzzing).
    void set_hop_limit(uint64_t hops) { m_hop_limit.store(hops, std::memory_order_relaxed); }
    // Ends every chain at its next delivery, from any thread: the run is
    // left behind (the application restarted) and only has to wind down.
    // Host callbacks no longer enter it (`call_from_host` does nothing),
    // and the host work registered with `on_stop` is ended here, on the
    // caller's thread.
    void stop();
    bool is_stopped() const { return m_hop_limit.load(std::memory_order_relaxed) == 0; }
    // Host work that would go on by itself and keep the run from winding
    // down (a live search): `hook` ends it when the run stops, or at once
    // when it already has. The hook is forgotten once `owner` is gone.
    // Any thread.
    void on_stop(std::weak_ptr<void const> owner, std::function<void()> hook);

    // The value of a node's text: a name or string as text, the number,
    // boolean or null its text stands for; missing for a node without one.
    Value text_value(uint32_t node);

private:
    struct NodeEvaluation;
    struct SharedContexts;
    // An owning handle on an object only steps of the walk touch (see
    // Interpretation.cpp).
    template<typename T>
    class StepHandle;
    using EvaluationHandle = StepHandle<NodeEvaluation>;
    using ContextsHandle = StepHandle<SharedContexts>;
    static ContextsHandle share_contexts(EvaluationContexts contexts);
    static EvaluationContexts& own_contexts(ContextsHandle& contexts);
    // What a node's entry does before its operands are gathered.
    enum class FirstStep : uint8_t {
        None,                // the entry's "function" is the action name
        NoAction,            // "null", "set_control_switches"
        CreateFunction,
        CreateNamedFunction,
        CreateObject,
        CreateIf,
        CreateWhile,
        CreateFor,
        CreateForeach,
    };
    // `execute` with contexts shared with the caller.
    void evaluate(uint32_t node, ContextsHandle contexts, Completion completion);
    // Marks the nodes whose whole subtree can be evaluated on the spot (see
    // evaluate_now) and records how deep each such subtree is.
    void find_immediate_nodes();
    uint8_t immediate_height(uint32_t node) const;
    bool is_immediate(uint32_t node) const { return m_immediate_height[node] != 0; }
    // The value of an immediate node, evaluated at once on this thread: the
    // same operands in the same order and the same actions as the walk,
    // without a continuation or a hop per node.
    Value evaluate_now(uint32_t node, EvaluationContexts const& contexts);
    // Counts a unit of work. Steps run under the interpreter lock, so a
    // plain read and write suffice (without the lock prefix of an atomic
    // add); the counters only feed reports.
    static void count(std::atomic<uint64_t>& counter)
    {
        counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    Ref<ScriptFunction> create_function(ScriptObject* context, bool is_named, bool is_async);
    void gather(EvaluationHandle const& evaluation, size_t record);
    void accept_operand(NodeEvaluation& evaluation, size_t record, Value value);
    void finish(EvaluationHandle const& evaluation);
    void walk_children(EvaluationHandle const& evaluation, size_t child);
    static bool take_child_value(NodeEvaluation& evaluation, Value value);
    void run_action(EvaluationHandle const& evaluation);
    void deliver(EvaluationHandle const& evaluation, Value value);

    ParseTree& m_tree;
    ProgramText const* m_program_text { nullptr };
    std::atomic<bool> m_top_level_finished { false };
    Executor& m_executor;
    std::unordered_set<uint32_t> m_refused_call_sites;
    InterpreterLock m_lock;
    Ref<ScriptFunction> m_global_context;
    Ref<ScriptObject> m_main_object;
    // The child value cache: the first value of each identifier-free child
    // met by a generic child walk, kept for the whole run.
    std::vector<Value> m_child_values;
    std::vector<bool> m_has_child_value;
    std::vector<Value> m_text_values;  // strings made from node texts, by node
    // By node: the height of its subtree when the node is immediate
    // (1 for a leaf), else 0.
    std::vector<uint8_t> m_immediate_height;
    // By node: the node that stands for it, past the nodes without an entry
    // that only stand for their one child (a value's chain of grammar
    // levels); the node itself otherwise.
    std::vector<uint32_t> m_through;
    std::vector<FirstStep> m_steps_by_label;
    // The action each label's entry names (its "function", or for an
    // object its post function), and the fixed ones of the first steps.
    std::vector<ResolvedAction const*> m_actions_by_label;
    ResolvedAction const* m_set_parameters { nullptr };
    ResolvedAction const* m_set_parameters_named { nullptr };
    ResolvedAction const* m_set_condition { nullptr };
    ResolvedAction const* m_set_sub_routine { nullptr };
    LabelId m_async_prefix_label { k_no_label };
    std::vector<WeakRef<ScriptObject>> m_made;
    // Gone after the scopes have been torn down, as its values may hold
    // them.
    std::unique_ptr<ProgramHost> m_host;
    std::atomic<uint64_t> m_nodes_evaluated { 0 };
    std::atomic<uint64_t> m_queue_hops { 0 };
    std::atomic<uint64_t> m_hop_limit { UINT64_MAX };
    std::mutex m_stop_hooks_mutex;
    std::vector<std::pair<std::weak_ptr<void const>, std::function<void()>>> m_stop_hooks;
    size_t m_made_compact_at { 1024 };
};

}
