#include "app/HeadlessRun.h"

#include "frontend/JSParse.h"
#include "interpreter/Interpretation.h"
#include "services/DatesLibrary.h"
#include "services/MathLibrary.h"
#include "services/StringsLibrary.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace zentu {

namespace {

// The service libraries every program finds: "date" and "math" as globals,
// "strings" and "regex" as members of the core object.
void bind_service_libraries(Interpretation& interpretation)
{
    interpretation.bind_global(u"date", make_dates_library().value());
    interpretation.bind_global(u"math", make_math_library().value());
    auto add_member = [&](char16_t const* name, Ref<ScriptObject> library) {
        interpretation.record_made(library.get());
        interpretation.main_object().set_member(Value::string(Text(name)), library.value());
    };
    add_member(u"strings", make_strings_library());
    add_member(u"regex", make_regex_library());
}

}

int run_headless(ProgramText program, std::optional<double> timeout_seconds, bool print_stats)
{
    JSParse parser;
    if (!parser.parse(std::move(program))) {
        std::cerr << parser.diagnostic();
        return 1;
    }
    Executor executor;
    auto interpretation = std::make_unique<Interpretation>(*parser.parse_results(), executor);
    interpretation->init_global_context();
    bind_service_libraries(*interpretation);
    interpretation->start_program({});

    if (timeout_seconds) {
        auto limit = std::chrono::milliseconds(int64_t(*timeout_seconds * 1000));
        if (!executor.wait_until_idle_for(limit)) {
            std::cerr << "zentu: the program was still running after " << *timeout_seconds << " seconds\n";
            std::fflush(stderr);
            // Script work is still running on the executor; nothing can be
            // torn down safely under it.
            std::_Exit(124);
        }
    } else {
        executor.wait_until_idle();
    }
    if (print_stats) {
        std::cout << "nodes evaluated: " << interpretation->nodes_evaluated() << "\n"
                  << "queue hops: " << interpretation->queue_hops() << "\n";
        std::cout.flush();
    }
    interpretation.reset();
    return 0;
}

}
