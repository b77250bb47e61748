#include "services/WebSocketServer.h"

#include "interpreter/Interpretation.h"
#include "objects/Log.h"
#include "objects/Operators.h"
#include "objects/ScriptFunction.h"
#include "services/WebSocketConnection.h"
#include "support/MainThread.h"
#include "support/Unicode.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <netinet/in.h>
#include <netinet/tcp.h>

// A WebSocket extension that is never negotiated with the peer: the server
// adds it to each connection it makes, and it sees every incoming frame
// before the frames of a message are joined. It adds up the sizes of a
// message's frames, and fails the message that grows beyond the limit, so
// that a peer cannot hold the server's memory with fragments that never end.
struct ZentuMessageLimit {
    SoupWebsocketExtension parent;
    uint64_t limit;
    uint64_t size;  // of the message so far
};

struct ZentuMessageLimitClass {
    SoupWebsocketExtensionClass parent_class;
};

G_DEFINE_TYPE(ZentuMessageLimit, zentu_message_limit, SOUP_TYPE_WEBSOCKET_EXTENSION)

static GBytes* zentu_message_limit_incoming(SoupWebsocketExtension* extension, guint8* header, GBytes* payload, GError** error)
{
    auto* self = reinterpret_cast<ZentuMessageLimit*>(extension);
    unsigned opcode = header[0] & 0x0f;
    if (opcode & 0x08)
        return payload;  // control frames stand alone
    uint64_t size = g_bytes_get_size(payload);
    if (opcode != 0)
        self->size = 0;  // the first frame of a message
    if (size > self->limit || self->size > self->limit - size) {
        g_bytes_unref(payload);
        g_set_error_literal(error, SOUP_WEBSOCKET_ERROR, SOUP_WEBSOCKET_CLOSE_TOO_BIG, "message too big");
        return nullptr;
    }
    self->size += size;
    return payload;
}

static GBytes* zentu_message_limit_outgoing(SoupWebsocketExtension*, guint8*, GBytes* payload, GError**) { return payload; }

static void zentu_message_limit_class_init(ZentuMessageLimitClass* klass)
{
    auto* extension_class = SOUP_WEBSOCKET_EXTENSION_CLASS(klass);
    extension_class->name = "x-zentu-message-limit";
    extension_class->process_incoming_message = zentu_message_limit_incoming;
    extension_class->process_outgoing_message = zentu_message_limit_outgoing;
}

static void zentu_message_limit_init(ZentuMessageLimit* self)
{
    self->limit = G_MAXUINT64;
    self->size = 0;
}

namespace zentu {

namespace {

// Lets go of a socket's reference once it has finished closing.
void release_when_closed(SoupWebsocketConnection* socket)
{
    if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_CLOSED) {
        g_object_unref(socket);
        return;
    }
    g_signal_connect(socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection* closed, gpointer) {
        g_idle_add([](gpointer object) {
            g_object_unref(object);
            return G_SOURCE_REMOVE;
        }, closed);
    }), nullptr);
}

// How many connections may wait to be accepted. The library's own
// listening sockets keep only a handful waiting, and peers that arrive
// together beyond those wait seconds for their handshake.
constexpr int k_listen_backlog = 1024;

// How long a new connection's messages wait for the program to take the
// connection, at most.
constexpr guint k_announcement_wait = 5000;

void run_later(guint milliseconds, std::function<void()> work)
{
    g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
    }, new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// An address and port as text, to tell peers apart.
std::string address_text(GSocketAddress* address)
{
    if (!address || !G_IS_INET_SOCKET_ADDRESS(address))
        return {};
    auto* inet = G_INET_SOCKET_ADDRESS(address);
    char* host = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
    std::string text = std::string(host) + ":" + std::to_string(g_inet_socket_address_get_port(inet));
    g_free(host);
    return text;
}

// A handshake asks for the upgrade; any other request is for a file.
bool is_websocket_request(SoupServerMessage* message)
{
    return soup_message_headers_header_contains(soup_server_message_get_request_headers(message), "Upgrade", "websocket");
}

GSocket* listening_socket(GInetAddress* address, guint16 port, GError** error)
{
    GSocket* socket = g_socket_new(g_inet_address_get_family(address), G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, error);
    if (!socket)
        return nullptr;
    GSocketAddress* socket_address = g_inet_socket_address_new(address, port);
    g_socket_set_listen_backlog(socket, k_listen_backlog);
    bool listening = g_socket_bind(socket, socket_address, TRUE, error) && g_socket_listen(socket, error);
    g_object_unref(socket_address);
    if (!listening)
        g_clear_object(&socket);
    return socket;
}

}

WebSocketServer::WebSocketServer(Interpretation& interpretation, WebSocketSettings settings)
    : m_interpretation(interpretation)
    , m_limits(settings.limits)
    , m_allowed_origins(std::move(settings.allowed_origins))
    , m_files(std::move(settings.served_folder))
{
}

WebSocketServer::~WebSocketServer() { shut_down(false); }

void WebSocketServer::init_server(std::string const& host, double port, Value callback)
{
    m_callback = std::move(callback);
    m_connections.clear();
    if (!resolve(m_callback).is_function()) {
        server_failed("the callback is not a function");
        return;
    }
    // The port is read as a 64-bit integer.
    if (!std::isfinite(port) || port < 0 || port > 65535 || int64_t(port) != port) {
        server_failed("no port " + log_text(Value::number(port)));
        return;
    }
    GInetAddress* address = g_inet_address_new_from_string(host.c_str());
    if (!address) {
        server_failed("\"" + host + "\" is not an IP address");
        return;
    }
    GError* error = nullptr;
    GSocket* socket = listening_socket(address, guint16(port), &error);
    g_object_unref(address);
    if (!socket) {
        server_failed(error ? error->message : "cannot listen");
        g_clear_error(&error);
        return;
    }
    // The server does the handshakes of the connections accepted here; it
    // listens on nothing itself. Accepting here is what lets the server
    // count connections, time out handshakes and go on after running out of
    // descriptors.
    m_server = GObjectRef<SoupServer>::adopt(soup_server_new(nullptr, nullptr));
    g_signal_connect(m_server.get(), "request-read", G_CALLBACK(request_read), this);
    soup_server_add_handler(m_server.get(), nullptr, request_handler, this, nullptr);
    g_socket_set_blocking(socket, FALSE);
    m_listener = GObjectRef<GSocket>::adopt(socket);
    if (GSocketAddress* local = g_socket_get_local_address(socket, nullptr)) {
        m_port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
        g_object_unref(local);
    }
    start_accepting();
    m_sweep_source = g_timeout_add(guint(std::clamp<int64_t>(m_limits.handshake_timeout.count() / 4, 10, 1000)), [](gpointer data) -> gboolean {
        static_cast<WebSocketServer*>(data)->sweep_handshakes();
        return G_SOURCE_CONTINUE;
    }, this);
    m_running = Executor::WorkHold(m_interpretation.executor());
    // The server-started event.
    m_interpretation.call_from_host(m_callback, { Value::integer(1) });
}

void WebSocketServer::close() { shut_down(true); }

void WebSocketServer::shut_down(bool tell_scripts)
{
    if (!m_server)
        return;
    // The sockets go with their server.
    auto connections = std::move(m_connections);
    m_connections.clear();
    for (auto& [socket, connection] : connections) {
        g_signal_handlers_disconnect_by_data(socket, this);
        if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, "server stopped");
        connection->socket_closed();
        if (tell_scripts) {
            log_line("Server websocket did close with code: %@, reason: %@, wasClean: %@",
                { Value::integer(SOUP_WEBSOCKET_CLOSE_GOING_AWAY), Value::string_from_utf8("server stopped"), Value::boolean(true) });
            connection->call_remove_callbacks();
        }
        release_when_closed(socket);
    }
    stop_accepting();
    if (m_sweep_source)
        g_source_remove(std::exchange(m_sweep_source, 0));
    // Handshakes under way end with the server.
    for (auto const& handshake : std::exchange(m_handshakes, {})) {
        g_object_weak_unref(G_OBJECT(handshake.stream), handshake_stream_gone, this);
        g_socket_shutdown(g_socket_connection_get_socket(handshake.stream), TRUE, TRUE, nullptr);
    }
    g_socket_close(m_listener.get(), nullptr);
    m_listener.reset();
    soup_server_disconnect(m_server.get());
    m_server.reset();
    m_port = 0;
    if (tell_scripts) {
        // The server-stopped event.
        m_interpretation.call_from_host(m_callback, { Value::integer(0) });
        log_line("Server did stop…", {});
    }
    // What the callbacks started keeps the run going on its own.
    m_running.release();
}

void WebSocketServer::server_failed(std::string const& reason)
{
    log_line("did fail", {});
    log_line("websocket server not started : %@", { Value::string_from_utf8(reason) });
    // The program hears 0, as for a server that stopped, so that it can
    // tell the user (a port that is taken, most often).
    if (resolve(m_callback).is_heap(HeapObject::Type::ScriptFunction))
        m_interpretation.call_from_host(m_callback, { Value::integer(0) });
}

void WebSocketServer::request_read(SoupServer*, SoupServerMessage* message, void* data)
{
    auto* self = static_cast<WebSocketServer*>(data);
    // Files are served to any page: they hold nothing of the user's.
    if (!is_websocket_request(message))
        return;
    char const* origin = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Origin");
    if (websocket_origin_allowed(origin, self->m_allowed_origins) || self->own_origin(message, origin))
        return;
    // A status set here ends the request before the handshake.
    soup_server_message_set_status(message, SOUP_STATUS_FORBIDDEN, nullptr);
    log_line("websocket connection refused, origin not allowed : %@", { Value::string_from_utf8(origin) });
}

void WebSocketServer::start_accepting()
{
    if (m_accept_source || !m_listener)
        return;
    GSource* source = g_socket_create_source(m_listener.get(), G_IO_IN, nullptr);
    GSocketSourceFunc ready = [](GSocket*, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<WebSocketServer*>(data);
        self->accept_waiting();
        // accept_waiting clears the source's id when it has to pause.
        return self->m_accept_source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    };
    g_source_set_callback(source, G_SOURCE_FUNC(ready), this, nullptr);
    m_accept_source = g_source_attach(source, nullptr);
    g_source_unref(source);
}

void WebSocketServer::stop_accepting()
{
    if (m_accept_source)
        g_source_remove(std::exchange(m_accept_source, 0));
    if (m_retry_source)
        g_source_remove(std::exchange(m_retry_source, 0));
}

void WebSocketServer::accept_waiting()
{
    for (;;) {
        GError* error = nullptr;
        GSocket* accepted = g_socket_accept(m_listener.get(), nullptr, &error);
        if (!accepted) {
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
                g_clear_error(&error);
                return;
            }
            // Out of descriptors, most likely. The peer stays in the
            // backlog; polling the socket now would only spin, so accepting
            // pauses for a moment and then tries again.
            if (!m_accept_failing) {
                m_accept_failing = true;
                log_line("websocket server cannot accept connections, trying again : %@",
                    { Value::string_from_utf8(error ? error->message : "") });
            }
            g_clear_error(&error);
            // Returning from accept_ready removes the source.
            m_accept_source = 0;
            m_retry_source = g_timeout_add(guint(m_limits.accept_retry.count()), [](gpointer data) -> gboolean {
                auto* self = static_cast<WebSocketServer*>(data);
                self->m_retry_source = 0;
                self->start_accepting();
                return G_SOURCE_REMOVE;
            }, this);
            return;
        }
        if (m_accept_failing) {
            m_accept_failing = false;
            log_line("websocket server accepts connections again", {});
        }
        if (m_handshakes.size() + m_connections.size() >= m_limits.max_connections) {
            // A peer beyond the limit learns so at once, rather than
            // waiting in the backlog for a handshake that will not come.
            if (!m_at_capacity) {
                m_at_capacity = true;
                log_line("websocket connections refused, %@ are open", { Value::integer(int64_t(m_limits.max_connections)) });
            }
            g_socket_close(accepted, nullptr);
            g_object_unref(accepted);
            continue;
        }
        m_at_capacity = false;
        // Messages are small and each is wanted at once: without this, a
        // message written while the peer has not yet acknowledged the one
        // before waits for that acknowledgement, which a peer may hold back
        // for 40 ms or more.
        g_socket_set_option(accepted, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
        GSocketConnection* stream = g_socket_connection_factory_create_connection(accepted);
        g_object_unref(accepted);
        GSocketAddress* local = g_socket_connection_get_local_address(stream, nullptr);
        GSocketAddress* remote = g_socket_connection_get_remote_address(stream, nullptr);
        // The entry is there before the server sees the stream: with the
        // request already waiting, the handshake may be over before
        // soup_server_accept_iostream returns. It goes with the stream,
        // which the server holds from now on.
        g_object_weak_ref(G_OBJECT(stream), handshake_stream_gone, this);
        m_handshakes.push_back({ stream, std::chrono::steady_clock::now() + m_limits.handshake_timeout });
        if (!soup_server_accept_iostream(m_server.get(), G_IO_STREAM(stream), local, remote, &error)) {
            std::erase_if(m_handshakes, [&](Handshake const& handshake) { return handshake.stream == stream; });
            g_object_weak_unref(G_OBJECT(stream), handshake_stream_gone, this);
            log_line("Server websocket did fail with error: %@", { Value::string_from_utf8(error ? error->message : "") });
            g_clear_error(&error);
            g_io_stream_close(G_IO_STREAM(stream), nullptr, nullptr);
        }
        if (local)
            g_object_unref(local);
        if (remote)
            g_object_unref(remote);
        g_object_unref(stream);
    }
}

void WebSocketServer::handshake_stream_gone(void* data, GObject* stream)
{
    auto* self = static_cast<WebSocketServer*>(data);
    std::erase_if(self->m_handshakes, [&](Handshake const& handshake) { return G_OBJECT(handshake.stream) == stream; });
}

void WebSocketServer::sweep_handshakes()
{
    auto now = std::chrono::steady_clock::now();
    int64_t timed_out = 0;
    for (auto& handshake : m_handshakes) {
        if (handshake.timed_out || handshake.deadline > now)
            continue;
        // Shutting the socket down makes the server read the end of the
        // stream and let it go.
        handshake.timed_out = true;
        g_socket_shutdown(g_socket_connection_get_socket(handshake.stream), TRUE, TRUE, nullptr);
        ++timed_out;
    }
    if (timed_out) {
        log_line("websocket connections closed without a handshake : %@",
            { Value::integer(timed_out) });
    }
}

bool WebSocketServer::own_origin(SoupServerMessage* message, char const* origin) const
{
    char const* host = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Host");
    if (!origin || !host || ascii_lowercase(origin) != "http://" + ascii_lowercase(host))
        return false;
    std::string_view rest(host);
    std::string name;
    if (rest.starts_with('[')) {
        size_t end = rest.find(']');
        if (end == std::string_view::npos)
            return false;
        name = rest.substr(1, end - 1);
        rest.remove_prefix(end + 1);
    } else {
        size_t colon = rest.find(':');
        name = rest.substr(0, colon);
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon);
    }
    // Without a port the browser went to 80.
    unsigned port = 80;
    if (!rest.empty()) {
        if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6)
            return false;
        port = 0;
        for (char c : rest.substr(1)) {
            if (!g_ascii_isdigit(c))
                return false;
            port = port * 10 + unsigned(c - '0');
        }
    }
    GSocketAddress* local = soup_server_message_get_local_address(message);
    if (port != m_port || !local || !G_IS_INET_SOCKET_ADDRESS(local))
        return false;
    GInetAddress* arrived_at = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(local));
    if (ascii_lowercase(name) == "localhost")
        return g_inet_address_get_is_loopback(arrived_at);
    GInetAddress* named = g_inet_address_new_from_string(name.c_str());
    if (!named)
        return false;
    bool same = g_inet_address_equal(named, arrived_at);
    g_object_unref(named);
    return same;
}

void WebSocketServer::serve_file(SoupServerMessage* message) const
{
    auto* headers = soup_server_message_get_response_headers(message);
    // One request per connection: a connection that stays open would wait
    // out the handshake timeout, as one that never says anything does.
    soup_message_headers_replace(headers, "Connection", "close");
    char const* method = soup_server_message_get_method(message);
    if (g_strcmp0(method, SOUP_METHOD_GET) != 0 && g_strcmp0(method, SOUP_METHOD_HEAD) != 0) {
        soup_message_headers_replace(headers, "Allow", "GET, HEAD");
        soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
        return;
    }
    auto response = m_files.get(g_uri_get_path(soup_server_message_get_uri(message)));
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_replace(headers, "Cache-Control", "no-cache");
    soup_server_message_set_status(message, response.status, nullptr);
    soup_server_message_set_response(message, response.content_type.c_str(), SOUP_MEMORY_COPY, response.body.data(), response.body.size());
}

void WebSocketServer::request_handler(SoupServer*, SoupServerMessage* message, char const*, GHashTable*, void* data)
{
    if (!is_websocket_request(message)) {
        static_cast<WebSocketServer*>(data)->serve_file(message);
        return;
    }
    // No extension is offered (nullptr): see the class comment.
    GList* accepted = nullptr;
    if (soup_websocket_server_process_handshake(message, nullptr, nullptr, nullptr, &accepted))
        g_signal_connect(message, "wrote-informational", G_CALLBACK(handshake_written), data);
    g_list_free_full(accepted, g_object_unref);
}

void WebSocketServer::handshake_written(SoupServerMessage* message, void* data)
{
    auto* self = static_cast<WebSocketServer*>(data);
    if (soup_server_message_get_status(message) != SOUP_STATUS_SWITCHING_PROTOCOLS)
        return;
    // The accepted stream is the server's; once the connection is the
    // socket's, it no longer waits for a handshake.
    std::string peer = address_text(soup_server_message_get_remote_address(message));
    std::erase_if(self->m_handshakes, [&](Handshake const& handshake) {
        GSocketAddress* remote = g_socket_connection_get_remote_address(handshake.stream, nullptr);
        bool same = address_text(remote) == peer;
        g_clear_object(&remote);
        if (same)
            g_object_weak_unref(G_OBJECT(handshake.stream), handshake_stream_gone, self);
        return same;
    });
    char const* origin = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Origin");
    auto* limit = static_cast<ZentuMessageLimit*>(g_object_new(zentu_message_limit_get_type(), nullptr));
    limit->limit = self->m_limits.max_message_size;
    GIOStream* stream = soup_server_message_steal_connection(message);
    SoupWebsocketConnection* socket = soup_websocket_connection_new(stream, soup_server_message_get_uri(message),
        SOUP_WEBSOCKET_CONNECTION_SERVER, origin, nullptr, g_list_prepend(nullptr, limit));
    g_object_unref(stream);
    self->socket_opened(socket);
    g_object_unref(socket);
}

void WebSocketServer::socket_opened(SoupWebsocketConnection* socket)
{
    // A single frame larger than a message may be is refused before it is
    // read in full; the extension above adds up the frames of a message.
    soup_websocket_connection_set_max_incoming_payload_size(socket, m_limits.max_message_size);
    // The connection object keeps the socket alive while it is open.
    auto connection = PHPWSConnection::make(m_interpretation, socket);
    m_connections.emplace(socket, connection);
    g_object_ref(socket);
    g_signal_connect(socket, "message", G_CALLBACK(message_received), this);
    g_signal_connect(socket, "closed", G_CALLBACK(WebSocketServer::socket_closed), this);
    g_signal_connect(socket, "error", G_CALLBACK(socket_failed), this);
    // Messages wait until the program has had its chance to register its
    // callbacks: a peer may send in the same moment as its handshake ends.
    // A program whose "__add_ws_connection" never returns has had its
    // chance after a while all the same. A connection that has closed by
    // then takes nothing.
    connection->add_to_program([connection] {
        invoke_on_main_thread([connection] { connection->announced(); });
    });
    run_later(k_announcement_wait, [weak = WeakRef<PHPWSConnection>(connection.get())] {
        if (auto waiting = weak.strong())
            waiting->announced();
    });
    log_line("Server websocket did open", {});
}

void WebSocketServer::message_received(SoupWebsocketConnection* socket, int type, GBytes* message, void* data)
{
    auto* self = static_cast<WebSocketServer*>(data);
    auto found = self->m_connections.find(socket);
    if (found == self->m_connections.end())
        return;
    gsize size = 0;
    auto const* bytes = static_cast<char const*>(g_bytes_get_data(message, &size));
    if (type != SOUP_WEBSOCKET_DATA_TEXT) {
        log_line("websocket binary message skipped : %@ bytes", { Value::integer(int64_t(size)) });
        return;
    }
    // Hold the connection: a callback may close the server under it.
    Ref<PHPWSConnection> connection = found->second;
    if (!connection->receive(std::string(bytes ? bytes : "", size))) {
        log_line("websocket messages arrive faster than the program takes them, closing", {});
        soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "too many messages waiting");
    }
}

void WebSocketServer::socket_closed(SoupWebsocketConnection* socket, void* data)
{
    auto* self = static_cast<WebSocketServer*>(data);
    // A socket that ends without a close frame has no code of its own:
    // it counts as abnormally closed (1006).
    unsigned short code = soup_websocket_connection_get_close_code(socket);
    bool was_clean = code != 0 && code != SOUP_WEBSOCKET_CLOSE_ABNORMAL;
    char const* reason = soup_websocket_connection_get_close_data(socket);
    self->forget(socket, was_clean ? code : (unsigned short)SOUP_WEBSOCKET_CLOSE_ABNORMAL, reason ? reason : "", was_clean);
}

void WebSocketServer::socket_failed(SoupWebsocketConnection* socket, GError* error, void*)
{
    log_line("Server websocket did fail with error: %@", { Value::string_from_utf8(error ? error->message : "") });
    // The library drops a socket whose peer sends too much without a word;
    // the peer is owed a close frame that says why.
    if (g_error_matches(error, SOUP_WEBSOCKET_ERROR, SOUP_WEBSOCKET_CLOSE_TOO_BIG)
        && soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_TOO_BIG, "message too big");
}

void WebSocketServer::forget(SoupWebsocketConnection* socket, unsigned short code, std::string const& reason, bool was_clean)
{
    auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    log_line("Server websocket did close with code: %@, reason: %@, wasClean: %@",
        { Value::integer(code), Value::string_from_utf8(reason), Value::boolean(was_clean) });
    Ref<PHPWSConnection> connection = found->second;
    connection->socket_closed();
    connection->call_remove_callbacks();
    m_connections.erase(socket);
    g_signal_handlers_disconnect_by_data(socket, this);
    g_idle_add([](gpointer object) {
        g_object_unref(object);
        return G_SOURCE_REMOVE;
    }, socket);
}

WebSocketService::WebSocketService(WebSocketSettings settings)
    : m_settings(std::move(settings))
{
}

WebSocketService::~WebSocketService() = default;

void WebSocketService::start(Interpretation& interpretation, std::string const& host, double port, Value callback)
{
    // The run must not count as idle before the main thread has started
    // the server.
    auto pending = std::make_shared<Executor::WorkHold>(interpretation.executor());
    invoke_on_main_thread([this, in = &interpretation, host, port, callback = std::move(callback), pending] {
        if (m_server) {
            m_server->close();
            m_server.reset();
        }
        // A run left behind meanwhile (a restart) starts nothing.
        if (in->is_stopped())
            return;
        m_server = std::make_unique<WebSocketServer>(*in, m_settings);
        m_server->init_server(host, port, callback);
    });
}

void WebSocketService::stop(Interpretation& interpretation)
{
    if (!m_server || &m_server->interpretation() != &interpretation)
        return;
    m_server->close();
    m_server.reset();
}

}
