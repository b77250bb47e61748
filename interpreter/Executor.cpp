#include "interpreter/Executor.h"

#include <algorithm>

namespace zentu {

namespace {

// The executor and worker the current thread belongs to, if any.
thread_local Executor const* t_executor = nullptr;
thread_local void* t_worker = nullptr;
thread_local unsigned t_blocking = 0;  // BlockingScopes open on this thread
thread_local ExecutorTask** t_local_successor = nullptr;  // set_local_successor

}

Executor::Executor(size_t max_threads, size_t initial_threads)
    : m_max_threads(std::max<size_t>(1, max_threads))
{
    size_t cores = std::max<unsigned>(1, std::thread::hardware_concurrency());
    size_t initial = std::min(m_max_threads, initial_threads ? initial_threads : cores);
    // The worker list never reallocates: workers read their own entries
    // while others are appended.
    m_workers.reserve(m_max_threads);
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < initial; ++i)
        start_worker();
}

Executor::~Executor()
{
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return m_outstanding.load(std::memory_order_acquire) == 0; });
        m_stopping = true;
    }
    m_work_available.notify_all();
    for (auto& worker : m_workers)
        worker->thread.join();
}

void Executor::start_worker()
{
    m_workers.push_back(std::make_unique<Worker>());
    Worker& worker = *m_workers.back();
    m_worker_count.fetch_add(1, std::memory_order_release);
    worker.thread = std::thread([this, &worker] { work(worker); });
}

size_t Executor::thread_count() const { return m_worker_count.load(std::memory_order_relaxed); }

void Executor::post(ExecutorTask* task)
{
    task->next = nullptr;
    if (t_executor == this && t_blocking == 0) {
        // Posted by the task running on this worker. Only this worker fills
        // its slot and others only empty it, so an empty slot stays empty
        // until this store. A successor in a slot is not counted on its
        // own: it carries the count of the task that posted it, which
        // passes to it when that task ends (run_task), so a chain of steps
        // costs no count changes.
        auto* worker = static_cast<Worker*>(t_worker);
        if (!worker->next.load(std::memory_order_relaxed)) {
            worker->next.store(task, std::memory_order_release);
            return;
        }
    }
    m_outstanding.fetch_add(1, std::memory_order_relaxed);
    push_shared(task);
}

bool Executor::runs_here() const { return t_executor == this && t_blocking == 0; }

void Executor::post_behind(ExecutorTask* task)
{
    task->next = nullptr;
    m_outstanding.fetch_add(1, std::memory_order_relaxed);
    push_shared(task);
}

void Executor::set_local_successor(ExecutorTask** successor) { t_local_successor = successor; }

void Executor::push_shared(ExecutorTask* task)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_tail)
            m_tail->next = task;
        else
            m_head = task;
        m_tail = task;
        m_shared_size.fetch_add(1, std::memory_order_relaxed);
        wake = m_sleeping > 0;
    }
    if (wake)
        m_work_available.notify_one();
}

ExecutorTask* Executor::take_shared()
{
    ExecutorTask* task = m_head;
    if (task) {
        m_head = task->next;
        if (!m_head)
            m_tail = nullptr;
        task->next = nullptr;
        m_shared_size.fetch_sub(1, std::memory_order_relaxed);
    }
    return task;
}

ExecutorTask* Executor::steal()
{
    // Only the workers counted so far are read: the list may be growing, but
    // it never reallocates (reserved at the maximum) and the count is raised
    // only after an entry is complete.
    size_t count = m_worker_count.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i) {
        std::atomic<ExecutorTask*>& slot = m_workers[i]->next;
        if (!slot.load(std::memory_order_relaxed))
            continue;
        // A stolen successor is counted on its own, and before it is taken:
        // the task that posted it may end meanwhile and give its count up.
        m_outstanding.fetch_add(1, std::memory_order_relaxed);
        if (ExecutorTask* task = slot.exchange(nullptr, std::memory_order_acquire))
            return task;
        finished_one();
    }
    return nullptr;
}

// Runs a task, then the successor it posted to this worker's slot, and so
// on: one count and one running task for the whole chain.
void Executor::run_task(ExecutorTask* task)
{
    auto* worker = static_cast<Worker*>(t_worker);
    size_t running = m_running.fetch_add(1, std::memory_order_relaxed) + 1;
    size_t peak = m_peak_running.load(std::memory_order_relaxed);
    while (running > peak && !m_peak_running.compare_exchange_weak(peak, running, std::memory_order_relaxed)) {
    }
    for (unsigned local_runs = 1;; ++local_runs) {
        task->run(task);
        ExecutorTask* successor = worker->next.exchange(nullptr, std::memory_order_acquire);
        if (!successor) {
            finished_one();
            break;
        }
        // A long chain must not starve what waits in the shared queue: now
        // and then the successor goes to the back of that queue instead,
        // with the count it carries.
        if (local_runs % k_fairness_interval == 0 && m_shared_size.load(std::memory_order_relaxed) > 0) {
            push_shared(successor);
            break;
        }
        task = successor;
    }
    m_running.fetch_sub(1, std::memory_order_relaxed);
}

void Executor::finished_one()
{
    if (m_outstanding.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // Taking the lock orders this with a waiter that has just checked
        // the count and is about to sleep.
        std::lock_guard lock(m_mutex);
        m_idle.notify_all();
    }
}

void Executor::work(Worker& worker)
{
    t_executor = this;
    t_worker = &worker;
    while (true) {
        // The successors a task posts run after it in run_task; the slot is
        // empty here.
        ExecutorTask* task = nullptr;
        {
            std::unique_lock lock(m_mutex);
            task = take_shared();
            if (!task) {
                lock.unlock();
                task = steal();
                lock.lock();
            }
            while (!task) {
                if (m_stopping)
                    return;
                ++m_sleeping;
                m_work_available.wait(lock);
                --m_sleeping;
                task = take_shared();
                if (!task) {
                    lock.unlock();
                    task = steal();
                    lock.lock();
                }
            }
        }
        run_task(task);
    }
}

Executor::BlockingScope::BlockingScope(Executor& executor)
    : m_executor(executor)
{
    // The successor of a blocked task must not wait behind it: it goes to
    // the shared queue, counted on its own, as do the tasks posted while
    // the scope is open.
    if (t_executor == &executor) {
        ++t_blocking;
        auto* worker = static_cast<Worker*>(t_worker);
        if (ExecutorTask* task = worker->next.exchange(nullptr, std::memory_order_acquire)) {
            executor.m_outstanding.fetch_add(1, std::memory_order_relaxed);
            executor.push_shared(task);
        }
        if (t_local_successor) {
            if (ExecutorTask* task = std::exchange(*t_local_successor, nullptr))
                executor.post_behind(task);
        }
    }
    std::lock_guard lock(executor.m_mutex);
    ++executor.m_blocked;
    if (executor.m_sleeping == 0 && executor.m_workers.size() < executor.m_max_threads)
        executor.start_worker();
}

Executor::BlockingScope::~BlockingScope()
{
    if (t_executor == &m_executor)
        --t_blocking;
    std::lock_guard lock(m_executor.m_mutex);
    --m_executor.m_blocked;
}

Executor::WorkHold::WorkHold(Executor& executor)
    : m_executor(&executor)
{
    executor.m_outstanding.fetch_add(1, std::memory_order_relaxed);
}

Executor::WorkHold& Executor::WorkHold::operator=(WorkHold&& other) noexcept
{
    if (this != &other) {
        release();
        m_executor = std::exchange(other.m_executor, nullptr);
    }
    return *this;
}

void Executor::WorkHold::release()
{
    if (Executor* executor = std::exchange(m_executor, nullptr))
        executor->finished_one();
}

void Executor::wait_until_idle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return m_outstanding.load(std::memory_order_acquire) == 0; });
}

bool Executor::is_stalled() const
{
    std::lock_guard lock(m_mutex);
    int64_t outstanding = m_outstanding.load(std::memory_order_acquire);
    return m_blocked > 0 && outstanding <= int64_t(m_blocked);
}

bool Executor::wait_until_idle_for(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [&] { return m_outstanding.load(std::memory_order_acquire) == 0; });
}

}
