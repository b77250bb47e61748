// Times the script front end (normalise and join, pre-parse, parse,
// post-process, annotate) on generated programs of 0.25 to 2 MB.
//
//   frontend_bench [--seed N] [--repetitions N] [benchmark flags]
//   frontend_bench [--seed N] --peak-memory SIZE_MB
//   frontend_bench [--seed N] --phases SIZE_MB
//   frontend_bench [--seed N] --write-program SIZE_MB FILE
//
// MB means 2^20 bytes throughout. Throughput counts the normalised program
// text, one byte per UTF-16 unit, since that is what the parser walks.

#include "bench/ScriptGenerator.h"
#include "frontend/JSParse.h"
#include "frontend/ModuleLoader.h"
#include "frontend/Preparser.h"
#include "support/Unicode.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using zentu::bench::k_megabyte;
using Modules = std::vector<std::pair<std::string, zentu::Text>>;

uint64_t g_seed = zentu::bench::ScriptGenerator::k_default_seed;

int usage(std::string const& message)
{
    std::cerr << "frontend_bench: " << message << "\n"
              << "usage:\n"
                 "  frontend_bench [--seed N] [--repetitions N] [benchmark flags]\n"
                 "  frontend_bench [--seed N] --peak-memory SIZE_MB\n"
                 "  frontend_bench [--seed N] --phases SIZE_MB\n"
                 "  frontend_bench [--seed N] --write-program SIZE_MB FILE\n";
    return 2;
}

// "0.25" -> bytes; 0 when it is not a positive number of megabytes.
size_t parse_megabytes(std::string const& text)
{
    char* end = nullptr;
    double megabytes = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !(megabytes > 0) || megabytes > 1024)
        return 0;
    return size_t(std::llround(megabytes * double(k_megabyte)));
}

Modules program_modules(size_t bytes)
{
    std::string source = zentu::bench::ScriptGenerator(g_seed).generate(bytes);
    zentu::Text text;
    if (!zentu::utf8_to_utf16(source, text)) {
        std::cerr << "frontend_bench: the generator made text that is not UTF-8\n";
        std::exit(1);
    }
    Modules modules;
    modules.emplace_back("bench", std::move(text));
    return modules;
}

// Empty when the program parsed as a whole. A program that splits into
// several top-level nodes parses, but only its first node would run, so the
// generator has made a program of the wrong shape.
std::string parse_problem(zentu::JSParse const& parser, bool parsed)
{
    if (!parsed)
        return "the generated program does not parse:\n" + parser.diagnostic();
    size_t top_level = parser.parse_results()->top_level().size();
    if (top_level != 1)
        return "the generated program parses as " + std::to_string(top_level) + " top-level nodes, not one\n";
    return {};
}

double to_megabytes(size_t bytes) { return double(bytes) / double(k_megabyte); }

void frontend(benchmark::State& state, size_t bytes)
{
    Modules const modules = program_modules(bytes);
    zentu::JSParse::Statistics statistics;
    for (auto _ : state) {
        auto parser = std::make_unique<zentu::JSParse>();
        bool parsed = parser->parse(zentu::join_module_texts(modules));
        // Checking the result and freeing the tree are not the front end's work.
        state.PauseTiming();
        if (std::string problem = parse_problem(*parser, parsed); !problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
        statistics = parser->statistics();
        parser.reset();
        state.ResumeTiming();
    }
    double normalised = to_megabytes(statistics.program_length);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(statistics.program_length));
    state.counters["MB/s"] = benchmark::Counter(normalised, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["normalised_MB"] = normalised;
    state.counters["source_MB"] = to_megabytes(modules.front().second.size());
    state.counters["tree_nodes"] = double(statistics.tree_nodes);
}

void register_benchmarks(int repetitions)
{
    static constexpr std::pair<char const*, size_t> sizes[] = {
        { "0.25MB", k_megabyte / 4 },
        { "0.5MB", k_megabyte / 2 },
        { "1MB", k_megabyte },
        { "2MB", 2 * k_megabyte },
    };
    for (auto const& [label, bytes] : sizes) {
        benchmark::RegisterBenchmark((std::string("frontend/") + label).c_str(), frontend, bytes)
            ->Unit(benchmark::kMillisecond)
            // The parse runs on a thread of its own: time is wall time, and
            // the CPU column counts the whole process, which leaves out time
            // spent waiting for a core on a busy machine.
            ->UseRealTime()
            ->MeasureProcessCPUTime()
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true);
    }
}

double peak_rss_megabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

// One parse in this process, so that the peak resident set is the front end's
// (plus the generator's few megabytes, shown as "before parsing").
int peak_memory(size_t bytes)
{
    Modules modules = program_modules(bytes);
    size_t source_bytes = modules.front().second.size();
    double before = peak_rss_megabytes();
    zentu::JSParse parser;
    bool parsed = parser.parse(zentu::join_module_texts(modules));
    if (std::string problem = parse_problem(parser, parsed); !problem.empty()) {
        std::cerr << "frontend_bench: " << problem;
        return 1;
    }
    double peak = peak_rss_megabytes();
    auto const& statistics = parser.statistics();
    std::printf("program: %.2f MB source, %.2f MB normalised\n", to_megabytes(source_bytes),
        to_megabytes(statistics.program_length));
    std::printf("nodes: %zu raw, %zu tree\n", statistics.raw_nodes, statistics.tree_nodes);
    std::printf("parser memory: %.1f MB\n", to_megabytes(statistics.parser_memory_bytes));
    std::printf("peak RSS: %.1f MB (before parsing: %.1f MB)\n", peak, before);
    return 0;
}

// Where the time of one front-end run goes, by the public steps: normalising
// and joining, the pre-parse on its own, and the whole parse (which pre-parses
// again, then parses, post-processes and annotates). Medians of a few runs.
int phases(size_t bytes)
{
    constexpr int k_runs = 5;
    using Clock = std::chrono::steady_clock;
    auto milliseconds = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    Modules const modules = program_modules(bytes);
    std::vector<double> join_times, preparse_times, parse_times;
    size_t normalised = 0;
    for (int run = 0; run < k_runs; ++run) {
        auto start = Clock::now();
        zentu::ProgramText program = zentu::join_module_texts(modules);
        auto joined = Clock::now();
        zentu::Preparser preparser;
        preparser.preparseText(program.text);
        auto preparsed = Clock::now();
        normalised = program.text.size();
        zentu::JSParse parser;
        auto parse_start = Clock::now();
        bool parsed = parser.parse(std::move(program));
        auto parse_stop = Clock::now();
        if (std::string problem = parse_problem(parser, parsed); !problem.empty()) {
            std::cerr << "frontend_bench: " << problem;
            return 1;
        }
        join_times.push_back(milliseconds(joined - start));
        preparse_times.push_back(milliseconds(preparsed - joined));
        parse_times.push_back(milliseconds(parse_stop - parse_start));
    }
    double join = median(join_times), preparse = median(preparse_times), parse = median(parse_times);
    std::printf("program: %.2f MB source, %.2f MB normalised; medians of %d runs\n",
        to_megabytes(modules.front().second.size()), to_megabytes(normalised), k_runs);
    std::printf("normalise and join:                    %8.1f ms\n", join);
    std::printf("pre-parse:                             %8.1f ms\n", preparse);
    std::printf("parse, post-process, annotate:         %8.1f ms\n", parse - preparse);
    std::printf("all:                                   %8.1f ms (%.2f MB/s)\n", join + parse,
        to_megabytes(normalised) / ((join + parse) / 1000.0));
    return 0;
}

int write_program(size_t bytes, std::string const& path)
{
    std::string source = zentu::bench::ScriptGenerator(g_seed).generate(bytes);
    std::ofstream out(path, std::ios::binary);
    out.write(source.data(), std::streamsize(source.size()));
    out.close();
    if (!out) {
        std::cerr << "frontend_bench: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

}

int main(int argc, char** argv)
{
    std::vector<char*> rest { argv[0] };
    int repetitions = 5;
    std::string mode;
    std::vector<std::string> mode_arguments;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (argument == "--peak-memory" || argument == "--phases" || argument == "--write-program") {
            if (!mode.empty())
                return usage("one of --peak-memory, --phases and --write-program at a time");
            mode = argument;
            mode_arguments.push_back(value());
            if (mode == "--write-program")
                mode_arguments.push_back(value());
        } else if (argument == "--repetitions") {
            repetitions = std::atoi(value().c_str());
            if (repetitions < 1)
                return usage("--repetitions takes a positive count");
        } else if (argument == "--seed") {
            std::string text = value();
            char* end = nullptr;
            g_seed = std::strtoull(text.c_str(), &end, 0);
            if (text.empty() || *end != '\0')
                return usage("--seed takes a number");
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (!mode.empty()) {
        if (rest.size() > 1)
            return usage(std::string("unexpected argument \"") + rest[1] + "\"");
        size_t bytes = parse_megabytes(mode_arguments[0]);
        if (bytes == 0)
            return usage("bad size \"" + mode_arguments[0] + "\"");
        if (mode == "--peak-memory")
            return peak_memory(bytes);
        if (mode == "--phases")
            return phases(bytes);
        if (mode_arguments[1].empty())
            return usage("--write-program takes SIZE_MB FILE");
        return write_program(bytes, mode_arguments[1]);
    }
    register_benchmarks(repetitions);
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
