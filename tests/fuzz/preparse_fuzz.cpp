// Normalisation and the pre-parser's tables on any text: no crash, and every
// table entry lies inside the normalised text.
#include "FuzzInput.h"
#include "frontend/Normalizer.h"
#include "frontend/Preparser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    using namespace zentu;
    NormalizedText normalized = preprocess(fuzz::text_of_bytes(data, size), true);
    if (normalized.origin.size() != normalized.text.size())
        std::abort();
    Preparser preparser;
    preparser.preparseText(normalized.text);
    for (size_t position = 0; position < normalized.text.size(); ++position) {
        for (PositionTable const* table : { &preparser.strings(), &preparser.identifiers(), &preparser.whiteSpaces(), &preparser.rangeResults() }) {
            if (table->has(position) && position + table->length(position) > normalized.text.size())
                std::abort();
        }
    }
    return 0;
}
