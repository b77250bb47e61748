#include "app/Application.h"

#include "app/ApplicationServices.h"
#include "app/MainLoop.h"
#include "interpreter/HostServices.h"
#include "interpreter/ProgramHost.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "services/DBConnection.h"
#include "services/HeadlessFilePanels.h"
#include "services/RunSettings.h"
#include "support/MainThread.h"
#include "support/UserFolders.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace zentu {

namespace {

// How often generations left behind are looked at, to tear down those whose
// chains have wound down.
constexpr guint k_retire_check_milliseconds = 10;
// How often a refused quit looks whether indexing has finished.
constexpr guint k_quit_check_milliseconds = 50;

}

struct Application::Generation {
    // Declared in the order they are needed; torn down in reverse: the
    // interpreter before the executor it runs on, both before the tree.
    JSParse parser;
    std::unique_ptr<ParseTree> empty_program;  // when the text did not parse
    Executor executor;
    std::unique_ptr<Interpretation> interpretation;
};

Application::Application(Settings settings)
    : m_settings(std::move(settings))
{
}

Application::~Application()
{
    if (m_retire_source)
        g_source_remove(m_retire_source);
    if (m_quit_source)
        g_source_remove(m_quit_source);
    if (m_current) {
        close_host_servers();
        m_current->interpretation->stop();
        m_retired.push_back(std::move(m_current));
    }
    // Stopped chains end at their next delivery; host work that the stop
    // could not cut loose is waited for.
    for (auto& generation : m_retired) {
        generation->executor.wait_until_idle();
        retire(*generation);
    }
    m_retired.clear();
}

Executor& Application::executor() { return m_current->executor; }

bool Application::indexing_in_progress()
{
    Value indexing = m_current->interpretation->host().application_property(Value::string(u"indexing_in_progress"));
    return !indexing.is_missing() && truth(indexing);
}

void Application::quit_when_allowed(std::function<void()> quit)
{
    if (!indexing_in_progress()) {
        quit();
        return;
    }
    log_line("quit refused: indexing in progress", {});
    m_quit = std::move(quit);
    if (m_quit_source)
        return;
    m_quit_source = g_timeout_add(k_quit_check_milliseconds, [](gpointer data) -> gboolean {
        auto* self = static_cast<Application*>(data);
        if (self->indexing_in_progress())
            return G_SOURCE_CONTINUE;
        self->m_quit_source = 0;
        log_line("quitting: indexing finished", {});
        std::exchange(self->m_quit, {})();
        return G_SOURCE_REMOVE;
    }, this);
}

Interpretation& Application::interpretation() { return *m_current->interpretation; }

bool Application::wind_down()
{
    close_host_servers();
    // The program's steps get a moment to finish. What is still running
    // then may never end by itself (a live search holds the run for as long
    // as it watches): the run is stopped, which ends such work and the
    // chains at their next step, and gets one more moment.
    if (!m_current->executor.wait_until_idle_for(k_quit_grace)) {
        m_current->interpretation->stop();
        if (!m_current->executor.wait_until_idle_for(k_quit_grace))
            return false;
    }
    // Programs left behind by restarts were stopped when they were left.
    for (auto& generation : m_retired)
        generation->executor.wait_until_idle_for(k_quit_grace);
    tear_down_finished_generations();
    return m_retired.empty();
}

void Application::close_host_servers()
{
    if (m_settings.services && m_current)
        m_settings.services->stop_websocket_server(*m_current->interpretation);
}

void Application::launch() { start_generation(); }

void Application::start_generation()
{
    m_current = std::make_unique<Generation>();
    JSParse& parser = m_current->parser;
    parser.start(m_settings.resources_folder);

    std::string missing;
    for (auto const& module : parser.program().modules) {
        if (!module.loaded)
            missing += (missing.empty() ? "" : ", ") + module.path.string();
    }
    if (!missing.empty())
        log_line("modules missing or unreadable : %@", { Value::string_from_utf8(missing) });

    ParseTree* tree = parser.parse_results();
    if (!tree) {
        // The program runs as an empty one; the log says why.
        std::cerr << parser.diagnostic();
        m_current->empty_program = std::make_unique<ParseTree>(LanguageDefinitions::builtin(), Text());
        tree = m_current->empty_program.get();
    }
    RunSettings run;
    run.host_services = m_settings.services;
    if (parser.parse_results())
        run.program_text = &parser.program();
    run.service_libraries = ServiceSettings { m_settings.panels, m_settings.resources_folder };
    run.data_folder = m_settings.data_folder;
    run.prepare = [this](Interpretation& interpretation) {
        if (m_settings.prepare_run)
            m_settings.prepare_run(interpretation);
        register_native_functions(interpretation.main_object(), {
            { u"reload_app", [this](Value const&, ScriptFunction&) {
                 log_line("restart app", {});
                 request_restart();
                 return Value();
             } },
        });
    };
    auto panels = std::dynamic_pointer_cast<HeadlessFilePanels>(m_settings.panels);
    run.finished = [panels] {
        log_line("ran", {});
        if (panels)
            invoke_on_main_thread([panels] { panels->start_answering(); });
    };
    m_current->interpretation = start_run(*tree, m_current->executor, std::move(run));
}

void Application::request_restart()
{
    invoke_on_main_thread([this] { restart(); });
}

void Application::restart()
{
    // The program left behind stops where it is: its chains end at their
    // next delivery, and it is torn down once they have. Its server goes
    // first, so that the new program can have the port.
    close_host_servers();
    m_current->interpretation->stop();
    // Its panels answer nothing any more, and would keep the window from
    // the new program.
    if (m_settings.panels)
        m_settings.panels->close_all();
    m_retired.push_back(std::move(m_current));
    start_generation();
    if (!m_retire_source) {
        m_retire_source = g_timeout_add(k_retire_check_milliseconds, [](gpointer data) -> gboolean {
            auto* self = static_cast<Application*>(data);
            self->tear_down_finished_generations();
            if (!self->m_retired.empty())
                return G_SOURCE_CONTINUE;
            self->m_retire_source = 0;
            return G_SOURCE_REMOVE;
        }, this);
    }
}

void Application::tear_down_finished_generations()
{
    std::erase_if(m_retired, [this](std::unique_ptr<Generation> const& generation) {
        if (!generation->executor.is_idle())
            return false;
        retire(*generation);
        return true;
    });
}

void Application::retire(Generation& generation)
{
    if (m_settings.retire_run)
        m_settings.retire_run(*generation.interpretation);
}

void end_application_run(MainLoop::Ending ending, std::optional<double> timeout_seconds, Application& application)
{
    if (ending == MainLoop::Ending::TimedOut) {
        std::cerr << "zentu: the application was still running after " << *timeout_seconds << " seconds\n";
        std::fflush(stderr);
        std::_Exit(124);
    }
    if (!application.wind_down()) {
        // The application ends as asked, without waiting for chains that
        // are still running.
        std::fflush(stderr);
        std::_Exit(0);
    }
}

int run_application_headless(RunOptions const& options)
{
    MainLoop main_loop;
    main_loop.quit_on_signals();
    Application::Settings settings;
    settings.resources_folder = options.resources_folder.value_or(std::filesystem::path());
    settings.data_folder = options.data_folder.value_or(user_data_folder());
    // The program's quit_application asks the quit guard, as closing the
    // window does; there is no window to try again, so a refused quit
    // happens once the program allows it.
    Application* running = nullptr;
    settings.services = std::make_shared<ApplicationServices>([&main_loop, &running] {
        if (running)
            running->quit_when_allowed([&main_loop] { main_loop.quit(); });
    }, options.websocket);
    settings.panels = std::make_shared<HeadlessFilePanels>();
    auto application = std::make_unique<Application>(std::move(settings));
    running = application.get();
    application->launch();

    end_application_run(main_loop.run(options.timeout_seconds), options.timeout_seconds, *application);
    running = nullptr;
    application.reset();
    return 0;
}

}
