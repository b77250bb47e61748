#include "app/ApplicationServices.h"

#include "services/UrlLoader.h"
#include "services/WebSocketServer.h"
#include "support/MainThread.h"

namespace zentu {

ApplicationServices::ApplicationServices(std::function<void()> quit, WebSocketSettings const& websocket)
    : m_websocket(std::make_unique<WebSocketService>(websocket))
    , m_quit(std::move(quit))
{
}

ApplicationServices::~ApplicationServices() = default;

void ApplicationServices::fetch(std::string const& url, std::function<void(std::optional<std::string>)> answer)
{
    // The loader's thread and session start with the first request.
    std::call_once(m_loader_started, [&] { m_loader = std::make_unique<UrlLoader>(); });
    m_loader->fetch(url, std::move(answer));
}

void ApplicationServices::quit_application() { invoke_on_main_thread(m_quit); }

void ApplicationServices::start_websocket_server(Interpretation& interpretation, std::string const& host, double port,
    Value const& callback)
{
    m_websocket->start(interpretation, host, port, callback);
}

void ApplicationServices::stop_websocket_server(Interpretation& interpretation) { m_websocket->stop(interpretation); }

}
