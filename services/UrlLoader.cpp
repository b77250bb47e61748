#include "services/UrlLoader.h"

#include "support/GObjectRef.h"

#include <libsoup/soup.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zentu {

namespace {

// Requests that do not finish within this many seconds fail, so that a
// silent server cannot keep a run alive for ever.
constexpr unsigned k_timeout_seconds = 60;

struct Fetch {
    std::string url;
    UrlLoader::Answer answer;
    SoupSession* session;
};

void finished(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Fetch> fetch(static_cast<Fetch*>(data));
    GError* error = nullptr;
    GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
    if (!bytes) {
        g_clear_error(&error);
        fetch->answer(std::nullopt);
        return;
    }
    gsize size = 0;
    auto const* body = static_cast<char const*>(g_bytes_get_data(bytes, &size));
    std::string text(body ? body : "", size);
    g_bytes_unref(bytes);
    fetch->answer(std::move(text));
}

void start(Fetch* fetch)
{
    SoupMessage* message = soup_message_new(SOUP_METHOD_GET, fetch->url.c_str());
    if (!message) {
        std::unique_ptr<Fetch> rejected(fetch);
        rejected->answer(std::nullopt);
        return;
    }
    soup_session_send_and_read_async(fetch->session, message, G_PRIORITY_DEFAULT, nullptr, finished, fetch);
    g_object_unref(message);
}

}

struct UrlLoader::Thread {
    GMainContext* context { g_main_context_new() };
    GMainLoop* loop { g_main_loop_new(context, FALSE) };
    GObjectRef<SoupSession> session;  // the loader thread's own
    std::thread thread;
    // Fetches asked for and not started yet. They are handed over under a
    // standard mutex of our own, which the thread checkers understand.
    std::mutex mutex;
    std::vector<std::unique_ptr<Fetch>> waiting;

    static gboolean start_waiting(gpointer data)
    {
        auto* self = static_cast<Thread*>(data);
        std::vector<std::unique_ptr<Fetch>> fetches;
        {
            std::lock_guard guard(self->mutex);
            fetches.swap(self->waiting);
        }
        for (auto& fetch : fetches) {
            fetch->session = self->session.get();
            start(fetch.release());
        }
        return G_SOURCE_REMOVE;
    }
};

UrlLoader::UrlLoader()
    : m_thread(std::make_unique<Thread>())
{
    Thread* t = m_thread.get();
    // The session belongs to the loader's context: made, used and ended on
    // the loader's thread.
    t->thread = std::thread([t] {
        g_main_context_push_thread_default(t->context);
        t->session = GObjectRef<SoupSession>::adopt(soup_session_new_with_options("timeout", k_timeout_seconds, nullptr));
        g_main_loop_run(t->loop);
        soup_session_abort(t->session.get());
        // Let the cancelled fetches deliver their answers.
        while (g_main_context_iteration(t->context, FALSE)) {
        }
        t->session.reset();
        g_main_context_pop_thread_default(t->context);
    });
}

UrlLoader::~UrlLoader()
{
    // Quitting through the loop's own context: a quit before the loop has
    // started running would be lost.
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, m_thread->loop, nullptr);
    g_source_attach(source, m_thread->context);
    g_source_unref(source);
    m_thread->thread.join();
    g_main_loop_unref(m_thread->loop);
    g_main_context_unref(m_thread->context);
}

void UrlLoader::fetch(std::string url, Answer answer)
{
    {
        std::lock_guard guard(m_thread->mutex);
        m_thread->waiting.push_back(std::make_unique<Fetch>(Fetch { std::move(url), std::move(answer), nullptr }));
    }
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, Thread::start_waiting, m_thread.get(), nullptr);
    g_source_attach(source, m_thread->context);
    g_source_unref(source);
}

}
