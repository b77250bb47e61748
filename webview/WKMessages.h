#pragma once

#include "objects/Value.h"
#include "support/GObjectRef.h"

#include <atomic>
#include <functional>
#include <string>

#include <webkit2/webkit2.h>

namespace zentu {

class Interpretation;

// Runs `body` as the body of an async JavaScript function in the page's
// main frame and page world, on the main thread, with the entries of
// `arguments` (a host map in JSON form, or nothing) as its named
// parameters. `completed` is called on the main thread once the page's
// function has settled.
void call_page_function(WebKitWebView* view, std::string const& body, Value const& arguments,
    std::function<void()> completed);

// The handler "init_messages" installs on a layout item's web view: every
// message a resource page posts to "mainMessageHandler" goes to the script
// callback as a dictionary. It lives as long as its web view.
class WKMessagesAlt {
public:
    WKMessagesAlt(Interpretation& interpretation, Value callback);
    ~WKMessagesAlt();

    // On the main thread: registers the handler with the view's user
    // content manager, which from then on owns it.
    static WKMessagesAlt* install(WebKitWebView* view, Interpretation& interpretation, Value callback);

    // The script callback is entered only while the run it belongs to is
    // alive; the run's end detaches it. Any thread.
    void detach() { m_interpretation.store(nullptr); }

private:
    static void received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);

    std::atomic<Interpretation*> m_interpretation;
    Value m_callback;
    WebKitUserContentManager* m_manager { nullptr };
    gulong m_handler_id { 0 };
};

// The handler the application shell installs on the main window's web
// view: it accepts the page's messages and drops them. What the program
// sends to a page goes through `PageServices`.
class WKMessages {
public:
    // On the main thread. The view keeps the handler registered while it
    // lives; the object itself belongs to the caller.
    explicit WKMessages(WebKitWebView* view);
    ~WKMessages();

private:
    GObjectRef<WebKitUserContentManager> m_manager;
    gulong m_handler_id { 0 };
};

}
