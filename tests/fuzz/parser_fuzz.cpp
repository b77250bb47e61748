// The whole front end on any text: it parses or fails with a diagnostic, and
// its time stays within a linear bound of the input's length, so no input
// makes it hang. The bound is wide (the parser runs at megabytes per second;
// this allows a few kilobytes per second, under sanitizers) so that only a
// blow-up trips it.
#include "FuzzInput.h"
#include "frontend/JSParse.h"
#include "frontend/ModuleLoader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    using namespace zentu;
    constexpr double k_fixed_ms = 500;
    constexpr double k_ms_per_byte = 0.5;
    auto program = join_module_texts({ { "fuzz.php", fuzz::text_of_bytes(data, size) } });
    auto start = std::chrono::steady_clock::now();
    JSParse parser;
    if (!parser.parse(std::move(program)) && parser.diagnostic().empty())
        std::abort();  // a failure must say where
    double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > k_fixed_ms + k_ms_per_byte * double(size)) {
        std::fprintf(stderr, "parse of %zu bytes took %.0f ms\n", size, elapsed);
        std::abort();
    }
    return 0;
}
