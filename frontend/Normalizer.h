#pragma once

#include "support/Unicode.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zentu {

// A module's text after normalisation, with the offset in the module's
// original text that each code unit came from, so diagnostics can point at
// the line an author wrote.
struct NormalizedText {
    Text text;
    std::vector<uint32_t> origin;  // origin[i]: source offset of text[i]; empty unless tracked
};

// The preprocessing substitutions, in the order they are applied: pairs of
// (regular expression, replacement). Decoded once from the embedded
// preparser document.
std::vector<std::pair<Text, Text>> const& preprocessing_substitutions();

// Normalises one module's text: removes block comments, protects spaces inside
// single-quoted literals, then applies the substitution list in order. The
// result is one line with spaces only where the language needs them.
// Origins cost time and memory; they are made only when asked for (to point a
// diagnostic at its source line), by normalising the module again.
NormalizedText preprocess(TextView source, bool track_origins = false);

// The same operation done entirely by the regex engine, one pass per
// substitution. Slow; kept as the reference that `preprocess` is tested
// against, and used for substitutions that the direct matchers do not cover.
Text preprocess_with_regex_engine(TextView source);

}
