#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace zentu {

// A plain mutex in one word, taken and let go once per script step: the fast
// paths are a single atomic operation inline. 0 free, 1 held, 2 held with
// threads (possibly) waiting, which the holder then wakes.
class StepMutex {
public:
    void lock()
    {
        uint32_t expected = 0;
        if (!m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            lock_contended();
    }
    void unlock()
    {
        if (m_state.exchange(0, std::memory_order_release) == 2)
            m_state.notify_one();
    }
    // Whether another thread waits; for the holder. Counted apart from the
    // state: a thread that got the mutex after waiting holds it in state 2
    // (others may still wait), so the state alone said "waited for" after
    // every contended handover, and the holder then let go and spun for a
    // waiter that was not there, step after step.
    bool contended() const { return m_waiters.load(std::memory_order_relaxed) > 0; }
    // For a thread that has just let go because another waited: returns
    // once some other thread holds the mutex, or after a moment. Without
    // it the one letting go takes the mutex straight back, before the
    // sleeper it woke has run, and a host thread waiting for the lock could
    // wait for as long as a long script chain runs.
    void wait_for_handover() const
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        while (m_state.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }

private:
    void lock_contended()
    {
        // Marked as waited for before sleeping, so the holder wakes a
        // sleeper when it lets go.
        m_waiters.fetch_add(1, std::memory_order_relaxed);
        while (m_state.exchange(2, std::memory_order_acquire) != 0)
            m_state.wait(2, std::memory_order_relaxed);
        m_waiters.fetch_sub(1, std::memory_order_relaxed);
    }

    std::atomic<uint32_t> m_state { 0 };
    std::atomic<uint32_t> m_waiters { 0 };  // threads in lock_contended
};

// The one recursive lock that serialises every script step of an
// interpreter. A step that must wait for work that may need the lock (a
// native body waiting for the main thread) hands it over completely while
// it waits, however deeply it holds it, and takes it back afterwards.
class InterpreterLock {
public:
    void lock()
    {
        if (m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
            ++m_depth;
            return;
        }
        m_mutex.lock();
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        m_depth = 1;
    }
    void unlock()
    {
        if (--m_depth == 0) {
            m_owner.store(std::thread::id(), std::memory_order_relaxed);
            m_mutex.unlock();
        }
    }
    bool held_by_this_thread() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    // Whether another thread waits for the lock; for the holder, which then
    // lets it go between steps.
    bool contended() const { return m_mutex.contended(); }
    // After letting go for a waiter: lets the waiter have the lock first
    // (nothing to do while this thread still holds it further out).
    void wait_for_handover() const
    {
        if (!held_by_this_thread())
            m_mutex.wait_for_handover();
    }

    // Releases the lock while it is alive, when this thread holds it.
    class Release {
    public:
        explicit Release(InterpreterLock& lock)
            : m_lock(lock)
        {
            if (!lock.held_by_this_thread())
                return;
            m_depth = lock.m_depth;
            lock.m_depth = 0;
            lock.m_owner.store(std::thread::id(), std::memory_order_relaxed);
            lock.m_mutex.unlock();
        }
        ~Release()
        {
            if (m_depth == 0)
                return;
            m_lock.m_mutex.lock();
            m_lock.m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
            m_lock.m_depth = m_depth;
        }
        Release(Release const&) = delete;
        Release& operator=(Release const&) = delete;

    private:
        InterpreterLock& m_lock;
        size_t m_depth { 0 };
    };

private:
    StepMutex m_mutex;
    std::atomic<std::thread::id> m_owner {};
    size_t m_depth { 0 };  // touched only by the owner
};

}
