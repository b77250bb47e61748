#include "platform/gtk/GtkFilePanels.h"

#include <gtk/gtk.h>
#include "GuiSupport.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace zentu;

namespace {

constexpr auto k_deadline = std::chrono::seconds(30);

// A chooser keeps its sizes and sort order in the user's settings store and
// records what it was given in the user's recent files (turning those off
// empties the file instead). A test run keeps both to itself: settings in
// memory and a data folder of its own. GLib reads these once, on first use,
// so they are set before main.
struct PrivateUserData {
    PrivateUserData()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zentu-gui-data-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            folder = pattern;
            ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        }
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
    }
    ~PrivateUserData()
    {
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
    std::filesystem::path folder;
} const k_private_user_data;

// The chooser loads folders on other threads: the pump wakes now and then
// to look again even when no event comes.
bool pump_until(std::function<bool()> const& done) { return zentu::test::pump_until(done, k_deadline); }

// What a panel's `done` was called with, each time it was called.
template<typename Result>
struct Answers {
    std::function<void(Result)> recorder()
    {
        return [this](Result result) {
            on_main_thread = on_main_thread && std::this_thread::get_id() == m_main_thread;
            results.push_back(std::move(result));
        };
    }
    std::vector<Result> results;
    bool on_main_thread { true };

private:
    std::thread::id m_main_thread { std::this_thread::get_id() };
};

std::vector<std::string> sorted(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> selected_paths(GtkFileChooser* chooser)
{
    std::vector<std::string> paths;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* name = names; name; name = name->next)
        paths.emplace_back(static_cast<char*>(name->data));
    g_slist_free_full(names, g_free);
    return sorted(paths);
}

std::string current_folder(GtkFileChooser* chooser)
{
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    std::string path = folder ? folder : "";
    g_free(folder);
    return path;
}

// The panels as a person meets them: without a portal on a bare X display,
// each panel is GTK's file chooser dialog, found among the toplevel windows
// and answered through its buttons' responses.
class FilePanelsTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zentu-panels-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        folder = pattern;
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_widget_show(window);
        panels = std::make_unique<GtkFilePanels>([this] { return GTK_WINDOW(window); });
    }
    void TearDown() override
    {
        panels.reset();
        gtk_widget_destroy(window);
        std::filesystem::remove_all(folder);
    }

    // The shown chooser of that kind, once it is on screen; nullptr when
    // none comes.
    GtkFileChooserDialog* shown_chooser(GtkFileChooserAction action)
    {
        GtkFileChooserDialog* found = nullptr;
        pump_until([&] {
            GList* windows = gtk_window_list_toplevels();
            for (GList* item = windows; item && !found; item = item->next) {
                if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))
                    && gtk_file_chooser_get_action(GTK_FILE_CHOOSER(item->data)) == action)
                    found = GTK_FILE_CHOOSER_DIALOG(item->data);
            }
            g_list_free(windows);
            return found != nullptr;
        });
        return found;
    }

    // Answers the chooser and waits until the panel behind it is gone:
    // the chooser is the panel's, and goes when the panel is released.
    bool respond_and_wait_for_release(GtkFileChooserDialog* chooser, int response)
    {
        gpointer alive = chooser;
        g_object_add_weak_pointer(G_OBJECT(chooser), &alive);
        gtk_dialog_response(GTK_DIALOG(chooser), response);
        bool released = pump_until([&] { return alive == nullptr; });
        if (alive)
            g_object_remove_weak_pointer(G_OBJECT(chooser), &alive);
        return released;
    }

    std::string touch(std::string const& name)
    {
        std::ofstream(folder / name) << name;
        return (folder / name).string();
    }

    std::filesystem::path folder;
    GtkWidget* window { nullptr };
    std::unique_ptr<GtkFilePanels> panels;
};

}

TEST_F(FilePanelsTest, SavePanelOnTheWindowAnswersTheTypedPathOnce)
{
    Answers<std::optional<std::string>> answers;
    panels->show_save_panel({ .allow_other_file_types = true, .suggested_name = "draft notes.txt", .can_create_folders = true }, answers.recorder());
    GtkFileChooserDialog* chooser = shown_chooser(GTK_FILE_CHOOSER_ACTION_SAVE);
    ASSERT_TRUE(chooser);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), GTK_WINDOW(window));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(chooser)));
    EXPECT_TRUE(gtk_file_chooser_get_create_folders(GTK_FILE_CHOOSER(chooser)));
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
    EXPECT_STREQ(name, "draft notes.txt");
    g_free(name);
    EXPECT_TRUE(answers.results.empty());

    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
    ASSERT_TRUE(pump_until([&] { return current_folder(GTK_FILE_CHOOSER(chooser)) == folder.string(); }));
    EXPECT_TRUE(respond_and_wait_for_release(chooser, GTK_RESPONSE_ACCEPT));
    ASSERT_EQ(answers.results.size(), 1u);
    EXPECT_EQ(answers.results[0], (folder / "draft notes.txt").string());
    EXPECT_TRUE(answers.on_main_thread);
}

TEST_F(FilePanelsTest, SavePanelAsksBeforeReplacingAFile)
{
    std::string existing = touch("kept.txt");
    Answers<std::optional<std::string>> answers;
    panels->show_save_panel({ .suggested_name = "kept.txt" }, answers.recorder());
    GtkFileChooserDialog* chooser = shown_chooser(GTK_FILE_CHOOSER_ACTION_SAVE);
    ASSERT_TRUE(chooser);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
    ASSERT_TRUE(pump_until([&] { return current_folder(GTK_FILE_CHOOSER(chooser)) == folder.string(); }));

    // The chooser asks in a message dialog of its own main loop, so the
    // person's "Replace" comes from a source that runs inside that loop.
    struct Question {
        GtkWindow* chooser;
        std::vector<std::optional<std::string>> const* answers;
        bool asked { false };
        bool answered_before_asking { false };
    } question { GTK_WINDOW(chooser), &answers.results };
    guint replace = g_timeout_add(10, [](gpointer data) -> gboolean {
        auto* question = static_cast<Question*>(data);
        GtkWidget* asking = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item; item = item->next) {
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))
                && gtk_window_get_transient_for(GTK_WINDOW(item->data)) == question->chooser)
                asking = GTK_WIDGET(item->data);
        }
        g_list_free(windows);
        if (!asking)
            return G_SOURCE_CONTINUE;
        question->asked = true;
        question->answered_before_asking = !question->answers->empty();
        gtk_dialog_response(GTK_DIALOG(asking), GTK_RESPONSE_ACCEPT);
        return G_SOURCE_REMOVE;
    }, &question);
    EXPECT_TRUE(respond_and_wait_for_release(chooser, GTK_RESPONSE_ACCEPT));
    if (!question.asked)
        g_source_remove(replace);
    EXPECT_TRUE(question.asked);
    EXPECT_FALSE(question.answered_before_asking);
    ASSERT_EQ(answers.results.size(), 1u);
    EXPECT_EQ(answers.results[0], existing);
}

TEST_F(FilePanelsTest, PanelsOpenTogetherAreCancelledEachOnItsOwn)
{
    Answers<std::optional<std::string>> saved;
    Answers<std::vector<std::string>> opened;
    panels->show_save_panel({ .suggested_name = "draft.txt" }, saved.recorder());
    panels->show_open_panel({ .start_folder = folder.string() }, opened.recorder());
    GtkFileChooserDialog* save_chooser = shown_chooser(GTK_FILE_CHOOSER_ACTION_SAVE);
    GtkFileChooserDialog* open_chooser = shown_chooser(GTK_FILE_CHOOSER_ACTION_OPEN);
    ASSERT_TRUE(save_chooser);
    ASSERT_TRUE(open_chooser);

    EXPECT_TRUE(respond_and_wait_for_release(open_chooser, GTK_RESPONSE_CANCEL));
    ASSERT_EQ(opened.results.size(), 1u);
    EXPECT_TRUE(opened.results[0].empty());
    EXPECT_TRUE(saved.results.empty());
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(save_chooser)));

    // Closed by the window manager rather than a button: a cancel all
    // the same.
    EXPECT_TRUE(respond_and_wait_for_release(save_chooser, GTK_RESPONSE_DELETE_EVENT));
    ASSERT_EQ(saved.results.size(), 1u);
    EXPECT_EQ(saved.results[0], std::nullopt);
    EXPECT_EQ(opened.results.size(), 1u);
}

TEST_F(FilePanelsTest, ClosingAllTakesEveryPanelAwayAsCancelled)
{
    // As when the program restarts: the panels its earlier run left on
    // screen go, each answered once, as cancelled.
    Answers<std::optional<std::string>> saved;
    Answers<std::vector<std::string>> opened;
    panels->show_save_panel({ .suggested_name = "draft.txt" }, saved.recorder());
    panels->show_open_panel({ .start_folder = folder.string() }, opened.recorder());
    GtkFileChooserDialog* save_chooser = shown_chooser(GTK_FILE_CHOOSER_ACTION_SAVE);
    GtkFileChooserDialog* open_chooser = shown_chooser(GTK_FILE_CHOOSER_ACTION_OPEN);
    ASSERT_TRUE(save_chooser);
    ASSERT_TRUE(open_chooser);
    gpointer save_alive = save_chooser;
    gpointer open_alive = open_chooser;
    g_object_add_weak_pointer(G_OBJECT(save_chooser), &save_alive);
    g_object_add_weak_pointer(G_OBJECT(open_chooser), &open_alive);

    panels->close_all();
    EXPECT_TRUE(pump_until([&] { return !save_alive && !open_alive; }));
    ASSERT_EQ(saved.results.size(), 1u);
    EXPECT_EQ(saved.results[0], std::nullopt);
    ASSERT_EQ(opened.results.size(), 1u);
    EXPECT_TRUE(opened.results[0].empty());
    // Nothing is left to close.
    panels->close_all();
    EXPECT_EQ(saved.results.size(), 1u);
    EXPECT_EQ(opened.results.size(), 1u);
    if (save_alive)
        g_object_remove_weak_pointer(G_OBJECT(save_chooser), &save_alive);
    if (open_alive)
        g_object_remove_weak_pointer(G_OBJECT(open_chooser), &open_alive);
}

TEST_F(FilePanelsTest, OpenPanelAnswersEveryChosenItem)
{
    std::filesystem::create_directories(folder / "files");
    std::filesystem::create_directories(folder / "folders" / "sub");
    std::vector<std::string> files { touch("files/a.txt"), touch("files/b.txt") };

    struct Case {
        char const* name;
        bool folders;
        bool multiple;
        GtkFileChooserAction action;
        std::string start;
        std::vector<std::string> chosen;
    };
    Case const cases[] = {
        { "files", false, true, GTK_FILE_CHOOSER_ACTION_OPEN, (folder / "files").string(), files },
        { "folder", true, false, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, (folder / "folders").string(), { (folder / "folders" / "sub").string() } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        Answers<std::vector<std::string>> answers;
        panels->show_open_panel({ .start_folder = test.start, .can_choose_folders = test.folders, .allows_multiple_selection = test.multiple },
            answers.recorder());
        GtkFileChooserDialog* chooser = shown_chooser(test.action);
        ASSERT_TRUE(chooser);
        GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), nullptr);
        EXPECT_EQ(bool(gtk_file_chooser_get_select_multiple(as_chooser)), test.multiple);
        EXPECT_TRUE(pump_until([&] { return current_folder(as_chooser) == test.start; })) << current_folder(as_chooser);

        // Chosen as a person would: everything in the folder at once, or
        // the one item. Again until the folder has loaded and it takes.
        ASSERT_TRUE(pump_until([&] {
            if (test.multiple)
                gtk_file_chooser_select_all(as_chooser);
            else
                gtk_file_chooser_select_filename(as_chooser, test.chosen.front().c_str());
            return selected_paths(as_chooser) == sorted(test.chosen);
        })) << selected_paths(as_chooser).size();
        EXPECT_TRUE(respond_and_wait_for_release(chooser, GTK_RESPONSE_ACCEPT));
        ASSERT_EQ(answers.results.size(), 1u);
        EXPECT_EQ(sorted(answers.results[0]), sorted(test.chosen));
        EXPECT_TRUE(answers.on_main_thread);
    }
}
