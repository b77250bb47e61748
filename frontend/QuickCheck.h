#pragma once

#include "support/RegexEngine.h"
#include "support/LargeAllocator.h"
#include "support/Unicode.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zentu {

// What every quick check reads: the program text and, per position, the
// stretch of text up to the next ";". For each stretch it keeps the last
// position of the characters and pairs the checks look for, so a check that
// asks "is there a '+' before the next ';'" costs O(1) instead of a scan.
class QuickCheckText {
public:
    explicit QuickCheckText(TextView text);

    TextView text() const { return m_text; }
    // The end of the stretch that a check at `position` reads.
    size_t stretch_end(size_t position) const { return m_stretches[m_stretch_of[position]].end; }
    // Line terminators end a "." run; the direct checks assume there are none
    // (normalised text has none) and defer to the engine otherwise.
    bool has_line_terminators() const { return m_has_line_terminators; }

    enum Feature : uint8_t { Plus, Dot, Slash, Minus, Percent, CloseBracket, CloseParen, PushOperator, BodyOpener, FeatureCount };
    // The last position in the stretch of `position` where the feature starts,
    // or -1.
    int64_t last(Feature feature, size_t position) const
    {
        uint32_t at = m_stretches[m_stretch_of[position]].last[feature];
        return at == k_absent ? -1 : int64_t(at);
    }

private:
    // Positions in 32 bits, as the parser keeps them: a stretch per
    // statement is 40 bytes.
    static constexpr uint32_t k_absent = UINT32_MAX;
    struct Stretch {
        uint32_t end { 0 };
        uint32_t last[FeatureCount];  // k_absent: the feature does not occur
    };
    TextView m_text;
    LargeVector<uint32_t> m_stretch_of;
    std::vector<Stretch> m_stretches;
    bool m_has_line_terminators { false };
};

// One rule's quick check: a regular expression that must match at the
// position (anchored there, case-sensitive) within the text up to the next
// ";" before the rule's alternatives are tried. The known expressions are
// answered by direct code; any other expression runs on the regex engine.
class QuickCheck {
public:
    explicit QuickCheck(TextView pattern);
    QuickCheck(QuickCheck&&) noexcept;
    ~QuickCheck();

    bool passes(QuickCheckText const& text, size_t position) const;
    // The same answer from the regex engine alone, for tests.
    bool passes_with_regex_engine(QuickCheckText const& text, size_t position) const;

    Text const& pattern() const { return m_pattern; }
    bool has_direct_matcher() const { return m_direct != Direct::None; }

    enum class Direct : uint8_t {
        None, ForEach, FunctionCall, FunctionDefinition, IdentifierPush, NamedFunctionDefinition, NewValue,
        ObjectDefinition, ReturnStatement, ValueAppend, ValueAppendString, ValueDereferenceContinueSub,
        ValueDivision, ValueModulo, ValueObjectDereference, ValueParanthesis, ValueSubtraction,
        VariableDefinition, WhileLoop
    };

private:
    bool passes_directly(QuickCheckText const& text, size_t position) const;

    RegexEngine const& engine() const;

    Text m_pattern;
    Direct m_direct { Direct::None };
    // Compiled on first use: the known expressions seldom need it, and the
    // first compilation of any expression sets up the regex library's
    // tables, which a program that never needs them should not pay for at
    // start. Shared by the threads that parse with the same grammar.
    struct LazyEngine {
        std::once_flag compiled;
        std::unique_ptr<RegexEngine> engine;
    };
    std::unique_ptr<LazyEngine> m_engine;
};

}
