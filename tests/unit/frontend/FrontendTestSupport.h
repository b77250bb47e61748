#pragma once

#include "TestValues.h"
#include "frontend/JSParse.h"
#include "support/Unicode.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace zentu::test {

inline std::string u8(TextView text) { return utf16_to_utf8(text); }

// Parses one module text (normalised on the way, as every module is).
inline std::unique_ptr<JSParse> parse_module(std::string_view source)
{
    auto parser = std::make_unique<JSParse>();
    parser->parse(join_module_texts({ { "test.php", u16(source) } }));
    return parser;
}

// The first node with `label` in depth-first order below (and including)
// `from`; ParseTree::k_none_node when there is none.
inline uint32_t find_node(ParseTree const& tree, uint32_t from, std::string_view label)
{
    if (tree.label_name(tree.node(from)) == label)
        return from;
    for (uint32_t i = 0; i < tree.node(from).child_count; ++i) {
        uint32_t found = find_node(tree, tree.child(tree.node(from), i), label);
        if (found != ParseTree::k_none_node)
            return found;
    }
    return ParseTree::k_none_node;
}

inline uint32_t find_node(ParseTree const& tree, std::string_view label)
{
    for (uint32_t top : tree.top_level()) {
        uint32_t found = find_node(tree, top, label);
        if (found != ParseTree::k_none_node)
            return found;
    }
    return ParseTree::k_none_node;
}

// The node's text in the program.
inline std::string text_of(ParseTree const& tree, uint32_t node) { return u8(tree.node_text(tree.node(node))); }

// The labels of a node's children, space separated.
inline std::string child_labels(ParseTree const& tree, uint32_t node)
{
    std::string out;
    for (uint32_t i = 0; i < tree.node(node).child_count; ++i) {
        if (i)
            out += " ";
        out += tree.label_name(tree.node(tree.child(tree.node(node), i)));
    }
    return out;
}

}
