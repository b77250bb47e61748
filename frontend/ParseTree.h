#pragma once

#include "frontend/LanguageDefinitions.h"
#include "frontend/Parser.h"
#include "support/LargeAllocator.h"
#include "support/Unicode.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zentu {

// The literal value of a leaf: the text of a name or string literal, or the
// number, boolean or null that the leaf's text stands for.
struct TextValue {
    enum class Kind : uint8_t { None, Text, Number, Integer, Boolean, Null };
    Kind kind { Kind::None };
    double number { 0 };  // Number and Integer; Boolean as 0 or 1
};

// The child that one operand of a node's action designates.
struct OperandRecord {
    uint16_t spec_index { 0 };  // index into the entry's "variables"
    uint32_t child { 0 };       // node id
    uint32_t child_position { 0 };
};

// A node of the post-processed tree. The interpreter walks these; it may
// replace child lists and add text values and cached child values later.
// Kept small: the tree has one to two nodes per character of program. The
// counts are bounded by the definitions (an alternative's length, an entry's
// operands), which decoding keeps within 16 bits.
struct ParseNode {
    LabelId label { k_no_label };
    uint16_t child_count { 0 };
    uint16_t operand_count { 0 };
    bool contains_identifier : 1 { false };
    bool annotated : 1 { false };
    TextValue::Kind text_kind { TextValue::Kind::None };
    uint32_t start { 0 };
    uint32_t stop { 0 };
    uint32_t first_child { 0 };
    // A node with children: its first operand record. A leaf has no
    // operands; when its text value is a number, this indexes the tree's
    // numbers instead, so that only such leaves pay for one.
    uint32_t first_operand { 0 };
};

// The program's tree: the nodes after post-processing (relabelled fresh
// copies of the parser's nodes), annotated for the interpreter.
class ParseTree {
public:
    ParseTree(std::shared_ptr<LanguageDefinitions const> definitions, Text source);

    // Builds the tree from the parser's top-level nodes, applying the
    // post-processing definition.
    void postProcess(Parser const& parser, std::vector<uint32_t> const& top_level);
    // The three passes in one walk, with the same result as postProcess,
    // assignDictValues and containsIdentifier on the first top-level node:
    // the front end's own path, since each pass over the whole tree costs.
    void postProcessAndAnnotate(Parser const& parser, std::vector<uint32_t> const& top_level);
    // Annotates the first top-level node's subtree: operand records, leaf
    // text values, the definition entry of each node.
    void assignDictValues();
    // Sets the identifier flag over a node's subtree; returns the node's flag.
    bool containsIdentifier(uint32_t node);

    // Drops every child with one of the labels from the child lists (the
    // interpreter walks a tree without white space and comments).
    void remove_children_labelled(std::vector<LabelId> const& labels);

    std::vector<uint32_t> const& top_level() const { return m_top_level; }
    ParseNode const& node(uint32_t id) const { return m_nodes[id]; }
    ParseNode& node(uint32_t id) { return m_nodes[id]; }
    size_t node_count() const { return m_nodes.size(); }
    uint32_t child(ParseNode const& node, uint32_t index) const { return m_children[node.first_child + index]; }
    OperandRecord const& operand(ParseNode const& node, uint32_t index) const { return m_operands[node.first_operand + index]; }
    std::string const& label_name(ParseNode const& node) const { return m_definitions->labels.name(node.label); }
    // The interpretation definition's entry for the node's label, if any.
    InterpretationEntry const* entry(ParseNode const& node) const { return m_definitions->interpretation.find(node.label); }
    // The node's "text_value"; Kind::None when it has none yet.
    TextValue text_value(uint32_t node) const
    {
        ParseNode const& n = m_nodes[node];
        TextValue value { n.text_kind, 0 };
        if (has_number(n.text_kind))
            value.number = m_text_numbers[n.first_operand];
        return value;
    }
    // Sets a leaf's text value (a node with children has none).
    void set_text_value(uint32_t node, TextValue value);
    // The children of a node with a label, in child order (the node's
    // "sub_parse_objects_dict" entry).
    std::vector<uint32_t> children_with_label(ParseNode const& node, LabelId label) const;
    // getSubParseObject: the offset-th child with the first of `labels` that
    // the node has children of; k_none_node when absent.
    uint32_t getSubParseObject(ParseNode const& node, std::vector<LabelId> const& labels, int offset) const;
    static constexpr uint32_t k_none_node = UINT32_MAX;

    Text const& source() const { return m_source; }
    TextView node_text(ParseNode const& node) const { return TextView(m_source).substr(node.start, node.stop - node.start); }
    LanguageDefinitions const& definitions() const { return *m_definitions; }

    // The tree as JSON text: per node its label, span, children, text value,
    // identifier flag and operand records (child indexes).
    std::string to_json() const;
    // The same text in pieces of about `piece_size` bytes, handed to `sink`
    // as they are made: the text of a large program's tree is many times the
    // size of the tree.
    void write_json(std::function<void(std::string_view)> const& sink, size_t piece_size = size_t(1) << 20) const;

private:
    void post_process_list(Parser const& parser, uint32_t const* raw_ids, uint32_t count, uint64_t& active_rules,
        bool parent_is_last, ParseNode const* parent);
    void build(Parser const& parser, std::vector<uint32_t> const& top_level, bool annotate_first);
    void annotate(uint32_t node);  // one node; its children need not be done
    void set_identifier_flag(uint32_t node);  // from the node's children
    uint32_t subtree_end(uint32_t node) const;
    static bool has_number(TextValue::Kind kind)
    {
        return kind == TextValue::Kind::Number || kind == TextValue::Kind::Integer || kind == TextValue::Kind::Boolean;
    }
    // A node's fields up to the opening of its child list.
    void append_json_head(std::string& out, uint32_t node) const;

    std::shared_ptr<LanguageDefinitions const> m_definitions;
    Text m_source;
    LargeVector<ParseNode> m_nodes;
    LargeVector<uint32_t> m_children;
    LargeVector<OperandRecord> m_operands;
    std::vector<uint32_t> m_top_level;
    std::vector<double> m_text_numbers;  // the numbers of leaves, by their first_operand
    LabelId m_identifier_label;
    LabelId m_expression_label;
    std::array<LabelId, 4> m_string_leaf_labels {};
    bool m_annotate_while_building { false };
};

// makeIntoNumber for leaf text: "true" is the boolean true, "false" and
// "undefined" the boolean false, any other text its leading decimal number (0
// when it has none).
TextValue make_into_number(TextView text);

}
