#include "FrontendTestSupport.h"

#include "frontend/Parser.h"
#include "frontend/Preparser.h"

#include <pthread.h>
#include <tuple>

using namespace zentu;
using namespace zentu::test;

TEST(Parser, ParsesTheShapesOfCommonStatements)
{
    {
        // A Value that is a subtraction without its optional left operand.
        auto parser = parse_module("$x=-1;");
        auto* tree = parser->parse_results();
        ASSERT_TRUE(tree);
        uint32_t definition = find_node(*tree, "VariableDefinition");
        ASSERT_NE(definition, ParseTree::k_none_node);
        EXPECT_EQ(child_labels(*tree, definition), "Identifier Value");
        uint32_t subtraction = find_node(*tree, "ValueSubtraction");
        ASSERT_NE(subtraction, ParseTree::k_none_node);
        EXPECT_EQ(child_labels(*tree, subtraction), "Value");
        EXPECT_EQ(text_of(*tree, subtraction), "-1");
    }
    {
        // The first alternative of Statement.
        auto parser = parse_module("$a=1;");
        auto* tree = parser->parse_results();
        ASSERT_TRUE(tree);
        EXPECT_EQ(child_labels(*tree, find_node(*tree, "Statement")), "VariableDefinition");
    }
    {
        auto parser = parse_module("if($a==1){$b=2;}else{$b='x y';}");
        auto* tree = parser->parse_results();
        ASSERT_TRUE(tree);
        EXPECT_EQ(child_labels(*tree, find_node(*tree, "IfStatement")), "Value StatementList ElseIfStatementGroup");
        uint32_t string = find_node(*tree, "String");
        EXPECT_EQ(text_of(*tree, string), "'x y'");
        EXPECT_EQ(text_of(*tree, find_node(*tree, string, "StringContent")), "x y");
    }
    {
        // The empty literal still has its content node, of zero length.
        auto parser = parse_module("$x='';");
        auto* tree = parser->parse_results();
        ASSERT_TRUE(tree);
        auto const& content = tree->node(find_node(*tree, "StringContent"));
        EXPECT_EQ(content.start, content.stop);
        EXPECT_EQ(content.start, 4u);
    }
    {
        // Number accepts digits only: 3.5 is a string concatenation.
        auto parser = parse_module("$a=3.5;");
        auto* tree = parser->parse_results();
        ASSERT_TRUE(tree);
        uint32_t append = find_node(*tree, "ValueAppendString");
        ASSERT_NE(append, ParseTree::k_none_node);
        EXPECT_EQ(child_labels(*tree, append), "ValueNoAddition Value");
        EXPECT_EQ(text_of(*tree, find_node(*tree, append, "Number")), "3");
    }
    {
        // A call through a variable.
        auto parser = parse_module("$x=$f($a);");
        auto* tree = parser->parse_results();
        ASSERT_TRUE(tree);
        uint32_t wrap = find_node(*tree, "ValueDereferenceWrap");
        ASSERT_NE(wrap, ParseTree::k_none_node);
        EXPECT_EQ(child_labels(*tree, wrap), "ValueDereference FollowingObjectFunctionCall");
        EXPECT_EQ(text_of(*tree, tree->child(tree->node(wrap), 0)), "$f");
        EXPECT_EQ(text_of(*tree, tree->child(tree->node(wrap), 1)), "($a)");
    }
}

TEST(Parser, LongestMatchRulesKeepTheAlternativeThatEndsFurthest)
{
    auto parser = parse_module("$a->b->c($d)->e;");
    auto* tree = parser->parse_results();
    ASSERT_TRUE(tree);
    uint32_t call = find_node(*tree, "FollowingObjectFunctionCall");
    ASSERT_NE(call, ParseTree::k_none_node);
    EXPECT_EQ(text_of(*tree, call), "($d)->e");
    uint32_t continuation = find_node(*tree, call, "ValueDereferenceContinue");
    ASSERT_NE(continuation, ParseTree::k_none_node);
    EXPECT_EQ(text_of(*tree, continuation), "->e");
}

TEST(Parser, ClassDefinitionsAfterStatementsStartANewTopLevelNode)
{
    auto parser = parse_module("class A{}$b=1;class C{}");
    auto* tree = parser->parse_results();
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->top_level().size(), 2u);
    EXPECT_EQ(text_of(*tree, tree->top_level()[0]), "class A{}$b=1;");
    EXPECT_EQ(text_of(*tree, tree->top_level()[1]), "class C{}");
    EXPECT_EQ(child_labels(*tree, tree->top_level()[0]), "ClassDefinition ScriptStatement");
}

TEST(Parser, RejectsWhatTheLanguageDoesNotAccept)
{
    char const* const rejected[] = {
        "$x=await$y->f();",                          // await loses its space in normalisation
        "class A{public function Go(){return 1;}}",  // method names are lower case
        "$x=new true();",                            // a class name may not begin with a keyword
        "$a=",                                       // ends mid-statement
        "$x=f($a);",                                 // calls only through a variable or member
        "$x=1 // comment\n;",                        // line comments are not comments
        "while($i<3)\n{$i++;}",                      // fine: normalisation joins the lines
    };
    for (size_t i = 0; i + 1 < std::size(rejected); ++i)
        EXPECT_FALSE(parse_module(rejected[i])->parse_results()) << rejected[i];
    EXPECT_TRUE(parse_module(rejected[std::size(rejected) - 1])->parse_results());
    // The name after "->" comes from the identifier table and is not checked
    // against the keywords.
    EXPECT_TRUE(parse_module("$x=$a->true;")->parse_results());
}

TEST(Parser, AnswersRepeatedRequestsFromTheSuccessMemo)
{
    auto definitions = LanguageDefinitions::builtin();
    auto const& labels = definitions->labels;
    Text text = u16("$x=$a->b($c);");
    Preparser tables;
    tables.preparseText(text);
    Parser parser(definitions->grammar, labels, text, tables);
    uint32_t first = parser.subParse(labels.find("Value"), 3);
    ASSERT_NE(first, Parser::k_none);
    EXPECT_EQ(parser.subParse(labels.find("Value"), 3), first);
    // Nodes made from the pre-parse tables and longest-match nodes are made anew.
    uint32_t identifier = parser.subParse(labels.find("Identifier"), 4);
    ASSERT_NE(identifier, Parser::k_none);
    EXPECT_NE(parser.subParse(labels.find("Identifier"), 4), identifier);
    // An ordinary rule's match moves the cut to its start.
    EXPECT_EQ(parser.subParse(labels.find("Value"), 3), Parser::k_none);

    Parser fresh(definitions->grammar, labels, text, tables);
    uint32_t wrap = fresh.subParse(labels.find("ValueDereferenceWrap"), 3);
    ASSERT_NE(wrap, Parser::k_none);
    EXPECT_EQ(fresh.node(wrap).stop, 12u);
    // A longest-match rule moves the cut to its end.
    EXPECT_EQ(fresh.subParse(labels.find("ValueDereferenceWrap"), 3), Parser::k_none);
    EXPECT_EQ(fresh.subParse(labels.find("Identifier"), 7), Parser::k_none);
    // An ordinary rule that fails completely opens the gate again.
    EXPECT_EQ(fresh.subParse(labels.find("Value"), 12), Parser::k_none);
    EXPECT_NE(fresh.subParse(labels.find("Identifier"), 7), Parser::k_none);
}

TEST(Parser, DeepAndLongProgramsParseOrFailWithoutCrashing)
{
    // A statement list nests one rule per statement: a long flat program
    // must not run into a nesting limit.
    std::string statements;
    for (int i = 0; i < 120000; ++i)
        statements += "$a=$a+1;";
    auto long_program = parse_module(statements);
    ASSERT_TRUE(long_program->parse_results());
    EXPECT_EQ(long_program->parse_results()->top_level().size(), 1u);

    // Nesting deeper than the thread's stack can hold fails cleanly instead
    // of overflowing it; a small stack shows it without a huge text.
    std::string nested = "$a=" + std::string(100000, '(') + "1" + std::string(100000, ')') + ";";
    Text text = u16(nested);
    auto definitions = LanguageDefinitions::builtin();
    Preparser tables;
    tables.preparseText(text);
    struct Outcome {
        bool parsed { true };
        bool too_deep { false };
    } outcome;
    std::tuple<LanguageDefinitions const*, Text const*, Preparser const*, Outcome*> work { definitions.get(), &text, &tables, &outcome };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size_t(16) << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, [](void* argument) -> void* {
        auto& [defs, program, pre, result] = *static_cast<decltype(work)*>(argument);
        Parser parser(defs->grammar, defs->labels, *program, *pre);
        std::vector<uint32_t> top_level;
        result->parsed = parser.parse(top_level);
        result->too_deep = parser.failure().nesting_too_deep;
        return nullptr;
    }, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_FALSE(outcome.parsed);
    EXPECT_TRUE(outcome.too_deep);
}

TEST(Parser, DiagnosticNamesTheSourceLineAndWhatWasTried)
{
    JSParse parser;
    bool parsed = parser.parse(join_module_texts({
        { "first.php", u16("$a = 1;\n") },
        { "second.php", u16("/* setup */\n$b = 2;\n$c = $b +;\n$d = 4;\n") },
    }));
    EXPECT_FALSE(parsed);
    std::string message = parser.diagnostic();
    EXPECT_EQ(message.rfind("second.php:3:", 0), 0u) << message;
    EXPECT_NE(message.find("$c = $b +;"), std::string::npos) << message;
    EXPECT_NE(message.find("rules tried there: Value"), std::string::npos) << message;

    // A program without text parses to no top-level node at all.
    JSParse empty;
    EXPECT_TRUE(empty.parse(join_module_texts({ { "blank.php", u16("  \n") } })));
    EXPECT_TRUE(empty.parse_results()->top_level().empty());
}

TEST(Parser, DiagnosticHintsAtHabitsFromOtherLanguages)
{
    struct Case {
        char const* program;
        char const* place;  // where the message points: "file:line:column"
        char const* hint;   // a part of the hint line
    };
    Case const cases[] {
        { "<?php\n$a = 1;\n", "habit.php:1:1:", "leave out <?php" },
        { "$a = 1; // note\n$b = 2;\n", "habit.php:1:9:", "write /* note */" },
        { "$a = \"hi\";\n", "habit.php:1:6:", "single quotes" },
        { "$x = 'a';\n$n = strlen($x);\n", "habit.php:2:6:", "$object->strings->strlen(...)" },
        { "class B extends A {\n  public function __construct() {\n    parent::__construct();\n  }\n}\n", "habit.php:3:5:", "no parent::" },
        { "while (1) { break; }\n", "habit.php:1:13:", "no break or continue" },
        // The apostrophe ends the string; the message points at it, not at
        // the statement's start.
        { "$a = 1;\n$s = 'it's';\n", "habit.php:2:9:", "$object->strings->apos()" },
    };
    for (auto const& c : cases) {
        JSParse parser;
        ASSERT_FALSE(parser.parse(join_module_texts({ { "habit.php", u16(c.program) } }))) << c.program;
        std::string message = parser.diagnostic();
        EXPECT_EQ(message.rfind(c.place, 0), 0u) << message;
        size_t hint = message.find("  hint: ");
        ASSERT_NE(hint, std::string::npos) << message;
        EXPECT_NE(message.find(c.hint, hint), std::string::npos) << message;
    }
}

TEST(Parser, DiagnosticListsEachExpectedTokenOnce)
{
    auto expected_line = [](char const* program) {
        JSParse parser;
        EXPECT_FALSE(parser.parse(join_module_texts({ { "list.php", u16(program) } })));
        std::string message = parser.diagnostic();
        size_t at = message.find("expected there:");
        return at == std::string::npos ? std::string() : message.substr(at, message.find('\n', at) - at);
    };
    // A value may start with a number, "(" or "[" as well as the terminals.
    std::string value = expected_line("$a = @;\n");
    for (char const* item : { "a number", "\"(\"", "\"[\"", "\"$\"", "\"'\"" })
        EXPECT_NE(value.find(item), std::string::npos) << item << " in " << value;
    // No entry twice (after a value, ";" came once per rule that could end
    // there).
    std::string line = expected_line("$a = 1;\n$b = 2 ~;\n");
    ASSERT_FALSE(line.empty());
    std::vector<std::string> items;
    for (size_t from = line.find(": ") + 2; from < line.size();) {
        size_t comma = line.find(", ", from);
        items.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        from = comma == std::string::npos ? line.size() : comma + 2;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        for (size_t j = i + 1; j < items.size(); ++j)
            EXPECT_NE(items[i], items[j]) << line;
    }
    // Where "await $f()" was just refused, "await" is not offered.
    std::string refused = expected_line("$x = await $f();\n");
    EXPECT_EQ(refused.find("await"), std::string::npos) << refused;
    EXPECT_NE(refused.find("\"$\""), std::string::npos) << refused;
}
