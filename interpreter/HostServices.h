#pragma once

#include "objects/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace zentu {

class Interpretation;

// What the core object's host functions reach outside the interpreter: the
// URL loader, the application, the web page and the scripts' WebSocket
// server. The application gives each run the services it has; this
// base class is a run without any of them, and each function of it logs
// that its service is not present.
class HostServices {
public:
    virtual ~HostServices() = default;

    // An HTTP GET of `url`. `answer` is called exactly once, on the loader's
    // own thread, with the response body whatever the status, or with
    // nothing when the fetch failed.
    virtual void fetch(std::string const& url, std::function<void(std::optional<std::string> body)> answer);
    // Asks the application to end.
    virtual void quit_application();
    // Has the web page evaluate a script text, on the main thread.
    virtual void evaluate_in_page(std::string const& script_text);
    // Sends a named message with a JSON-form value to the page; the page's
    // answer goes to `callback` when there is one.
    virtual void send_page_message(Value const& name, Value const& json_value, Value const& callback);
    // Starts the scripts' WebSocket server for `interpretation`'s program,
    // closing the one running before. Called from a script thread.
    virtual void start_websocket_server(Interpretation& interpretation, std::string const& host, double port,
        Value const& callback);
    // On the main thread: closes the scripts' WebSocket server when it is
    // `interpretation`'s, before that run is left behind or torn down.
    virtual void stop_websocket_server(Interpretation& interpretation);

    // Logs "service not present : SERVICE": what a run without the service
    // hears when it asks for it.
    static void log_not_present(char const* service);
};

}
