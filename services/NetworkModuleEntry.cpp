// The network module's table of entry points, the one symbol the engine
// looks up in it.
#include "services/NetworkModule.h"

#include "services/UrlLoader.h"
#include "services/WebSocketServer.h"

#include <mutex>

namespace zentu {

namespace {

class ModuleNetworkServices final : public NetworkServices {
public:
    explicit ModuleNetworkServices(WebSocketSettings const& settings)
        : m_websocket(settings)
    {
    }

    void fetch(std::string url, std::function<void(std::optional<std::string>)> answer) override
    {
        // The loader's thread and session start with the first request.
        std::call_once(m_loader_started, [&] { m_loader = std::make_unique<UrlLoader>(); });
        m_loader->fetch(std::move(url), std::move(answer));
    }

    void start_websocket_server(Interpretation& interpretation, std::string const& host, double port,
        Value const& callback) override
    {
        m_websocket.start(interpretation, host, port, callback);
    }

    void stop_websocket_server(Interpretation& interpretation) override { m_websocket.stop(interpretation); }

private:
    std::once_flag m_loader_started;
    std::unique_ptr<UrlLoader> m_loader;
    WebSocketService m_websocket;
};

std::unique_ptr<NetworkServices> make_services(WebSocketSettings const& settings)
{
    return std::make_unique<ModuleNetworkServices>(settings);
}

}

}

extern "C" {

// Exported from the module whatever its default visibility.
__attribute__((visibility("default"))) extern zentu::NetworkModule const zentu_network_module;
zentu::NetworkModule const zentu_network_module { zentu::make_services };

}
