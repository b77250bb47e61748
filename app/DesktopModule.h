#pragma once

#include <string>

namespace zentu {

struct RunOptions;

// The window's half of the program: the window shell, the GTK views, the
// web views and the layout, with GTK, WebKitGTK and their libraries behind
// them. It is a module of its own, loaded when a window is about to open,
// so that `run`, `parse` and a headless application start without mapping
// any of it. The module resolves the engine's symbols against this
// executable, which exports them.
struct DesktopModule {
    // Connects to the display; false when there is none to show a window on.
    bool (*open_display)();
    // The application with its window (see run_application_desktop).
    int (*run_application)(RunOptions const& options);

    // The module beside this executable (see load_program_module), loaded
    // once and never unloaded: GTK cannot be. Nothing, with `error` set, when it cannot be loaded.
    static DesktopModule const* load(std::string& error);
};

// The module's file, and the name its table of entry points is exported
// under.
inline constexpr char k_desktop_module_file[] = "zentu-desktop.so";
inline constexpr char k_desktop_module_entry[] = "zentu_desktop_module";

}
