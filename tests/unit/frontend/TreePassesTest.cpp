/*
 * Tests the passes that run over a parse tree after parsing: relabelling of assignment targets,
 * label rules that act by tree position, and the annotation that gives leaves values, gives nodes
 * operands and flags name-holding ancestors. Most cases parse a short program with parse_module,
 * find a node by label with find_node, and check its text_of span or its fields. The outline
 * helper turns a subtree into indented text, used both as exact expected output and as a failure
 * message. The last test checks that the three passes run in order give the same tree as
 * postProcessAndAnnotate.
 */
#include "FrontendTestSupport.h"

#include "frontend/Preparser.h"
#include "support/EmbeddedDefinitions.h"

using namespace zentu;
using namespace zentu::test;

namespace {

// The node's label and text, then its descendants' in depth-first order,
// indented by depth.
std::string outline(ParseTree const& tree, uint32_t node, int depth = 0)
{
    // One line per node: two spaces per level of depth, then label, a space, the node's source
    // text and a newline; for example a grandchild labelled Identifier over "a" gives "
    // Identifier a". Children follow in child index order, each one level deeper.
    std::string out = std::string(size_t(depth) * 2, ' ') + tree.label_name(tree.node(node)) + " " + text_of(tree, node) + "\n";
    for (uint32_t i = 0; i < tree.node(node).child_count; ++i)
        out += outline(tree, tree.child(tree.node(node), i), depth + 1);
    return out;
}

}

// In a target such as $a->b->c only the final step is marked as the thing written; earlier steps
// and the whole target get their own labels, so each is looked up separately below.
TEST(PostProcessing, RelabelsTheLastStepOfAnAssignmentTarget)
{
    {
        auto parser = parse_module("$a->b->c=1;");
        auto* tree = parser->parse_results();
        ASSERT_TRUE(tree);
        uint32_t target = find_node(*tree, "ValueDereferenceWrapReference");
        ASSERT_NE(target, ParseTree::k_none_node) << outline(*tree, tree->top_level()[0]);
        EXPECT_EQ(text_of(*tree, target), "$a->b->c");
        // Only the last step, "->c", carries the SubReference label; "->b" keeps the plain label.
        uint32_t last = find_node(*tree, target, "ValueDereferenceContinueSubReference");
        ASSERT_NE(last, ParseTree::k_none_node) << outline(*tree, target);
        EXPECT_EQ(text_of(*tree, last), "->c");
        uint32_t inner = find_node(*tree, target, "ValueDereferenceContinueSub");
        ASSERT_NE(inner, ParseTree::k_none_node);
        EXPECT_EQ(text_of(*tree, inner), "->b");
    }
    {
        auto parser = parse_module("$a->b[1]=$c;");
        auto* tree = parser->parse_results();
        ASSERT_TRUE(tree);
        uint32_t assignment = find_node(*tree, "VariableAssignment");
        ASSERT_NE(assignment, ParseTree::k_none_node);
        // An index access can also be the last step: here it is "[1]" rather than a member name.
        uint32_t last = find_node(*tree, assignment, "ValueDereferenceContinueSubReference");
        ASSERT_NE(last, ParseTree::k_none_node) << outline(*tree, assignment);
        EXPECT_EQ(text_of(*tree, last), "[1]");
        // The right-hand side keeps its labels.
        uint32_t value = tree->child(tree->node(assignment), 1);
        EXPECT_EQ(tree->label_name(tree->node(value)), "Value");
        EXPECT_NE(find_node(*tree, value, "IdentifierReference"), ParseTree::k_none_node);
        EXPECT_EQ(find_node(*tree, value, "IdentifierReferenceIgnore"), ParseTree::k_none_node);
    }
    {
        auto parser = parse_module("$a++;");
        auto* tree = parser->parse_results();
        ASSERT_TRUE(tree);
        // The exact outline pins the whole relabelled chain for a bare increment, down to the name
        // node becoming IdentifierReferenceIgnore.
        uint32_t increment = find_node(*tree, "VariableAssignmentIncrement");
        ASSERT_NE(increment, ParseTree::k_none_node);
        std::string expected = "VariableAssignmentIncrement $a++\n"
                               "  ValueIdentifier $a\n"
                               "    ValueDereferenceWrapReference $a\n"
                               "      ValueDereference $a\n"
                               "        IdentifierReferenceIgnore $a\n"
                               "          Identifier a\n";
        EXPECT_EQ(outline(*tree, increment), expected);
    }
    {
        // What the target holds (an index, an argument) is read: a call
        // there stays a call, a variable a variable.
        auto parser = parse_module("$d[$f($k)][$o->m()]=1;");
        auto* tree = parser->parse_results();
        ASSERT_TRUE(tree);
        // The target's last step is the second index, so the search below runs over the whole
        // target including the first index with its call.
        uint32_t target = find_node(*tree, "ValueDereferenceWrapReference");
        ASSERT_NE(target, ParseTree::k_none_node);
        uint32_t last = find_node(*tree, target, "ValueDereferenceContinueSubReference");
        ASSERT_NE(last, ParseTree::k_none_node) << outline(*tree, target);
        EXPECT_EQ(text_of(*tree, last), "[$o->m()]");
        // None of the written-target labels may appear anywhere inside the target, even though the
        // call and $k sit within it.
        for (char const* label : { "FollowingObjectFunctionCallReference", "IdentifierReferenceIgnore" })
            EXPECT_EQ(find_node(*tree, target, label), ParseTree::k_none_node) << label << "\n" << outline(*tree, target);
        EXPECT_NE(find_node(*tree, target, "FollowingObjectFunctionCall"), ParseTree::k_none_node);
    }
    {
        // A plain read is not relabelled.
        auto parser = parse_module("$x=$a->b;");
        auto* tree = parser->parse_results();
        ASSERT_TRUE(tree);
        // Without an assignment, none of the three target labels appear anywhere in the tree.
        for (char const* label : { "ValueDereferenceWrapReference", "ValueDereferenceContinueSubReference", "IdentifierReferenceIgnore" })
            EXPECT_EQ(find_node(*tree, label), ParseTree::k_none_node) << label;
    }
}

// Uses a tiny grammar where the outline shows exactly which A nodes a rule reached.
TEST(PostProcessing, RulesApplyBelowTheirNodeAndToLaterSiblingsOnly)
{
    // S = A K A, where K activates a rule relabelling every A: the A before
    // K keeps its label, the A after it does not, and K's own label is kept.
    std::string error;
    // The text ",%,,,%," splits as A "," then K "%," then A "," then P ",%,", and P itself is A
    // "," followed by K "%,".
    auto definitions = LanguageDefinitions::decode(
        R"({"start_states":["S"],"states":{
            "S":[[{"non_terminal":"A"},{"non_terminal":"K"},{"non_terminal":"A"},{"non_terminal":"P"}]],
            "A":[[{"terminal":","}]],
            "K":[[{"terminal":"%"},{"non_terminal":"A"}]],
            "P":[[{"non_terminal":"A"},{"non_terminal":"K"}]]}})",
        R"({"skip_characters":[],"default_delimiters":[]})",
        R"({"K":{"all_nodes":{"from":"A","to":"B"}},"S_2":{"swap":{"from":"A"}}})",
        R"({})", error);
    ASSERT_TRUE(definitions) << error;
    JSParse parser(definitions);
    // The diagnostic is streamed only if parsing fails, to show where this grammar refused the
    // text.
    ASSERT_TRUE(parser.parse(join_module_texts({ { "t", u16(",%,,,%,") } }))) << parser.diagnostic();
    auto* tree = parser.parse_results();
    ASSERT_TRUE(tree);
    // "S_2" is activated by S and swaps P's two children (A first) below it.
    EXPECT_EQ(outline(*tree, tree->top_level()[0]),
        "S ,%,,,%,\n"
        "  A ,\n"
        "  K %,\n"
        "    B ,\n"
        "  B ,\n"
        "  P ,%,\n"
        "    K %,\n"
        "      B ,\n"
        "    B ,\n");
}

// Each case names the first node with the given label and the kind and number or text annotation
// should give it.
TEST(Annotation, GivesLeavesTheirValues)
{
    struct Case {
        char const* source;
        char const* label;
        TextValue::Kind kind;
        double number;
        char const* text;
    };
    Case const cases[] = {
        { "$x=42;", "Number", TextValue::Kind::Number, 42, "" },
        { "$x='true';", "StringContent", TextValue::Kind::Integer, 1, "" },
        { "$x='false';", "StringContent", TextValue::Kind::Integer, 0, "" },
        { "$x='NULL';", "StringContent", TextValue::Kind::Null, 0, "" },
        { "$x='a b';", "StringContent", TextValue::Kind::Text, 0, "a b" },
        { "$x=true;", "Boolean", TextValue::Kind::Boolean, 1, "" },
        { "$x=false;", "Boolean", TextValue::Kind::Boolean, 0, "" },
        { "$x=NULL;", "NULL", TextValue::Kind::Number, 0, "" },
        { "$x=[];", "ObjectDefinition", TextValue::Kind::Text, 0, "[]" },
        { "$true=1;", "Identifier", TextValue::Kind::Integer, 1, "" },
        { "$NULL=1;", "Identifier", TextValue::Kind::Null, 0, "" },
        { "$name=1;", "Identifier", TextValue::Kind::Text, 0, "name" },
        { "return $x;", "WhiteSpace", TextValue::Kind::Number, 0, "" },
    };
    // For Text the node's source text is compared instead of the number, since number is not
    // checked for that kind.
    for (auto const& c : cases) {
        auto parser = parse_module(c.source);
        auto* tree = parser->parse_results();
        ASSERT_TRUE(tree) << c.source;
        uint32_t leaf = find_node(*tree, c.label);
        ASSERT_NE(leaf, ParseTree::k_none_node) << c.source;
        auto const value = tree->text_value(leaf);
        EXPECT_EQ(int(value.kind), int(c.kind)) << c.source;
        if (c.kind == TextValue::Kind::Text)
            EXPECT_EQ(text_of(*tree, leaf), c.text) << c.source;
        else
            EXPECT_EQ(value.number, c.number) << c.source;
    }
}

// Each operand records a child and its position; for the condition in $a==1 operand 0 is child 0
// and operand 1 is child 1, the literal "1".
TEST(Annotation, ResolvesOperandsByLabelAndOffset)
{
    auto parser = parse_module("$x=$a==1;");
    auto* tree = parser->parse_results();
    ASSERT_TRUE(tree);
    uint32_t condition = find_node(*tree, "EqualValueCondition");
    ASSERT_NE(condition, ParseTree::k_none_node);
    auto const& node = tree->node(condition);
    ASSERT_EQ(node.operand_count, 2u);
    EXPECT_EQ(tree->operand(node, 0).child, tree->child(node, 0));
    EXPECT_EQ(tree->operand(node, 1).child, tree->child(node, 1));
    EXPECT_EQ(tree->operand(node, 1).child_position, 1u);
    EXPECT_EQ(text_of(*tree, tree->operand(node, 1).child), "1");

    // An operand whose child is missing is left out: the definition's second
    // operand (the optional Value) is absent here.
    uint32_t definition = find_node(*tree, "VariableDefinition");
    // A definition without a value, for comparison with the two-operand definition found above.
    auto parser2 = parse_module("$y;");
    auto* tree2 = parser2->parse_results();
    ASSERT_TRUE(tree2);
    auto const& bare = tree2->node(find_node(*tree2, "VariableDefinition"));
    EXPECT_EQ(bare.operand_count, 1u);
    // The first tree's definition has both operands, $x and $a==1, while "$y;" leaves only one.
    EXPECT_EQ(tree->node(definition).operand_count, 2u);
}

// With two top-level nodes, annotation reaches only the first: the second keeps its default flags
// and kinds.
TEST(Annotation, OnlyTheFirstTopLevelNodeIsAnnotated)
{
    auto parser = parse_module("class a{}$b=1;class c{}");
    auto* tree = parser->parse_results();
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->top_level().size(), 2u);
    uint32_t second = tree->top_level()[1];
    EXPECT_FALSE(tree->node(second).annotated);
    EXPECT_FALSE(tree->node(second).contains_identifier);
    uint32_t identifier = find_node(*tree, second, "Identifier");
    // An identifier the annotation never visited has kind None, unlike the Text kind it gets when
    // annotated.
    EXPECT_EQ(int(tree->text_value(identifier).kind), int(TextValue::Kind::None));
    EXPECT_TRUE(tree->node(tree->top_level()[0]).annotated);
    EXPECT_TRUE(tree->node(tree->top_level()[0]).contains_identifier);
}

// The flag goes on interior nodes with an identifier below them, and is checked here for a
// definition, its number-only value and a name leaf.
TEST(Annotation, IdentifierFlagMarksAncestorsOfIdentifiersOnly)
{
    auto parser = parse_module("$x=1+2;");
    auto* tree = parser->parse_results();
    ASSERT_TRUE(tree);
    uint32_t definition = find_node(*tree, "VariableDefinition");
    EXPECT_TRUE(tree->node(definition).contains_identifier);
    // The value holds no name, and leaves never carry the flag.
    uint32_t value = tree->child(tree->node(definition), 1);
    // The value 1+2 holds no identifier, so its flag stays false even though its parent's is true.
    EXPECT_FALSE(tree->node(value).contains_identifier);
    EXPECT_FALSE(tree->node(find_node(*tree, "Identifier")).contains_identifier);
}

// Reads the longest decimal number at the start of the text after leading spaces, and 0 when there
// is none.
TEST(Annotation, MakeIntoNumberReadsTheLeadingDecimalNumber)
{
    struct Case {
        char const* text;
        TextValue::Kind kind;
        double number;
    };
    // Traces: "  3.5x" skips spaces, reads 3.5 and stops at x; "1e" has no exponent digits, so it
    // reads only 1; "0x10" reads 0 and stops at x; "true", "false" and "undefined" come back as
    // Boolean.
    Case const cases[] = {
        { "42", TextValue::Kind::Number, 42 },
        { "  3.5x", TextValue::Kind::Number, 3.5 },
        { "-2e3", TextValue::Kind::Number, -2000 },
        { "1e", TextValue::Kind::Number, 1 },
        { ".5", TextValue::Kind::Number, 0.5 },
        { "abc", TextValue::Kind::Number, 0 },
        { "", TextValue::Kind::Number, 0 },
        { "0x10", TextValue::Kind::Number, 0 },
        { "true", TextValue::Kind::Boolean, 1 },
        { "false", TextValue::Kind::Boolean, 0 },
        { "undefined", TextValue::Kind::Boolean, 0 },
    };
    for (auto const& c : cases) {
        auto value = make_into_number(u16(c.text));
        EXPECT_EQ(int(value.kind), int(c.kind)) << c.text;
        EXPECT_EQ(value.number, c.number) << c.text;
    }
}

// Both programs together cover classes, methods, calls, if/else-if chains, NULL, a quoted 'true'
// and object literals.
TEST(Annotation, OneWalkGivesTheSameTreeAsTheThreePasses)
{
    auto definitions = LanguageDefinitions::builtin();
    for (char const* source : { "class a{public function f($x){return $x->y[1];}}$b=$a->f(2);class c{}",
             "if($a==1){$b='true';}else if($c){$d=NULL;}else{$e=[1,'x'=>2];}" }) {
        auto program = join_module_texts({ { "t", u16(source) } });
        Preparser tables;
        tables.preparseText(program.text);
        Parser parser(definitions->grammar, definitions->labels, program.text, tables);
        std::vector<uint32_t> top_level;
        ASSERT_TRUE(parser.parse(top_level)) << source;
        // The separate passes run in the order post-processing, values, then the identifier flag,
        // on the first top-level node only, which matches what the fused walk annotates.
        ParseTree separate(definitions, program.text);
        separate.postProcess(parser, top_level);
        separate.assignDictValues();
        separate.containsIdentifier(separate.top_level().front());
        ParseTree fused(definitions, program.text);
        fused.postProcessAndAnnotate(parser, top_level);
        // The to_json text of each tree is compared, so labels, values, operands and flags must
        // all agree.
        EXPECT_EQ(fused.to_json(), separate.to_json()) << source;
    }
}
