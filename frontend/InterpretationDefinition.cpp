/*
 * Decodes the interpretation-definition JSON object into one InterpretationEntry per key,
 * interning each key and every operand's non-terminal names into the shared Labels table. decode
 * walks the object's members in order, requires a string "function" and an array "variables",
 * passes each variable through decode_operand, and reads the other keys as flags and strings. Only
 * after every entry has decoded is m_by_label built, mapping a label id to an entry index, which
 * is what find consults.
 */
#include "frontend/InterpretationDefinition.h"

#include <cstdint>

namespace zentu {

namespace {

// Tests presence only: a key written as false still gives true.
bool is_true_flag(JsonValue const& entry, char const* key) { return entry.find(key) != nullptr; }

bool decode_operand(JsonValue const& value, Labels& labels, OperandSpec& out, std::string& error)
{
    auto const* names = value.find("non_terminal");
    if (!names) {
        error = "an operand needs \"non_terminal\"";
        return false;
    }
    // A single string gives a one-label operand; an array sets is_list and keeps its labels in
    // document order, and any non-string member fails the whole operand.
    if (names->is_string()) {
        out.non_terminals.push_back(labels.intern(names->as_string()));
    } else if (names->is_array()) {
        out.is_list = true;
        for (JsonValue const& name : names->as_array()) {
            if (!name.is_string()) {
                error = "\"non_terminal\" lists must hold labels";
                return false;
            }
            out.non_terminals.push_back(labels.intern(name.as_string()));
        }
    } else {
        error = "\"non_terminal\" must be a label or a list of labels";
        return false;
    }
    // A non-number offset is ignored and leaves 0; a number is truncated by the int conversion, so
    // 2.9 gives 2.
    if (auto const* offset = value.find("offset"); offset && offset->is_number())
        out.offset = int(offset->as_number());
    auto flag = [&](char const* key) {
        auto const* v = value.find(key);
        return v && v->is_boolean() && v->as_boolean();
    };
    // parse and set_context need a literal true, while opt counts as set whenever its key exists,
    // with any value.
    out.parse = flag("parse");
    out.opt = value.find("opt") != nullptr;
    out.set_context = flag("set_context");
    out.has_sub_context = value.find("sub_context") != nullptr;
    out.source = value;
    return true;
}

}

bool InterpretationDefinition::decode(JsonValue const& document, Labels& labels, InterpretationDefinition& out, std::string& error)
{
    // Reset first so nothing from an earlier decode survives; after a failure below, m_by_label
    // stays empty and find returns nullptr for every label.
    out = InterpretationDefinition();
    if (!document.is_object()) {
        error = "the interpretation definition must be an object";
        return false;
    }
    for (auto const& [label, value] : document.as_object()) {
        InterpretationEntry entry;
        auto const* function = value.find("function");
        auto const* variables = value.find("variables");
        if (!function || !function->is_string() || !variables || !variables->is_array()) {
            error = "entry " + label + " needs \"function\" and \"variables\"";
            return false;
        }
        entry.function = function->as_string();
        // A node's operand count and an operand's index are kept in 16 bits.
        if (variables->as_array().size() > UINT16_MAX) {
            error = "entry " + label + " has more than 65535 variables";
            return false;
        }
        for (JsonValue const& operand_value : variables->as_array()) {
            OperandSpec operand;
            if (!decode_operand(operand_value, labels, operand, error)) {
                // decode_operand's message gets the entry's label in front, e.g. "entry Foo: an
                // operand needs "non_terminal"".
                error = "entry " + label + ": " + error;
                return false;
            }
            entry.variables.push_back(std::move(operand));
        }
        if (auto const* switches = value.find("switches"); switches && switches->is_array() && !switches->as_array().empty()) {
            // Only the first switch is looked at; later ones never affect async_switch.
            auto const* name = switches->as_array().front().find("non_terminal");
            entry.async_switch = name && name->is_string() && name->as_string() == "AsyncFunctionPrefix";
        }
        entry.preserve_context = is_true_flag(value, "preserve_context");
        entry.parent_context = is_true_flag(value, "parent_context");
        entry.set_context_sub = is_true_flag(value, "set_context_sub");
        entry.wrap_values = is_true_flag(value, "wrap_values");
        entry.ignore_empty = is_true_flag(value, "ignore_empty");
        entry.exception = is_true_flag(value, "exception");
        if (auto const* post = value.find("post_function"); post && post->is_string())
            entry.post_function = post->as_string();
        if (auto const* post = value.find("set_post_function"); post && post->is_string())
            entry.set_post_function = post->as_string();
        entry.source = value;
        out.m_labels.push_back(labels.intern(label));
        out.m_entries.push_back(std::move(entry));
    }
    // Sized after every entry label has been interned, so each is in range; labels interned later
    // fall outside it and find returns nullptr for them. If one label id came up twice, the later
    // entry would win.
    out.m_by_label.assign(labels.size(), -1);
    for (size_t i = 0; i < out.m_labels.size(); ++i)
        out.m_by_label[out.m_labels[i]] = int(i);
    return true;
}

}
