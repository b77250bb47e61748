// Whole programs: the fuzz input drives a generator of random programs made
// of the language's constructs (classes, functions and closures, calls of
// every library function, operators, literals, if, while, foreach, return),
// and each program that parses is run with every global, a bound on its
// steps and a bound on its time. No program may crash the host or keep it
// busy past the bounds. Run it in a scratch folder: programs write files.
#include "frontend/JSParse.h"
#include "frontend/ModuleLoader.h"
#include "interpreter/Interpretation.h"
#include "objects/CoreObject.h"
#include "objects/Log.h"
#include "services/RunSettings.h"

#include <chrono>
#include <glib.h>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

namespace {

using namespace zentu;

// Functions that start host work meant to outlive the program's chains (a
// live search runs until it is stopped): a generated program would keep the
// run busy past any bound, as a real application does on purpose.
bool keeps_the_run_alive(std::string const& name)
{
    return name.ends_with("->new_search") || name.ends_with("->new_search_b") || name.ends_with("->set_ws_server");
}

// "$object->name", "$math->name", ...: every function a script can reach,
// but those above.
std::vector<std::string> const& library_calls()
{
    static std::vector<std::string> const calls = [] {
        JSParse parser;
        parser.parse(join_module_texts({ { "names.php", Text(u"$a = 1;") } }));
        Executor executor(1);
        RunSettings run;
        run.service_libraries = ServiceSettings {};
        auto interpretation = make_run(*parser.parse_results(), executor, std::move(run));
        std::vector<std::string> found;
        std::function<void(std::string const&, ScriptObject&, int)> collect = [&](std::string const& path, ScriptObject& library, int depth) {
            library.dictionary().for_each([&](Value const& key, Value const& member) {
                if (!key.is_string())
                    return;
                std::string name = path + "->" + utf16_to_utf8(key.as_string());
                if (member.is_function() && !keeps_the_run_alive(name))
                    found.push_back(name);
                else if (ScriptObject* inner = script_object_of(member); inner && depth < 2)
                    collect(name, *inner, depth + 1);
            });
        };
        interpretation->global_context().variables().for_each([&](Value const& key, Value const& value) {
            if (ScriptObject* library = script_object_of(value); library && key.is_string())
                collect("$" + utf16_to_utf8(key.as_string()), *library, 0);
        });
        return found;
    }();
    return calls;
}

class ProgramGenerator {
public:
    explicit ProgramGenerator(FuzzedDataProvider& input)
        : m_in(input)
    {
    }

    std::string program()
    {
        std::string text;
        if (m_in.ConsumeBool())
            text += "class Thing { public $p = 1; private $q = 'x'; function __construct($v) { $this->p = $v; } "
                    "function m($x) { return $this->p + $x; } }\n"
                    "class Other extends Thing { protected $r = 2; function n() { return $this->m(3) . $this->r; } }\n";
        int count = m_in.ConsumeIntegralInRange(1, 12);
        for (int i = 0; i < count && m_in.remaining_bytes() > 0; ++i)
            text += statement(0) + "\n";
        return text;
    }

private:
    template<size_t N>
    char const* pick(char const* const (&choices)[N]) { return choices[m_in.ConsumeIntegralInRange<size_t>(0, N - 1)]; }

    std::string variable()
    {
        static char const* const names[] = { "$a", "$b", "$c", "$list", "$dict", "$f", "$g", "$obj", "$this", "$i" };
        return pick(names);
    }

    std::string literal(int depth)
    {
        switch (m_in.ConsumeIntegralInRange(0, 7)) {
        case 0: return std::to_string(m_in.ConsumeIntegralInRange(0, 100000));
        case 1: {
            static char const* const texts[] = { "''", "'text'", "'12'", "'a b'", "'\\''", "'\\u00e9'", "'[]'", "'{}'", "'-1'", "'1e3'" };
            return pick(texts);
        }
        case 2: return "[" + arguments(depth + 1) + "]";
        case 3: return "['k' => " + expression(depth + 1) + ", 'n' => " + expression(depth + 1) + "]";
        case 4: return m_in.ConsumeBool() ? "true" : "false";
        case 5: return "null";
        case 6: return "[]";
        default: return "-" + std::to_string(m_in.ConsumeIntegralInRange(0, 99));
        }
    }

    std::string arguments(int depth)
    {
        std::string list;
        int count = m_in.ConsumeIntegralInRange(0, 4);
        for (int i = 0; i < count; ++i)
            list += (i ? ", " : "") + expression(depth + 1);
        return list;
    }

    std::string expression(int depth)
    {
        if (depth > 4 || m_in.remaining_bytes() == 0)
            return m_in.ConsumeBool() ? variable() : literal(5);
        static char const* const operators[] = { " + ", " - ", " * ", " / ", " % ", " . ", " == ", " != ", " < ",
            " > ", " <= ", " >= ", " && ", " || ", " === " };
        switch (m_in.ConsumeIntegralInRange(0, 11)) {
        case 0: return literal(depth);
        case 1: return variable();
        case 2: return variable() + "[" + expression(depth + 1) + "]";
        case 3: return expression(depth + 1) + pick(operators) + expression(depth + 1);
        case 4: return "!" + expression(depth + 1);
        case 5: return "(" + expression(depth + 1) + ")";
        case 6: {
            auto const& calls = library_calls();
            return calls[m_in.ConsumeIntegralInRange<size_t>(0, calls.size() - 1)] + "(" + arguments(depth) + ")";
        }
        case 7: return variable() + "(" + arguments(depth) + ")";
        case 8: return "function($x, $y) { " + statement(depth + 1) + " return " + expression(depth + 1) + "; }";
        case 9: return m_in.ConsumeBool() ? "new Thing(" + expression(depth + 1) + ")" : "new Other(1)";
        case 10: return variable() + "->" + (m_in.ConsumeBool() ? "m(" + expression(depth + 1) + ")" : std::string("p"));
        default: return variable() + (m_in.ConsumeBool() ? "++" : "--");
        }
    }

    std::string block(int depth)
    {
        std::string body;
        int count = m_in.ConsumeIntegralInRange(0, 3);
        for (int i = 0; i < count; ++i)
            body += statement(depth + 1) + " ";
        return "{ " + body + "}";
    }

    std::string statement(int depth)
    {
        if (depth > 3)
            return variable() + " = " + expression(depth) + ";";
        switch (m_in.ConsumeIntegralInRange(0, 9)) {
        case 0:
        case 1: return variable() + " = " + expression(depth) + ";";
        case 2: return variable() + "[] = " + expression(depth) + ";";
        case 3: return variable() + "[" + expression(depth) + "] = " + expression(depth) + ";";
        case 4: return "if (" + expression(depth) + ") " + block(depth) + (m_in.ConsumeBool() ? " else " + block(depth) : "");
        case 5: {
            // Loops count to a small bound, so that a doubling in the body
            // cannot exhaust memory before the step bound ends the run.
            std::string bound = std::to_string(m_in.ConsumeIntegralInRange(0, 12));
            return "$i = 0; while ($i < " + bound + ") { $i++; " + statement(depth + 1) + " }";
        }
        case 6: return "foreach (" + variable() + " as $k => $v) " + block(depth);
        case 7: return "return " + expression(depth) + ";";
        case 8: return "$object->log(" + expression(depth) + ");";
        default: return expression(depth) + ";";
        }
    }

    FuzzedDataProvider& m_in;
};

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const quiet = [] {
        set_log_sink([](std::string const&) {});
        return true;
    }();
    (void)quiet;
    FuzzedDataProvider input(data, size);
    std::string source = ProgramGenerator(input).program();
    Text text;
    utf8_to_utf16(source, text);
    JSParse parser;
    if (!parser.parse(join_module_texts({ { "fuzz.php", text } })))
        return 0;
    Executor executor;
    RunSettings run;
    run.service_libraries = ServiceSettings {};
    run.hop_limit = 50'000;
    auto interpretation = start_run(*parser.parse_results(), executor, std::move(run));
    // This thread stands for the main thread: it runs the main context's
    // work (panels) until the run is idle.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!executor.is_idle()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "the program was still running after its bounds:\n%s\n", source.c_str());
            std::abort();
        }
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    interpretation.reset();
    return 0;
}
