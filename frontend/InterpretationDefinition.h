#pragma once

#include "frontend/Labels.h"
#include "support/Json.h"

#include <string>
#include <vector>

namespace zentu {

// What one operand of a node's action is: which child, and how it is obtained.
struct OperandSpec {
    std::vector<LabelId> non_terminals;  // one label, or a list tried in order
    bool is_list { false };
    int offset { 0 };
    bool parse { false };
    bool opt { false };
    bool set_context { false };
    bool has_sub_context { false };  // tested for presence only
    JsonValue source;                // the entry as written, for dumps
};

// The meaning of one node label: its action and operands, and the entry keys
// the evaluation walk acts on.
struct InterpretationEntry {
    std::string function;
    std::vector<OperandSpec> variables;
    bool async_switch { false };  // first switch names "AsyncFunctionPrefix"
    bool preserve_context { false };
    bool parent_context { false };
    bool set_context_sub { false };
    bool wrap_values { false };
    bool ignore_empty { false };
    bool exception { false };
    std::string post_function;
    std::string set_post_function;
    JsonValue source;
};

// The interpretation definition: node label to entry. The front end reads the
// operand lists to annotate the tree; the interpreter reads the rest.
class InterpretationDefinition {
public:
    static bool decode(JsonValue const& document, Labels& labels, InterpretationDefinition& out, std::string& error);

    InterpretationEntry const* find(LabelId label) const
    {
        return label < m_by_label.size() && m_by_label[label] >= 0 ? &m_entries[size_t(m_by_label[label])] : nullptr;
    }
    size_t size() const { return m_entries.size(); }
    std::vector<InterpretationEntry> const& entries() const { return m_entries; }
    std::vector<LabelId> const& labels() const { return m_labels; }

private:
    std::vector<InterpretationEntry> m_entries;
    std::vector<LabelId> m_labels;  // entry i belongs to m_labels[i]
    std::vector<int> m_by_label;
};

}
