#include "interpreter/Executor.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <latch>
#include <thread>
#include <vector>

using namespace zentu;
using namespace std::chrono_literals;

namespace {

// A chain of steps: each step does its work and posts the next, as the
// evaluation walk does.
struct Chain {
    ExecutorTask task;
    Executor* executor { nullptr };
    int remaining { 0 };
    std::atomic<int>* running { nullptr };
    std::atomic<int>* peak { nullptr };
    std::atomic<int>* finished { nullptr };
    std::chrono::microseconds step_time { 0 };
    bool overlapped { false };
    std::atomic<bool> in_step { false };

    static void step(ExecutorTask* task)
    {
        auto* chain = reinterpret_cast<Chain*>(task);
        // Steps of one chain never overlap: each is posted by the previous.
        if (chain->in_step.exchange(true))
            chain->overlapped = true;
        if (chain->running) {
            int now = chain->running->fetch_add(1) + 1;
            int seen = chain->peak->load();
            while (now > seen && !chain->peak->compare_exchange_weak(seen, now)) {
            }
        }
        if (chain->step_time.count() > 0)
            std::this_thread::sleep_for(chain->step_time);
        if (chain->running)
            chain->running->fetch_sub(1);
        chain->in_step = false;
        if (--chain->remaining > 0)
            chain->executor->post(&chain->task);
        else
            chain->finished->fetch_add(1);
    }
};

}

TEST(Executor, RunsEveryStepOfAChainInOrderAndReportsIdle)
{
    Executor executor;
    std::atomic<int> finished { 0 };
    Chain chain;
    chain.task.run = Chain::step;
    chain.executor = &executor;
    chain.remaining = 100000;
    chain.finished = &finished;
    executor.post(&chain.task);
    executor.wait_until_idle();
    EXPECT_EQ(chain.remaining, 0);
    EXPECT_EQ(finished.load(), 1);
    EXPECT_FALSE(chain.overlapped);
    EXPECT_TRUE(executor.is_idle());
}

TEST(Executor, NeverRunsMoreThanItsLimitAtOnce)
{
    // 100 chains of steps that take a while, on an executor that may run at
    // most 64 at once: blocked steps make it start threads up to the limit.
    Executor executor(64, 2);
    std::atomic<int> running { 0 }, peak { 0 }, finished { 0 };
    std::vector<Chain> chains(100);
    for (auto& chain : chains) {
        chain.task.run = [](ExecutorTask* task) {
            auto* chain = reinterpret_cast<Chain*>(task);
            Executor::BlockingScope blocking(*chain->executor);
            Chain::step(task);
        };
        chain.executor = &executor;
        chain.remaining = 5;
        chain.running = &running;
        chain.peak = &peak;
        chain.finished = &finished;
        chain.step_time = 2ms;
    }
    for (auto& chain : chains)
        executor.post(&chain.task);
    executor.wait_until_idle();
    EXPECT_EQ(finished.load(), 100);
    EXPECT_LE(peak.load(), 64);
    EXPECT_GT(peak.load(), 2);  // blocked workers made room for more
    EXPECT_LE(executor.thread_count(), 64u);
    EXPECT_LE(executor.peak_running(), 64u);
    for (auto const& chain : chains)
        EXPECT_FALSE(chain.overlapped);
}

TEST(Executor, ATaskWaitingForWorkItPostedDoesNotDeadlock)
{
    // As a sort waits for comparator results that run as tasks of their own:
    // on a single worker, the waiting task must not hold up the work.
    Executor executor(64, 1);
    struct Comparison {
        ExecutorTask task;
        std::latch* done;
    };
    struct Sort {
        ExecutorTask task;
        Executor* executor;
        bool completed { false };
    } sort;
    sort.executor = &executor;
    sort.task.run = [](ExecutorTask* task) {
        auto* self = reinterpret_cast<Sort*>(task);
        std::latch done(8);
        std::vector<Comparison> comparisons(8);
        for (auto& comparison : comparisons) {
            comparison.done = &done;
            comparison.task.run = [](ExecutorTask* t) { reinterpret_cast<Comparison*>(t)->done->count_down(); };
            self->executor->post(&comparison.task);
        }
        Executor::BlockingScope blocking(*self->executor);
        done.wait();
        self->completed = true;
    };
    executor.post(&sort.task);
    executor.wait_until_idle();
    EXPECT_TRUE(sort.completed);
    EXPECT_GE(executor.thread_count(), 2u);
}

TEST(Executor, AChainDoesNotStarveWorkPostedFromOutside)
{
    // One worker busy with an endless-looking chain still gets to a task
    // posted from another thread.
    Executor executor(1, 1);
    std::atomic<bool> outside_ran { false };
    struct Spinner {
        ExecutorTask task;
        Executor* executor;
        std::atomic<bool>* stop;
        int steps { 0 };
    } spinner { {}, &executor, &outside_ran };
    spinner.task.run = [](ExecutorTask* task) {
        auto* self = reinterpret_cast<Spinner*>(task);
        ++self->steps;
        if (!self->stop->load() && self->steps < 50'000'000)
            self->executor->post(&self->task);
    };
    struct Outside {
        ExecutorTask task;
        std::atomic<bool>* ran;
    } outside { {}, &outside_ran };
    outside.task.run = [](ExecutorTask* task) { reinterpret_cast<Outside*>(task)->ran->store(true); };
    executor.post(&spinner.task);
    std::this_thread::sleep_for(5ms);
    executor.post(&outside.task);
    executor.wait_until_idle();
    EXPECT_TRUE(outside_ran.load());
    EXPECT_LT(spinner.steps, 50'000'000);
}

TEST(Executor, StaysBusyWhileATaskRunsOnAfterAnotherWorkerTookItsSuccessor)
{
    // A successor waiting in its worker's slot is counted with the task that
    // posted it. Here the other worker takes the successor and finishes it
    // while the poster is still running: the executor must not look idle
    // until the poster has ended too.
    Executor executor(64, 2);
    struct Step {
        ExecutorTask task;
        std::atomic<bool> done { false };
    };
    struct Poster {
        ExecutorTask task;
        Executor* executor { nullptr };
        Step* successor { nullptr };
        std::atomic<bool> posted { false };
        std::atomic<bool> release { false };
        std::atomic<bool> done { false };
    } poster;
    Step successor, waker;
    successor.task.run = [](ExecutorTask* task) { reinterpret_cast<Step*>(task)->done = true; };
    waker.task.run = successor.task.run;
    poster.executor = &executor;
    poster.successor = &successor;
    poster.task.run = [](ExecutorTask* task) {
        auto* self = reinterpret_cast<Poster*>(task);
        self->executor->post(&self->successor->task);
        self->posted = true;
        while (!self->release)
            std::this_thread::sleep_for(1ms);
        self->done = true;
    };
    executor.post(&poster.task);
    while (!poster.posted)
        std::this_thread::sleep_for(1ms);
    // Wakes the other worker, which then takes the waiting successor.
    executor.post(&waker.task);
    for (int i = 0; i < 2000 && !successor.done; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(successor.done);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(executor.is_idle());
    EXPECT_FALSE(executor.wait_until_idle_for(0ms));
    poster.release = true;
    executor.wait_until_idle();
    EXPECT_TRUE(poster.done);
    EXPECT_TRUE(waker.done);
}
