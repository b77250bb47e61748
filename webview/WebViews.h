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

// A web view as the layout items make them, on the main thread: the
// document-start user script of every frame, the message bridge, and file
// access for the application's own pages. `context` is the web context to
// use (an ephemeral one in tests), nothing for the default.
WebKitWebView* create_web_view(WebKitWebContext* context, std::optional<std::filesystem::path> const& resources_folder);

}
