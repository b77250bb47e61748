#pragma once

#include "interpreter/HostServices.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct _GMainLoop GMainLoop;

namespace zentu {

class UrlLoader;
class WebSocketService;
struct WebSocketSettings;

// The host services of a run without a window: the URL loader, the
// scripts' WebSocket server, and quitting. The page and the layout are not
// present.
class HeadlessServices final : public HostServices {
public:
    // `quit` runs on the main thread when the program asks to quit; the
    // WebSocket server is set up as `websocket` says.
    HeadlessServices(std::function<void()> quit, WebSocketSettings const& websocket);
    ~HeadlessServices() override;
    void fetch(std::string const& url, std::function<void(std::optional<std::string>)> answer) override;
    void quit_application() override;
    void start_websocket_server(Interpretation& interpretation, std::string const& host, double port,
        Value const& callback) override;
    void stop_websocket_server(Interpretation& interpretation) override;

private:
    std::once_flag m_loader_started;
    std::unique_ptr<UrlLoader> m_loader;
    std::unique_ptr<WebSocketService> m_websocket;
    std::function<void()> m_quit;
};

// The main thread's loop in a run without a window. It runs until `quit`,
// or until the time limit when there is one; `until_idle` also ends it once
// `is_idle` answers true (checked between the loop's own events, so a host
// event that starts script work cannot be missed in between).
class HeadlessMainLoop {
public:
    enum class Ending { Idle, Quit, TimedOut };

    HeadlessMainLoop();
    ~HeadlessMainLoop();
    HeadlessMainLoop(HeadlessMainLoop const&) = delete;
    HeadlessMainLoop& operator=(HeadlessMainLoop const&) = delete;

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
