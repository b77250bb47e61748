#include "app/HeadlessRun.h"

#include "frontend/JSParse.h"
#include "interpreter/Interpretation.h"
#include "services/DBConnection.h"
#include "services/DataLibrary.h"
#include "services/FilePanels.h"
#include "services/ServiceLibraries.h"
#include "services/UrlLoader.h"
#include "support/MainThread.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>

namespace zentu {

namespace {

// How often the main loop looks whether the run has become idle.
constexpr guint k_idle_check_milliseconds = 2;
// How long a program that asked to quit may go on finishing its steps.
constexpr std::chrono::milliseconds k_quit_grace { 100 };

// The services of a run without a window: the URL loader, and quitting,
// which ends the run's main loop. The page, the WebSocket server and the
// layout are not present.
class HeadlessServices final : public HostServices {
public:
    explicit HeadlessServices(std::function<void()> quit)
        : m_quit(std::move(quit))
    {
    }
    void fetch(std::string const& url, std::function<void(std::optional<std::string>)> answer) override
    {
        // The loader's thread and session start with the first request.
        std::call_once(m_loader_started, [&] { m_loader = std::make_unique<UrlLoader>(); });
        m_loader->fetch(url, std::move(answer));
    }
    void quit_application() override { invoke_on_main_thread(m_quit); }

private:
    std::once_flag m_loader_started;
    std::unique_ptr<UrlLoader> m_loader;
    std::function<void()> m_quit;
};

// The main loop of a headless run: it ends when the run is idle (nothing
// queued or running, no host work pending), when the program asks to quit,
// or when the time limit is reached.
struct RunLoop {
    GMainLoop* loop { g_main_loop_new(nullptr, FALSE) };
    bool quit_requested { false };
    bool timed_out { false };
    ~RunLoop() { g_main_loop_unref(loop); }
};

gboolean check_idle(gpointer data)
{
    auto* state = static_cast<std::pair<RunLoop*, Executor*>*>(data);
    if (state->second->is_idle())
        g_main_loop_quit(state->first->loop);
    return G_SOURCE_CONTINUE;
}

}

int run_headless(ProgramText program, std::optional<double> timeout_seconds, bool print_stats,
    std::optional<std::filesystem::path> const& resources_folder, std::optional<std::filesystem::path> data_folder)
{
    JSParse parser;
    if (!parser.parse(std::move(program))) {
        std::cerr << parser.diagnostic();
        return 1;
    }
    RunLoop run_loop;
    Executor executor;
    auto interpretation = std::make_unique<Interpretation>(*parser.parse_results(), executor);
    interpretation->set_host_services(std::make_shared<HeadlessServices>([&run_loop] {
        run_loop.quit_requested = true;
        g_main_loop_quit(run_loop.loop);
    }));
    interpretation->init_global_context();
    auto panels = std::make_shared<HeadlessFilePanels>();
    bind_service_libraries(*interpretation, { panels, resources_folder });
    bind_data_library(*interpretation, data_folder.value_or(default_data_folder()));
    interpretation->start_program([panels] { invoke_on_main_thread([panels] { panels->start_answering(); }); });

    // Idleness is checked on the main thread, between its own events, so a
    // host event that starts script work cannot be missed in between.
    std::pair<RunLoop*, Executor*> idle_state { &run_loop, &executor };
    guint idle_source = g_timeout_add(k_idle_check_milliseconds, check_idle, &idle_state);
    guint timeout_source = 0;
    if (timeout_seconds) {
        timeout_source = g_timeout_add(guint(std::clamp(*timeout_seconds * 1000, 0.0, 4e9)), [](gpointer data) {
            auto* loop = static_cast<RunLoop*>(data);
            loop->timed_out = true;
            g_main_loop_quit(loop->loop);
            return G_SOURCE_REMOVE;
        }, &run_loop);
    }
    g_main_loop_run(run_loop.loop);
    g_source_remove(idle_source);
    if (timeout_source && !run_loop.timed_out)
        g_source_remove(timeout_source);

    if (run_loop.timed_out) {
        std::cerr << "zentu: the program was still running after " << *timeout_seconds << " seconds\n";
        std::fflush(stderr);
        // Script work is still running on the executor; nothing can be
        // torn down safely under it.
        std::_Exit(124);
    }
    if (run_loop.quit_requested && !executor.wait_until_idle_for(k_quit_grace)) {
        // The application ends as asked, without waiting for chains that
        // are still running.
        std::fflush(stderr);
        std::_Exit(0);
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
