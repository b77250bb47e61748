#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zentu::bench {

// Sizes in the benchmark are binary megabytes.
constexpr size_t k_megabyte = size_t(1) << 20;

// Makes script programs that look like application code: classes with
// properties and methods (some fluent, returning $this), then a top level that
// instantiates them and calls into them. Bodies use locals, arrays and
// dictionaries, string building, arithmetic, closures called through
// variables, chained calls, if / else if / else chains and loops.
//
// Every program is made only of constructs the parser accepts, with all class
// definitions first so that the whole program is one top-level node. The same
// seed and size always give the same text.
class ScriptGenerator {
public:
    static constexpr uint64_t k_default_seed = 0x5eed'2a7c'11f0'93b1;

    explicit ScriptGenerator(uint64_t seed = k_default_seed)
        : m_seed(seed)
    {
    }

    // A program of about `target_bytes` bytes of UTF-8 (ASCII) source. From
    // about 100 KB up it ends within a few hundred bytes past the target;
    // smaller targets still get a whole class and the top level's set-up.
    std::string generate(size_t target_bytes) const;

private:
    uint64_t m_seed;
};

}
