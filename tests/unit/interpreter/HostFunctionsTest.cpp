/*
 * Tests the core object's functions by running small programs on a real executor against a host
 * that records what it is handed. RecordingServices stands in for the host: it answers fetches
 * from its bodies table and appends each hand-off as one text line under its mutex. HostRun
 * installs a log sink, parses the source as one module and starts the run with those services and
 * an optional setup hook. It then drives the GLib main context on the test thread until the
 * executor is idle. Tests check the collected log lines, their order and the recorded calls.
 */
#include "frontend/JSParse.h"
#include "interpreter/HostServices.h"
#include "interpreter/Interpretation.h"
#include "interpreter/ProgramHost.h"
#include "objects/CoreObject.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "services/RunSettings.h"
#include "support/MainThread.h"

#include <algorithm>
#include <glib.h>
#include <thread>
#include "TestValues.h"

#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>

using namespace zentu;
using zentu::test::u16;

namespace {

// The host as the core object's hand-off functions see it: what they hand
// over is recorded, and fetches are answered from a table.
class RecordingServices final : public HostServices {
public:
    // The answer is given before fetch returns; a URL absent from bodies is answered with nullopt,
    // which the request test expects to surface as a failed request.
    void fetch(std::string const& url, std::function<void(std::optional<std::string>)> answer) override
    {
        auto found = bodies.find(url);
        answer(found == bodies.end() ? std::nullopt : std::optional<std::string>(found->second));
    }
    void quit_application() override { record("quit"); }
    void evaluate_in_page(std::string const& script_text) override { record("page: " + script_text); }
    // Only whether a callback was given is recorded, not what it is; name 'name', JSON ['k' => 1]
    // and a function give "message: name {"k":1} with callback".
    void send_page_message(Value const& name, Value const& json, Value const& callback) override
    {
        record("message: " + log_text(name) + " " + log_text(json) + (callback.is_missing() ? "" : " with callback"));
    }
    // The port arrives as a double and is cut to an int for the line, so 8080 records "server:
    // localhost:8080"; the interpretation and the callback are not recorded.
    void start_websocket_server(Interpretation&, std::string const& host, double port, Value const&) override
    {
        record("server: " + host + ":" + std::to_string(int(port)));
    }

    // The lock keeps appends made from different threads from overlapping.
    void record(std::string line)
    {
        std::lock_guard guard(mutex);
        calls.push_back(std::move(line));
    }
    // Filled by a test before the run; keys must match the requested URL exactly.
    std::map<std::string, std::string> bodies;
    std::mutex mutex;
    std::vector<std::string> calls;
};

// A program run with the global context and the core object, its log lines
// collected, until nothing is left to do.
struct HostRun {
    // Services can be passed in so a test fills bodies before the run starts; setup is handed to
    // the run as its prepare step.
    explicit HostRun(std::string const& source, std::function<void(Interpretation&)> const& setup = {},
        std::shared_ptr<RecordingServices> given_services = std::make_shared<RecordingServices>())
        : services(std::move(given_services))
    {
        // The sink is set before the run starts so no early line is lost; it locks for the same
        // reason record does.
        set_log_sink([this](std::string const& line) {
            std::lock_guard guard(mutex);
            lines.push_back(line);
        });
        // A parse failure fails the test with the parser's diagnostic, but the run is still
        // started.
        EXPECT_TRUE(parser.parse(join_module_texts({ { "test.php", u16(source) } }))) << parser.diagnostic();
        RunSettings run;
        run.host_services = services;
        run.prepare = setup;
        interpretation = start_run(*parser.parse_results(), executor, std::move(run));
        // This thread stands for the main thread: it runs the main
        // context's work until the run is idle.
        while (!executor.is_idle()) {
            // With may_block FALSE the iteration returns false when nothing was dispatched; the
            // short sleep keeps the wait from spinning.
            if (!g_main_context_iteration(nullptr, FALSE))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~HostRun()
    {
        // The interpretation goes first so anything it logs while being torn down still reaches
        // this run's sink.
        interpretation.reset();
        set_log_sink({});
    }
    bool logged(std::string const& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    // Gives lines.size() when the line was never logged, so an ordering check against a missing
    // line is not meaningful without a logged check.
    size_t position(std::string const& line) const { return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin()); }
    std::string all_lines() const
    {
        std::string all;
        for (auto const& line : lines)
            all += line + "\n";
        return all;
    }

    std::shared_ptr<RecordingServices> services;
    JSParse parser;
    Executor executor;
    std::unique_ptr<Interpretation> interpretation;
    std::mutex mutex;
    std::vector<std::string> lines;
};

}

TEST(HostFunctions, TheCoreObjectHoldsEveryFunction)
{
    HostRun run("$a = 1;");
    // Every name core_function_names lists must be a function member of the main object.
    for (auto name : core_function_names()) {
        Value member = run.interpretation->main_object().get_dictionary_value(Value::string(Text(name)), false, false);
        EXPECT_TRUE(member.is_function()) << utf16_to_utf8(name);
    }
}

TEST(HostFunctions, OnceRunsAFunctionObjectOnlyTheFirstTime)
{
    // $f is one function object, so the second once with it is skipped; the test expects the
    // literal in the loop to count as a new function on each pass, so it logs twice.
    HostRun run(R"(
$f = function($x) { $object->log('once ran with ' . $x); };
$object->once($f, 1);
$object->once($f, 2);
$i = 0;
while ($i < 2) {
    $object->once(function() { $object->log('a fresh literal runs'); });
    $i++;
}
)");
    EXPECT_TRUE(run.logged("output: once ran with 1")) << run.all_lines();
    EXPECT_FALSE(run.logged("output: once ran with 2"));
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "output: a fresh literal runs"), 2) << run.all_lines();
}

TEST(HostFunctions, DispatchAnswersAtOnceAndCallsLaterWithTheListsElements)
{
    HostRun run(R"(
$r = $object->dispatch(function($a, $b) { $object->log('dispatched ' . $a . ' ' . $b); }, [1, 'a']);
$object->log('dispatch returned ' . $r);
$object->dispatch('not a function', [1]);
)");
    // dispatch answers NULL at once, and its own log line comes before the dispatched body runs,
    // which receives the list's elements as separate arguments.
    EXPECT_TRUE(run.logged("output: dispatch returned NULL")) << run.all_lines();
    EXPECT_TRUE(run.logged("dispatch  : <function > - [1,\"a\"]")) << run.all_lines();
    EXPECT_LT(run.position("dispatch  : <function > - [1,\"a\"]"), run.position("output: dispatched 1 a")) << run.all_lines();
    // The total of four lines bounds what the call with a string in place of a function may add.
    EXPECT_EQ(run.lines.size(), 4u) << run.all_lines();
}

TEST(HostFunctions, ANativeFailureEndsOnlyThatCallAndTrycatchKeepsItQuiet)
{
    auto add_failing_library = [](Interpretation& interpretation) {
        auto library = ScriptObject::make();
        // The native body throws a std::runtime_error; bound as $broken through the prepare step,
        // before the program runs.
        register_native_functions(*library, { { u"fail", [](Value const&, ScriptFunction&) -> Value {
                                                     throw std::runtime_error("the disk is gone");
                                                 } } });
        interpretation.bind_global(u"broken", library.value());
    };
    HostRun run(R"(
$object->trycatch($broken->fail);
$object->log('after the guard');
$broken->fail();
$object->log('after the failure');
)",
        add_failing_library);
    // The guarded failure logs nothing, the unguarded one logs its exception message, and the
    // program goes on after both.
    EXPECT_EQ(run.all_lines(),
        "output: after the guard\n"
        "native function failed : the disk is gone\n"
        "output: after the failure\n"
        "intermediateResult : (null)\n");
}

TEST(HostFunctions, HandOffsReachTheHostServices)
{
    HostRun run(R"(
$f = function($x) { return $x; };
$object->send_result('a b');
$object->send_result(5);
$object->log($object->set_ws_server('localhost', 8080, $f));
$object->set_ws_server('127.0.0.1', 9090, $f);
$object->send_depr('name', ['k' => 1], $f);
$object->log($object->assign_global_callback('fullscreen', $f));
$object->set_app_property('indexing_in_progress', 1);
$object->quit_application();
)");
    // Compared as a whole vector, so calls must arrive in program order; send_result(5) gives no
    // page line, and neither assign_global_callback nor set_app_property reaches a service.
    std::vector<std::string> expected {
        "page: app.receive_messages('YSUyMGI=');",
        "server: localhost:8080",
        "server: 127.0.0.1:9090",
        "message: name {\"k\":1} with callback",
        "quit",
    };
    EXPECT_EQ(run.services->calls, expected);
    EXPECT_TRUE(run.logged("output: 1")) << run.all_lines();
    // The callback shows as "undefined" in the logged send line even though a function was passed.
    EXPECT_TRUE(run.logged("send [[\"name\",{\"k\":1},\"undefined\"]]")) << run.all_lines();
    EXPECT_TRUE(run.logged("output: NULL"));
    EXPECT_TRUE(run.interpretation->host().global_callback(u"fullscreen").is_function());
    Value property = run.interpretation->host().application_property(Value::string(u"indexing_in_progress"));
    EXPECT_TRUE(property.is_number() && property.as_number() == 1);
}

TEST(HostFunctions, GetLayoutAnswersTheItemTheHostGaveElseThereIsNoLayout)
{
    // The window's root item comes from the host that made the window; a
    // run without one has no layout at all.
    for (bool given : { true, false }) {
        // The setup runs before the program, so the layout item is in place when get_layout is
        // called.
        HostRun run("$object->log('layout ' . $object->typeof($object->get_layout()));", [given](Interpretation& interpretation) {
            if (given)
                interpretation.host().set_main_layout_item(ScriptObject::make().value());
        });
        EXPECT_EQ(run.logged("output: layout array"), given) << run.all_lines();
        EXPECT_EQ(run.logged("service not present : layout"), !given) << run.all_lines();
    }
}

TEST(HostFunctions, ARequestAlwaysAnswersItsCallback)
{
    // Three URLs cover a text body, a body that is not UTF-8 and a URL absent from the table;
    // every callback still runs, with an empty body in the last two.
    auto services = std::make_shared<RecordingServices>();
    services->bodies["http://host/text"] = "hi there";
    // The explicit length keeps exactly these two bytes, which are not valid UTF-8.
    services->bodies["http://host/bytes"] = std::string("\xff\xfe", 2);
    HostRun run(R"(
$object->request('http://host/text', function($body) { $object->log('text [' . $body . ']'); });
$object->request('http://host/bytes', function($body) { $object->log('bytes [' . $body . ']'); });
$object->request('http://host/gone', function($body) { $object->log('gone [' . $body . ']'); });
)",
        {}, services);
    EXPECT_TRUE(run.logged("output: text [hi there]")) << run.all_lines();
    EXPECT_TRUE(run.logged("request body is not UTF-8 text : http://host/bytes"));
    EXPECT_TRUE(run.logged("output: bytes []"));
    EXPECT_TRUE(run.logged("request failed : http://host/gone"));
    EXPECT_TRUE(run.logged("output: gone []"));
}

TEST(HostFunctions, DisposeParentTearsTheFunctionDown)
{
    // Without its body the function answers nothing, so the call chain
    // delivers the function itself.
    HostRun run(R"(
$make = function() { $v = 5; return function($x) { return $v; }; };
$g = $make();
$object->log($g(1));
$object->log($object->dispose_parent($g));
$object->log($object->typeof($g(1)));
)");
    // dispose_parent answers NULL, and afterwards calling $g yields a function instead of 5.
    EXPECT_EQ(run.all_lines(), "output: 5\noutput: NULL\noutput: function\nintermediateResult : (null)\n");
}

TEST(HostFunctions, ANativeBodyWaitsForTheMainThreadWithoutDeadlock)
{
    // The main-thread work starts a script call, which needs the interpreter
    // lock that the waiting body held: the wait must hand it over.
    std::atomic<bool> ran_on_main { false };
    auto add_main_thread_library = [&](Interpretation& interpretation) {
        auto library = ScriptObject::make();
        // The body keeps a pointer to the interpretation so it can reach it when called;
        // run_on_main_thread_and_wait returns only after the main-thread work, including the
        // script callback, has ended.
        register_native_functions(*library, { { u"on_main", [&, in = &interpretation](Value const& parameter_values, ScriptFunction&) {
                                                     Value callback = argument(call_arguments(parameter_values), 0);
                                                     in->run_on_main_thread_and_wait([&, in, callback] {
                                                         // The test thread stands for the main thread, so
                                                         // this is true only if HostRun's loop ran the work.
                                                         ran_on_main = is_main_thread();
                                                         in->call_from_host(callback, { Value::string(u"from the main thread") });
                                                     });
                                                     return Value::string(u"waited");
                                                 } } });
        interpretation.bind_global(u"views", library.value());
    };
    HostRun run(R"(
$object->log($views->on_main(function($text) { $object->log($text); }));
)",
        add_main_thread_library);
    EXPECT_TRUE(ran_on_main);
    EXPECT_TRUE(run.logged("output: waited")) << run.all_lines();
    EXPECT_TRUE(run.logged("output: from the main thread")) << run.all_lines();
}
