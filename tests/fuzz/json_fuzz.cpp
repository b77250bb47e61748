// JSON text in and out: any text is read or refused without a crash, and a
// text that was read writes out a text that reads back to the same writing.
#include "objects/JsonForms.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    using namespace zentu;
    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto value = parse_json_text(text);
    if (!value)
        return 0;
    auto written = json_text(*value);
    if (!written)
        return 0;  // a top level that is neither list nor map has no text
    auto reread = parse_json_text(*written);
    if (!reread)
        std::abort();
    auto rewritten = json_text(*reread);
    if (!rewritten || *rewritten != *written)
        std::abort();
    // The script form and back must not crash either.
    (void)json_text_of_value(make_into_objects(*value));
    return 0;
}
