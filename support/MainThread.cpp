#include "support/MainThread.h"

#include <glib.h>

namespace zentu {

namespace {

gboolean run_once(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}

void invoke_on_main_thread(std::function<void()> work)
{
    if (is_main_thread()) {
        work();
        return;
    }
    // Always a source, never a direct call: a context that nobody runs at
    // this moment must not make the work run on the calling thread.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_once, new std::function<void()>(std::move(work)), destroy);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

bool is_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}
