#pragma once

#include "services/FilePanels.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

namespace zentu {

// The save and open panels as the desktop's own file choosers: a portal
// dialog where the desktop offers one, else GTK's file chooser dialog. Each
// panel is an object of its own that lives until the user answers it, so
// several may be open at once, and none depends on this object staying
// alive.
class GtkFilePanels final : public FilePanels {
public:
    // The window save panels belong to. The application's first window is
    // made after the panels, so it is asked for at each showing; nullptr
    // leaves the save panel free-standing.
    using WindowProvider = std::function<GtkWindow*()>;

    explicit GtkFilePanels(WindowProvider window_provider);

    void show_save_panel(SaveOptions const& options, std::function<void(std::optional<std::string>)> done) override;
    void show_open_panel(OpenOptions const& options, std::function<void(std::vector<std::string>)> done) override;
    void close_all() override;

    // The panels on screen, until each has answered.
    using OpenPanels = std::vector<GtkNativeDialog*>;

private:
    WindowProvider m_window_provider;
    std::shared_ptr<OpenPanels> m_open { std::make_shared<OpenPanels>() };
};

}
