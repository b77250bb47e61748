#pragma once

#include "interpreter/HostServices.h"
#include "services/WebSocketSettings.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zentu {

class NetworkServices;

// The host services the application gives every run, with a window or
// without: the URL loader, the scripts' WebSocket server, and quitting.
// The page is not among them: the desktop adds it (PageServices), and a
// run without a window has none.
//
// The loader and the server come from the network module, loaded with the
// first fetch or server start; a run that does neither never loads it.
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
    // Made at the first call that needs it; fails that call when the module
    // cannot be loaded.
    NetworkServices& network();

    WebSocketSettings const m_websocket_settings;
    std::mutex m_network_mutex;
    std::unique_ptr<NetworkServices> m_network;
    std::function<void()> m_quit;
};

}
