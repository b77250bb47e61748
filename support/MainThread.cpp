#include "support/MainThread.h"

#include <glib.h>

#include <deque>
#include <mutex>

namespace zentu {

namespace {

// Work waiting for the main thread. It passes through a queue of our own,
// under a standard mutex, rather than as source data: the hand-over is then
// ordered by a lock the thread checkers understand, not only by the main
// context's internal one.
struct PendingWork {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
};

PendingWork& pending()
{
    static PendingWork* work = new PendingWork();  // lives as long as the process
    return *work;
}

gboolean run_pending(gpointer)
{
    while (true) {
        std::function<void()> work;
        {
            std::lock_guard guard(pending().mutex);
            if (pending().queue.empty())
                break;
            work = std::move(pending().queue.front());
            pending().queue.pop_front();
        }
        work();
    }
    return G_SOURCE_REMOVE;
}

}

void invoke_on_main_thread(std::function<void()> work)
{
    if (is_main_thread()) {
        work();
        return;
    }
    post_to_main_thread(std::move(work));
}

void post_to_main_thread(std::function<void()> work)
{
    {
        std::lock_guard guard(pending().mutex);
        pending().queue.push_back(std::move(work));
    }
    // Always a source, never a direct call: a context that nobody runs at
    // this moment must not make the work run on the calling thread.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_pending, nullptr, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

bool is_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}
