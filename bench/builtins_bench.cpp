// JSON text of script values (both directions) and "reg_match" over a 1 MB
// subject, the same work that bench/php/builtins.php does with json_encode,
// json_decode and preg_match_all.
//
//   builtins_bench [benchmark flags]

#include "objects/JsonForms.h"
#include "objects/NativeLibrary.h"
#include "services/RegexLibrary.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace zentu;

// 100,000 small dictionaries, as the PHP side builds them.
std::string sample_json()
{
    std::string text = "[";
    for (int i = 0; i < 100000; ++i) {
        // A comma goes before every element but the first, so the array has no trailing comma.
        if (i)
            text += ',';
        // The size is i * 7 % 1000 with ".5" appended, so every size is a fraction; for example, i
        // = 3 gives 21.5.
        text += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i) + "\",\"size\":" + std::to_string(i * 7 % 1000)
            + ".5,\"tags\":[\"a\",\"b\"],\"seen\":true}";
    }
    text += "]";
    return text;
}

// About 1 MB of words, some ending in "ing".
Text sample_subject()
{
    static char const* const words[] = { "walking ", "tree ", "singing ", "river ", "stone ", "reading ", "cloud " };
    std::string text;
    // Words are appended until the text reaches 1 MiB, so the last word can carry it a few bytes
    // past. Because 5 and 7 share no factor, (i * 5) % 7 visits all seven words, in the order 0,
    // 5, 3, 1, 6, 4, 2.
    for (int i = 0; text.size() < (1u << 20); ++i)
        text += words[(i * 5) % 7];
    Text subject;
    utf8_to_utf16(text, subject);
    return subject;
}

void json_write(benchmark::State& state)
{
    // Parsing happens once, outside the timed loop, so only writing is measured.
    Value array = make_into_objects(*parse_json_text(sample_json()));
    size_t bytes = 0;
    for (auto _ : state) {
        auto text = json_text_of_value(array);
        // Every pass writes the same text, so the last size times the iteration count gives the
        // bytes processed.
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void json_read(benchmark::State& state)
{
    std::string text = sample_json();
    for (auto _ : state) {
        // Each pass times the parse together with building the script objects.
        Value array = *parse_json_to_objects(text);
        benchmark::DoNotOptimize(array);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

void reg_match(benchmark::State& state)
{
    auto library = make_regex_library();
    Value function = library->get_dictionary_value(Value::string(Text(u"reg_match")));
    Value subject = Value::string(sample_subject());
    Value pattern = Value::string(Text(u"[a-z]+ing"));
    size_t matches = 0;
    for (auto _ : state) {
        Value result = call_native(function.as_function(), { pattern, subject });
        // The counter reports the element count of the last call's result.
        matches = result.as_object().elements().size();
    }
    state.counters["matches"] = double(matches);
    // Throughput counts a nominal 1 MiB per pass, not the subject's exact length.
    state.SetBytesProcessed(int64_t(state.iterations() * (1u << 20)));
    library->unset();
}

}

// Each benchmark runs five repetitions on wall-clock time and reports only their aggregates.
BENCHMARK(json_write)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(json_read)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(reg_match)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
