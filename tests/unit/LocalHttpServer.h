/*
 * Serves fixed HTTP answers from a loopback port, so tests can make real requests. The constructor
 * starts a thread that runs serve(), then blocks until that thread has published the chosen port
 * or a failure under m_mutex. handle() answers each request on that thread from m_responses, which
 * is not changed after construction. The destructor stops the thread by queueing a quit on the
 * thread's own context, then joins it.
 */
#pragma once

#include <libsoup/soup.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zentu::test {

// A real HTTP server on a loopback port, on its own thread, answering each
// path from a table (status and body); unknown paths get 404 and an empty
// body.
class LocalHttpServer {
public:
    struct Response {
        unsigned status;
        std::string body;
        std::string content_type { "application/octet-stream" };
    };

    // When listening fails, the wait ends on m_failed, m_port stays 0 and url() builds addresses
    // with port 0.
    explicit LocalHttpServer(std::map<std::string, Response> responses)
        : m_responses(std::move(responses))
    {
        m_thread = std::thread([this] { serve(); });
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_port != 0 || m_failed; });
    }
    ~LocalHttpServer()
    {
        // The quit is queued as an idle source on m_context, so it runs on the server thread
        // inside g_main_loop_run; join then waits for serve() to disconnect the server.
        GSource* source = g_idle_source_new();
        g_source_set_callback(source, [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, m_loop, nullptr);
        g_source_attach(source, m_context);
        g_source_unref(source);
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

    std::string url(std::string const& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    static void handle(SoupServer*, SoupServerMessage* message, char const* path, GHashTable*, gpointer data)
    {
        auto* self = static_cast<LocalHttpServer*>(data);
        auto found = self->m_responses.find(path);
        if (found == self->m_responses.end()) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
        }
        soup_server_message_set_status(message, found->second.status, nullptr);
        soup_server_message_set_response(message, found->second.content_type.c_str(), SOUP_MEMORY_COPY,
            found->second.body.data(), found->second.body.size());
    }

    void serve()
    {
        // Makes m_context this thread's default, so the server's sockets are watched by m_loop's
        // context rather than the global one.
        g_main_context_push_thread_default(m_context);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server, nullptr, handle, this, nullptr);
        GError* error = nullptr;
        bool listening = soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        {
            std::lock_guard lock(m_mutex);
            if (listening) {
                GSList* uris = soup_server_get_uris(server);
                m_port = unsigned(g_uri_get_port(static_cast<GUri*>(uris->data)));
                g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
            } else {
                m_failed = true;
                g_clear_error(&error);
            }
        }
        m_ready.notify_all();
        if (listening)
            g_main_loop_run(m_loop);
        soup_server_disconnect(server);
        g_object_unref(server);
        g_main_context_pop_thread_default(m_context);
    }

    std::map<std::string, Response> m_responses;
    GMainContext* m_context { g_main_context_new() };
    GMainLoop* m_loop { g_main_loop_new(m_context, FALSE) };
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    unsigned m_port { 0 };
    bool m_failed { false };
};

}
