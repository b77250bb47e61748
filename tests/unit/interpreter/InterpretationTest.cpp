#include "frontend/JSParse.h"
#include "interpreter/Actions.h"
#include "interpreter/Interpretation.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/Operators.h"

#include "TestValues.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

using namespace zentu;
using zentu::test::u16;

namespace {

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
    explicit ProgramRun(std::string const& source, std::function<void(Interpretation&)> const& setup = {})
    {
        parsed = parser.parse(join_module_texts({ { "test.php", u16(source) } }));
        if (!parsed)
            return;
        interpretation = std::make_unique<Interpretation>(*parser.parse_results(), executor);
        if (setup)
            setup(*interpretation);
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
    Executor executor;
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
        { "$a = 1 - 2 - 3 - 4 - 5 - 6 - 7 - 8 - 9 - 10;", "-53" },
        { "$a = 'a' . 1 + 2 . 'b';", "2b" },
        { "$a = 2 * -(3 + 1) . 'z' . -4;", "-6" },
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

TEST(Interpretation, AppendingToAStringNeverChangesAnotherHoldersCopy)
{
    // `.=` grows a string in place when its variable is the only holder;
    // every other holder keeps the text it had. Each program starts $s from
    // a literal and appends once, so $s holds a string of its own before
    // the copy is taken.
    struct Case {
        char const* program;
        char const* a;  // $a afterwards
        char const* s;  // $s afterwards
    };
    Case const cases[] {
        { "$s = 'ab'; $s .= 'c'; $a = $s; $s .= 'd';", "abc", "abcd" },
        { "$s = 'ab'; $s .= 'c'; $a = $s; $a .= 'x'; $s .= 'y';", "abcx", "abcy" },
        { "$s = 'ab'; $s .= 'c'; $l = [$s, 1]; $s .= 'd'; $a = $l[0];", "abc", "abcd" },
        { "$s = 'ab'; $s .= 'c'; $o = '{}'; $o->p = $s; $s .= 'd'; $a = $o->p;", "abc", "abcd" },
        { "$s = 'ab'; $s .= 'c'; $d = '{}'; $d[$s] = 1; $s .= 'd'; $d[$s] = 2; $a = $d['abc'] . $d['abcd'];", "12",
            "abcd" },
        { "$g = function($x) { $x .= 'y'; return $x; }; $s = 'ab'; $s .= 'c'; $a = $g($s);", "abcy", "abc" },
        { "$k = function() { return $s; }; $s = 'ab'; $s .= 'c'; $a = $k(); $s .= 'd';", "abc", "abcd" },
        { "$f = function() { $s .= 'd'; }; $s = 'ab'; $s .= 'c'; $a = $s; $f();", "abc", "abcd" },
        { "$s = 'ab'; $s .= 'c'; $a = ($s .= 'd'); $s .= 'e';", "abcd", "abcde" },
        { "$s = 'ab'; $s .= 'c'; $a = $s . 'd'; $s .= 'e';", "abcd", "abce" },
        { "$s = 'ab'; $s .= 'c'; $s .= $s; $a = $s;", "abcabc", "abcabc" },
        { "$s = 'n'; $s .= 'x'; $s .= 5; $a = 1;", "1", "nx5" },
        // The literal a function starts from is the same on every call.
        { "$h = function() { $t = 'ab'; $t .= 'c'; return $t; }; $a = $h(); $s = $h();", "abc", "abc" },
        // A result that spells a container marker still becomes one.
        { "$s = '{'; $s .= '}'; $s['k'] = 1; $a = $s['k'];", "1", "{\"k\":1}" },
    };
    for (auto const& test : cases) {
        ProgramRun run(test.program);
        ASSERT_TRUE(run.parsed) << test.program << "\n" << run.parser.diagnostic();
        EXPECT_EQ(run.variable("a"), test.a) << test.program;
        EXPECT_EQ(run.variable("s"), test.s) << test.program;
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
    EXPECT_TRUE(run.result.is_return_result());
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

TEST(Interpretation, AnAbandonedDeepChainIsFreedWithoutDeepeningTheHostStack)
{
    // Chains stopped by the bound on deliveries before they deliver, and
    // freeing their continuations must not recurse once per level: an
    // endless recursion stopped thousands of calls deep (below the call
    // depth limit), and an expression two hundred thousand levels deep
    // stopped on the way down.
    struct Case {
        std::string program;
        uint64_t hop_limit;
    };
    Case const cases[] {
        { "$f = function($n) { return $f($n + 1); }; $f(0);", 30'000 },
        { "$x = " + std::string(400'000, '!') + "1;", 1'000 },
    };
    for (auto const& c : cases) {
        ProgramRun run(c.program, [&](Interpretation& interpretation) { interpretation.set_hop_limit(c.hop_limit); });
        ASSERT_TRUE(run.parsed) << run.parser.diagnostic();
        EXPECT_EQ(run.deliveries, 0);
        EXPECT_GE(run.interpretation->queue_hops(), c.hop_limit);
    }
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
    EXPECT_TRUE(run.result.is_return_result());
    EXPECT_EQ(text_of(run.result), "5");
    EXPECT_EQ(run.variable("i"), "5");
}

TEST(Interpretation, FunctionsAndCalls)
{
    struct Case {
        char const* program;
        char const* variable;
        char const* expected;
    };
    Case const cases[] {
        { "$f = function($x) { return $x * 2; }; $a = $f(3);", "a", "6" },
        // Missing arguments are undefined, extra ones ignored.
        { "$f = function($x, $y) { return $x . '|' . $y; }; $a = $f(1);", "a", "1|" },
        { "$f = function($x, $y) { return $x + $y; }; $a = $f(1, 2, 3);", "a", "3" },
        { "$f = function() { return 4; }; $a = $f() + 1;", "a", "5" },
        { "$f = function($p, $q, $r, $s, $t) { return $p . $q . $r . $s . $t; }; $x = 'x'; $a = $f(1, $x, 2 + 3, 'y' . $x, $x);", "a",
            "1x5yxx" },
        { "$n = 5; $f = function() { return $n; }; $a = $f();", "a", "5" },
        { "$n = 5; $f = function() { $n = 7; }; $f(); $a = $n;", "a", "7" },
        { "$f = function($g) { return $g(2); }; $a = $f(function($v) { return $v * 10; });", "a", "20" },
        { "$f = function() { $i = 0; while (1) { $i++; if ($i > 2) { return $i; } } }; $a = $f();", "a", "3" },
        // The return statement holds no identifier, so its value, the
        // array, is made once and shared by every call.
        { "$f = function() { return []; }; $x = $f(); $x[] = 1; $a = $f();", "a", "[1]" },
        { "$f = function() { }; $a = 1; $f(); $a = 2;", "a", "2" },
    };
    for (auto const& test : cases) {
        ProgramRun run(test.program);
        ASSERT_TRUE(run.parsed) << test.program << "\n" << run.parser.diagnostic();
        EXPECT_EQ(run.variable(test.variable), test.expected) << test.program;
        EXPECT_EQ(run.deliveries, 1) << test.program;
    }
}

TEST(Interpretation, NativeFunctionsReceiveResolvedArguments)
{
    Value seen;
    auto install = [&](Interpretation& interpretation) {
        auto probe = ScriptFunction::make();
        probe->set_closure(u"main", [&](Value const& parameter_values, ScriptFunction&) {
            seen = parameter_values;
            return Value::number(42);
        });
        interpretation.global_context().set_variable_value(Value::string(u"probe"), probe.value(), false);
    };
    ProgramRun run("$x = 2; $a = $probe($x + 1, 'b');", install);
    ASSERT_TRUE(run.parsed) << run.parser.diagnostic();
    EXPECT_EQ(run.variable("a"), "42");
    // Element 0 of the parameter values holds the arguments, read and
    // evaluated.
    ASSERT_TRUE(seen.is_list());
    ASSERT_EQ(seen.as_list().items().size(), 1u);
    Value const& arguments = seen.as_list().items()[0];
    ASSERT_TRUE(arguments.is_list());
    ASSERT_EQ(arguments.as_list().items().size(), 2u);
    EXPECT_EQ(text_of(arguments.as_list().items()[0]), "3");
    EXPECT_EQ(text_of(arguments.as_list().items()[1]), "b");
    seen = Value();
}

TEST(Interpretation, AsyncFunctionsRunOnTheirOwn)
{
    // The call delivers nothing at once; the body runs later. (An await
    // prefix never reaches a call: normalisation joins it to what follows,
    // and that does not parse.)
    ProgramRun queued("$z = 0; $g = async function() { $z = 1; return 3; }; $r = $g();");
    ASSERT_TRUE(queued.parsed) << queued.parser.diagnostic();
    EXPECT_EQ(queued.variable("z"), "1");
    EXPECT_EQ(queued.variable("r"), "");
    EXPECT_EQ(queued.deliveries, 1);
}

TEST(Interpretation, ManyAsyncChainsShareTheQueue)
{
    // 100 queued bodies, each a loop of its own, all finish; the executor
    // never runs more than its 64 tasks at once.
    ProgramRun run("$done = 0; $work = async function() { $i = 0; while ($i < 50) { $i++; } $done++; };"
                   " $n = 0; while ($n < 100) { $work(); $n++; }");
    ASSERT_TRUE(run.parsed) << run.parser.diagnostic();
    EXPECT_EQ(run.variable("done"), "100");
    EXPECT_LE(run.executor.peak_running(), Executor::k_default_max_threads);
}

TEST(Interpretation, ALongLoopLetsAHostCallbackIn)
{
    // The worker running the loop keeps the lock from one step to the next;
    // a host thread that asks for it (a timer, a socket message) gets it
    // between two steps, and its callback ends the loop.
    std::thread host;
    ProgramRun run("$stop = 0; $halt = function() { $stop = 1; }; $n = 0; while ($stop == 0) { $n++; }",
        [&host](Interpretation& interpretation) {
            host = std::thread([&interpretation] {
                Value halt;
                while (!halt.is_function()) {
                    {
                        std::lock_guard guard(interpretation.lock());
                        halt = resolve_variable_return(interpretation.global_context().get_variable_value(Value::string(u"halt")));
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                interpretation.call_from_host(halt, {});
            });
        });
    host.join();
    ASSERT_TRUE(run.parsed) << run.parser.diagnostic();
    EXPECT_EQ(run.variable("stop"), "1");
    EXPECT_EQ(run.deliveries, 1);
}

TEST(Interpretation, ActionsThatOnlyOtherGrammarsName)
{
    ProgramRun run("$a = 1;");
    ASSERT_TRUE(run.parsed);
    auto object = ScriptObject::make();
    auto inner = ScriptObject::make();
    inner->set_dictionary_value(Value::string(u"k"), Value::number(5));
    object->set_dictionary_value(Value::string(u"a"), inner.value());
    object->set_dictionary_value(Value::string(u"x"), Value::number(7));
    EvaluationContexts contexts;
    contexts.context = object;
    InterpretationEntry entry;

    auto dispatch = [&](char const* action, std::vector<Value> operands) {
        Value result;
        ActionCall call { *run.interpretation, action, operands, contexts, entry, result };
        EXPECT_EQ(dispatch_action(call, {}), ActionOutcome::Done) << action;
        return result;
    };
    Value x_reference = VariableReference::make(Value::string(u"x"), object.get(), true);
    EXPECT_EQ(text_of(dispatch("return_last_prop_result", { HostList::make({ Value::number(1), Value::number(3) }) })), "3");
    EXPECT_EQ(text_of(dispatch("return_prop_result", { HostList::make({ Value::number(1), x_reference }) })), "7");
    Value property = dispatch("set_property_reference", { Value::string(u"x") });
    ASSERT_TRUE(property.is_variable_reference());
    EXPECT_EQ(text_of(property), "7");
    Value a_reference = VariableReference::make(Value::string(u"a"), object.get(), false);
    EXPECT_EQ(text_of(dispatch("get_array_value", { a_reference, Value::string(u"k") })), "5");
    // A name no table lists sends nothing.
    EXPECT_TRUE(dispatch("get_typeof", { Value::number(1) }).is_missing());
    object->unset();
    inner->unset();
}

TEST(Interpretation, ListReadingActionsAnswerAlikeWhetherTheListWasMadeOrNot)
{
    // The walk hands a child walk's values, and operands an entry wraps,
    // to actions that only read the list as loose operands; the answer must
    // be the one the made list gives.
    ProgramRun run("$a = 1;");
    ASSERT_TRUE(run.parsed);
    EvaluationContexts contexts;
    contexts.context = Ref<ScriptObject>(&run.interpretation->global_context());
    auto dispatch = [&](char const* action, std::vector<Value> operands, bool wrap_values, bool listed) {
        InterpretationEntry entry;
        entry.wrap_values = wrap_values;
        Value result;
        ActionCall call { *run.interpretation, action, operands, contexts, entry, result, resolve_action(action), listed };
        dispatch_action(call, {});
        return text_of(result);
    };
    std::vector<std::vector<Value>> const item_lists {
        {},
        { Value::number(1) },
        { Value::number(1), Value::number(2) },
        { Value::number(1), ReturnResult::make(Value::number(5)), Value::number(3) },
    };
    for (char const* action : { "return_result", "return_result_dereference", "return_prop_result", "return_last_prop_result" }) {
        for (auto const& items : item_lists) {
            std::string const made = dispatch(action, { HostList::make(items) }, false, false);
            SCOPED_TRACE(std::string(action) + " of " + std::to_string(items.size()) + " items: " + made);
            EXPECT_EQ(dispatch(action, items, false, true), made);
            EXPECT_EQ(dispatch(action, items, true, false), made);
            EXPECT_EQ(dispatch(action, items, true, true), dispatch(action, { HostList::make({ HostList::make(items) }) }, false, false));
        }
    }
}
