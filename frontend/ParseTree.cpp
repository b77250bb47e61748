#include "frontend/ParseTree.h"

#include <algorithm>

#include "support/Json.h"
#include "support/NumberText.h"

#include <charconv>
#include <cstdlib>

namespace zentu {

namespace {

// Leaves whose text is a name or literal text, not a number.
constexpr char const* k_string_leaf_labels[] = { "StringContent", "Identifier", "AccessFlag", "ObjectDefinition" };

}

ParseTree::ParseTree(std::shared_ptr<LanguageDefinitions const> definitions, Text source)
    : m_definitions(std::move(definitions))
    , m_source(std::move(source))
    , m_identifier_label(m_definitions->labels.find("Identifier"))
    , m_expression_label(m_definitions->labels.find("Value"))
{
    for (size_t i = 0; i < m_string_leaf_labels.size(); ++i)
        m_string_leaf_labels[i] = m_definitions->labels.find(k_string_leaf_labels[i]);
}

void ParseTree::postProcess(Parser const& parser, std::vector<uint32_t> const& top_level)
{
    build(parser, top_level, false);
}

void ParseTree::postProcessAndAnnotate(Parser const& parser, std::vector<uint32_t> const& top_level)
{
    build(parser, top_level, true);
}

void ParseTree::build(Parser const& parser, std::vector<uint32_t> const& top_level, bool annotate_first)
{
    m_nodes.clear();
    m_children.clear();
    m_operands.clear();
    m_text_numbers.clear();
    m_top_level.assign(top_level.size(), 0);
    m_nodes.reserve(parser.node_count());
    m_children.reserve(parser.node_count());
    // Operand records and leaf numbers come to fewer than the nodes. Reserving
    // the bound costs address space only, where growing would copy each list
    // and hold both copies at once.
    m_operands.reserve(parser.node_count());
    m_text_numbers.reserve(parser.node_count());
    m_annotate_while_building = annotate_first;
    uint64_t active_rules = 0;
    post_process_list(parser, top_level.data(), uint32_t(top_level.size()), active_rules, false, nullptr);
    m_annotate_while_building = false;
}

void ParseTree::post_process_list(Parser const& parser, uint32_t const* raw_ids, uint32_t count, uint64_t& active_rules,
    bool parent_is_last, ParseNode const* parent)
{
    // The parent's child slots were reserved before this call; the
    // recursion below appends more, so they are addressed by index.
    size_t const out_offset = parent ? parent->first_child : 0;
    auto out = [&](uint32_t i) -> uint32_t& { return parent ? m_children[out_offset + i] : m_top_level[i]; };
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
        // The children's slots are reserved before the recursion appends the
        // grandchildren's, so each child list stays contiguous.
        node.first_child = uint32_t(m_children.size());
        node.child_count = uint16_t(raw.child_count);
        m_nodes.push_back(node);
        m_children.resize(m_children.size() + raw.child_count);
        out(i) = id;

        // An expression nested in an assignment target (an index, an
        // argument, a parenthesis) is read, not written: the target's
        // relabelling stops at it, so that in $d[$f(1)] = v the call stays
        // a call and the key is its value.
        uint64_t child_rules = label == m_expression_label ? 0 : active_rules;
        // Only the first top-level subtree is annotated; its children are
        // done when the recursion returns, and still in cache.
        bool const was_annotating = m_annotate_while_building;
        if (!parent && i > 0)
            m_annotate_while_building = false;
        // A leaf has no list to process (its active rules go nowhere).
        if (raw.child_count > 0)
            post_process_list(parser, parser.children(raw), raw.child_count, child_rules, is_last, &node);
        if (m_annotate_while_building) {
            annotate(id);
            set_identifier_flag(id);
        }
        m_annotate_while_building = was_annotating;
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

uint32_t ParseTree::subtree_end(uint32_t id) const
{
    // Nodes are numbered in pre-order, so a subtree is the range from its
    // root to just after its last descendant.
    while (m_nodes[id].child_count > 0)
        id = child(m_nodes[id], m_nodes[id].child_count - 1);
    return id + 1;
}

void ParseTree::assignDictValues()
{
    if (m_top_level.empty())
        return;
    uint32_t const root = m_top_level.front();
    uint32_t const end = subtree_end(root);
    for (uint32_t id = root; id < end; ++id)
        annotate(id);
}



TextValue make_into_number(TextView text)
{
    if (text == u"true")
        return { TextValue::Kind::Boolean, 1 };
    if (text == u"false" || text == u"undefined")
        return { TextValue::Kind::Boolean, 0 };
    return { TextValue::Kind::Number, leading_decimal_number(text) };
}

void ParseTree::annotate(uint32_t id)
{
    m_nodes[id].annotated = true;
    if (m_nodes[id].child_count > 0) {
        ParseNode& node = m_nodes[id];
        node.first_operand = uint32_t(m_operands.size());
        node.operand_count = 0;
        InterpretationEntry const* definition = entry(node);
        if (!definition)
            return;
        for (size_t v = 0; v < definition->variables.size(); ++v) {
            OperandSpec const& spec = definition->variables[v];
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
            ++node.operand_count;  // at most the entry's operands, which fit
        }
        return;
    }
    ParseNode const& leaf = m_nodes[id];
    if (leaf.text_kind != TextValue::Kind::None)
        return;
    TextView text = node_text(leaf);
    bool is_string_leaf = false;
    for (LabelId label : m_string_leaf_labels)
        is_string_leaf = is_string_leaf || leaf.label == label;
    if (!is_string_leaf) {
        set_text_value(id, make_into_number(text));
    } else if (text == u"true") {
        set_text_value(id, { TextValue::Kind::Integer, 1 });
    } else if (text == u"false") {
        set_text_value(id, { TextValue::Kind::Integer, 0 });
    } else if (text == u"NULL") {
        set_text_value(id, { TextValue::Kind::Null, 0 });
    } else {
        set_text_value(id, { TextValue::Kind::Text, 0 });
    }
}

void ParseTree::remove_children_labelled(std::vector<LabelId> const& labels)
{
    auto dropped = [&](uint32_t child) {
        return std::find(labels.begin(), labels.end(), m_nodes[child].label) != labels.end();
    };
    for (size_t id = 0; id < m_nodes.size(); ++id) {
        ParseNode& node = m_nodes[id];
        uint32_t kept = 0;
        for (uint32_t i = 0; i < node.child_count; ++i) {
            uint32_t child = m_children[node.first_child + i];
            if (!dropped(child))
                m_children[node.first_child + kept++] = child;
        }
        node.child_count = uint16_t(kept);
    }
}

void ParseTree::set_text_value(uint32_t id, TextValue value)
{
    ParseNode& node = m_nodes[id];
    if (node.child_count > 0 || node.operand_count > 0)
        return;
    if (has_number(value.kind)) {
        if (!has_number(node.text_kind)) {
            node.first_operand = uint32_t(m_text_numbers.size());
            m_text_numbers.push_back(0);
        }
        m_text_numbers[node.first_operand] = value.number;
    }
    node.text_kind = value.kind;
}

bool ParseTree::containsIdentifier(uint32_t root)
{
    // Children have higher ids than their parent: going down from the end of
    // the subtree, every child's flag is final before its parent reads it.
    for (uint32_t id = subtree_end(root); id-- > root;)
        set_identifier_flag(id);
    return m_nodes[root].contains_identifier;
}

void ParseTree::set_identifier_flag(uint32_t id)
{
    ParseNode& node = m_nodes[id];
    for (uint32_t i = 0; i < node.child_count; ++i) {
        ParseNode const& c = m_nodes[child(node, i)];
        if (c.label == m_identifier_label || c.contains_identifier)
            node.contains_identifier = true;
    }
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
    std::string json;
    write_json([&](std::string_view piece) { json += piece; }, SIZE_MAX);
    return json;
}

void ParseTree::write_json(std::function<void(std::string_view)> const& sink, size_t piece_size) const
{
    // Iterative: a tree can be as deep as the program is long (a statement
    // list nests once per statement), deeper than any call stack.
    std::string out = "[";
    auto flush_full = [&] {
        if (out.size() >= piece_size) {
            sink(out);
            out.clear();
        }
    };
    struct Open {
        uint32_t node;
        uint32_t next_child;
    };
    std::vector<Open> open;
    for (size_t t = 0; t < m_top_level.size(); ++t) {
        if (t)
            out += ",";
        append_json_head(out, m_top_level[t]);
        open.push_back({ m_top_level[t], 0 });
        while (!open.empty()) {
            flush_full();
            Open& top = open.back();
            ParseNode const& node = m_nodes[top.node];
            if (top.next_child == node.child_count) {
                out += "]}";
                open.pop_back();
                continue;
            }
            if (top.next_child > 0)
                out += ",";
            uint32_t c = child(node, top.next_child++);
            append_json_head(out, c);
            open.push_back({ c, 0 });
        }
    }
    out += "]";
    sink(out);
}

void ParseTree::append_json_head(std::string& out, uint32_t id) const
{
    ParseNode const& node = m_nodes[id];
    out += "{\"label\":";
    append_json_string(out, label_name(node));
    out += ",\"start_index\":" + std::to_string(node.start) + ",\"stop_index\":" + std::to_string(node.stop);
    TextValue const value = text_value(id);
    switch (value.kind) {
    case TextValue::Kind::None:
        break;
    case TextValue::Kind::Text:
        out += ",\"text_value\":";
        append_json_string(out, utf16_to_utf8(node_text(node)));
        break;
    case TextValue::Kind::Number:
    case TextValue::Kind::Integer:
        out += ",\"text_value\":";
        append_number(out, value.number);
        break;
    case TextValue::Kind::Boolean:
        out += value.number != 0 ? ",\"text_value\":true" : ",\"text_value\":false";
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
            entry(node)->variables[record.spec_index].source.dump(out);
            out += "}";
        }
        out += "]";
    }
    out += ",\"sub_parse_objects\":[";
}

}
