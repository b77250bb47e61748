/*
 * Wraps a GLib main loop that ends for one of three reasons kept in m_ending: quit (by call or
 * SIGINT/SIGTERM), the idle poll, or the timeout. run arms a repeating idle check and a one-shot
 * timer, blocks in the loop, then removes its sources; whichever reason is set first is kept.
 */
#include "app/MainLoop.h"

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <csignal>

namespace zentu {

namespace {

// How often the loop looks whether the run has become idle.
constexpr guint k_idle_check_milliseconds = 2;

}

MainLoop::MainLoop()
    : m_loop(g_main_loop_new(nullptr, FALSE))
{
}

MainLoop::~MainLoop() { g_main_loop_unref(m_loop); }

void MainLoop::quit()
{
    if (!m_ending)
        m_ending = Ending::Quit;
    g_main_loop_quit(m_loop);
}

void MainLoop::quit_on_signals()
{
    for (int signal : { SIGINT, SIGTERM }) {
        g_unix_signal_add(signal, [](gpointer self) -> gboolean {
            static_cast<MainLoop*>(self)->quit();
            return G_SOURCE_CONTINUE;
        }, this);
    }
}

MainLoop::Ending MainLoop::run(std::optional<double> timeout_seconds, std::function<bool()> until_idle)
{
    m_ending.reset();
    m_is_idle = std::move(until_idle);
    guint idle_source = 0;
    if (m_is_idle) {
        idle_source = g_timeout_add(k_idle_check_milliseconds, [](gpointer data) -> gboolean {
            auto* self = static_cast<MainLoop*>(data);
            if (!self->m_ending && self->m_is_idle()) {
                self->m_ending = Ending::Idle;
                g_main_loop_quit(self->m_loop);
            }
            return G_SOURCE_CONTINUE;
        }, this);
    }
    guint timeout_source = 0;
    if (timeout_seconds) {
        // The clamp keeps the milliseconds within guint: a negative timeout fires at once, and 1e7
        // seconds (1e10 ms) becomes 4e9 ms.
        timeout_source = g_timeout_add(guint(std::clamp(*timeout_seconds * 1000, 0.0, 4e9)), [](gpointer data) -> gboolean {
            auto* self = static_cast<MainLoop*>(data);
            if (!self->m_ending)
                self->m_ending = Ending::TimedOut;
            g_main_loop_quit(self->m_loop);
            return G_SOURCE_REMOVE;
        }, this);
    }
    g_main_loop_run(m_loop);
    if (idle_source)
        g_source_remove(idle_source);
    // When the timer ended the loop it returned G_SOURCE_REMOVE and is gone already; otherwise it
    // is removed here.
    if (timeout_source && m_ending != Ending::TimedOut)
        g_source_remove(timeout_source);
    return m_ending.value_or(Ending::Quit);
}

}
