/*
 * Decodes the post-processing JSON object into relabelling rules, one per key in object order,
 * interning every label it names, and builds the table from each label to the bit set of rules it
 * activates.
 */
#include "frontend/PostProcessingDefinition.h"

namespace zentu {

namespace {

// Reads the optional member `kind` of a rule: when it is absent this succeeds and leaves `out` not
// present; otherwise `from` must be a string, and so must `to` when `needs_to` is set.
bool decode_relabel(JsonValue const& rule, char const* kind, Labels& labels, PostProcessingDefinition::Relabel& out, bool needs_to, std::string& error)
{
    auto const* value = rule.find(kind);
    if (!value)
        return true;
    auto const* from = value->find("from");
    auto const* to = value->find("to");
    if (!from || !from->is_string() || (needs_to && (!to || !to->is_string()))) {
        error = std::string("\"") + kind + "\" needs \"from\"" + (needs_to ? " and \"to\"" : "") + " labels";
        return false;
    }
    out.present = true;
    out.from = labels.intern(from->as_string());
    if (needs_to)
        out.to = labels.intern(to->as_string());
    return true;
}

}

bool PostProcessingDefinition::decode(JsonValue const& document, Labels& labels, PostProcessingDefinition& out, std::string& error)
{
    out = PostProcessingDefinition();
    if (!document.is_object()) {
        error = "the post-processing definition must be an object";
        return false;
    }
    // The limit keeps every rule index below 64, so the shift that sets a rule's activation bit
    // stays inside the 64-bit set.
    if (document.as_object().size() > k_max_rules) {
        error = "too many post-processing rules";
        return false;
    }
    std::vector<std::pair<LabelId, size_t>> activations;
    for (auto const& [key, value] : document.as_object()) {
        Rule rule;
        rule.key = key;
        PostProcessingDefinition::Relabel swap;
        if (!decode_relabel(value, "last_node", labels, rule.last_node, true, error)
            || !decode_relabel(value, "all_nodes", labels, rule.all_nodes, true, error)
            || !decode_relabel(value, "swap", labels, swap, false, error)) {
            error = "rule " + key + ": " + error;
            return false;
        }
        // A swap keeps only its `from` label, since `to` is not required for it.
        rule.has_swap = swap.present;
        rule.swap_from = swap.from;
        size_t index = out.m_rules.size();
        activations.emplace_back(labels.intern(key), index);
        // A key such as "call_2" activates its rule under "call" as well as under "call_2"; the
        // length test stops "_2" alone from being cut down to an empty label.
        for (char const* suffix : { "_2", "_3" }) {
            if (key.size() > 2 && key.ends_with(suffix))
                activations.emplace_back(labels.intern(key.substr(0, key.size() - 2)), index);
        }
        out.m_rules.push_back(std::move(rule));
    }
    // The table is sized after all interning, so every label interned here has an entry, including
    // the cut-down keys.
    out.m_activated_by.assign(labels.size(), 0);
    for (auto [label, index] : activations)
        out.m_activated_by[label] |= uint64_t(1) << index;
    return true;
}

}
