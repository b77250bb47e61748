// The desktop application in a real window: the shell, its GTK views, its
// web views and the window's frame clock, driven by a script program.
//
//   animation  frames per second while the program animates the layout
//              tree of 50 boxes (all of them moving and resizing) for 2 s:
//              frames the frame clock ticked between the start of the
//              animated pass and the program's completion callback,
//              over the wall time between the two
//   launch     milliseconds from DesktopShell::launch() until the program
//              hears from the page it loaded into a box's web view that
//              the page's load event fired
//
// Each run makes a new shell with a new ephemeral web context in fresh
// temporary folders. Prints one JSON line: every run's figures, their
// medians and the frame clock's refresh interval.
//
//   desktop_bench [runs]      (needs a display: xvfb-run -a desktop_bench 5)

#include "Figures.h"
#include "app/DesktopShell.h"
#include "frontend/ModuleLoader.h"
#include "objects/Log.h"
#include "platform/gtk/GtkFrameClock.h"
#include "services/HeadlessFilePanels.h"
#include "support/MainThread.h"
#include "webview/PageServices.h"
#include "GuiSupport.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace zentu;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto k_deadline = std::chrono::seconds(60);
constexpr int k_animation_seconds = 2;  // as the program asks

// A page above 50 labelled boxes. When the page tells it, the boxes take
// new sizes and the whole tree animates to them.
constexpr char k_program[] = R"(
$layout = $object->get_layout();
$page = $layout->make(0, ['set_width' => 100, 'width_type' => 1, 'set_height' => 120]);
$boxes = [];
for ($i = 0; $i < 50; $i++) {
    $boxes[] = $layout->make(0, ['set_width' => 40, 'width_type' => 1, 'set_height' => 20, 'string_content' => 'box ' . $i]);
}
$web = $page->assign_web_view(0);
$web->init_messages(function($message) {
    if ($message['kind'] == 'loaded') {
        $object->log('page loaded');
    }
    if ($message['kind'] == 'animate') {
        for ($i = 0; $i < 50; $i++) {
            $boxes[$i]->set_box(['set_width' => 90, 'width_type' => 1, 'set_height' => 26]);
        }
        $layout->animate(2, [1/4, 1/10, 1/4, 1], [], function() { $object->log('animation done'); });
    }
});
$web->load_file('page');
)";

constexpr char k_page[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>page</title>
<style>html, body { margin: 0; height: 100%; background: rgb(40, 110, 180); }</style>
<script>
function post(message) { window.webkit.messageHandlers.mainMessageHandler.postMessage(message); }
window.addEventListener('load', function() { post({ kind: 'loaded' }); });
</script>
</head><body></body></html>
)";

// The GUI tests' main-loop pump: it wakes at least every 10 ms, so that a
// line logged on the script thread is seen without a main-context event.
bool pump_until(std::function<bool()> const& done) { return zentu::test::pump_until(done, k_deadline); }
void pump_for(std::chrono::milliseconds time) { zentu::test::pump_for(time); }

struct Figures {
    double launch_ms;
    double fps;
    unsigned long frames;
    double refresh_interval_ms;
};

// One application in its window, from launch until the animation is done.
class Run {
public:
    Run()
    {
        gchar* folder = g_dir_make_tmp("zentu-desktop-bench-XXXXXX", nullptr);
        m_folder = folder;
        g_free(folder);
        auto resources = m_folder / "resources";
        for (auto const& name : application_module_names()) {
            std::filesystem::create_directories((resources / name).parent_path());
            std::ofstream(resources / (name + ".php")) << (name == "app" ? k_program : "");
        }
        std::ofstream(resources / "page.html") << k_page;
        std::filesystem::create_directories(m_folder / "data");
        m_context = webkit_web_context_new_ephemeral();

        // The line that starts the animated pass is logged on the main
        // thread, inside the call that registers its frame clock ticks:
        // the frame count is read there. The others come from the script
        // thread; their time is all that is kept.
        set_log_sink([this](std::string const& line) {
            auto const now = Clock::now();
            std::lock_guard guard(m_mutex);
            m_lines.push_back(line);
            if (line == "output: page loaded")
                m_page_loaded = now;
            else if (line == "animate" && is_main_thread() && m_shell) {
                m_animation_start = now;
                m_frames_at_start = m_shell->frame_clock()->ticked_frames();
            } else if (line == "output: animation done")
                m_animation_done = now;
        });

        DesktopShell::Settings settings;
        settings.resources_folder = resources;
        settings.data_folder = m_folder / "data";
        settings.web_context = m_context;
        settings.panels = std::make_shared<HeadlessFilePanels>();
        m_shell = std::make_unique<DesktopShell>(std::move(settings));
        m_launched = Clock::now();
        m_shell->launch();
    }

    ~Run()
    {
        m_shell->application().wind_down();
        // The sink reads the shell on the main thread only, which is this.
        m_shell.reset();
        set_log_sink({});
        g_object_unref(m_context);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    std::optional<Figures> measure()
    {
        if (!wait([&] { return m_page_loaded.has_value(); }, "the page's load event"))
            return std::nullopt;
        if (!pump_until([&] { return m_shell->revealed(); })) {
            std::fprintf(stderr, "desktop_bench: the window was not revealed\n");
            return std::nullopt;
        }
        webkit_web_view_evaluate_javascript(m_shell->page_services().shown_page(), "post({ kind: 'animate' })", -1,
            nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!wait([&] { return m_animation_done.has_value(); }, "the animation's completion"))
            return std::nullopt;
        // Ticks stop with the animation: its callback was the clock's last.
        unsigned long const frames = m_shell->frame_clock()->ticked_frames() - m_frames_at_start;

        std::lock_guard guard(m_mutex);
        if (!m_animation_start) {
            std::fprintf(stderr, "desktop_bench: the animated pass was not seen starting\n");
            return std::nullopt;
        }
        double const seconds = std::chrono::duration<double>(*m_animation_done - *m_animation_start).count();
        return Figures {
            std::chrono::duration<double, std::milli>(*m_page_loaded - m_launched).count(),
            double(frames) / seconds,
            frames,
            refresh_interval_ms(),
        };
    }

private:
    bool wait(std::function<bool()> const& seen, char const* what)
    {
        if (pump_until([&] {
                std::lock_guard guard(m_mutex);
                return seen();
            }))
            return true;
        std::lock_guard guard(m_mutex);
        std::fprintf(stderr, "desktop_bench: no sign of %s; the log:\n", what);
        for (auto const& line : m_lines)
            std::fprintf(stderr, "  %s\n", line.c_str());
        return false;
    }

    // What GDK takes as the display's refresh interval for the window.
    double refresh_interval_ms() const
    {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(m_shell->window()));
        if (!clock)
            return 0;
        gint64 interval = 0;
        gint64 presentation = 0;
        gdk_frame_clock_get_refresh_info(clock, gdk_frame_clock_get_frame_time(clock), &interval, &presentation);
        return double(interval) / 1000;
    }

    std::filesystem::path m_folder;
    WebKitWebContext* m_context { nullptr };
    std::unique_ptr<DesktopShell> m_shell;
    Clock::time_point m_launched;

    std::mutex m_mutex;  // the sink's, against the script thread
    std::vector<std::string> m_lines;
    std::optional<Clock::time_point> m_page_loaded;
    std::optional<Clock::time_point> m_animation_start;
    std::optional<Clock::time_point> m_animation_done;
    unsigned long m_frames_at_start { 0 };
};

using zentu::bench::json_list;
using zentu::bench::median;

}

int main(int argc, char** argv)
{
    int const runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs < 1) {
        std::fprintf(stderr, "usage: desktop_bench [runs]\n");
        return 2;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "desktop_bench: no display (run it under xvfb-run)\n");
        return 1;
    }

    std::vector<double> launch_ms, fps, frames;
    double refresh_interval_ms = 0;
    for (int i = 0; i < runs; ++i) {
        std::optional<Figures> figures;
        {
            Run run;
            figures = run.measure();
        }
        if (!figures)
            return 1;
        launch_ms.push_back(figures->launch_ms);
        fps.push_back(figures->fps);
        frames.push_back(double(figures->frames));
        refresh_interval_ms = figures->refresh_interval_ms;
        // The web processes of the shell that went end meanwhile.
        pump_for(std::chrono::milliseconds(300));
    }

    std::printf("{\"runs\": %d, \"animation_seconds\": %d, \"boxes\": 50, \"refresh_interval_ms\": %.3f, "
                "\"animation_fps\": %s, \"animation_fps_median\": %.3f, \"animation_frames\": %s, "
                "\"launch_to_page_load_ms\": %s, \"launch_to_page_load_ms_median\": %.3f}\n",
        runs, k_animation_seconds, refresh_interval_ms, json_list(fps).c_str(), median(fps), json_list(frames).c_str(),
        json_list(launch_ms).c_str(), median(launch_ms));
    return 0;
}
