#pragma once

#include "app/Application.h"
#include "services/WebSocketSettings.h"
#include "support/GObjectRef.h"

#include <functional>
#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zentu {

class Animator;
class ContentLayout;
class GtkContentView;
class GtkFrameClock;
class PageServices;
class WKMessages;

// The desktop application around the script engine: the main window, the
// main web view with its message bridge, the content layout that holds the
// layout tree, and the start-up and restarts of the program inside them.
// It forwards window resizes to the layout and full-screen changes to the
// program's callbacks, and asks the program before the application ends.
//
// The window, the main web view, the bridge and the content layout are made
// once; a restart of the program keeps them, and hands the layout's root to
// the new run. Main thread only.
class DesktopShell {
public:
    struct Settings {
        std::filesystem::path resources_folder;
        std::filesystem::path data_folder;
        WebSocketSettings websocket;
        // The web context of every web view; nothing for the default one
        // (tests give an ephemeral one, so nothing is written to the home
        // folder).
        WebKitWebContext* web_context { nullptr };
        // The panels; nothing for the desktop's own.
        std::shared_ptr<FilePanels> panels;
        // The web inspector and the browser's context menu in the web
        // views.
        bool developer_extras { false };
        // How long the window stays invisible after the program started.
        double reveal_delay_seconds { 0.7 };
        // What ending the application does, once the program agreed; on
        // the main thread.
        std::function<void()> terminate;
    };

    explicit DesktopShell(Settings settings);
    ~DesktopShell();
    DesktopShell(DesktopShell const&) = delete;
    DesktopShell& operator=(DesktopShell const&) = delete;

    // Parses the program, dresses the window, starts the program and
    // reveals the window after the delay with a first layout pass.
    void launch();

    // Asks the program whether the application may end: not while it says
    // it is indexing ("indexing_in_progress"), in which case the page gets
    // the quit warning. Ends it otherwise. Answers whether it ends.
    bool should_terminate();

    GtkWindow* window() const { return m_window; }
    ContentLayout* content_layout() const { return m_content_layout.get(); }
    GtkFrameClock* frame_clock() const { return m_frame_clock.get(); }
    Application& application() { return *m_application; }
    PageServices& page_services() { return *m_page_services; }
    bool revealed() const { return m_revealed; }

private:
    void prepare_run(Interpretation& interpretation);
    void set_up_window(Interpretation& interpretation);
    void reveal();
    void call_global_callback(char16_t const* name);

    static gboolean window_state_changed(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean key_pressed(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean delete_requested(GtkWidget*, GdkEvent*, gpointer self);

    Settings m_settings;
    GtkWindow* m_window { nullptr };
    std::shared_ptr<GtkContentView> m_content_view;
    GObjectRef<WebKitWebView> m_main_web_view;
    std::unique_ptr<WKMessages> m_wk_messages;
    std::shared_ptr<PageServices> m_page_services;
    std::unique_ptr<GtkFrameClock> m_frame_clock;
    std::shared_ptr<Animator> m_animator;
    std::unique_ptr<ContentLayout> m_content_layout;
    std::unique_ptr<Application> m_application;
    guint m_reveal_source { 0 };
    bool m_revealed { false };
    bool m_terminating { false };
};

// Connects to the display; false when there is none to show a window on.
bool open_desktop_display();
// The application with its window: runs until the program agrees to end,
// SIGINT or SIGTERM arrives (exit 0), or the time limit passes (exit 124).
int run_application_desktop(RunOptions const& options);

}
