#include "platform/gtk/GtkFilePanels.h"

#include <memory>

namespace zentu {

namespace {

// The chosen items as file-system paths. An item on a location the system
// has no local path for (a remote share GIO has not mounted) cannot be
// handed on as a path, and is left out.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser)
{
    std::vector<std::string> paths;
    GSList* files = gtk_file_chooser_get_files(chooser);
    for (GSList* item = files; item; item = item->next) {
        if (char* path = g_file_get_path(G_FILE(item->data))) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_slist_free_full(files, g_object_unref);
    return paths;
}

using Answer = std::function<void(GtkFileChooser*, bool accepted)>;

// Shows the panel and hands its outcome to `answer`, once. Nothing but our
// own reference keeps a native dialog alive while it is shown, so the panel
// owns that reference until it has answered.
struct PanelAnswer {
    Answer answer;
    std::weak_ptr<GtkFilePanels::OpenPanels> open;
};

void run_panel(GtkFileChooserNative* panel, Answer answer, std::shared_ptr<GtkFilePanels::OpenPanels> const& open)
{
    open->push_back(GTK_NATIVE_DIALOG(panel));
    g_signal_connect_data(panel, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        // Moved out first, as disconnecting frees the holder. Disconnected
        // at once, so that a panel that somehow answers twice is heard once.
        auto* held = static_cast<PanelAnswer*>(data);
        Answer answer = std::move(held->answer);
        if (auto open = held->open.lock())
            std::erase(*open, dialog);
        g_signal_handlers_disconnect_by_data(dialog, data);
        if (answer)
            answer(GTK_FILE_CHOOSER(dialog), response == GTK_RESPONSE_ACCEPT);
        // Let go once the emission has returned: without a portal the
        // response comes from inside the fallback dialog's own "response"
        // handler, and the last reference takes that dialog with it.
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer dialog) {
            g_object_unref(dialog);
            return G_SOURCE_REMOVE;
        }, dialog, nullptr);
    }), new PanelAnswer { std::move(answer), open }, [](gpointer data, GClosure*) { delete static_cast<PanelAnswer*>(data); },
        GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(panel));
}

}

GtkFilePanels::GtkFilePanels(WindowProvider window_provider)
    : m_window_provider(std::move(window_provider))
{
}

void GtkFilePanels::show_save_panel(SaveOptions const& options, std::function<void(std::optional<std::string>)> done)
{
    GtkWindow* window = m_window_provider ? m_window_provider() : nullptr;
    GtkFileChooserNative* panel = gtk_file_chooser_native_new("Save", window, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    // Attached to the window as a sheet is: it keeps the window from input
    // until it is answered.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(panel), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(panel);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_create_folders(chooser, options.can_create_folders);
    if (!options.suggested_name.empty())
        gtk_file_chooser_set_current_name(chooser, options.suggested_name.c_str());
    // NOTE: "allow other file types" has nothing to act on. It loosens a
    // list of allowed types, and the panel is given none: every name is
    // taken as typed either way. GTK filters only narrow what the panel
    // lists; they never rewrite or refuse a typed name.
    run_panel(panel, [done = std::move(done)](GtkFileChooser* chooser, bool accepted) {
        std::optional<std::string> path;
        if (accepted) {
            auto paths = chosen_paths(chooser);
            if (!paths.empty())
                path = std::move(paths.front());
        }
        done(std::move(path));
    }, m_open);
}

void GtkFilePanels::show_open_panel(OpenOptions const& options, std::function<void(std::vector<std::string>)> done)
{
    // NOTE: an open panel that may choose folders chooses folders only. The
    // panel asked for takes files and folders alike, but GTK's chooser has
    // no such mode: in its open mode a chosen folder is entered, not
    // answered. Scripts that ask for folders want a folder, so folder mode
    // is the nearer of the two.
    bool const folders = options.can_choose_folders;
    GtkFileChooserNative* panel = gtk_file_chooser_native_new(folders ? "Choose Folder" : "Open", nullptr,
        folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(panel);
    gtk_file_chooser_set_select_multiple(chooser, options.allows_multiple_selection);
    if (options.start_folder && g_file_test(options.start_folder->c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, options.start_folder->c_str());
    run_panel(panel, [done = std::move(done)](GtkFileChooser* chooser, bool accepted) {
        done(accepted ? chosen_paths(chooser) : std::vector<std::string>());
    }, m_open);
}

void GtkFilePanels::close_all()
{
    // Each answer takes its panel off the list.
    for (GtkNativeDialog* dialog : OpenPanels(*m_open)) {
        gtk_native_dialog_hide(dialog);
        g_signal_emit_by_name(dialog, "response", GTK_RESPONSE_CANCEL);
    }
}

}
