#include "TestValues.h"
#include "frontend/JSParse.h"
#include "frontend/ModuleLoader.h"
#include "interpreter/Interpretation.h"
#include "objects/CoreObject.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "services/RunSettings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <glib.h>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>

using namespace zentu;
using namespace zentu::test;

namespace {

// Arguments of every kind a script can pass, odd ones included.
std::vector<Value> argument_kinds(Value const& other_library)
{
    auto function = ScriptFunction::make();
    function->declare_parameters({ s("a") });
    return {
        Value(),
        Value::undefined(),
        Value::null(),
        Value::number(0),
        Value::number(-1),
        Value::number(1e300),
        Value::number(-1e300),
        Value::number(std::nan("")),
        Value::boolean(true),
        s(""),
        Value::string(Text(20000, u'x')),
        Value::string(Text { u'a', char16_t(0xd800), u'b' }),  // a lone surrogate half: text that is not Unicode
        s("2024-01-31 10:00:00 +0000"),
        s("[]"),
        make_into_objects(*parse_json_text("[]")),
        make_into_objects(*parse_json_text(R"([[1, [2]], {"k": null}])")),
        make_into_objects(*parse_json_text(R"({"a": 1, "b": [1, 2]})")),
        function.value(),
        other_library,
        HostList::make({ Value::operator_marker(u'+') }),
    };
}

struct NamedFunction {
    std::string name;
    ScriptFunction* function;
};

// Every native function a script can reach from the globals of a run, found
// by walking the registered objects (libraries inside libraries too), and
// from the objects that functions hand out (`handed_out`).
std::vector<NamedFunction> script_visible_functions(Interpretation& interpretation,
    std::vector<std::pair<std::string, ScriptObject*>> const& handed_out)
{
    std::vector<NamedFunction> found;
    std::function<void(std::string const&, ScriptObject&, int)> walk = [&](std::string const& path, ScriptObject& object, int depth) {
        object.dictionary().for_each([&](Value const& key, Value const& member) {
            if (!key.is_string())
                return;
            std::string name = path + "->" + utf16_to_utf8(key.as_string());
            if (member.is_function()) {
                auto* function = &member.as_function();
                if (function->closure(u"main"))
                    found.push_back({ name, function });
            } else if (ScriptObject* inner = script_object_of(member); inner && depth < 2) {
                walk(name, *inner, depth + 1);
            }
        });
    };
    interpretation.global_context().variables().for_each([&](Value const& key, Value const& value) {
        if (ScriptObject* library = script_object_of(value); library && key.is_string())
            walk("$" + utf16_to_utf8(key.as_string()), *library, 0);
    });
    for (auto const& [path, object] : handed_out)
        walk(path, *object, 0);
    return found;
}

// Fails the test run loudly when one call takes longer than the bound.
class HangWatch {
public:
    explicit HangWatch(std::chrono::seconds bound)
        : m_thread([this, bound] {
            std::unique_lock lock(m_mutex);
            while (!m_done) {
                uint64_t seen = m_calls;
                if (!m_changed.wait_for(lock, bound, [&] { return m_done || m_calls != seen; })) {
                    std::fprintf(stderr, "a call of %s did not return within %lld s\n", m_current.c_str(), (long long)bound.count());
                    std::abort();
                }
            }
        })
    {
    }
    ~HangWatch()
    {
        {
            std::lock_guard guard(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    void calling(std::string const& name)
    {
        {
            std::lock_guard guard(m_mutex);
            m_current = name;
            ++m_calls;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_current;
    uint64_t m_calls { 0 };
    bool m_done { false };
    std::thread m_thread;
};

}

// Every script-visible function of a run, called with arguments of every
// kind, in every position up to one past the longest argument list any
// function takes, then in random mixtures: each call gives a value or
// nothing, in bounded time, and never crashes. New libraries are swept as
// soon as a run binds them.
TEST(BadInputSweep, EveryScriptVisibleFunctionAnswersEveryArgumentKind)
{
    constexpr size_t k_positions = 6;
    // Functions that write files get relative paths among their arguments:
    // they land in a scratch folder.
    auto scratch = std::filesystem::temp_directory_path() / ("zentu-sweep-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch);
    set_log_sink([](std::string const&) {});

    JSParse parser;
    ASSERT_TRUE(parser.parse(join_module_texts({ { "sweep.php", u16("$a = 1;") } })));
    Executor executor;
    RunSettings run;
    run.service_libraries = ServiceSettings {};
    run.data_folder = scratch;
    auto interpretation = make_run(*parser.parse_results(), executor, std::move(run));
    Value main_data;
    {
        std::lock_guard guard(interpretation->lock());
        Value data = interpretation->global_context().get_variable_value(s("data"));
        ASSERT_NE(script_object_of(data), nullptr);
        main_data = call_library_function(*script_object_of(data), "fetch", { s("main") });
    }
    ASSERT_NE(script_object_of(main_data), nullptr);
    auto functions = script_visible_functions(*interpretation, { { "$data->fetch('main')", script_object_of(main_data) } });
    ASSERT_FALSE(functions.empty());
    auto kinds = argument_kinds(interpretation->global_context().get_variable_value(s("math")));

    {
        HangWatch watch(std::chrono::seconds(30));
        std::mt19937 random(42);
        for (auto const& [name, function] : functions) {
            watch.calling(name);
            for (size_t position = 0; position < k_positions; ++position) {
                for (auto const& kind : kinds) {
                    std::vector<Value> arguments(position + 1, Value::number(1));
                    arguments[position] = kind;
                    std::lock_guard guard(interpretation->lock());
                    call_native(*function, arguments);
                }
            }
            for (int round = 0; round < 60; ++round) {
                std::vector<Value> arguments(random() % (k_positions + 1));
                for (auto& argument_value : arguments)
                    argument_value = kinds[random() % kinds.size()];
                std::lock_guard guard(interpretation->lock());
                call_native(*function, arguments);
            }
        }
        // What the calls queued (dispatched blocks, callbacks, panels on the
        // main thread, which this thread stands for) runs out too.
        watch.calling("the work the calls queued");
        while (!executor.is_idle()) {
            if (!g_main_context_iteration(nullptr, FALSE))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    set_log_sink({});
    // The calls may have stored arguments inside each other (an array
    // unshifted into itself): teardown breaks such cycles, as at the end of
    // a run.
    for (auto const& kind : kinds) {
        if (kind.is_object())
            kind.as_object().unset();
    }
    interpretation.reset();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(scratch);
    // The walk finds what the run registered: the core object's functions
    // and the libraries inside it.
    for (auto name : core_function_names())
        EXPECT_TRUE(std::any_of(functions.begin(), functions.end(), [&](NamedFunction const& f) { return f.name == "$object->" + utf16_to_utf8(name); }))
            << utf16_to_utf8(name);
    EXPECT_TRUE(std::any_of(functions.begin(), functions.end(), [](NamedFunction const& f) { return f.name.starts_with("$object->strings->"); }));
    EXPECT_TRUE(std::any_of(functions.begin(), functions.end(), [](NamedFunction const& f) { return f.name == "$data->fetch('main')->_"; }));
    EXPECT_TRUE(std::any_of(functions.begin(), functions.end(), [](NamedFunction const& f) { return f.name == "$files->get_user_folders"; }));
}
