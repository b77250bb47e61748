#pragma once

#include <chrono>
#include <functional>
#include <optional>

typedef struct _GMainLoop GMainLoop;

namespace zentu {

// The main thread's loop, on GLib's default main context: it carries the
// window's events too when there is one. It runs until `quit`, or until
// the time limit when there is one; `until_idle` also ends it once
// `is_idle` answers true (checked between the loop's own events, so a host
// event that starts script work cannot be missed in between).
class MainLoop {
public:
    enum class Ending { Idle, Quit, TimedOut };

    MainLoop();
    ~MainLoop();
    MainLoop(MainLoop const&) = delete;
    MainLoop& operator=(MainLoop const&) = delete;

    Ending run(std::optional<double> timeout_seconds, std::function<bool()> until_idle = {});
    // On the main thread.
    void quit();
    // Ends the loop on SIGINT and SIGTERM as if the program had quit.
    void quit_on_signals();

private:
    GMainLoop* m_loop;
    std::optional<Ending> m_ending;
    std::function<bool()> m_is_idle;
};

// How long a program that asked to quit may go on finishing its steps
// before the process ends under them.
constexpr std::chrono::milliseconds k_quit_grace { 100 };

}
