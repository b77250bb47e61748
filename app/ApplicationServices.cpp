/*
 * Gives each run its host services. The network services are made on the first fetch or WebSocket
 * server start, under a mutex, and every later call reuses them. Quitting hands the stored
 * callback to the main thread. Stopping a server only reads the pointer under the lock, so it
 * never makes the network services.
 */
#include "app/ApplicationServices.h"

#include "services/NetworkModule.h"
#include "support/MainThread.h"

namespace zentu {

ApplicationServices::ApplicationServices(std::function<void()> quit, WebSocketSettings const& websocket)
    : m_websocket_settings(websocket)
    , m_quit(std::move(quit))
{
}

ApplicationServices::~ApplicationServices() = default;

NetworkServices& ApplicationServices::network()
{
    std::lock_guard lock(m_network_mutex);
    // The check and the creation happen together under the lock, so two threads calling first at
    // the same time share one instance.
    if (!m_network)
        m_network = NetworkModule::need().make_services(m_websocket_settings);
    return *m_network;
}

void ApplicationServices::fetch(std::string const& url, std::function<void(std::optional<std::string>)> answer)
{
    network().fetch(url, std::move(answer));
}

// This may be called from any thread, but `m_quit` always runs on the main thread.
void ApplicationServices::quit_application() { invoke_on_main_thread(m_quit); }

void ApplicationServices::start_websocket_server(Interpretation& interpretation, std::string const& host, double port,
    Value const& callback)
{
    network().start_websocket_server(interpretation, host, port, callback);
}

void ApplicationServices::stop_websocket_server(Interpretation& interpretation)
{
    // Nothing to stop when no server was ever started.
    NetworkServices* network = nullptr;
    {
        std::lock_guard lock(m_network_mutex);
        network = m_network.get();
    }
    // The stop call runs after the lock is released.
    if (network)
        network->stop_websocket_server(interpretation);
}

}
