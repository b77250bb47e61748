#pragma once

#include <filesystem>
#include <optional>

#include <webkit2/webkit2.h>

namespace zentu {

// The content world in which the message bridge runs. Pages cannot reach
// it; they post through a stand-in handler that hands the message over as
// JSON text in a DOM event.
inline constexpr char k_bridge_world[] = "zentu-bridge";
// The handler that receives what frames outside the resources post; those
// messages are only logged.
inline constexpr char k_foreign_handler[] = "foreignMessageHandler";
// Where a web view's user content manager keeps the handler that
// "init_messages" installed.
inline constexpr char k_messages_key[] = "zentu-messages";

// How the application's web views are made.
struct WebViewOptions {
    // The web inspector and the browser's own context menu, for people
    // working on the pages; off unless the user asks for them.
    bool developer_extras { false };
};

// A web view as the layout items make them, on the main thread: the
// document-start user script of every frame, the message bridge, no
// background of its own (the window shows through where the page draws
// none), and no browser context menu unless developer extras are on.
// `context` is the web context to use (an ephemeral one in tests), nothing
// for the default.
WebKitWebView* create_web_view(WebKitWebContext* context, std::optional<std::filesystem::path> const& resources_folder,
    WebViewOptions const& options = {});

// On the main thread, when the web view leaves the window for good (its box
// went with the program that made it): its page's messages reach no program
// from now on, and the page stops running.
void close_web_view(WebKitWebView* view);

// The file address of `path` as the web view reports it once loaded: made
// from the canonical path when the file exists, so that it matches the
// allow rule of the resources folder whatever links lead to it.
std::optional<std::string> canonical_file_uri(std::filesystem::path const& path);

}
