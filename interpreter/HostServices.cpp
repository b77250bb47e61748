/*
 * Fallbacks for a run without host services: each logs that its service is not present, and fetch
 * also answers at once with nothing, so its caller still gets its one answer.
 */
#include "interpreter/HostServices.h"

#include "objects/Log.h"
#include "support/Unicode.h"

namespace zentu {

void HostServices::log_not_present(char const* service)
{
    log_line("service not present : %@", { Value::string_from_utf8(service) });
}

void HostServices::fetch(std::string const&, std::function<void(std::optional<std::string>)> answer)
{
    log_not_present("URL loader");
    // Called on the caller's own thread, before fetch returns.
    answer(std::nullopt);
}

void HostServices::quit_application() { log_not_present("application"); }

void HostServices::evaluate_in_page(std::string const&) { log_not_present("web page"); }

void HostServices::send_page_message(Value const&, Value const&, Value const&) { log_not_present("web page"); }

void HostServices::start_websocket_server(Interpretation&, std::string const&, double, Value const&)
{
    log_not_present("WebSocket server");
}

// Silent: the base class never starts a server, so there is none to close.
void HostServices::stop_websocket_server(Interpretation&) { }

}
