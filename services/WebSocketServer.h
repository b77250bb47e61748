#pragma once

#include "interpreter/Executor.h"
#include "objects/Ref.h"
#include "objects/Value.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;
typedef struct _GBytes GBytes;
typedef struct _GError GError;

namespace zentu {

class Interpretation;
class PHPWSConnection;

// Who may open a WebSocket to the scripts' server. A request without an
// Origin header comes from a program, not from a web page, and is let in.
// A request with one comes from a page that some browser or web view has
// loaded, and is let in only when its origin is on the allow-list: any page
// the user happens to visit could otherwise talk to the scripts.
//
// The default list holds "file://", the origin of the application's own
// pages when their web view lets file pages reach each other. "null" is not
// on it: a page loaded from files under the web view's stricter default
// sends "null", but so does any sandboxed frame or data: page of any web
// site.
std::vector<std::string> default_websocket_origins();

// The allow-list of a run: the origins the command line gives
// (--ws-allow-origin, repeatable) when it gives any; else those of
// ZENTU_WS_ALLOWED_ORIGINS (comma-separated; `environment` is its value, or
// null when it is not set; set and empty means no page is let in); else the
// default list.
std::vector<std::string> websocket_allowed_origins(std::vector<std::string> const& command_line, char const* environment);

// The acceptance check: `origin` is the request's Origin header, or null
// without one. Origins compare without regard to ASCII case.
bool websocket_origin_allowed(char const* origin, std::vector<std::string> const& allowed);

// The scripts' WebSocket server: it owns the listening server, receives its
// events, and keeps one script connection object per open socket. Every
// message is one text frame holding JSON.
//
// Made, used and ended on the main thread, where all its events arrive.
class WSServer {
public:
    WSServer(Interpretation& interpretation, std::vector<std::string> allowed_origins);
    // Stops listening and closes the open sockets without telling the
    // scripts: for a run that is being torn down. `close` first to tell them.
    ~WSServer();
    WSServer(WSServer const&) = delete;
    WSServer& operator=(WSServer const&) = delete;

    // `initServer:port:callback:`. Listens on `host` (an IP address text;
    // "0.0.0.0" for every IPv4 interface) and `port` (0: any free one), and
    // calls `callback` with 1. A host that is not an address, a port that
    // cannot be had or a callback that is not a function is logged ("did
    // fail"), and nothing starts. While it listens the run is not idle.
    void init_server(std::string const& host, double port, Value callback);
    // Stops the server: each open socket is closed (1001, going away) and
    // its remove callbacks run, then the start callback is called with 0.
    void close();

    Interpretation& interpretation() const { return m_interpretation; }
    // The port it listens on; 0 when it does not.
    unsigned port() const { return m_port; }
    size_t connection_count() const { return m_connections.size(); }

    // Larger messages close their socket with code 1009 (message too big).
    static constexpr uint64_t k_max_message_size = 16 * 1024 * 1024;

private:
    static void request_read(SoupServer*, SoupServerMessage* message, void* self);
    static void socket_opened(SoupServer*, SoupServerMessage*, char const* path, SoupWebsocketConnection* socket, void* self);
    static void message_received(SoupWebsocketConnection* socket, int type, GBytes* message, void* self);
    static void socket_closed(SoupWebsocketConnection* socket, void* self);
    static void socket_failed(SoupWebsocketConnection* socket, GError* error, void* self);

    void server_failed(std::string const& reason);
    // Drops a socket's entry after its close: the log line, the remove
    // callbacks, then the entry itself.
    void forget(SoupWebsocketConnection* socket, unsigned short code, std::string const& reason, bool was_clean);
    void shut_down(bool tell_scripts);

    Interpretation& m_interpretation;
    SoupServer* m_server { nullptr };
    // Keyed by the socket's identity; the entry owns the connection object.
    std::unordered_map<SoupWebsocketConnection*, Ref<PHPWSConnection>> m_connections;
    Value m_callback;
    std::vector<std::string> m_allowed_origins;
    unsigned m_port { 0 };
    Executor::WorkHold m_running;  // while it listens
};

// What a host does for "set_ws_server": it keeps the one script server,
// closing the one before when a new one starts.
class WebSocketService {
public:
    explicit WebSocketService(std::vector<std::string> allowed_origins = default_websocket_origins());
    ~WebSocketService();

    // From a script thread: the server starts on the main thread.
    void start(Interpretation& interpretation, std::string const& host, double port, Value callback);
    // On the main thread: closes the server when it is `interpretation`'s.
    void stop(Interpretation& interpretation);
    // On the main thread: the running server, or null.
    WSServer* server() const { return m_server.get(); }

private:
    std::vector<std::string> const m_allowed_origins;
    std::unique_ptr<WSServer> m_server;  // the main thread's
};

}
