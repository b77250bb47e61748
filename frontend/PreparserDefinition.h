#pragma once

#include "support/Unicode.h"

#include <utility>
#include <vector>

namespace zentu {

// The pre-parser document (definitions/preparser.json), decoded once for
// the whole process and shared by its two readers: the Normalizer applies
// the substitutions, the Preparser claims positions with the terminals.
struct PreparserDefinition {
    // (regular expression, replacement) pairs, in the order they are applied.
    std::vector<std::pair<Text, Text>> substitutions;
    // The terminal patterns, in the order in which they claim positions.
    std::vector<Text> terminals;

    // The embedded document, decoded on first use. The document is part of
    // the program, so one that does not decode is an internal error that
    // ends the process.
    static PreparserDefinition const& embedded();
};

}
