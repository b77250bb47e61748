#include "frontend/JSParse.h"
#include "interpreter/Interpretation.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/Operators.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace zentu;

namespace {

Text u16(std::string const& text)
{
    Text out;
    utf8_to_utf16(text, out);
    return out;
}

std::string text_of(Value const& value)
{
    Value resolved = resolve(value);
    if (auto json = json_text_of_value(resolved))
        return *json;
    return utf16_to_utf8(make_into_string(resolved));
}

// One program, parsed by the front end and walked from its top-level node
// on a real executor until nothing is left to do.
class ProgramRun {
public:
    explicit ProgramRun(std::string const& source)
    {
        parsed = parser.parse(join_module_texts({ { "test.php", u16(source) } }));
        if (!parsed)
            return;
        interpretation = std::make_unique<Interpretation>(*parser.parse_results(), executor);
        EvaluationContexts contexts;
        contexts.context = Ref<ScriptObject>(&interpretation->global_context());
        interpretation->start(parser.parse_results()->top_level().front(), contexts, [this](Value value) {
            ++deliveries;
            result = std::move(value);
        });
        executor.wait_until_idle();
    }
    ~ProgramRun()
    {
        result = Value();
        interpretation.reset();
    }

    std::string variable(char const* name)
    {
        return text_of(interpretation->global_context().get_variable_value(Value::string(u16(name))));
    }

    JSParse parser;
    Executor executor { 4 };
    std::unique_ptr<Interpretation> interpretation;
    bool parsed { false };
    int deliveries { 0 };
    Value result;
};

}

TEST(Interpretation, ExpressionsFoldLeftToRightWithoutPrecedence)
{
    struct Case {
        char const* program;
        char const* expected;  // the value of $a afterwards
    };
    Case const cases[] {
        { "$a = 1 + 2 * 3;", "9" },
        { "$a = 2 + (3 * 4);", "14" },
        { "$a = 20 / 2 + 3;", "4" },  // the divisor is the rest of the expression
        { "$a = 'x' . 1 . 2;", "x12" },
        { "$a = '2' + '3';", "5" },
        { "$a = -3 % 3;", "0" },
        { "$b = 3; $a = $b * 2;", "6" },
        { "$a = 1; $a += 4;", "5" },
        { "$a = 'a'; $a .= 'b';", "ab" },
        { "$a = 1; $a++;", "2" },
        { "$a = 1 == 1;", "1" },
        { "$a = 2 > 3;", "0" },
        { "$a = !0;", "1" },
        { "$a = 'true';", "1" },
        { "$a = [1, 2, 3];", "[1,2,3]" },
        { "$a = ['x' => 1, 'y' => 'z'];", "{\"x\":1,\"y\":\"z\"}" },
        { "$a = [];", "[]" },
    };
    for (auto const& test : cases) {
        ProgramRun run(test.program);
        ASSERT_TRUE(run.parsed) << test.program << "\n" << run.parser.diagnostic();
        EXPECT_EQ(run.variable("a"), test.expected) << test.program;
        EXPECT_EQ(run.deliveries, 1) << test.program;
    }
}

TEST(Interpretation, LogicalOperatorsEvaluateTheRightSideOnlyWhenNeeded)
{
    struct Case {
        char const* program;
        char const* a;
        char const* b;
    };
    Case const cases[] {
        { "$b = 0; $a = 1 && ($b = 5);", "1", "5" },
        { "$b = 0; $a = 0 && ($b = 5);", "0", "0" },
        { "$b = 0; $a = 2 || ($b = 5);", "1", "0" },
        { "$b = 0; $a = 0 || ($b = 0);", "0", "0" },
    };
    for (auto const& test : cases) {
        ProgramRun run(test.program);
        ASSERT_TRUE(run.parsed) << test.program << "\n" << run.parser.diagnostic();
        EXPECT_EQ(run.variable("a"), test.a) << test.program;
        EXPECT_EQ(run.variable("b"), test.b) << test.program;
    }
}

TEST(Interpretation, AReturnEndsTheStatementList)
{
    ProgramRun run("$a = 1; return 5; $a = 2;");
    ASSERT_TRUE(run.parsed) << run.parser.diagnostic();
    EXPECT_EQ(run.deliveries, 1);
    EXPECT_TRUE(run.result.is_heap(HeapObject::Type::ReturnResult));
    EXPECT_EQ(text_of(run.result), "5");
    EXPECT_EQ(run.variable("a"), "1");

    // Without a return the program's top node, which has no action of its
    // own, delivers no value, exactly once.
    ProgramRun plain("$a = 1; $b = 7;");
    ASSERT_TRUE(plain.parsed);
    EXPECT_EQ(plain.deliveries, 1);
    EXPECT_TRUE(plain.result.is_missing());
    EXPECT_EQ(plain.variable("b"), "7");
}

TEST(Interpretation, LongProgramsDoNotDeepenTheHostStack)
{
    // Statement lists nest one level per statement; every value crosses the
    // executor, so the walk keeps no stack across statements.
    std::string program = "$a = 0;";
    for (int i = 0; i < 20000; ++i)
        program += " $a++;";
    ProgramRun run(program);
    ASSERT_TRUE(run.parsed) << run.parser.diagnostic();
    EXPECT_EQ(run.variable("a"), "20000");
    EXPECT_EQ(run.deliveries, 1);
}

TEST(Interpretation, ControlStructures)
{
    struct Case {
        char const* program;
        char const* variable;
        char const* expected;
    };
    Case const cases[] {
        { "$a = 0; if (1) { $a = 'A'; } else { $a = 'B'; }", "a", "A" },
        { "$a = 0; if (0) { $a = 'A'; } else { $a = 'B'; }", "a", "B" },
        { "$a = 0; if (0) { $a = 'A'; } else if ('yes') { $a = 'B'; } else { $a = 'C'; }", "a", "B" },
        { "$a = 0; if ('0') { $a = 'A'; } else if (' 007') { $a = 'B'; } else { $a = 'C'; }", "a", "B" },
        { "$a = 0; if (0) { $a = 'A'; } else if ('no') { $a = 'B'; } else { $a = 'C'; }", "a", "C" },
        { "$a = 0; if (0) { $a = 'A'; }", "a", "0" },
        { "$c = 0; if (1) { }", "c", "0" },
        // The condition is evaluated four times, the body three times.
        { "$i = 0; $n = 0; while (($n++) < 10 && $i < 3) { $i++; }", "n", "4" },
        { "$i = 0; while ($i < 3) { $i++; }", "i", "3" },
        { "$s = ''; foreach ([5, 6, 7] as $k => $v) { $s .= $k . ':' . $v . ' '; }", "s", "0:5 1:6 2:7 " },
        { "$s = ''; foreach (['x' => 1, 'y' => 2] as $v) { $s .= $v; }", "s", "12" },
        { "$n = 0; foreach ([] as $v) { $n++; }", "n", "0" },
        { "$l = [1, 2]; $n = 0; foreach ($l as $v) { $l[] = 3; $n++; }", "n", "2" },
        { "$s = ''; for ($i = 0; $i < 3; $i++) { $s .= $i; }", "s", "012" },
    };
    for (auto const& test : cases) {
        ProgramRun run(test.program);
        ASSERT_TRUE(run.parsed) << test.program << "\n" << run.parser.diagnostic();
        EXPECT_EQ(run.variable(test.variable), test.expected) << test.program;
        EXPECT_EQ(run.deliveries, 1) << test.program;
    }
}

TEST(Interpretation, ForeachOverADictionaryLogsItsKeysAtTheEnd)
{
    std::vector<std::string> lines;
    set_log_sink([&](std::string const& line) { lines.push_back(line); });
    ProgramRun run("$s = ''; foreach (['x' => 1, 'y' => 2] as $k => $v) { $s .= $k; }");
    set_log_sink({});
    ASSERT_TRUE(run.parsed) << run.parser.diagnostic();
    EXPECT_EQ(run.variable("s"), "xy");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "keys : [\"x\",\"y\"] - {\"x\":1,\"y\":2}");
}

TEST(Interpretation, AReturnInsideALoopEndsIt)
{
    ProgramRun run("$i = 0; while (1) { $i++; if ($i == 5) { return $i; } } $i = 100;");
    ASSERT_TRUE(run.parsed) << run.parser.diagnostic();
    EXPECT_EQ(run.deliveries, 1);
    EXPECT_TRUE(run.result.is_heap(HeapObject::Type::ReturnResult));
    EXPECT_EQ(text_of(run.result), "5");
    EXPECT_EQ(run.variable("i"), "5");
}
