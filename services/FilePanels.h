#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zentu {

// The save and open panels the file library shows. Both functions are
// called on the main thread and return at once; `done` is called exactly
// once, later or at once, on the main thread. Paths are file-system paths
// (UTF-8 on this platform).
class FilePanels {
public:
    virtual ~FilePanels() = default;

    struct SaveOptions {
        bool allow_other_file_types { false };
        std::string suggested_name;  // what the name field starts with
        bool can_create_folders { true };
    };
    // Attached to the application's first window. `done` gets the chosen
    // path, or nothing when the user cancelled.
    virtual void show_save_panel(SaveOptions const& options, std::function<void(std::optional<std::string> path)> done) = 0;

    struct OpenOptions {
        std::optional<std::string> start_folder;  // an existing folder, or the panel's own choice
        bool can_choose_folders { false };
        bool allows_multiple_selection { false };
    };
    // Free-standing. `done` gets the chosen items, none when the user
    // cancelled.
    virtual void show_open_panel(OpenOptions const& options, std::function<void(std::vector<std::string> paths)> done) = 0;

    // Takes every panel still on screen away, each answered as cancelled:
    // the program that asked has been left behind by a restart, and a
    // panel of its own would keep the window from the program that
    // follows. On the main thread.
    virtual void close_all() { }
};

}
