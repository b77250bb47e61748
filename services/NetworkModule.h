#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zentu {

class Interpretation;
class Value;
struct WebSocketSettings;

// What a host gets from the network module: HTTP fetches (UrlLoader) and
// the scripts' WebSocket server (WebSocketService), with their calls as
// these describe them.
class NetworkServices {
public:
    virtual ~NetworkServices() = default;
    // From any thread; the loader's thread starts with the first fetch.
    virtual void fetch(std::string url, std::function<void(std::optional<std::string> body)> answer) = 0;
    // From a script thread: the server starts on the main thread.
    virtual void start_websocket_server(Interpretation& interpretation, std::string const& host, double port,
        Value const& callback) = 0;
    // On the main thread.
    virtual void stop_websocket_server(Interpretation& interpretation) = 0;
};

// The network half of the engine: HTTP and the WebSocket server, with
// libsoup and the libraries behind it. It is a module of its own,
// `zentu-network.so`, loaded when a run first fetches a URL or starts a
// server, so that the many runs that do neither never map those libraries.
struct NetworkModule {
    // Network services whose WebSocket server is set up as `settings` says.
    std::unique_ptr<NetworkServices> (*make_services)(WebSocketSettings const& settings);

    // The module (see program_module); nothing, with `error` set, when it
    // cannot be loaded.
    static NetworkModule const* load(std::string& error);
    // The same for a script's call that needs it: a module that cannot be
    // loaded fails that call (std::runtime_error, saying why).
    static NetworkModule const& need();
};

inline constexpr char k_network_module_file[] = "zentu-network.so";
inline constexpr char k_network_module_entry[] = "zentu_network_module";

}
