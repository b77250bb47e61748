#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zentu {

// A unit of work for the Executor. The poster owns the memory (typically a
// continuation object embeds it), so posting allocates nothing; the task must
// stay alive until `run` has been called.
struct ExecutorTask {
    void (*run)(ExecutorTask*) { nullptr };
    ExecutorTask* next { nullptr };
};

// The operation queue that script evaluation runs on: at most `max_threads`
// tasks run at once (64 for an interpreter). It starts with one worker per
// core and starts more only while workers are blocked (see BlockingScope),
// up to the maximum.
//
// Script evaluation is continuation-passing: a step posts its successor and
// returns. A task posted from a worker therefore goes to that worker's own
// slot and runs next on the same thread, without a lock or a wake-up; one
// posted from outside (or while the slot is taken) goes to the shared queue.
// An idle worker takes from the shared queue and from other workers' slots.
class Executor {
public:
    static constexpr size_t k_default_max_threads = 64;

    explicit Executor(size_t max_threads = k_default_max_threads, size_t initial_threads = 0);
    ~Executor();  // runs what is queued, then stops the workers
    Executor(Executor const&) = delete;
    Executor& operator=(Executor const&) = delete;

    // From any thread. The task runs exactly once, on a worker.
    void post(ExecutorTask* task);

    // Whether a task posted from this thread now would run next on it: the
    // thread is a worker of this executor and no BlockingScope is open on it.
    bool runs_here() const;
    // From a task: posts to the back of the shared queue, never to this
    // worker's successor slot.
    void post_behind(ExecutorTask* task);
    // Whether tasks wait in the shared queue (a hint; may change at once).
    bool has_waiting() const { return m_shared_size.load(std::memory_order_relaxed) > 0; }
    // A task that keeps a successor of its own on its thread (the walk's
    // deliveries run one after another under one lock) names where it
    // waits, for as long as the task runs: a BlockingScope opened meanwhile
    // hands it to the shared queue, as it does the successor slot. Null to
    // clear.
    static void set_local_successor(ExecutorTask** successor);

    // Blocks until no task is queued or running. Not from a worker.
    void wait_until_idle();
    // The same, giving up after `timeout`; false when work was still left.
    bool wait_until_idle_for(std::chrono::milliseconds timeout);
    bool is_idle() const { return m_outstanding.load(std::memory_order_acquire) == 0; }
    // True when tasks are outstanding but every one of them is blocked: no
    // task can run, so what the blocked ones wait for can never come from
    // this executor.
    bool is_stalled() const;

    // Held by a task while it waits for something that other tasks may have
    // to do first (a native body waiting for the main thread or for
    // SQLite): its successor slot is handed to the
    // shared queue, and when no worker is idle another one is started, so
    // the work it waits for can run.
    class BlockingScope {
    public:
        explicit BlockingScope(Executor& executor);
        ~BlockingScope();
        BlockingScope(BlockingScope const&) = delete;
        BlockingScope& operator=(BlockingScope const&) = delete;

    private:
        Executor& m_executor;
    };

    // Keeps the executor from counting as idle while host work that will
    // post script work later is pending: a request in flight, a panel on
    // screen, a block waiting on another queue. Post what the work leads to
    // before the hold ends, so that idleness is never seen in between.
    class WorkHold {
    public:
        WorkHold() = default;
        explicit WorkHold(Executor& executor);
        ~WorkHold() { release(); }
        WorkHold(WorkHold&& other) noexcept : m_executor(std::exchange(other.m_executor, nullptr)) {}
        WorkHold& operator=(WorkHold&& other) noexcept;
        WorkHold(WorkHold const&) = delete;
        WorkHold& operator=(WorkHold const&) = delete;
        void release();

    private:
        Executor* m_executor { nullptr };
    };

    size_t thread_count() const;
    // The most tasks that ran at the same time since the executor started.
    size_t peak_running() const { return m_peak_running.load(std::memory_order_relaxed); }

private:
    struct Worker {
        std::atomic<ExecutorTask*> next { nullptr };  // the successor slot
        std::thread thread;
    };

    void start_worker();  // with m_mutex held
    void work(Worker& worker);
    ExecutorTask* take_shared();  // with m_mutex held
    ExecutorTask* steal();
    void push_shared(ExecutorTask* task);
    void run_task(ExecutorTask* task);
    void finished_one();

    // How many successors a worker runs in a row before it lets the shared
    // queue go first.
    static constexpr unsigned k_fairness_interval = 64;

    size_t const m_max_threads;
    mutable std::mutex m_mutex;
    std::condition_variable m_work_available;
    std::condition_variable m_idle;
    ExecutorTask* m_head { nullptr };  // shared queue, FIFO
    ExecutorTask* m_tail { nullptr };
    std::atomic<size_t> m_shared_size { 0 };
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::atomic<size_t> m_worker_count { 0 };
    size_t m_sleeping { 0 };
    size_t m_blocked { 0 };
    bool m_stopping { false };

    std::atomic<int64_t> m_outstanding { 0 };  // queued or running tasks
    std::atomic<size_t> m_running { 0 };
    std::atomic<size_t> m_peak_running { 0 };
};

}
