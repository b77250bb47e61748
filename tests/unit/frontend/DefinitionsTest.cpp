/*
 * Checks the embedded language definition documents against pinned counts and exact JSON text, and
 * checks that LanguageDefinitions decodes them into the expected labels, flags and tables. The
 * helper `document` parses one embedded document by name, and `reachable_rules` walks grammar
 * rules outward from a start rule. Most tests read the raw JsonValue trees. The others call
 * LanguageDefinitions::builtin() and look entries up by label id. The decode test pairs a broken
 * grammar text with the real tables, post-processing and interpretation documents, so only the
 * grammar can cause the error.
 */
#include "frontend/LanguageDefinitions.h"
#include "support/EmbeddedDefinitions.h"
#include "support/Json.h"

#include <gtest/gtest.h>
#include <set>

using namespace zentu;

namespace {

// A parse failure is recorded as a non-fatal expectation naming the document and the parser's
// error, and the value is returned as parse left it, so the calling test keeps running.
JsonValue document(char const* name)
{
    JsonValue value;
    std::string error;
    EXPECT_TRUE(JsonValue::parse(embedded_definition(name), value, error)) << name << ": " << error;
    return value;
}

// Walks the grammar depth-first with an explicit stack instead of recursion. The `seen` set makes
// each rule expand once, even in cyclic grammars, and the returned set holds every rule reached
// from `start`, including `start` itself.
std::set<std::string> reachable_rules(JsonValue const& states, std::string const& start)
{
    std::set<std::string> seen;
    std::vector<std::string> pending { start };
    while (!pending.empty()) {
        std::string name = pending.back();
        pending.pop_back();
        auto const* rule = states.find(name);
        // A name missing from `states` is never added to `seen`, so it is not counted. A rule that
        // exists but is not an array is counted as reached, yet its contents are not walked.
        if (!rule || !seen.insert(name).second || !rule->is_array())
            continue;
        for (auto const& alternative : rule->as_array()) {
            // Keyword lists such as ReservedKeywords hold strings rather than arrays of elements,
            // so they are counted as reached but lead nowhere further.
            if (!alternative.is_array())
                continue;
            for (auto const& element : alternative.as_array()) {
                if (auto const* nt = element.find("non_terminal"))
                    pending.push_back(nt->as_string());
                // A "not" element names a keyword rule that a match must avoid, and following it
                // keeps that rule out of the unreachable list.
                if (auto const* keywords = element.find("not"); keywords && keywords->is_string())
                    pending.push_back(keywords->as_string());
            }
        }
    }
    return seen;
}

}

// Of the 134 rules, 95 are reachable from ScriptStatement, which leaves 134 − 95 = 39 unreachable
// names, exactly the size of the expected set below.
TEST(GrammarDocument, HasEveryRuleAndOnlyTheDocumentedOnesAreReachable)
{
    auto grammar = document("grammar.json");
    auto const& states = *grammar.find("states");
    EXPECT_EQ(states.as_object().size(), 134u);
    ASSERT_EQ(grammar.find("start_states")->as_array().size(), 1u);
    EXPECT_EQ(grammar.find("start_states")->as_array()[0].as_string(), "ScriptStatement");

    auto reachable = reachable_rules(states, "ScriptStatement");
    EXPECT_EQ(reachable.size(), 95u);
    std::set<std::string> unreachable;
    // Collects every rule name the walk did not reach, so the comparison reports both surplus and
    // missing names.
    for (auto const& [name, value] : states.as_object()) {
        if (!reachable.count(name))
            unreachable.insert(name);
    }
    std::set<std::string> const expected_unreachable = { "SourceCharacter", "ConditionWrap", "FirstArrayItem",
        "ArrayItems", "ValueIdentifier2", "NewValue", "ValueIdentifierNewWrap2", "ValueIdentifierNewWrap", "TypeofValue",
        "ObjectCallAppend", "ObjectCallWrap", "ObjectCallContinue", "ObjectCall", "ObjectCallValue",
        "ObjectFunctionCallValue", "ObjectIdentifierReference", "FunctionCallSubtraction", "FunctionCallDivision",
        "FunctionCallAppend", "ObjectFunctionCall", "FollowingObjectFunctionCallReference",
        "InlineFunctionDefinitionCall", "FunctionCall", "FunctionLeft", "KeyArrow", "ForOf", "ForIn",
        "FunctionDefinitionNoAsync", "BooleanAddition", "BooleanAndConditionWrapNegated", "BooleanAndConditionWrap",
        "ValueParanthesisSubtraction", "ValueParanthesisDivision", "ValueParanthesisAddition", "ValueNegative",
        "ValueObjectDereferenceWrap", "ValueObjectDereference", "IdentifierAppend", "StringAppend" };
    EXPECT_EQ(unreachable, expected_unreachable);
}

// Each assertion compares exact dump text, so a change to member order or formatting in either
// `dump` or the document makes it fail.
TEST(GrammarDocument, PinsElementKeysOfTheRegexRulesAndSpecialEntries)
{
    auto grammar = document("grammar.json");
    auto const& states = *grammar.find("states");
    auto dump = [&](char const* name) {
        std::string out;
        states.find(name)->dump(out);
        return out;
    };
    EXPECT_EQ(dump("WhiteSpace"), R"J([[{"regex":[" "]}]])J");
    EXPECT_EQ(dump("Number"), R"J([[{"regex":["0","1","2","3","4","5","6","7","8","9"]}]])J");
    // StringContent reads any character until a quote, and its empty `delimit_regex` is part of
    // the pinned text.
    EXPECT_EQ(dump("StringContent"), R"J([[{"regex":["all"],"stop_regex":["\"","'"],"delimit_regex":[]}]])J");
    EXPECT_EQ(dump("Identifier"),
        R"J([[{"regex":["a","b","c","d","e","f","g","h","i","j","k","l","m","n","o","p","q","r","s","t","u","v","w","x","y","z","0","1","2","3","4","5","6","7","8","9","_"],)J"
        R"J("stop_regex":["'","\"","-"," ","=","+","(",")","{","}",".","<",">","&","|","[","]"],"not":"ReservedKeywords"}]])J");
    // Each keyword carries its trailing space where it has one, so "class " and "var " are matched
    // with it, while "true" and "function(" are not.
    EXPECT_EQ(dump("ReservedKeywords"),
        R"J(["class ","private ","public ","protected ","var ","true","false","function","function()","function(","await ","async ","return ","new ","delete ","extends "])J");
    // SourceCharacter and FunctionLeft have no alternatives at all, and both appear in the
    // unreachable list above.
    EXPECT_EQ(dump("SourceCharacter"), "[]");
    EXPECT_EQ(dump("FunctionLeft"), "[]");
    // An element with "opt":true is optional, so the left operand of ValueSubtraction may be
    // absent.
    EXPECT_EQ(dump("ValueSubtraction"), R"J([[{"non_terminal":"ValueNoAddition","opt":true},{"terminal":"-"},{"non_terminal":"Value"}]])J");
    EXPECT_EQ(dump("ElseIfStatement"),
        R"J([[{"terminal":"else if"},{"terminal":"("},{"non_terminal":"Value"},{"terminal":")"},{"terminal":"{"},)J"
        R"J({"non_terminal":"StatementList","opt":true},{"terminal":"}"},{"non_terminal":"ElseIfStatementGroup","opt":true}]])J");
    EXPECT_EQ(dump("NewValue"), R"J([[{"terminal":"n"},{"terminal":"e"},{"terminal":"w"},{"non_terminal":"WhiteSpace"},{"non_terminal":"ValueIdentifierNewWrap2"}]])J");
    // Pins only the number of Value's alternatives, not their contents.
    EXPECT_EQ(states.find("Value")->as_array().size(), 19u);
}

// All 106 entries need a string "function" and a "variables" array. The label is streamed on
// failure, so a broken entry is named.
TEST(InterpretationDocument, HasEveryEntryWithFunctionAndVariables)
{
    auto interpretation = document("interpretation.json");
    EXPECT_EQ(interpretation.as_object().size(), 106u);
    for (auto const& [label, entry] : interpretation.as_object()) {
        EXPECT_TRUE(entry.find("function") && entry.find("function")->is_string()) << label;
        EXPECT_TRUE(entry.find("variables") && entry.find("variables")->is_array()) << label;
    }
    auto dump = [&](char const* name) {
        std::string out;
        interpretation.find(name)->dump(out);
        return out;
    };
    // The two operands name the same rule and differ only in "offset".
    EXPECT_EQ(dump("EqualValueCondition"),
        R"J({"function":"equals","variables":[{"non_terminal":"ValueNoCondition","parse":true},{"non_terminal":"ValueNoCondition","parse":true,"offset":1}]})J");
    // Compared with ValueDereferenceWrap below, this entry adds
    // FollowingObjectFunctionCallReference to its non_terminal list and has an empty "switches"
    // list.
    EXPECT_EQ(dump("ValueDereferenceWrapReference"),
        R"J({"function":"return_result_dereference","variables":[{"non_terminal":"ValueDereference","parse":true,"set_context":true},)J"
        R"J({"non_terminal":["FollowingObjectFunctionCall","FollowingObjectFunctionCallReference","ValueDereferenceContinue"],"parse":true,"opt":true}],)J"
        R"J("preserve_context":true,"set_context_sub":true,"wrap_values":true,"switches":[]})J");
    EXPECT_EQ(dump("ValueDereferenceWrap"),
        R"J({"function":"return_result_dereference","variables":[{"non_terminal":"ValueDereference","parse":true,"set_context":true},)J"
        R"J({"non_terminal":["FollowingObjectFunctionCall","ValueDereferenceContinue"],"parse":true,"opt":true}],)J"
        R"J("preserve_context":true,"set_context_sub":true,"wrap_values":true,"switches":[{"non_terminal":"Await","sub_parse":"FollowingObjectFunctionCall"}]})J");
    EXPECT_EQ(dump("For"),
        R"J({"function":"set_condition","variables":[{"non_terminal":"VariableDefinition","parse":true,"sub_context":false},)J"
        R"J({"non_terminal":"Value","parse":true,"sub_context":false},{"non_terminal":"VariableAssignmentGroup","parse":true,"sub_context":false}]})J");
    EXPECT_EQ(dump("ClassDefinition"),
        R"J({"function":"create_script_object","variables":[{"non_terminal":"Identifier","parse":true},{"non_terminal":"ExtendsStatement","parse":true,"opt":true},)J"
        R"J({"non_terminal":"ClassBody","parse":true}],"set_post_function":"set_object_identifier"})J");
    EXPECT_EQ(dump("ObjectDefinition"), R"J({"function":"create_script_object","variables":[],"post_function":"reverse_array"})J");
    EXPECT_EQ(dump("ForSettings"), R"J({"function":"set_control_switches","variables":[],"switches":[{"non_terminal":"For"}]})J");
}

// Works on the decoded definitions: `labels.find` maps a rule name to its id, and
// `interpretation.find` returns a pointer that is null when a label has no entry, as
// ValueIdentifier shows at the end.
TEST(InterpretationDocument, DecodesFlagsAndOperands)
{
    auto definitions = LanguageDefinitions::builtin();
    auto const& labels = definitions->labels;
    auto const* named = definitions->interpretation.find(labels.find("NamedFunctionDefinition"));
    ASSERT_TRUE(named);
    EXPECT_TRUE(named->async_switch);
    EXPECT_EQ(named->variables.size(), 3u);
    EXPECT_TRUE(named->variables[2].has_sub_context);
    auto const* statement = definitions->interpretation.find(labels.find("Statement"));
    ASSERT_TRUE(statement);
    EXPECT_TRUE(statement->exception);
    auto const* wrap = definitions->interpretation.find(labels.find("ValueDereferenceWrap"));
    // Although this entry's switches include an Await entry, `async_switch` is expected to stay
    // false here.
    EXPECT_TRUE(wrap->preserve_context && wrap->set_context_sub && wrap->wrap_values && !wrap->async_switch);
    // The second variable names three rules in a JSON array, and decoding marks it as a list.
    EXPECT_TRUE(wrap->variables[1].is_list);
    EXPECT_EQ(definitions->interpretation.find(labels.find("ObjectDefinition"))->post_function, "reverse_array");
    EXPECT_EQ(definitions->interpretation.find(labels.find("ValueIdentifier")), nullptr);
}

// The whole document is pinned as one string. The keys ending in "_2" and "_3" are separate rules
// that reuse a base label's name.
TEST(PostProcessingDocument, HasTheSixRelabellings)
{
    auto post = document("postprocessing.json");
    std::string out;
    post.dump(out);
    EXPECT_EQ(out,
        R"J({"ValueDereferenceWrapReference":{"last_node":{"from":"ValueDereferenceContinueSub","to":"ValueDereferenceContinueSubReference"}},)J"
        R"J("FunctionCallReference":{"last_node":{"from":"FollowingObjectFunctionCall","to":"FollowingObjectFunctionCallReference"}},)J"
        R"J("FunctionCallReference_2":{"last_node":{"from":"ValueDereferenceContinueSub","to":"ValueDereferenceContinueSubReference"}},)J"
        R"J("ValueDereferenceWrapReference_2":{"last_node":{"from":"FollowingObjectFunctionCall","to":"FollowingObjectFunctionCallReference"}},)J"
        R"J("ValueIdentifierNewWrap2":{"all_nodes":{"from":"ValueDereferenceWrap","to":"ValueDereferenceWrapReference"}},)J"
        R"J("ValueDereferenceWrapReference_3":{"last_node":{"from":"IdentifierReference","to":"IdentifierReferenceIgnore"}}})J");
    auto definitions = LanguageDefinitions::builtin();
    // Six keys give six rules, with the suffixed keys counted separately.
    EXPECT_EQ(definitions->post_processing.rules().size(), 6u);
    // A label activates the rules keyed by itself and by itself with "_2" and "_3".
    uint64_t by_wrap_reference = definitions->post_processing.activated_by(definitions->labels.find("ValueDereferenceWrapReference"));
    // The mask is 64 bits wide, with one bit per rule. ValueDereferenceWrapReference, its "_2" key
    // and its "_3" key give three set bits.
    EXPECT_EQ(__builtin_popcountll(by_wrap_reference), 3);
}

// Pins the raw tables first, then checks that the decoded grammar has the same 18 quick checks and
// the expected `longest_match` flags.
TEST(ParserTables, HoldLongestMatchRulesSkipCharactersDelimitersAndQuickChecks)
{
    auto tables = document("parser_tables.json");
    std::string out;
    tables.find("longest_match_rules")->dump(out);
    EXPECT_EQ(out, R"J(["ValueObjectDereferenceWrap","ValueDereferenceWrap","FollowingObjectFunctionCall","ValueDereferenceContinue"])J");
    out.clear();
    tables.find("skip_characters")->dump(out);
    EXPECT_EQ(out, R"J(["}","]",")",";"])J");
    out.clear();
    tables.find("default_delimiters")->dump(out);
    EXPECT_EQ(out, R"J([" ",";","(",")",",",":"])J");
    EXPECT_EQ(tables.find("quick_checks")->as_object().size(), 18u);

    auto definitions = LanguageDefinitions::builtin();
    auto const& grammar = definitions->grammar;
    EXPECT_EQ(grammar.quick_check_count(), 18u);
    for (size_t i = 0; i < grammar.quick_check_count(); ++i)
        EXPECT_TRUE(grammar.quick_check(int(i)).has_direct_matcher()) << utf16_to_utf8(grammar.quick_check(int(i)).pattern());
    // FollowingObjectFunctionCall is in `longest_match_rules` and Value is not, so one of each
    // flag value is checked.
    EXPECT_TRUE(grammar.rule(definitions->labels.find("FollowingObjectFunctionCall")).longest_match);
    EXPECT_FALSE(grammar.rule(definitions->labels.find("Value")).longest_match);
}

// Each substitution is a pair: the pattern at index 0 and the replacement at index 1. The C++
// escapes mean the stored pattern text reads async\s.
TEST(PreparserDocument, HoldsSeventeenSubstitutionsAndFiftyNineTerminals)
{
    auto preparser = document("preparser.json");
    auto const& substitutions = preparser.find("substitutions")->as_array();
    ASSERT_EQ(substitutions.size(), 17u);
    EXPECT_EQ(substitutions[3].as_array()[0].as_string(), "async\\s");
    EXPECT_EQ(substitutions[15].as_array()[0].as_string(), "\\s+");
    EXPECT_EQ(substitutions[16].as_array()[1].as_string(), " ");
    auto const& terminals = preparser.find("terminals")->as_array();
    ASSERT_EQ(terminals.size(), 59u);
    // In the pinned list, foreach sits two places ahead of for.
    EXPECT_EQ(terminals[10].as_string(), "foreach");
    EXPECT_EQ(terminals[12].as_string(), "for");
    // The terminal is stored as a pattern, so the space inside "else if" is written as \s.
    EXPECT_EQ(terminals[34].as_string(), "else\\sif");
    EXPECT_EQ(terminals[58].as_string(), "true");
}

// Each case feeds `decode` a broken grammar and expects a null result with a message instead of a
// crash.
TEST(LanguageDefinitions, MalformedDocumentsGiveAnErrorNotACrash)
{
    struct Case {
        char const* grammar;
        char const* expected_error;
    };
    // The cases cover text that is not JSON, valid JSON of the wrong shape, a non-string rule
    // name, an empty regex list, a keyword list with a number in it, and a rule given as an
    // object.
    Case const cases[] = {
        { "not json", "grammar: not valid JSON text" },
        { "[]", "the grammar needs" },
        { R"J({"start_states":["S"],"states":{"S":[[{"non_terminal":5}]]}})J", "\"non_terminal\" must name a rule" },
        { R"J({"start_states":["S"],"states":{"S":[[{"regex":[]}]]}})J", "\"regex\" must be a non-empty array" },
        { R"J({"start_states":["S"],"states":{"S":["kw", 3]}})J", "keyword list must hold strings only" },
        { R"J({"start_states":["S"],"states":{"S":{"a":1}}})J", "a definition must be an array" },
    };
    for (auto const& c : cases) {
        std::string error;
        auto definitions = LanguageDefinitions::decode(c.grammar, embedded_definition("parser_tables.json"),
            embedded_definition("postprocessing.json"), embedded_definition("interpretation.json"), error);
        EXPECT_EQ(definitions, nullptr) << c.grammar;
        // The check is a substring search, so each expected text only needs to appear somewhere in
        // the message. The message itself is printed on failure.
        EXPECT_NE(error.find(c.expected_error), std::string::npos) << c.grammar << " gave: " << error;
    }
}
