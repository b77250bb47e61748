#pragma once

#include "app/MainLoop.h"
#include "app/RunOptions.h"
#include "frontend/JSParse.h"
#include "interpreter/Executor.h"
#include "interpreter/Interpretation.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zentu {

class FilePanels;
class HostServices;

// The road from launch into the script engine, and the same road again when
// the program asks to restart: the sixteen modules of the resources folder
// are loaded and parsed, the database opened, the data objects and
// "reload_app" registered, and the top level run. Each pass is a generation
// of its own: parser, executor, interpreter, connection and data objects.
//
// Everything here runs on the main thread, except `request_restart`.
class Application {
public:
    struct Settings {
        std::filesystem::path resources_folder;
        std::filesystem::path data_folder;
        std::shared_ptr<HostServices> services;
        std::shared_ptr<FilePanels> panels;
        // Called on every run's interpreter once its globals are bound and
        // before its program starts (the window shell dresses the first
        // one); and once more just before the run is torn down.
        std::function<void(Interpretation&)> prepare_run;
        std::function<void(Interpretation&)> retire_run;
    };

    explicit Application(Settings settings);
    ~Application();  // winds every generation down and tears it down
    Application(Application const&) = delete;
    Application& operator=(Application const&) = delete;

    // Loads, parses and starts the program.
    void launch();
    // From any thread (the script call of "reload_app"): the restart itself
    // happens on the main thread.
    void request_restart();

    // The quit guard: true while the current program says, through its
    // application property "indexing_in_progress", that it must not be
    // stopped.
    bool indexing_in_progress();
    // On the main thread, for an application that nobody can ask again (no
    // window): calls `quit` at once when the quit guard allows it; else logs
    // the refusal and calls `quit` as soon as the program clears the
    // property.
    void quit_when_allowed(std::function<void()> quit);

    // The current generation's executor: idle when its program has nothing
    // left to do.
    Executor& executor();
    // The current run's interpreter.
    Interpretation& interpretation();
    // Before the application ends, on the main thread: closes what the
    // current program holds open on the host side (its WebSocket server)
    // and gives its steps a moment to finish; what still runs after that
    // (a live search never ends by itself) is stopped and gets one more
    // moment. True when it has all ended, and no program left behind by a
    // restart is still winding down.
    bool wind_down();
    // How many programs left behind by restarts are still winding down.
    size_t runs_left_behind() const { return m_retired.size(); }

private:
    void close_host_servers();
    struct Generation;
    // Loads and parses the program and starts it as the current generation.
    void start_generation();
    void restart();
    void tear_down_finished_generations();
    void retire(Generation& generation);

    Settings m_settings;
    std::unique_ptr<Generation> m_current;
    std::vector<std::unique_ptr<Generation>> m_retired;
    unsigned m_retire_source { 0 };
    unsigned m_quit_source { 0 };  // while a refused quit waits
    std::function<void()> m_quit;
};

// The application without a window: the same start-up and restarts, with
// the main loop running until the program quits, SIGINT or SIGTERM arrives
// (exit 0), or the time limit passes (exit 124).
int run_application_headless(RunOptions const& options);

// After the main loop of an application has ended: ends the process with
// 124 when it ran out of time, and at once (0) when the program's chains
// are still running a moment after its servers closed. Returns when the
// application can be torn down.
void end_application_run(MainLoop::Ending ending, std::optional<double> timeout_seconds, Application& application);

}
