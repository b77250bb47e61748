#include "app/DesktopShell.h"

#include "app/ApplicationServices.h"
#include "app/MainLoop.h"
#include "interpreter/Interpretation.h"
#include "interpreter/ProgramHost.h"
#include "layout/Animator.h"
#include "layout/ContentLayout.h"
#include "objects/Log.h"
#include "objects/Operators.h"
#include "objects/OrderedMap.h"
#include "platform/gtk/GtkBoxViews.h"
#include "platform/gtk/GtkFilePanels.h"
#include "platform/gtk/GtkFrameClock.h"
#include "platform/gtk/GtkViewFactory.h"
#include "services/DBConnection.h"
#include "support/UserFolders.h"
#include "webview/PageServices.h"
#include "webview/WKMessages.h"
#include "webview/WebViews.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace zentu {

namespace {

constexpr char k_window_title[] = "zentuM3U";
constexpr int k_minimum_size = 300;
constexpr int k_content_width = 1040;
constexpr int k_content_height = 1480;
// The main web view starts below the title bar's controls.
constexpr int k_web_view_inset = 25;

// The translucent material of the window and the transparent title bar.
constexpr char k_window_style[] = R"(
window.zentu-main { background-color: rgba(246, 246, 246, 0.92); }
headerbar.zentu-titlebar { background: transparent; border: none; box-shadow: none; min-height: 0; }
.titlebar.zentu-no-titlebar { min-height: 0; padding: 0; border: none; background: none; box-shadow: none; }
)";

void install_window_style()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, k_window_style, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

}

DesktopShell::DesktopShell(Settings settings)
    : m_settings(std::move(settings))
{
    if (!m_settings.panels)
        m_settings.panels = std::make_shared<GtkFilePanels>([this] { return m_window; });
}

DesktopShell::~DesktopShell()
{
    if (m_reveal_source)
        g_source_remove(m_reveal_source);
    // The items of the layout serve the first run: they let it go before
    // it is torn down.
    if (m_content_layout)
        m_content_layout->detach_interpretation();
    m_application.reset();
    m_content_layout.reset();
    m_animator.reset();
    m_frame_clock.reset();
    m_page_services.reset();
    m_wk_messages.reset();
    m_content_view.reset();
    // The main web view goes after the bridge and the page services that
    // use it, and before the window it may still be shown in.
    m_main_web_view.reset();
    if (m_window)
        gtk_widget_destroy(GTK_WIDGET(m_window));
}

void DesktopShell::launch()
{
    // Every run's services reach the page: at first the main web view, made
    // here ahead of the window; then the page the program talks with.
    auto rest = std::make_shared<ApplicationServices>([this] { should_terminate(); }, m_settings.websocket);
    install_window_style();
    WebViewOptions web_options;
    web_options.developer_extras = m_settings.developer_extras;
    m_main_web_view = GObjectRef<WebKitWebView>::sink(create_web_view(m_settings.web_context, m_settings.resources_folder, web_options));
    m_wk_messages = std::make_unique<WKMessages>(m_main_web_view.get());
    m_page_services = std::make_shared<PageServices>(rest, m_main_web_view.get());

    Application::Settings settings;
    settings.resources_folder = m_settings.resources_folder;
    settings.data_folder = m_settings.data_folder;
    settings.services = m_page_services;
    settings.panels = m_settings.panels;
    settings.prepare_run = [this](Interpretation& interpretation) { prepare_run(interpretation); };
    settings.retire_run = [this](Interpretation& interpretation) {
        if (!m_content_layout)
            return;
        if (m_content_layout->interpretation() == &interpretation)
            m_content_layout->detach_interpretation();
        else
            m_content_layout->release_run(interpretation);
    };
    m_application = std::make_unique<Application>(std::move(settings));
    m_application->launch();

    // The window shows once the program has had a moment to build its
    // layout and load its page.
    m_reveal_source = g_timeout_add(guint(m_settings.reveal_delay_seconds * 1000), [](gpointer data) -> gboolean {
        auto* self = static_cast<DesktopShell*>(data);
        self->m_reveal_source = 0;
        self->reveal();
        return G_SOURCE_REMOVE;
    }, this);
}

void DesktopShell::prepare_run(Interpretation& interpretation)
{
    // The window and its layout are made once, for the first run. A run
    // that follows a restart gets the window's root box, cleared of the
    // earlier run's boxes and pages, and builds its layout in it as the
    // first run did.
    if (!m_window) {
        set_up_window(interpretation);
        return;
    }
    m_content_layout->hand_over(interpretation);
    interpretation.host().set_main_layout_item(m_content_layout->main_layout_item());
    // The earlier run's page is gone: until the new program installs its
    // message function on a page, its answers go nowhere visible.
    m_page_services->show_page(m_main_web_view.get());
}

void DesktopShell::set_up_window(Interpretation& interpretation)
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    m_window = GTK_WINDOW(window);
    // Invisible until revealed.
    gtk_widget_set_opacity(window, 0);
    gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
    gtk_window_set_title(m_window, k_window_title);
    GdkGeometry limits {};
    limits.min_width = k_minimum_size;
    limits.min_height = k_minimum_size;
    gtk_window_set_geometry_hints(m_window, nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_default_size(m_window, k_content_width, k_content_height);
    if (GdkVisual* translucent = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
        gtk_widget_set_visual(window, translucent);
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "zentu-main");

    // Full-size content: the window draws its own (empty) title bar, and the
    // window controls float transparently over the content.
    GtkWidget* no_titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(no_titlebar, -1, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(no_titlebar), "zentu-no-titlebar");
    gtk_window_set_titlebar(m_window, no_titlebar);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(window), overlay);

    m_content_view = std::make_shared<GtkContentView>(Rect { 0, 0, double(k_content_width), double(k_content_height) });
    gtk_container_add(GTK_CONTAINER(overlay), m_content_view->widget());
    GtkWidget* titlebar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(titlebar), TRUE);
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(titlebar), gtk_label_new(""));
    gtk_style_context_add_class(gtk_widget_get_style_context(titlebar), "zentu-titlebar");
    gtk_widget_set_valign(titlebar, GTK_ALIGN_START);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), titlebar);
    gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);

    // The main web view: made with the window, given to the bridge and the
    // content view, but shown by no view.
    gtk_widget_set_size_request(GTK_WIDGET(m_main_web_view.get()), k_content_width, k_content_height - k_web_view_inset);
    m_content_view->set_web(GTK_WIDGET(m_main_web_view.get()));

    m_frame_clock = std::make_unique<GtkFrameClock>(window);
    m_animator = std::make_shared<Animator>(*m_frame_clock);
    WebViewOptions web_options;
    web_options.developer_extras = m_settings.developer_extras;
    auto views = std::make_shared<GtkViewFactory>(m_settings.web_context, m_settings.resources_folder, web_options);
    m_content_layout = std::make_unique<ContentLayout>(views, m_content_view, &interpretation);
    m_content_layout->start();
    m_content_layout->root_layout_box()->set_animator(m_animator);
    interpretation.host().set_main_layout_item(m_content_layout->main_layout_item());

    m_content_view->on_size_changed([this](Rect const&) {
        if (m_revealed)
            m_content_layout->recalculate_layout();
    });
    g_signal_connect(window, "window-state-event", G_CALLBACK(window_state_changed), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(key_pressed), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(delete_requested), this);
    gtk_widget_show_all(window);
}

void DesktopShell::reveal()
{
    if (!m_window)
        return;
    m_revealed = true;
    gtk_widget_set_opacity(GTK_WIDGET(m_window), 1);
    m_content_layout->recalculate_layout_now();
    gtk_widget_queue_resize(GTK_WIDGET(m_window));
}

bool DesktopShell::should_terminate()
{
    if (m_terminating)
        return true;
    Interpretation& interpretation = m_application->interpretation();
    Value indexing = interpretation.host().application_property(Value::string(u"indexing_in_progress"));
    if (!indexing.is_missing() && truth(indexing)) {
        log_line("quit refused: indexing in progress", {});
        Ref<HostMap> arguments = HostMap::make();
        arguments->entries().set(Value::string(u"data"), Value::integer(1));
        m_page_services->send_page_message(Value::string(u"app.main_settings.quit_warning(data)"),
            arguments.value(), Value());
        return false;
    }
    m_terminating = true;
    if (m_settings.terminate)
        m_settings.terminate();
    return true;
}

void DesktopShell::call_global_callback(char16_t const* name)
{
    Interpretation& interpretation = m_application->interpretation();
    Value callback = interpretation.host().global_callback(Text(name));
    if (callback.is_heap(HeapObject::Type::ScriptFunction))
        interpretation.call_from_host(callback, {});
}

gboolean DesktopShell::window_state_changed(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    auto* self = static_cast<DesktopShell*>(data);
    if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)
        self->call_global_callback((event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) ? u"fullscreen" : u"exit_fullscreen");
    return FALSE;
}

gboolean DesktopShell::key_pressed(GtkWidget* widget, GdkEventKey* event, gpointer)
{
    if (event->keyval != GDK_KEY_F11)
        return FALSE;
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN))
        gtk_window_unfullscreen(GTK_WINDOW(widget));
    else
        gtk_window_fullscreen(GTK_WINDOW(widget));
    return TRUE;
}

gboolean DesktopShell::delete_requested(GtkWidget*, GdkEvent*, gpointer data)
{
    // Closing the window ends the application, if the program agrees; the
    // window itself goes with the shell.
    static_cast<DesktopShell*>(data)->should_terminate();
    return TRUE;
}

bool open_desktop_display()
{
    g_set_application_name("Zentu TV");
    if (!gtk_init_check(nullptr, nullptr))
        return false;
    // The installed icon (named after the application's id), for window
    // lists and switchers that do not match the window to its desktop entry.
    gtk_window_set_default_icon_name(ZENTU_APP_ID);
    return true;
}

int run_application_desktop(RunOptions const& options)
{
    MainLoop main_loop;
    main_loop.quit_on_signals();
    DesktopShell::Settings settings;
    settings.resources_folder = options.resources_folder.value_or(std::filesystem::path());
    settings.data_folder = options.data_folder.value_or(user_data_folder());
    settings.websocket = options.websocket;
    settings.developer_extras = options.developer_extras;
    settings.terminate = [&main_loop] { main_loop.quit(); };
    auto shell = std::make_unique<DesktopShell>(std::move(settings));
    shell->launch();

    end_application_run(main_loop.run(options.timeout_seconds), options.timeout_seconds, shell->application());
    shell.reset();
    return 0;
}

}
