#include "services/WebSocketServer.h"

#include "interpreter/Interpretation.h"
#include "objects/Log.h"
#include "objects/Operators.h"
#include "objects/ScriptFunction.h"
#include "services/WebSocketConnection.h"
#include "support/MainThread.h"

#include <libsoup/soup.h>

#include <cmath>

namespace zentu {

namespace {

std::string lower_ascii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = char(g_ascii_tolower(c));
    return lower;
}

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

std::vector<std::string> default_websocket_origins() { return { "file://" }; }

std::vector<std::string> websocket_allowed_origins(std::vector<std::string> const& command_line, char const* environment)
{
    if (!command_line.empty())
        return command_line;
    if (!environment)
        return default_websocket_origins();
    std::vector<std::string> origins;
    std::string_view rest(environment);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!item.empty() && g_ascii_isspace(item.front()))
            item.remove_prefix(1);
        while (!item.empty() && g_ascii_isspace(item.back()))
            item.remove_suffix(1);
        if (!item.empty())
            origins.emplace_back(item);
    }
    return origins;
}

bool websocket_origin_allowed(char const* origin, std::vector<std::string> const& allowed)
{
    if (!origin)
        return true;
    std::string wanted = lower_ascii(origin);
    for (auto const& entry : allowed) {
        if (lower_ascii(entry) == wanted)
            return true;
    }
    return false;
}

WSServer::WSServer(Interpretation& interpretation, std::vector<std::string> allowed_origins)
    : m_interpretation(interpretation)
    , m_allowed_origins(std::move(allowed_origins))
{
}

WSServer::~WSServer() { shut_down(false); }

void WSServer::init_server(std::string const& host, double port, Value callback)
{
    m_callback = std::move(callback);
    m_connections.clear();
    if (!resolve(m_callback).is_heap(HeapObject::Type::ScriptFunction)) {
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
    m_server = soup_server_new(nullptr, nullptr);
    g_signal_connect(m_server, "request-read", G_CALLBACK(request_read), this);
    soup_server_add_websocket_handler(m_server, nullptr, nullptr, nullptr, socket_opened, this, nullptr);
    bool listening = soup_server_listen_socket(m_server, socket, SoupServerListenOptions(0), &error);
    g_object_unref(socket);
    if (!listening) {
        std::string reason = error ? error->message : "cannot listen";
        g_clear_error(&error);
        g_object_unref(m_server);
        m_server = nullptr;
        server_failed(reason);
        return;
    }
    GSList* uris = soup_server_get_uris(m_server);
    if (uris)
        m_port = unsigned(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    m_running = Executor::WorkHold(m_interpretation.executor());
    // The server-started event.
    m_interpretation.call_from_host(m_callback, { Value::integer(1) });
}

void WSServer::close() { shut_down(true); }

void WSServer::shut_down(bool tell_scripts)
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
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
    m_server = nullptr;
    m_port = 0;
    if (tell_scripts) {
        // The server-stopped event.
        m_interpretation.call_from_host(m_callback, { Value::integer(0) });
        log_line("Server did stop…", {});
    }
    // What the callbacks started keeps the run going on its own.
    m_running.release();
}

void WSServer::server_failed(std::string const& reason)
{
    log_line("did fail", {});
    log_line("websocket server not started : %@", { Value::string_from_utf8(reason) });
}

void WSServer::request_read(SoupServer*, SoupServerMessage* message, void* data)
{
    auto* self = static_cast<WSServer*>(data);
    char const* origin = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Origin");
    if (websocket_origin_allowed(origin, self->m_allowed_origins))
        return;
    // A status set here ends the request before the handshake.
    soup_server_message_set_status(message, SOUP_STATUS_FORBIDDEN, nullptr);
    log_line("websocket connection refused, origin not allowed : %@", { Value::string_from_utf8(origin) });
}

void WSServer::socket_opened(SoupServer*, SoupServerMessage*, char const*, SoupWebsocketConnection* socket, void* data)
{
    auto* self = static_cast<WSServer*>(data);
    soup_websocket_connection_set_max_incoming_payload_size(socket, k_max_message_size);
    // The connection object keeps the socket alive while it is open.
    auto connection = PHPWSConnection::make(self->m_interpretation, socket);
    self->m_interpretation.add_ws_connection(connection.value());
    self->m_connections.emplace(socket, connection);
    g_object_ref(socket);
    g_signal_connect(socket, "message", G_CALLBACK(message_received), self);
    g_signal_connect(socket, "closed", G_CALLBACK(WSServer::socket_closed), self);
    g_signal_connect(socket, "error", G_CALLBACK(socket_failed), self);
    log_line("Server websocket did open", {});
}

void WSServer::message_received(SoupWebsocketConnection* socket, int type, GBytes* message, void* data)
{
    auto* self = static_cast<WSServer*>(data);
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
    connection->call_message_callbacks(std::string_view(bytes ? bytes : "", size));
}

void WSServer::socket_closed(SoupWebsocketConnection* socket, void* data)
{
    auto* self = static_cast<WSServer*>(data);
    // A socket that ends without a close frame has no code of its own:
    // it counts as abnormally closed (1006).
    unsigned short code = soup_websocket_connection_get_close_code(socket);
    bool was_clean = code != 0 && code != SOUP_WEBSOCKET_CLOSE_ABNORMAL;
    char const* reason = soup_websocket_connection_get_close_data(socket);
    self->forget(socket, was_clean ? code : (unsigned short)SOUP_WEBSOCKET_CLOSE_ABNORMAL, reason ? reason : "", was_clean);
}

void WSServer::socket_failed(SoupWebsocketConnection* socket, GError* error, void*)
{
    log_line("Server websocket did fail with error: %@", { Value::string_from_utf8(error ? error->message : "") });
    // The library drops a socket whose peer sends too much without a word;
    // the peer is owed a close frame that says why.
    if (g_error_matches(error, SOUP_WEBSOCKET_ERROR, SOUP_WEBSOCKET_CLOSE_TOO_BIG)
        && soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_TOO_BIG, "message too big");
}

void WSServer::forget(SoupWebsocketConnection* socket, unsigned short code, std::string const& reason, bool was_clean)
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

WebSocketService::WebSocketService(std::vector<std::string> allowed_origins)
    : m_allowed_origins(std::move(allowed_origins))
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
        m_server = std::make_unique<WSServer>(*in, m_allowed_origins);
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
