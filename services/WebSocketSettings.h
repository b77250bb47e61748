#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zentu {

// Who may open a WebSocket to the scripts' server. A request without an
// Origin header comes from a program, not from a web page, and is let in.
// A request with one comes from a page that some browser or web view has
// loaded, and is let in only when its origin is on the allow-list: any page
// the user happens to visit could otherwise talk to the scripts.
//
// The default list holds "file://", the origin of the application's own
// pages when their web view lets file pages reach each other. "null" is not
// on it: a page loaded from files under the web view's stricter default
// sends "null", but so does any sandboxed frame or data: page of any web
// site.
std::vector<std::string> default_websocket_origins();

// The allow-list of a run: the origins the command line gives
// (--ws-allow-origin, repeatable) when it gives any; else those of
// ZENTU_WS_ALLOWED_ORIGINS (comma-separated; `environment` is its value, or
// null when it is not set; set and empty means no page is let in); else the
// default list.
std::vector<std::string> websocket_allowed_origins(std::vector<std::string> const& command_line, char const* environment);

// The acceptance check: `origin` is the request's Origin header, or null
// without one. Origins compare without regard to ASCII case.
bool websocket_origin_allowed(char const* origin, std::vector<std::string> const& allowed);

// What one server lets its peers have.
struct WebSocketLimits {
    // A larger message (the sum of its fragments) closes its socket with
    // code 1009 (message too big).
    uint64_t max_message_size { 16 * 1024 * 1024 };
    // Connections open at once, handshakes under way included; a peer
    // beyond them is closed as soon as it is accepted.
    size_t max_connections { 512 };
    // A connection that has not completed its handshake by then is closed.
    std::chrono::milliseconds handshake_timeout { std::chrono::seconds(10) };
    // After an accept fails (no descriptors left), when to try again.
    std::chrono::milliseconds accept_retry { std::chrono::milliseconds(250) };
};

// Everything a host sets for the scripts' server: the command line fills it
// in, and it travels as it is to the server.
struct WebSocketSettings {
    std::vector<std::string> allowed_origins = default_websocket_origins();
    WebSocketLimits limits;
    // The folder whose files plain HTTP GET requests get (the remote
    // control's page); none: every such request is answered 404.
    std::optional<std::filesystem::path> served_folder;
};

}
