#include "app/HeadlessRun.h"

#include "app/ApplicationServices.h"
#include "app/MainLoop.h"
#include "frontend/JSParse.h"
#include "interpreter/Interpretation.h"
#include "services/DBConnection.h"
#include "services/HeadlessFilePanels.h"
#include "services/RunSettings.h"
#include "support/MainThread.h"
#include "support/UserFolders.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace zentu {

int run_headless(ProgramText program, RunOptions const& options)
{
    JSParse parser;
    if (!parser.parse(std::move(program))) {
        std::cerr << parser.diagnostic();
        return 1;
    }
    MainLoop main_loop;
    main_loop.quit_on_signals();
    Executor executor;
    auto services = std::make_shared<ApplicationServices>([&main_loop] { main_loop.quit(); }, options.websocket);
    auto panels = std::make_shared<HeadlessFilePanels>();
    RunSettings run;
    run.host_services = services;
    run.program_text = &parser.program();
    run.service_libraries = ServiceSettings { panels, options.resources_folder };
    run.data_folder = options.data_folder.value_or(user_data_folder());
    run.finished = [panels] { invoke_on_main_thread([panels] { panels->start_answering(); }); };
    auto interpretation = start_run(*parser.parse_results(), executor, std::move(run));

    auto ending = main_loop.run(options.timeout_seconds, [&executor] { return executor.is_idle(); });
    if (ending == MainLoop::Ending::TimedOut) {
        std::cerr << "zentu: the program was still running after " << *options.timeout_seconds << " seconds\n";
        std::fflush(stderr);
        // Script work is still running on the executor; nothing can be
        // torn down safely under it.
        std::_Exit(124);
    }
    // A server still up when the program quits closes now: its peers are
    // told, and the program hears of it like of any other stop.
    services->stop_websocket_server(*interpretation);
    if (ending == MainLoop::Ending::Quit && !executor.wait_until_idle_for(k_quit_grace)) {
        // The application ends as asked, without waiting for chains that
        // are still running.
        std::fflush(stderr);
        std::_Exit(0);
    }
    bool unfinished = ending == MainLoop::Ending::Idle && !interpretation->top_level_finished();
    if (unfinished) {
        std::cerr << "zentu: the program went idle before its top level finished\n";
        std::fflush(stderr);
    }
    if (options.print_stats) {
        std::cout << "nodes evaluated: " << interpretation->nodes_evaluated() << "\n"
                  << "queue hops: " << interpretation->queue_hops() << "\n";
        std::cout.flush();
    }
    interpretation.reset();
    return unfinished ? k_exit_unfinished : 0;
}

}
