#pragma once

// A WebSocket client on this thread's main context, for tests that talk to
// the server as a peer would: the thread stands for the main thread while
// it waits.

#include <libsoup/soup.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace zentu::test {

using Clock = std::chrono::steady_clock;

// Runs the main context on this thread, which stands for the main thread,
// until `done` answers true; false when it did not within the time.
template<typename Done>
bool run_main_context_until(Done done, std::chrono::seconds limit = std::chrono::seconds(20))
{
    auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A WebSocket peer on this thread's main context.
class Peer {
public:
    // Connects to the port, sending `origin` as the Origin header when
    // there is one.
    Peer(unsigned port, char const* origin = nullptr)
    {
        std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
        m_message = soup_message_new(SOUP_METHOD_GET, url.c_str());
        soup_session_websocket_connect_async(m_session, m_message, origin, nullptr, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* session, GAsyncResult* result, gpointer data) {
                auto* self = static_cast<Peer*>(data);
                self->m_socket = soup_session_websocket_connect_finish(SOUP_SESSION(session), result, nullptr);
                self->m_connect_done = true;
                if (!self->m_socket)
                    return;
                soup_websocket_connection_set_max_incoming_payload_size(self->m_socket, 64 * 1024 * 1024);
                g_signal_connect(self->m_socket, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
                    gsize size = 0;
                    auto const* bytes = static_cast<char const*>(g_bytes_get_data(message, &size));
                    if (type == SOUP_WEBSOCKET_DATA_TEXT)
                        static_cast<Peer*>(data)->received.emplace_back(bytes, size);
                }), self);
                g_signal_connect(self->m_socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection* socket, gpointer data) {
                    static_cast<Peer*>(data)->close_code = soup_websocket_connection_get_close_code(socket);
                }), self);
            }, this);
        run_main_context_until([&] { return m_connect_done; });
    }
    ~Peer()
    {
        if (m_socket) {
            g_signal_handlers_disconnect_by_data(m_socket, this);
            g_object_unref(m_socket);
        }
        g_object_unref(m_message);
        g_object_unref(m_session);
    }

    bool connected() const { return m_socket != nullptr; }
    // The HTTP status of the handshake's answer.
    unsigned status() const { return soup_message_get_status(m_message); }
    void send(std::string const& text) { soup_websocket_connection_send_text(m_socket, text.c_str()); }
    void send_binary(std::string const& bytes) { soup_websocket_connection_send_binary(m_socket, bytes.data(), bytes.size()); }
    void close() { soup_websocket_connection_close(m_socket, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr); }
    bool is_closed() const { return m_socket && soup_websocket_connection_get_state(m_socket) == SOUP_WEBSOCKET_STATE_CLOSED; }
    bool wait_for_messages(size_t count)
    {
        return run_main_context_until([&] { return received.size() >= count || is_closed(); }) && received.size() >= count;
    }
    bool wait_until_closed() { return run_main_context_until([&] { return is_closed(); }); }

    std::vector<std::string> received;
    unsigned short close_code { 0 };

private:
    SoupSession* m_session { soup_session_new() };
    SoupMessage* m_message { nullptr };
    SoupWebsocketConnection* m_socket { nullptr };
    bool m_connect_done { false };
};

// A loopback port with a listening socket on it, while it lives.
class TakenPort {
public:
    TakenPort()
    {
        m_socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
        GSocketAddress* any_port = g_inet_socket_address_new_from_string("127.0.0.1", 0);
        if (g_socket_bind(m_socket, any_port, TRUE, nullptr) && g_socket_listen(m_socket, nullptr)) {
            GSocketAddress* bound = g_socket_get_local_address(m_socket, nullptr);
            port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
            g_object_unref(bound);
        }
        g_object_unref(any_port);
    }
    ~TakenPort()
    {
        g_socket_close(m_socket, nullptr);
        g_object_unref(m_socket);
    }
    guint16 port { 0 };

private:
    GSocket* m_socket;
};

// A command run beside the test (a `zentu run` that the test talks to as a
// peer), its output gathered until it ends. Waited for when it goes, so that
// a failed assertion on the way never leaves the thread running.
class BackgroundCommand {
public:
    explicit BackgroundCommand(std::string command)
        : m_thread([this, command = std::move(command)] {
            FILE* pipe = popen(command.c_str(), "r");
            std::array<char, 4096> buffer;
            size_t n;
            while (pipe && (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
                output.append(buffer.data(), n);
            status = pipe ? pclose(pipe) : -1;
        })
    {
    }
    ~BackgroundCommand() { wait(); }
    BackgroundCommand(BackgroundCommand const&) = delete;
    BackgroundCommand& operator=(BackgroundCommand const&) = delete;

    // Waits for the command to end; then `output` and `status` hold.
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    std::string output;
    int status { -1 };

private:
    std::thread m_thread;  // last: it starts once the results exist
};

}
