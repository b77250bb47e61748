// A search predicate evaluated over a whole index of 100,000 generated files,
// as the local filter and a live query's update do. The bar is 50 ms per
// pass over the index.
//
//   predicate_bench [benchmark flags]

#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "services/search/Predicate.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace zentu;

constexpr int k_files = 100000;

Text utf16(std::string const& utf8)
{
    Text text;
    utf8_to_utf16(utf8, text);
    return text;
}

// Names, types, sizes and dates of an ordinary media folder: about a third
// movies, one name in eight about a holiday (in any case, some accented), a
// few names that are not ASCII.
std::vector<AttributeMap> const& index_of_files()
{
    static std::vector<AttributeMap> const files = [] {
        static char const* const words[] = { "Holiday", "beach", "Birthday", "HOLIDAY", "interview", "Café", "concert", "trip", "Zürich", "notes" };
        static std::vector<Text> const trees[] = {
            { u"public.movie", u"public.audiovisual-content", u"public.data", u"public.item", u"public.content" },
            { u"public.mp3", u"public.audio", u"public.audiovisual-content", u"public.data", u"public.item" },
            { u"public.jpeg", u"public.image", u"public.data", u"public.item", u"public.content" },
            { u"public.plain-text", u"public.text", u"public.data", u"public.item", u"public.content" },
        };
        std::vector<AttributeMap> files(k_files);
        uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (auto& file : files) {
            std::string name = std::string(words[next() % 10]) + " " + words[next() % 10] + " " + std::to_string(next() % 1000) + ".mov";
            file.set(u"kMDItemDisplayName", AttributeValue::text(utf16(name)));
            file.set(u"kMDItemContentTypeTree", AttributeValue::texts(trees[next() % 3 == 0 ? 0 : 1 + next() % 3]));
            file.set(u"kMDItemFSSize", AttributeValue::number(double(next() % 4000000000u)));
            file.set(u"kMDItemContentCreationDate", AttributeValue::date(1.6e9 + double(next() % 200000000)));
        }
        return files;
    }();
    return files;
}

Predicate predicate(char const* format)
{
    set_log_sink([](std::string const&) {});
    auto arguments = parse_json_text(R"([1000000, {"date_value": "2022-01-01"}])");
    auto parsed = parse_predicate(utf16(format), arguments->as_list().items());
    set_log_sink({});
    return *parsed.predicate;
}

void run(benchmark::State& state, char const* format)
{
    auto const& files = index_of_files();
    Predicate query = predicate(format);
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (auto const& file : files)
            found += evaluate(query, file);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
    state.counters["files"] = double(files.size());
}

// The typical query: a type, a name pattern, a size and a date.
void typical_query(benchmark::State& state)
{
    run(state,
        R"((kMDItemContentTypeTree == "public.movie") && (kMDItemDisplayName LIKE[cd] "*holiday*"))"
        R"( && kMDItemFSSize > %@ && kMDItemContentCreationDate >= %@)");
}
BENCHMARK(typical_query)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The name pattern first, so that it runs on every file.
void name_pattern_on_every_file(benchmark::State& state)
{
    run(state, R"(kMDItemDisplayName LIKE[cd] "*holiday*" OR kMDItemDisplayName CONTAINS[cd] "zurich")");
}
BENCHMARK(name_pattern_on_every_file)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}

BENCHMARK_MAIN();
