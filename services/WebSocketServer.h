#pragma once

#include "interpreter/Executor.h"
#include "objects/Ref.h"
#include "objects/Value.h"
#include "services/ServedFolder.h"
#include "services/WebSocketSettings.h"
#include "support/GObjectRef.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;
typedef struct _GBytes GBytes;
typedef struct _GError GError;
typedef struct _GSocket GSocket;
typedef struct _GSocketConnection GSocketConnection;
typedef struct _GObject GObject;
typedef struct _GHashTable GHashTable;

namespace zentu {

class Interpretation;
class PHPWSConnection;

// The scripts' WebSocket server: it owns the listening socket and the HTTP
// server that does the handshakes, receives their events, and keeps one
// script connection object per open socket. Every message is one text
// frame holding JSON. Compression (permessage-deflate) is not offered:
// the size of an inflated message is not known until it has been inflated.
//
// A request that is not a WebSocket handshake gets a file of the served
// folder (see ServedFolder): GET and HEAD only, others 405. A page loaded
// from there may open a WebSocket too, beside the origins of the
// allow-list: see own_origin.
//
// Made, used and ended on the main thread, where all its events arrive.
class WebSocketServer {
public:
    WebSocketServer(Interpretation& interpretation, WebSocketSettings settings);
    // Stops listening and closes the open sockets without telling the
    // scripts: for a run that is being torn down. `close` first to tell them.
    ~WebSocketServer();
    WebSocketServer(WebSocketServer const&) = delete;
    WebSocketServer& operator=(WebSocketServer const&) = delete;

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
    // Accepted connections whose handshake has not completed yet.
    size_t handshake_count() const { return m_handshakes.size(); }

    // The default limit on a message's size.
    static constexpr uint64_t k_max_message_size = WebSocketLimits().max_message_size;

private:
    // An accepted connection before its handshake has completed. The
    // stream is the HTTP server's; the entry goes when the stream does.
    struct Handshake {
        GSocketConnection* stream;
        std::chrono::steady_clock::time_point deadline;
        bool timed_out { false };
    };

    void accept_waiting();
    void stop_accepting();
    void start_accepting();
    static void handshake_stream_gone(void* self, GObject* stream);
    void sweep_handshakes();
    static void request_read(SoupServer*, SoupServerMessage* message, void* self);
    static void request_handler(SoupServer*, SoupServerMessage* message, char const* path, GHashTable* query, void* self);
    // Whether `origin` is that of a page this server served: it must be
    // "http://" and the request's Host header, and that Host must name
    // this server as the connection reached it: its port, and the address
    // the connection arrived at as an IP literal (or "localhost" when that
    // address is loopback). A name that merely resolves to this computer
    // is not enough: any web site can make its name resolve here.
    bool own_origin(SoupServerMessage* message, char const* origin) const;
    void serve_file(SoupServerMessage* message) const;
    static void handshake_written(SoupServerMessage* message, void* self);
    void socket_opened(SoupWebsocketConnection* socket);
    static void message_received(SoupWebsocketConnection* socket, int type, GBytes* message, void* self);
    static void socket_closed(SoupWebsocketConnection* socket, void* self);
    static void socket_failed(SoupWebsocketConnection* socket, GError* error, void* self);

    void server_failed(std::string const& reason);
    // Drops a socket's entry after its close: the log line, the remove
    // callbacks, then the entry itself.
    void forget(SoupWebsocketConnection* socket, unsigned short code, std::string const& reason, bool was_clean);
    void shut_down(bool tell_scripts);

    Interpretation& m_interpretation;
    WebSocketLimits const m_limits;
    GObjectRef<SoupServer> m_server;
    GObjectRef<GSocket> m_listener;
    unsigned m_accept_source { 0 };
    unsigned m_retry_source { 0 };
    unsigned m_sweep_source { 0 };
    std::vector<Handshake> m_handshakes;
    // Each condition is logged when it starts, not for every peer.
    bool m_accept_failing { false };
    bool m_at_capacity { false };
    // Keyed by the socket's identity; the entry owns the connection object.
    std::unordered_map<SoupWebsocketConnection*, Ref<PHPWSConnection>> m_connections;
    Value m_callback;
    std::vector<std::string> m_allowed_origins;
    ServedFolder m_files;
    unsigned m_port { 0 };
    Executor::WorkHold m_running;  // while it listens
};

// What a host does for "set_ws_server": it keeps the one script server,
// closing the one before when a new one starts.
class WebSocketService {
public:
    explicit WebSocketService(WebSocketSettings settings = {});
    ~WebSocketService();

    // From a script thread: the server starts on the main thread.
    void start(Interpretation& interpretation, std::string const& host, double port, Value callback);
    // On the main thread: closes the server when it is `interpretation`'s.
    void stop(Interpretation& interpretation);
    // On the main thread: the running server, or null.
    WebSocketServer* server() const { return m_server.get(); }

private:
    WebSocketSettings const m_settings;
    std::unique_ptr<WebSocketServer> m_server;  // the main thread's
};

}
