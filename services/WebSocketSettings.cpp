/*
 * Builds a run's WebSocket origin allow-list from the command line, the environment value or the
 * default, in that order of precedence, and checks a request's Origin header against that list.
 */
#include "services/WebSocketSettings.h"

#include "support/Unicode.h"

#include <glib.h>

#include <string_view>

namespace zentu {

std::vector<std::string> default_websocket_origins() { return { "file://" }; }

std::vector<std::string> websocket_allowed_origins(std::vector<std::string> const& command_line, char const* environment)
{
    // A non-empty command line wins even when the environment variable is also set.
    if (!command_line.empty())
        return command_line;
    if (!environment)
        return default_websocket_origins();
    std::vector<std::string> origins;
    std::string_view rest(environment);
    // Splits on commas and trims ASCII space from each item, dropping empty items: " a, ,b " gives
    // "a" and "b". A set but blank value gives an empty list, which lets no page in.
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
    std::string wanted = ascii_lowercase(origin);
    for (auto const& entry : allowed) {
        if (ascii_lowercase(entry) == wanted)
            return true;
    }
    return false;
}

}
