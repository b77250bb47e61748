#pragma once

#include "frontend/Labels.h"
#include "support/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zentu {

// The relabelling rules applied after the parse. A rule is keyed by a label,
// or a label followed by "_2" or "_3", and becomes active below the first node
// of that label.
class PostProcessingDefinition {
public:
    struct Relabel {
        bool present { false };
        LabelId from { k_no_label };
        LabelId to { k_no_label };
    };
    struct Rule {
        std::string key;
        Relabel last_node;
        Relabel all_nodes;
        bool has_swap { false };
        LabelId swap_from { k_no_label };
    };

    static constexpr size_t k_max_rules = 64;  // active rules travel as a bit set

    static bool decode(JsonValue const& document, Labels& labels, PostProcessingDefinition& out, std::string& error);

    std::vector<Rule> const& rules() const { return m_rules; }
    // The rules that a node of `label` activates (its label, and the label
    // followed by "_2" and "_3"), as a bit set over `rules()`.
    uint64_t activated_by(LabelId label) const { return label < m_activated_by.size() ? m_activated_by[label] : 0; }

private:
    std::vector<Rule> m_rules;
    std::vector<uint64_t> m_activated_by;
};

}
