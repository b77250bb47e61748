// One queue hop of the executor: a task posts its successor, which runs next.
// The evaluation walk makes one hop per delivered value, so this is the
// fixed cost under every script step.

#include "interpreter/Executor.h"

#include <benchmark/benchmark.h>
#include <latch>

namespace {

struct Chain {
    zentu::ExecutorTask task;
    zentu::Executor* executor;
    int64_t remaining;
    std::latch* done;
};

void hop(zentu::ExecutorTask* task)
{
    auto* chain = reinterpret_cast<Chain*>(task);
    if (--chain->remaining > 0)
        chain->executor->post(&chain->task);
    else
        chain->done->count_down();
}

void executor_hop(benchmark::State& state)
{
    zentu::Executor executor;
    constexpr int64_t k_hops = 1'000'000;
    for (auto _ : state) {
        std::latch done(1);
        Chain chain { { hop, nullptr }, &executor, k_hops, &done };
        executor.post(&chain.task);
        done.wait();
    }
    state.SetItemsProcessed(state.iterations() * k_hops);
    state.counters["ns_per_hop"] = benchmark::Counter(double(state.iterations() * k_hops), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}

BENCHMARK(executor_hop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
