#pragma once

#include "services/WebSocketSettings.h"

#include <filesystem>
#include <optional>

namespace zentu {

// What the command line says about a run, for `zentu run` and the
// application alike; each reads the options it takes. The command line
// fills it in once and hands it on whole, so that an option reaches the
// part it is for without passing through the ones in between.
struct RunOptions {
    // Where the application's resources are; none: there are none.
    std::optional<std::filesystem::path> resources_folder;
    // Where main.db lives; none: the user's data folder.
    std::optional<std::filesystem::path> data_folder;
    std::optional<double> timeout_seconds;
    // The scripts' WebSocket server (allow-list and limits).
    WebSocketSettings websocket;
    // `run`: the nodes evaluated and queue hops go to standard output.
    bool print_stats { false };
    // The application: the web inspector and the browser's context menu in
    // the window.
    bool developer_extras { false };
};

}
