// The search predicate parser and evaluator on any format text, with a fixed
// argument list of every kind: a format parses or fails at a position inside
// the text, a predicate evaluates against an item with every kind of
// attribute, and the time for both stays within a linear bound of the
// input's length, so no format makes a search hang.
#include "FuzzInput.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "services/search/Predicate.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace zentu;

AttributeMap const& sample_item()
{
    static AttributeMap const item = [] {
        AttributeMap item;
        item.set(u"kMDItemDisplayName", AttributeValue::text(u"Caf\u00e9 a*b?.mov"));
        item.set(u"kMDItemFSSize", AttributeValue::number(1500));
        item.set(u"kMDItemContentTypeTree", AttributeValue::texts({ u"public.movie", u"public.item" }));
        item.set(u"kMDItemContentCreationDate", AttributeValue::date(1709251200));
        item.set(u"kMDItemIsLikelyJunk", AttributeValue::boolean(true));
        item.set(u"a", AttributeValue::text(u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac"));
        return item;
    }();
    return item;
}

std::vector<PredicateArgument> const& sample_arguments()
{
    static std::vector<PredicateArgument> const arguments = [] {
        set_log_sink([](std::string const&) {});
        auto list = parse_json_text(R"(["kMDItemDisplayName", "*a*", 3, ["x", 2, [1]], null, true,
            {"date_value": "2024-03-01"}, {"date": ["2024-01-01", "2024-12-31"]}, "a", "(a+)+b"])");
        return predicate_arguments(list->as_list().items());
    }();
    return arguments;
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Each MATCHES clause may run into the regex time limit, so the allowance
    // per byte covers one such clause in every dozen bytes.
    constexpr double k_fixed_ms = 500;
    constexpr double k_ms_per_byte = 2;
    Text format = fuzz::text_of_bytes(data, size);
    auto const& arguments = sample_arguments();
    auto start = std::chrono::steady_clock::now();
    auto parsed = parse_predicate_with(format, arguments);
    if (parsed.predicate)
        evaluate(*parsed.predicate, sample_item());
    else if (parsed.error.position > format.size() || parsed.error.message.empty())
        std::abort();  // a failure must say where, inside the format
    double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > k_fixed_ms + k_ms_per_byte * double(size)) {
        std::fprintf(stderr, "predicate of %zu bytes took %.0f ms\n", size, elapsed);
        std::abort();
    }
    return 0;
}
