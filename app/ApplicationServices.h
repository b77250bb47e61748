#pragma once

#include "interpreter/HostServices.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zentu {

class UrlLoader;
class WebSocketService;
struct WebSocketSettings;

// The host services the application gives every run, with a window or
// without: the URL loader, the scripts' WebSocket server, and quitting.
// The page is not among them: the desktop adds it (PageServices), and a
// run without a window has none.
class ApplicationServices final : public HostServices {
public:
    // `quit` runs on the main thread when the program asks to quit; the
    // WebSocket server is set up as `websocket` says.
    ApplicationServices(std::function<void()> quit, WebSocketSettings const& websocket);
    ~ApplicationServices() override;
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

}
