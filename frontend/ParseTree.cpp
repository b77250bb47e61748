#include "frontend/ParseTree.h"

#include "support/Json.h"

#include <charconv>
#include <cstdlib>

namespace zentu {

ParseTree::ParseTree(std::shared_ptr<LanguageDefinitions const> definitions, Text source)
    : m_definitions(std::move(definitions))
    , m_source(std::move(source))
    , m_identifier_label(m_definitions->labels.find("Identifier"))
{
}

void ParseTree::postProcess(Parser const& parser, std::vector<uint32_t> const& top_level)
{
    m_nodes.clear();
    m_children.clear();
    m_operands.clear();
    m_top_level.assign(top_level.size(), 0);
    m_nodes.reserve(parser.node_count());
    m_children.reserve(parser.node_count());
    uint64_t active_rules = 0;
    post_process_list(parser, top_level.data(), uint32_t(top_level.size()), active_rules, false, m_top_level, 0);
}

void ParseTree::post_process_list(Parser const& parser, uint32_t const* raw_ids, uint32_t count, uint64_t& active_rules,
    bool parent_is_last, std::vector<uint32_t>& out, size_t out_offset)
{
    auto const& post = m_definitions->post_processing;
    auto const& rules = post.rules();
    auto each_active = [&](auto&& visit) {
        for (uint64_t bits = active_rules; bits; bits &= bits - 1)
            visit(rules[size_t(__builtin_ctzll(bits))]);
    };

    // A swap rule reverses a list of exactly two whose first node has its label.
    bool reversed = false;
    each_active([&](PostProcessingDefinition::Rule const& rule) {
        if (rule.has_swap && count == 2 && parser.node(raw_ids[reversed ? 1 : 0]).label == rule.swap_from)
            reversed = !reversed;
    });

    for (uint32_t i = 0; i < count; ++i) {
        RawNode const& raw = parser.node(raw_ids[reversed ? count - 1 - i : i]);
        bool const is_last = i + 1 == count;
        LabelId label = raw.label;
        each_active([&](PostProcessingDefinition::Rule const& rule) {
            if (rule.last_node.present && is_last && parent_is_last && label == rule.last_node.from)
                label = rule.last_node.to;
            if (rule.all_nodes.present && label == rule.all_nodes.from)
                label = rule.all_nodes.to;
        });
        // A rule keyed by this label applies below it and to its later
        // siblings, never to the node itself.
        active_rules |= post.activated_by(label);

        auto id = uint32_t(m_nodes.size());
        ParseNode node;
        node.label = label;
        node.start = raw.start;
        node.stop = raw.stop;
        node.entry = m_definitions->interpretation.find(label);
        // The children's slots are reserved before the recursion appends the
        // grandchildren's, so each child list stays contiguous.
        node.first_child = uint32_t(m_children.size());
        node.child_count = raw.child_count;
        m_nodes.push_back(node);
        m_children.resize(m_children.size() + raw.child_count);
        out[out_offset + i] = id;

        uint64_t child_rules = active_rules;
        post_process_list(parser, parser.children(raw), raw.child_count, child_rules, is_last, m_children, node.first_child);
    }
}

std::vector<uint32_t> ParseTree::children_with_label(ParseNode const& node, LabelId label) const
{
    std::vector<uint32_t> result;
    for (uint32_t i = 0; i < node.child_count; ++i) {
        uint32_t id = child(node, i);
        if (m_nodes[id].label == label)
            result.push_back(id);
    }
    return result;
}

uint32_t ParseTree::getSubParseObject(ParseNode const& node, std::vector<LabelId> const& labels, int offset) const
{
    if (node.child_count == 0 || offset < 0)
        return k_none_node;
    // The first label, in list order, that the node has children of decides;
    // a shorter list of that label gives nothing.
    for (LabelId label : labels) {
        int seen = 0;
        bool any = false;
        for (uint32_t i = 0; i < node.child_count; ++i) {
            uint32_t id = child(node, i);
            if (m_nodes[id].label != label)
                continue;
            any = true;
            if (seen++ == offset)
                return id;
        }
        if (any)
            return k_none_node;
    }
    return k_none_node;
}

void ParseTree::assignDictValues()
{
    if (!m_top_level.empty())
        annotate(m_top_level.front());
}

namespace {

bool is_string_leaf(std::string const& label)
{
    return label == "StringContent" || label == "Identifier" || label == "AccessFlag" || label == "ObjectDefinition";
}

}

TextValue make_into_number(TextView text)
{
    if (text == u"true")
        return { TextValue::Kind::Boolean, 1 };
    if (text == u"false" || text == u"undefined")
        return { TextValue::Kind::Boolean, 0 };
    // The leading decimal number: white space, a sign, digits with an
    // optional fraction and exponent. Nothing else counts (no hex, no
    // "inf"); no number at all reads as 0.
    size_t i = 0;
    while (i < text.size() && is_regex_space(text[i]))
        ++i;
    std::string number;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        number.push_back(char(text[i++]));
    size_t digits = 0;
    while (i < text.size() && is_ascii_digit(text[i])) {
        number.push_back(char(text[i++]));
        ++digits;
    }
    if (i < text.size() && text[i] == u'.') {
        number.push_back('.');
        ++i;
        while (i < text.size() && is_ascii_digit(text[i])) {
            number.push_back(char(text[i++]));
            ++digits;
        }
    }
    if (digits == 0)
        return { TextValue::Kind::Number, 0 };
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
            exponent.push_back(char(text[j++]));
        size_t exponent_digits = 0;
        while (j < text.size() && is_ascii_digit(text[j])) {
            exponent.push_back(char(text[j++]));
            ++exponent_digits;
        }
        if (exponent_digits > 0)
            number += exponent;
    }
    return { TextValue::Kind::Number, std::strtod(number.c_str(), nullptr) };
}

void ParseTree::annotate(uint32_t id)
{
    m_nodes[id].annotated = true;
    if (m_nodes[id].child_count > 0) {
        for (uint32_t i = 0; i < m_nodes[id].child_count; ++i)
            annotate(child(m_nodes[id], i));
        ParseNode& node = m_nodes[id];
        node.first_operand = uint32_t(m_operands.size());
        node.operand_count = 0;
        if (!node.entry)
            return;
        for (size_t v = 0; v < node.entry->variables.size(); ++v) {
            OperandSpec const& spec = node.entry->variables[v];
            uint32_t found = getSubParseObject(node, spec.non_terminals, spec.offset);
            if (found == k_none_node)
                continue;
            OperandRecord record;
            record.spec_index = uint16_t(v);
            record.child = found;
            for (uint32_t i = 0; i < node.child_count; ++i) {
                if (child(node, i) == found)
                    record.child_position = i;
            }
            m_operands.push_back(record);
            ++node.operand_count;
        }
        return;
    }
    ParseNode& leaf = m_nodes[id];
    if (leaf.text_value.kind != TextValue::Kind::None)
        return;
    TextView text = node_text(leaf);
    if (!is_string_leaf(m_definitions->labels.name(leaf.label))) {
        leaf.text_value = make_into_number(text);
    } else if (text == u"true") {
        leaf.text_value = { TextValue::Kind::Integer, 1 };
    } else if (text == u"false") {
        leaf.text_value = { TextValue::Kind::Integer, 0 };
    } else if (text == u"NULL") {
        leaf.text_value = { TextValue::Kind::Null, 0 };
    } else {
        leaf.text_value = { TextValue::Kind::Text, 0 };
    }
}

bool ParseTree::containsIdentifier(uint32_t id)
{
    for (uint32_t i = 0; i < m_nodes[id].child_count; ++i) {
        uint32_t c = child(m_nodes[id], i);
        if (m_nodes[c].label == m_identifier_label)
            m_nodes[id].contains_identifier = true;
        if (containsIdentifier(c))
            m_nodes[id].contains_identifier = true;
    }
    return m_nodes[id].contains_identifier;
}

namespace {

void append_number(std::string& out, double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}

std::string ParseTree::to_json() const
{
    std::string out = "[";
    for (size_t i = 0; i < m_top_level.size(); ++i) {
        if (i)
            out += ",";
        append_json(out, m_top_level[i]);
    }
    out += "]";
    return out;
}

void ParseTree::append_json(std::string& out, uint32_t id) const
{
    ParseNode const& node = m_nodes[id];
    out += "{\"label\":";
    append_json_string(out, label_name(node));
    out += ",\"start_index\":" + std::to_string(node.start) + ",\"stop_index\":" + std::to_string(node.stop);
    switch (node.text_value.kind) {
    case TextValue::Kind::None:
        break;
    case TextValue::Kind::Text:
        out += ",\"text_value\":";
        append_json_string(out, utf16_to_utf8(node_text(node)));
        break;
    case TextValue::Kind::Number:
    case TextValue::Kind::Integer:
        out += ",\"text_value\":";
        append_number(out, node.text_value.number);
        break;
    case TextValue::Kind::Boolean:
        out += node.text_value.number != 0 ? ",\"text_value\":true" : ",\"text_value\":false";
        break;
    case TextValue::Kind::Null:
        out += ",\"text_value\":null";
        break;
    }
    if (node.contains_identifier)
        out += ",\"containsIdentifier\":1";
    if (node.annotated && node.child_count > 0) {
        out += ",\"variable_references\":[";
        for (uint32_t i = 0; i < node.operand_count; ++i) {
            OperandRecord const& record = operand(node, i);
            if (i)
                out += ",";
            out += "{\"child\":" + std::to_string(record.child_position) + ",\"variable\":";
            node.entry->variables[record.spec_index].source.dump(out);
            out += "}";
        }
        out += "]";
    }
    out += ",\"sub_parse_objects\":[";
    for (uint32_t i = 0; i < node.child_count; ++i) {
        if (i)
            out += ",";
        append_json(out, child(node, i));
    }
    out += "]}";
}

}
