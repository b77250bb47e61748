// The shipped application (the resources folder of the source tree) in its
// window, on a home folder of real videos made by gst-launch-1.0: hostile
// names, identical names in different folders, a series, hidden and trash
// folders. Screenshots of the grid, the list, the series and the dark
// scheme are kept as test artifacts.

#include "app/DesktopShell.h"
#include "services/HeadlessFilePanels.h"
#include "webview/PageServices.h"
#include "GuiSupport.h"
#include "WebSocketPeer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zentu;
using namespace std::chrono_literals;

namespace {

// One short video of each container, encoded once per test process, kept
// outside the home folder.
std::filesystem::path sample(std::string const& kind)
{
    static std::filesystem::path const folder = [] {
        gchar* made = g_dir_make_tmp("zentu-app-samples-XXXXXX", nullptr);
        std::filesystem::path path = made;
        g_free(made);
        return path;
    }();
    auto path = folder / ("sample." + kind);
    if (std::filesystem::exists(path))
        return path;
    std::string encoder = kind == "webm" ? "vp8enc ! webmmux" : kind == "mkv" ? "x264enc ! matroskamux" : "x264enc ! mp4mux";
    std::string pipeline = "gst-launch-1.0 -q videotestsrc num-buffers=30 ! video/x-raw,width=320,height=180 ! " + encoder
        + " ! filesink location=\"" + path.string() + "\"";
    EXPECT_EQ(std::system(pipeline.c_str()), 0) << pipeline;
    return path;
}

// A home folder whose Videos folder holds the videos below; the
// database lives where it does for a user (~/.local/share/main.db).
class Home {
public:
    Home()
    {
        gchar* made = g_dir_make_tmp("zentu-app-home-XXXXXX", nullptr);
        path = made;
        g_free(made);
        // Before anything asks GLib for the home folder, which it keeps
        // for the rest of the process.
        g_setenv("HOME", path.c_str(), TRUE);
        std::filesystem::create_directories(path / ".local" / "share");
    }
    ~Home()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    void add(std::string const& relative, std::string const& kind)
    {
        auto target = path / "Videos" / relative;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(sample(kind), target);
    }
    std::filesystem::path database() const { return path / ".local" / "share" / "main.db"; }

    std::filesystem::path path;
};

void fill_with_videos(Home& home)
{
    home.add("The.Film.Name.2019.1080p.BluRay.x264.mp4", "mp4");
    home.add("Holiday 2023.webm", "webm");
    home.add("<img src=x onerror=\"ran=1\">.mp4", "mp4");
    home.add("<svg onload=ran=2>.mkv", "mkv");
    home.add("\"'&<>.mp4", "mp4");
    home.add("Show/Season 1/Show.S01E02.mkv", "mkv");
    home.add("Show/Season 1/Show.S01E01.Pilot.mkv", "mkv");
    home.add("Trip/Clip.mp4", "mp4");
    home.add("Party/Clip.mp4", "mp4");
    home.add(".secret/Hidden.mp4", "mp4");
    home.add(".Trash-1000/files/Thrown away.mp4", "mp4");
}

// The application as shipped, in this process's window.
class AppRun {
public:
    explicit AppRun(Home const& home)
    {
        g_setenv("HOME", home.path.c_str(), TRUE);
        g_setenv("XDG_CACHE_HOME", (home.path / ".cache").c_str(), TRUE);
        // Drawn in the window itself, so that screenshots of the screen
        // show the page as it is now.
        g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
        m_context = webkit_web_context_new_ephemeral();
        DesktopShell::Settings settings;
        settings.resources_folder = ZENTU_APP_RESOURCES;
        settings.data_folder = home.path / ".local" / "share";
        settings.web_context = m_context;
        settings.panels = std::make_shared<HeadlessFilePanels>();
        settings.terminate = [] { };
        // As the command line sets it up: the remote control's page.
        settings.websocket.served_folder = std::filesystem::path(ZENTU_APP_RESOURCES) / "remote";
        shell = std::make_unique<DesktopShell>(std::move(settings));
        shell->launch();
    }
    ~AppRun()
    {
        // As when the window closes: the live search ends with the run. A
        // step under way at the stop (a write of the library, on a loaded
        // machine) may outlast the quit's grace, so it gets a few more; a
        // run that never stops still fails here.
        bool stopped = shell->application().wind_down();
        for (int attempt = 0; attempt < 30 && !stopped; ++attempt) {
            test::pump_for(100ms);
            stopped = shell->application().wind_down();
        }
        EXPECT_TRUE(stopped);
        shell.reset();
        g_object_unref(m_context);
    }
    std::string page(std::string const& expression)
    {
        return test::page_value(shell->page_services().shown_page(), expression);
    }
    // Waits until the page's expression gives "true".
    bool page_until(std::string const& expression)
    {
        return test::pump_until([&] { return page(expression) == "true"; });
    }
    // A real key press and release, as the keyboard gives them to the
    // window: GTK hands them to the focused page, and the web engine turns
    // them into the page's key events and typed text.
    void press(guint keyval, guint modifiers = 0)
    {
        test::press_key(GTK_WIDGET(shell->window()), keyval, modifiers);
        test::pump_for(100ms);
    }
    void type(std::string const& text)
    {
        for (char c : text)
            press(gdk_unicode_to_keyval(guint32(static_cast<unsigned char>(c))));
    }
    void screenshot(std::string const& name)
    {
        test::pump_for(400ms);
        GdkWindow* screen = gdk_get_default_root_window();
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(screen, 0, 0, gdk_window_get_width(screen), gdk_window_get_height(screen));
        ASSERT_TRUE(shot);
        std::filesystem::create_directories(ZENTU_GUI_ARTIFACTS);
        EXPECT_TRUE(gdk_pixbuf_save(shot, (std::string(ZENTU_GUI_ARTIFACTS "/") + name + ".png").c_str(), "png", nullptr, nullptr));
        g_object_unref(shot);
    }

    test::LogCapture log;
    std::unique_ptr<DesktopShell> shell;

private:
    WebKitWebContext* m_context { nullptr };
};

constexpr char k_titles[] = "Array.from(document.querySelectorAll('#content .card-title')).map(function(e) { return e.textContent; }).join('\\n')";
constexpr char k_subtitles[] = "Array.from(document.querySelectorAll('#content .card-sub')).map(function(e) { return e.textContent; }).join('\\n')";

}

TEST(Application, ShowsTheVideosOfTheVideosFolderWithHostileNamesAsText)
{
    Home home;
    fill_with_videos(home);
    AppRun app(home);

    // Nine videos: the hidden folder and the trash are not part of the
    // library.
    ASSERT_TRUE(app.log.wait_for("output: the page shows 9 videos")) << app.log.all_lines();
    EXPECT_EQ(app.page("document.getElementById('status').textContent"), "9 videos");

    // Names are shown as written, and nothing in them ran or became markup.
    std::string titles = app.page(k_titles);
    EXPECT_NE(titles.find("<img src=x onerror=\"ran=1\">"), std::string::npos) << titles;
    EXPECT_NE(titles.find("<svg onload=ran=2>"), std::string::npos) << titles;
    EXPECT_NE(titles.find("\"'&<>"), std::string::npos) << titles;
    EXPECT_NE(titles.find("The Film Name (2019)"), std::string::npos) << titles;
    EXPECT_EQ(titles.find("Hidden"), std::string::npos) << titles;
    EXPECT_EQ(titles.find("Thrown away"), std::string::npos) << titles;
    EXPECT_EQ(app.page("typeof ran"), "undefined");
    EXPECT_EQ(app.page("String(document.querySelectorAll('#content svg, #content script').length)"), "0");
    // The only pictures are the cards' thumbnails, asked for as the cards
    // came into view and found in the desktop's shared cache of the home.
    std::string const thumbnails = "Array.from(document.querySelectorAll('#content img'))";
    std::string const from_cache = "file://" + (home.path / ".cache/thumbnails/large/").string();
    EXPECT_TRUE(app.page_until(thumbnails + ".length === 9 && " + thumbnails
        + ".every(function(i) { return i.parentNode.classList.contains('art') && i.src.startsWith('" + from_cache
        + "') && i.complete && i.naturalWidth > 0; })"))
        << app.page(thumbnails + ".map(function(i) { return i.src; }).join(' ')");

    // Two videos named alike are told apart by their folders.
    std::string subtitles = app.page(k_subtitles);
    EXPECT_NE(subtitles.find("Videos / Trip"), std::string::npos) << subtitles;
    EXPECT_NE(subtitles.find("Videos / Party"), std::string::npos) << subtitles;
    app.screenshot("application-grid");

    // From the keyboard: "/" goes to the search; typing filters titles,
    // folders and tags.
    gtk_widget_grab_focus(GTK_WIDGET(app.shell->page_services().shown_page()));
    app.press(GDK_KEY_slash);
    EXPECT_TRUE(app.page_until("document.activeElement.id === 'search'")) << app.page("String(document.activeElement.id)");
    app.type("party");
    // The keys reach the page one by one; "pa" already shows one video.
    EXPECT_TRUE(app.page_until("document.getElementById('search').value === 'party'"))
        << app.page("document.getElementById('search').value");
    ASSERT_TRUE(app.log.wait_for("output: the page shows 1 videos")) << app.log.all_lines();
    EXPECT_TRUE(app.page_until(std::string(k_subtitles) + " === 'Videos / Party'")) << app.page(k_subtitles);
    // Escape clears the search, a second one leaves it for the grid.
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.page_until("document.querySelectorAll('#content .card').length === 9"));
    // Arrow keys move across the grid and Enter opens a video's details.
    app.page("document.querySelector('#content .card').focus(), 0");
    app.press(GDK_KEY_Right);
    EXPECT_EQ(app.page("String(document.activeElement === document.querySelectorAll('#content .card')[1])"), "true");
    // Enter plays it; Escape goes back to the library; "i" opens its
    // details.
    app.press(GDK_KEY_Return);
    EXPECT_TRUE(app.page_until("document.getElementById('player').hidden === false"));
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.page_until("document.getElementById('player').hidden === true"));
    app.page("document.querySelectorAll('#content .card')[1].focus(), 0");
    app.press(GDK_KEY_i);
    EXPECT_TRUE(app.page_until("document.getElementById('details').hidden === false"));
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.page_until("document.getElementById('details').hidden === true"));

    // The series view groups the episodes under their show, in order.
    app.page("document.querySelector('[data-view=series]').click(), 0");
    EXPECT_EQ(app.page(k_titles), "Show");
    app.page("document.querySelector('#content [data-show]').click(), 0");
    EXPECT_EQ(app.page("Array.from(document.querySelectorAll('.episode-list button')).map(function(b) { return b.textContent; }).join('|')"),
        "E01Pilot0:01|E02Episode 20:01");
    app.screenshot("application-series");

    // The list view, sorted by title, with the facts of each video.
    app.page("document.querySelector('[data-view=all]').click(), 0");
    app.page("document.getElementById('layout-toggle').click(), 0");
    EXPECT_EQ(app.page("String(document.querySelectorAll('#content tr.row').length)"), "9");
    EXPECT_NE(app.page("document.querySelector('#content tr.row').textContent").find("320×180"), std::string::npos);
    app.screenshot("application-list");

    // Details tell everything the index knows; the browser's context menu
    // never shows (the page's own does).
    app.page("document.getElementById('layout-toggle').click(), 0");
    app.page("showMenu(10, 10, document.querySelector('#content .card').dataset.id), 0");
    app.page("document.querySelector('#menu [data-action=details]').click(), 0");
    EXPECT_EQ(app.page("String(document.getElementById('details').hidden)"), "false");
    EXPECT_NE(app.page("document.getElementById('details-facts').textContent").find("Resolution320 × 180"), std::string::npos);
    app.page("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), 0");
    EXPECT_EQ(app.page("String(document.getElementById('details').hidden)"), "true");
    EXPECT_EQ(app.page("String(document.querySelector('#content .card').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })))"), "false");
    EXPECT_EQ(app.page("String(document.getElementById('menu').hidden)"), "false");

    // The watched folders: the Videos folder, watched from the first start.
    app.page("hideMenu(), document.getElementById('locations-button').click(), 0");
    std::string folders = app.page("document.getElementById('location-list').textContent");
    EXPECT_NE(folders.find("Videos"), std::string::npos) << folders;
    EXPECT_NE(folders.find((home.path / "Videos").string()), std::string::npos) << folders;
    EXPECT_NE(folders.find("9 videos"), std::string::npos) << folders;
    app.screenshot("application-folders");
    app.page("document.getElementById('locations-close').click(), 0");

    // A quit attempt while the library is written shows the page's warning.
    app.page("app.main_settings.quit_warning(1), 0");
    EXPECT_EQ(app.page("String(document.getElementById('warning').hidden)"), "false");

    // Page messages the program does not know, or without their fields,
    // are logged and change nothing.
    app.page("window.webkit.messageHandlers.mainMessageHandler.postMessage({ kind: 'format_disk' }), 0");
    app.page("window.webkit.messageHandlers.mainMessageHandler.postMessage({ kind: 'remove_location' }), 0");
    EXPECT_TRUE(app.log.wait_for("output: page message ignored: unknown kind format_disk")) << app.log.all_lines();
    EXPECT_TRUE(app.log.wait_for("output: page message ignored: remove_location without id")) << app.log.all_lines();
}

TEST(Application, FollowsTheDarkSchemeOfTheDesktop)
{
    Home home;
    fill_with_videos(home);
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    AppRun app(home);
    ASSERT_TRUE(app.log.wait_for("output: the page shows 9 videos")) << app.log.all_lines();
    // Light text on a dark page when the desktop prefers dark.
    if (app.page("String(matchMedia('(prefers-color-scheme: dark)').matches)") == "true")
        EXPECT_EQ(app.page("getComputedStyle(document.body).backgroundColor"), "rgb(23, 23, 27)");
    else
        GTEST_LOG_(INFO) << "this web engine does not follow the desktop's dark preference";
    app.screenshot("application-dark");
}

TEST(Application, StartsOnADatabaseItCannotUseAndSaysSo)
{
    Home home;
    home.add("Holiday.mp4", "mp4");
    {
        std::ofstream(home.database()) << "this is not a database, only a text that looks nothing like one";
    }
    {
        // Without a database there is no library to show: the page says
        // why and what to do, and the file is left for the user.
        AppRun app(home);
        ASSERT_TRUE(app.log.wait_for("output: the page shows 0 videos")) << app.log.all_lines();
        EXPECT_EQ(app.page("String(document.getElementById('problem').hidden)"), "false");
        EXPECT_NE(app.page("document.getElementById('problem').textContent").find("cannot be read"), std::string::npos);
    }
    std::ifstream kept(home.database());
    std::string text((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(text, "this is not a database, only a text that looks nothing like one");
}

// A folder on a drive that is unplugged between runs: its videos stay in
// the library, greyed out, and are back as they were once it returns.
TEST(Application, KeepsTheVideosOfAnUnpluggedFolder)
{
    Home home;
    home.add("Holiday.mp4", "mp4");
    auto drive = home.path / "Drive";
    std::filesystem::create_directories(drive);
    std::filesystem::copy_file(sample("mkv"), drive / "Film.mkv");
    {
        AppRun app(home);
        ASSERT_TRUE(app.log.wait_for("output: the page shows 1 videos")) << app.log.all_lines();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(home.database().c_str(), &db), SQLITE_OK);
    std::string insert = "INSERT INTO locations (path, name) VALUES ('" + drive.string() + "', 'Drive')";
    ASSERT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::string const offline_titles = "Array.from(document.querySelectorAll('#content .card.offline .card-title')).map(function(e) { return e.textContent; }).join('|')";
    {
        AppRun app(home);
        ASSERT_TRUE(app.log.wait_for("output: the page shows 2 videos")) << app.log.all_lines();
        EXPECT_TRUE(app.page_until("document.querySelectorAll('#content .card').length === 2"));
        EXPECT_EQ(app.page(offline_titles), "");
    }
    std::filesystem::rename(drive, home.path / "Elsewhere");
    {
        AppRun app(home);
        ASSERT_TRUE(app.log.wait_for("output: the page shows 2 videos")) << app.log.all_lines();
        EXPECT_TRUE(app.page_until("document.querySelectorAll('#content .card.offline').length === 1"));
        EXPECT_EQ(app.page(offline_titles), "Film");
        EXPECT_NE(app.page("document.getElementById('status').textContent").find("offline: Drive"), std::string::npos)
            << app.page("document.getElementById('status').textContent");
        app.screenshot("application-offline-folder");
        // The drive comes back while the application runs: coming back to
        // the window is when that is noticed.
        std::filesystem::rename(home.path / "Elsewhere", drive);
        app.page("window.dispatchEvent(new Event('focus')), 0");
        EXPECT_TRUE(app.page_until("document.querySelectorAll('#content .card').length === 2 && "
            "document.querySelectorAll('#content .card.offline').length === 0"));
    }
    ASSERT_EQ(sqlite3_open(home.database().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM items WHERE present = 1", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 2) << [&] {
        std::string rows;
        sqlite3_exec(db, "SELECT path, present, location_id FROM items", [](void* out, int n, char** values, char**) {
            for (int i = 0; i < n; ++i)
                *static_cast<std::string*>(out) += std::string(values[i] ? values[i] : "NULL") + (i + 1 < n ? " " : "\n");
            return 0;
        }, &rows, nullptr);
        return rows;
    }();
    sqlite3_finalize(count);
    sqlite3_close(db);
}

namespace {

// Makes a file that cannot be written, for as long as it lives. For root,
// whom file modes do not stop, the file is made immutable (as `chattr +i`
// does); for others it loses its write permissions.
class UnwritableFile {
public:
    explicit UnwritableFile(std::filesystem::path path)
        : m_path(std::move(path))
    {
        if (geteuid() != 0) {
            m_mode = std::filesystem::status(m_path).permissions();
            std::filesystem::permissions(m_path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read
                    | std::filesystem::perms::others_read);
            m_done = true;
            return;
        }
        m_done = set_immutable(true);
        if (!m_done)
            m_reason = std::string("cannot make the file immutable: ") + std::strerror(errno);
    }
    ~UnwritableFile()
    {
        if (!m_done)
            return;
        if (geteuid() != 0)
            std::filesystem::permissions(m_path, m_mode);
        else
            set_immutable(false);
    }
    UnwritableFile(UnwritableFile const&) = delete;
    UnwritableFile& operator=(UnwritableFile const&) = delete;
    bool done() const { return m_done; }
    std::string const& reason() const { return m_reason; }

private:
    bool set_immutable(bool on)
    {
        int fd = open(m_path.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        int saved = errno;
        close(fd);
        errno = saved;
        return ok;
    }

    std::filesystem::path m_path;
    std::filesystem::perms m_mode {};
    bool m_done { false };
    std::string m_reason;
};

}

TEST(Application, StartsOnADatabaseItCannotWriteAndSaysSo)
{
    Home home;
    home.add("Holiday.mp4", "mp4");
    home.add("Birthday.mkv", "mkv");
    {
        AppRun app(home);
        ASSERT_TRUE(app.log.wait_for("output: the page shows 2 videos")) << app.log.all_lines();
    }
    UnwritableFile unwritable(home.database());
    if (!unwritable.done())
        GTEST_SKIP() << unwritable.reason();
    // The videos of the last run, and one added since: it is shown for this
    // run, though it cannot be saved.
    home.add("Wedding.webm", "webm");
    auto size_before = std::filesystem::file_size(home.database());
    auto time_before = std::filesystem::last_write_time(home.database());
    {
        AppRun app(home);
        ASSERT_TRUE(app.log.wait_for("output: the page shows 3 videos")) << app.log.all_lines();
        EXPECT_NE(app.page("document.getElementById('problem').textContent").find("cannot be written"), std::string::npos)
            << app.page("document.getElementById('problem').textContent");
        app.screenshot("application-unwritable-database");
    }
    EXPECT_EQ(std::filesystem::file_size(home.database()), size_before);
    EXPECT_EQ(std::filesystem::last_write_time(home.database()), time_before);
}

TEST(Application, LeavesADatabaseOfANewerVersionUntouched)
{
    Home home;
    home.add("Holiday.mp4", "mp4");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(home.database().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT); INSERT INTO meta VALUES ('schema_version', '99');",
                  nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    auto size_before = std::filesystem::file_size(home.database());
    auto time_before = std::filesystem::last_write_time(home.database());
    {
        AppRun app(home);
        ASSERT_TRUE(app.log.wait_for("output: the page shows 1 videos")) << app.log.all_lines();
        EXPECT_NE(app.page("document.getElementById('problem').textContent").find("newer version"), std::string::npos);
        app.screenshot("application-newer-database");
    }
    EXPECT_EQ(std::filesystem::file_size(home.database()), size_before);
    EXPECT_EQ(std::filesystem::last_write_time(home.database()), time_before);
}

namespace {

// A video of three minutes at 5 frames a second: long enough for a
// resume point (kept from 2 minutes in), small enough to make at once.
void add_long_video(Home& home, std::string const& relative)
{
    auto target = home.path / "Videos" / relative;
    std::filesystem::create_directories(target.parent_path());
    std::string pipeline = "gst-launch-1.0 -q videotestsrc num-buffers=900 ! video/x-raw,width=320,height=180,framerate=5/1 ! "
                           "x264enc ! mp4mux ! filesink location=\""
        + target.string() + "\"";
    ASSERT_EQ(std::system(pipeline.c_str()), 0) << pipeline;
}

std::string query(std::filesystem::path const& database, std::string const& sql)
{
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    auto const* value = sqlite3_column_text(statement, i);
                    if (i > 0)
                        text += '|';
                    if (value)
                        text += reinterpret_cast<char const*>(value);
                }
                text += "\n";
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return text;
}

constexpr char k_film[] = "state.items.find(function(i) { return i.title === 'Long Film'; })";
constexpr char k_film_card[] = "document.querySelector('#content .card[data-id=\"' + state.items.find(function(i) { return i.title === 'Long Film'; }).id + '\"]')";

}

TEST(Application, PlaysResumesAndMarksWatched)
{
    Home home;
    add_long_video(home, "Long Film.mp4");
    home.add("Clip.mp4", "mp4");
    {
        // Not a video at all, under a video's name.
        std::ofstream(home.path / "Videos" / "Broken.mp4") << std::string(4096, 'x');
    }
    AppRun app(home);
    ASSERT_TRUE(app.page_until("state.items.length === 3 && document.querySelectorAll('#content .card').length === 3"))
        << app.log.all_lines();

    // A click plays the video in the page: time advances.
    app.page(std::string(k_film_card) + ".click(), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('player').hidden === false && document.getElementById('video').currentTime > 0.5"))
        << app.page("String(document.getElementById('video').error && document.getElementById('video').error.code)");
    EXPECT_EQ(app.page("document.getElementById('player-title').textContent"), "Long Film");
    // F fills the screen with the player (the window follows); Escape
    // leaves full screen first, the player second.
    gtk_widget_grab_focus(GTK_WIDGET(app.shell->page_services().shown_page()));
    app.press(GDK_KEY_f);
    EXPECT_TRUE(app.page_until("document.fullscreenElement === document.getElementById('player')"));
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.page_until("document.fullscreenElement === null"));
    EXPECT_EQ(app.page("String(document.getElementById('player').hidden)"), "false");
    // The window is taller than the test's screen: for the pictures the
    // player keeps to the part that is seen.
    app.page("document.getElementById('player').style.bottom = Math.max(0, innerHeight - 1000) + 'px', 0");
    app.page("wakeControls(), 0");
    app.screenshot("application-player");

    // Space pauses; a pause 2 minutes in keeps a resume point.
    app.page("document.getElementById('video').currentTime = 130, 0");
    EXPECT_TRUE(app.page_until("document.getElementById('video').currentTime > 130.5"));
    app.press(GDK_KEY_space);
    EXPECT_TRUE(app.page_until("document.getElementById('video').paused"));
    EXPECT_TRUE(app.page_until(std::string(k_film) + ".position >= 130")) << app.log.all_lines();
    // The arrow keys seek by 10 s.
    std::string before = app.page("String(Math.round(document.getElementById('video').currentTime))");
    app.press(GDK_KEY_Left);
    EXPECT_EQ(app.page("String(Math.round(document.getElementById('video').currentTime) + 10)"), before);
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.page_until("document.getElementById('player').hidden === true"));
    EXPECT_TRUE(app.page_until(k_film_card + std::string(".querySelector('.progress span') !== null")));
    // It heads the library, under Continue watching.
    EXPECT_TRUE(app.page_until("Array.from(document.querySelectorAll('#content .continue .card-title')).map(function(e) { return e.textContent; }).join('|') === 'Long Film'"));

    // Opened again, it offers to resume.
    app.page(std::string(k_film_card) + ".click(), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('resume').hidden === false"));
    std::string offer = app.page("document.getElementById('resume-yes').textContent");
    EXPECT_NE(offer.find("Resume from 2:"), std::string::npos) << offer;
    app.screenshot("application-resume");
    app.page("document.getElementById('resume-yes').click(), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('video').currentTime >= 121.5 && !document.getElementById('video').paused"));

    // Past 90%: watched, and the resume point is gone.
    app.page("document.getElementById('video').currentTime = 170, 0");
    EXPECT_TRUE(app.page_until("document.getElementById('video').currentTime > 170.5"));
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.page_until(std::string(k_film) + ".watched === true && " + k_film + ".position === 0")) << app.log.all_lines();
    EXPECT_TRUE(app.page_until(k_film_card + std::string(".querySelector('.watched') !== null")));
    EXPECT_TRUE(app.page_until("document.querySelector('#content .continue') === null"));
    // Reports without their fields, or of videos the library has not got,
    // are logged and change nothing.
    app.page("post({ kind: 'progress', id: 1 }), post({ kind: 'stop', id: 999999, position: 1, duration: 1, seconds: 1, ended: 1 }), 0");
    EXPECT_TRUE(app.log.wait_for("output: page message ignored: progress without position")) << app.log.all_lines();
    EXPECT_TRUE(app.log.wait_for("output: position not saved: not a video of the library")) << app.log.all_lines();

    // By hand: unwatched again.
    app.page(std::string("markWatched([") + k_film + ".id], false), 0");
    EXPECT_TRUE(app.page_until(std::string(k_film) + ".watched === false"));

    // A file that cannot be played says so, in place of a black picture.
    app.page("playItem(state.items.find(function(i) { return i.file === 'Broken.mp4'; }).id), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('player-message').hidden === false"));
    EXPECT_EQ(app.page("document.getElementById('player-message-title').textContent"), "This video cannot be played");
    app.screenshot("application-player-error");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.page_until("document.getElementById('player').hidden === true"));

    // The watch log: today is marked in the month, with its sessions.
    app.page("document.getElementById('calendar-button').click(), 0");
    EXPECT_TRUE(app.page_until("document.querySelectorAll('#calendar-grid button.viewed').length === 1"));
    app.page("document.querySelector('#calendar-grid button.viewed').click(), 0");
    EXPECT_TRUE(app.page_until("document.querySelectorAll('#calendar-day li').length === 2"));
    std::string totals = app.page("document.getElementById('calendar-totals').textContent");
    EXPECT_NE(totals.find("1 video · 1 finished"), std::string::npos) << totals;
    app.screenshot("application-calendar");
    app.press(GDK_KEY_Escape);

    // The sessions in the database: two of the film (the broken file
    // left none), the second one finished.
    std::string sessions = query(home.database(), "SELECT i.file_name, w.finished, w.seconds > 0 FROM watch_sessions w JOIN items i ON i.id = w.item_id ORDER BY w.id");
    EXPECT_EQ(sessions, "Long Film.mp4|0|1\nLong Film.mp4|1|1\n");
    EXPECT_EQ(query(home.database(), "SELECT value FROM meta WHERE key = 'schema_version'"), "9\n");
}

// Watched marks, resume points and sessions belong to the video, not to
// its path: renames of a file and of a folder while the application runs,
// and moves into another subfolder and into another watched folder while
// it is closed, keep them.
TEST(Application, KeepsTheStateOfRenamedAndMovedVideos)
{
    Home home;
    add_long_video(home, "Long Film.mp4");
    home.add("Trip/Clip.mp4", "mp4");
    home.add("Other.mp4", "mp4");
    std::string const film = "state.items.find(function(i) { return i.title === 'Long Film'; })";
    std::string const clip = "state.items.find(function(i) { return i.title === 'Clip'; })";
    std::string ids;
    {
        AppRun app(home);
        ASSERT_TRUE(app.page_until("state.items.length === 3 && document.querySelectorAll('#content .card').length === 3"))
            << app.log.all_lines();
        // A resume point for the film (a viewing that stopped 2:10 in), the
        // clip watched.
        app.page("post({ kind: 'progress', id: " + film + ".id, position: 130, duration: 180, seconds: 30 }), 0");
        app.page("markWatched([" + clip + ".id], true), 0");
        ASSERT_TRUE(app.page_until(film + ".position === 130 && " + clip + ".watched === true")) << app.log.all_lines();
        ids = app.page("String(" + film + ".id) + ' ' + " + clip + ".id");

        // Renamed while the application runs (the film, and the clip's
        // folder): the cards under the new names show the same state.
        std::filesystem::rename(home.path / "Videos" / "Long Film.mp4", home.path / "Videos" / "The.Long.Film.2021.720p.mp4");
        std::filesystem::rename(home.path / "Videos" / "Trip", home.path / "Videos" / "Trip 2023");
        std::string const renamed_film = "state.items.find(function(i) { return i.title === 'The Long Film'; })";
        std::string const renamed_clip = "state.items.find(function(i) { return i.folder === 'Trip 2023'; })";
        ASSERT_TRUE(app.page_until("state.items.length === 3 && !!" + renamed_film + " && !!" + renamed_clip))
            << app.page("state.items.map(function(i) { return i.id + ' ' + i.file; }).join(', ')") << app.log.all_lines();
        EXPECT_EQ(app.page("String(" + renamed_film + ".id) + ' ' + " + renamed_clip + ".id"), ids);
        EXPECT_EQ(app.page("String(" + renamed_film + ".position)"), "130");
        EXPECT_EQ(app.page("String(" + renamed_clip + ".watched)"), "true");
        std::string const card = "document.querySelector('#content .card[data-id=\"' + ";
        EXPECT_TRUE(app.page_until(card + renamed_clip + ".id + '\"] .watched') !== null && " + card + renamed_film
            + ".id + '\"] .progress span') !== null"));
        EXPECT_TRUE(app.log.wait_for("output: videos renamed or moved: 2")) << app.log.all_lines();
        app.screenshot("application-renamed");
    }

    // While it is closed: the clip goes into another subfolder under
    // another name, the film into another watched folder.
    auto films = home.path / "Films";
    std::filesystem::create_directories(films);
    std::filesystem::create_directories(home.path / "Videos" / "Kept");
    std::filesystem::rename(home.path / "Videos" / "The.Long.Film.2021.720p.mp4", films / "The Long Film (2021).mp4");
    std::filesystem::rename(home.path / "Videos" / "Trip 2023" / "Clip.mp4", home.path / "Videos" / "Kept" / "Clip (edited).mp4");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(home.database().c_str(), &db), SQLITE_OK);
    std::string insert = "INSERT INTO locations (path, name) VALUES ('" + films.string() + "', 'Films')";
    ASSERT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    {
        AppRun app(home);
        std::string const moved_film = "state.items.find(function(i) { return i.title === 'The Long Film' && i.year === 2021; })";
        std::string const moved_clip = "state.items.find(function(i) { return i.title === 'Clip (edited)' && i.folder === 'Kept'; })";
        ASSERT_TRUE(app.page_until("state.items.length === 3 && !!" + moved_film + " && !!" + moved_clip))
            << app.page("state.items.map(function(i) { return i.id + ' ' + i.path; }).join(', ')") << app.log.all_lines();
        EXPECT_EQ(app.page("String(" + moved_film + ".id) + ' ' + " + moved_clip + ".id"), ids);
        EXPECT_EQ(app.page("String(" + moved_film + ".position)"), "130");
        EXPECT_EQ(app.page("String(" + moved_clip + ".watched)"), "true");
        EXPECT_TRUE(app.page_until("document.querySelectorAll('#content .card .watched').length === 1"));
        // The film resumes where it was left.
        app.page("playItem(" + moved_film + ".id), 0");
        EXPECT_TRUE(app.page_until("document.getElementById('resume').hidden === false"));
        EXPECT_NE(app.page("document.getElementById('resume-yes').textContent").find("Resume from 2:10"), std::string::npos);
        app.press(GDK_KEY_Escape);
    }
    // One row per video (no hidden leftovers of the old paths), each with
    // its session, and the film in the folder it was moved to.
    EXPECT_EQ(query(home.database(), "SELECT i.file_name, l.name, i.present, (SELECT count(*) FROM watch_sessions w WHERE w.item_id = i.id) "
                                     "FROM items i JOIN locations l ON l.id = i.location_id ORDER BY i.file_name"),
        "Clip (edited).mp4|Videos|1|0\nOther.mp4|Videos|1|0\nThe Long Film (2021).mp4|Films|1|1\n");
    EXPECT_EQ(query(home.database(), "SELECT value FROM meta WHERE key = 'schema_version'"), "9\n");
}

// A move to a watched folder on another file system is a copy and then a
// deletion; a slow copy shows up as a video of its own before the original
// goes. Once it goes, the copy takes the original's row and state.
TEST(Application, KeepsTheStateOfAVideoMovedToAnotherFileSystem)
{
    // The drive: a folder in memory (tmpfs), where there is one.
    std::string folder = "/dev/shm/zentu-app-drive-XXXXXX";
    if (!g_mkdtemp(folder.data()))
        GTEST_SKIP() << "no folder in /dev/shm to move to";
    std::filesystem::path const drive = folder;
    std::error_code error;
    Home home;
    struct stat home_stat, drive_stat;
    if (::stat(home.path.c_str(), &home_stat) != 0 || ::stat(drive.c_str(), &drive_stat) != 0 || home_stat.st_dev == drive_stat.st_dev) {
        std::filesystem::remove_all(drive, error);
        GTEST_SKIP() << "/dev/shm is on the home's file system";
    }
    add_long_video(home, "Long Film.mp4");
    std::string const film = "state.items.find(function(i) { return i.title === 'Long Film'; })";
    std::string id;
    {
        AppRun app(home);
        ASSERT_TRUE(app.page_until("state.items.length === 1")) << app.log.all_lines();
        app.page("post({ kind: 'progress', id: " + film + ".id, position: 130, duration: 180, seconds: 30 }), 0");
        ASSERT_TRUE(app.page_until(film + ".position === 130")) << app.log.all_lines();
        id = app.page("String(" + film + ".id)");
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(home.database().c_str(), &db), SQLITE_OK);
    std::string insert = "INSERT INTO locations (path, name) VALUES ('" + drive.string() + "', 'Drive')";
    ASSERT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    {
        AppRun app(home);
        ASSERT_TRUE(app.page_until("state.items.length === 1 && " + film + ".position === 130")) << app.log.all_lines();
        // The copy, with the original's times, as a move makes it.
        std::string copy = "cp -p '" + (home.path / "Videos" / "Long Film.mp4").string() + "' '" + drive.string() + "/'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        ASSERT_TRUE(app.page_until("state.items.length === 2")) << app.log.all_lines();
        std::filesystem::remove(home.path / "Videos" / "Long Film.mp4");
        ASSERT_TRUE(app.page_until("state.items.length === 1 && state.items[0].path.indexOf('" + drive.string() + "/') === 0"))
            << app.page("state.items.map(function(i) { return i.id + ' ' + i.path; }).join(', ')") << app.log.all_lines();
        EXPECT_EQ(app.page("String(" + film + ".id) + ' ' + " + film + ".position"), id + " 130");
        EXPECT_TRUE(app.log.wait_for("output: videos renamed or moved: 1")) << app.log.all_lines();
    }
    EXPECT_EQ(query(home.database(), "SELECT count(*), min(path) FROM items"), "1|" + (drive / "Long Film.mp4").string() + "\n");
    std::filesystem::remove_all(drive, error);
}

TEST(Application, ShowsTheSubtitlesBesideAVideo)
{
    Home home;
    add_long_video(home, "Long Film.mp4");
    auto videos = home.path / "Videos";
    // English as SubRip with Windows line ends and styling; French as
    // WebVTT; German in Latin-1, which is offered not at all.
    std::ofstream(videos / "Long Film.en.srt", std::ios::binary)
        << "\xef\xbb\xbf" "1\r\n00:00:00,200 --> 00:01:00,000\r\n<i>Where are you going?</i>\r\n<font color=\"#ff0\">Home.</font>\r\n\r\n"
           "2\r\n00:01:00,000 --> 00:02:00,000\r\nLater\r\n";
    std::ofstream(videos / "Long Film.fr.vtt", std::ios::binary) << "WEBVTT\n\n00:00.200 --> 01:00.000\nOù vas-tu ?\n";
    std::ofstream(videos / "Long Film.de.srt", std::ios::binary) << "1\n00:00:00,200 --> 00:01:00,000\nGr\xfc\xdf Gott\n";
    AppRun app(home);
    ASSERT_TRUE(app.page_until("state.items.length === 1 && document.querySelectorAll('#content .card').length === 1")) << app.log.all_lines();

    // The first track shows at once, with its cues; the German file is
    // left out with one line that says why.
    app.page(std::string(k_film_card) + ".click(), 0");
    std::string const tracks = "document.getElementById('video').textTracks";
    std::string const modes = "Array.from(" + tracks + ").map(function(t) { return t.label + ':' + t.mode; }).join('|')";
    EXPECT_TRUE(app.page_until(tracks + ".length === 2 && " + tracks + "[0].mode === 'showing' && " + tracks + "[0].cues && " + tracks
        + "[0].cues.length === 2 && document.getElementById('video').currentTime > 0.5"))
        << app.page(modes) << app.page("Array.from(document.querySelectorAll('track')).map(function(t) { return t.readyState + ' ' + t.src + ' ' + (t.track.cues ? t.track.cues.length : 'nocues'); }).join('|') + ' cur=' + subtitles.current + ' choice=' + subtitles.choice") << app.log.all_lines();
    EXPECT_EQ(app.page(modes), "English:showing|French:disabled");
    EXPECT_EQ(app.page(tracks + "[0].cues[0].text"), "<i>Where are you going?</i>\nHome.");
    std::string const german = "output: subtitles not offered: " + (videos / "Long Film.de.srt").string() + ": it is not UTF-8 text";
    EXPECT_TRUE(app.log.wait_for(german)) << app.log.all_lines();
    EXPECT_EQ(app.log.count(german), 1);
    EXPECT_TRUE(app.page_until(tracks + "[0].activeCues && " + tracks + "[0].activeCues.length === 1"));
    app.page("document.getElementById('video').pause(), 0");
    app.page("document.getElementById('player').style.bottom = Math.max(0, innerHeight - 1000) + 'px', 0");
    app.page("wakeControls(), 0");
    app.screenshot("application-subtitles");

    // The menu: Off turns them off.
    app.page("document.getElementById('subtitles-button').click(), 0");
    EXPECT_EQ(app.page("Array.from(document.querySelectorAll('#subtitles-menu button')).map(function(b) { return b.textContent + ':' + b.getAttribute('aria-checked'); }).join('|')"),
        "Off:false|English:true|French:false");
    app.screenshot("application-subtitles-menu");
    app.page("document.querySelector('#subtitles-menu button[data-index=\"-1\"]').click(), 0");
    EXPECT_TRUE(app.page_until(modes + " === 'English:disabled|French:disabled'")) << app.page(modes);
    EXPECT_EQ(app.page("String(document.getElementById('subtitles-menu').hidden)"), "true");
    // C cycles through the tracks and back to none.
    gtk_widget_grab_focus(GTK_WIDGET(app.shell->page_services().shown_page()));
    app.press(GDK_KEY_c);
    EXPECT_TRUE(app.page_until(modes + " === 'English:showing|French:disabled'")) << app.page(modes);
    app.press(GDK_KEY_c);
    EXPECT_TRUE(app.page_until(modes + " === 'English:disabled|French:showing'")) << app.page(modes);
    EXPECT_EQ(app.page("document.getElementById('player-osd').textContent"), "Subtitles: French");
    app.press(GDK_KEY_c);
    EXPECT_TRUE(app.page_until(modes + " === 'English:disabled|French:disabled'")) << app.page(modes);

    // Off is remembered for the next video; leaving the player takes the
    // tracks away. A message for a video not of the library is logged.
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.page_until("document.getElementById('player').hidden === true && " + tracks + ".length === 0"));
    app.page(std::string(k_film_card) + ".click(), 0");
    EXPECT_TRUE(app.page_until(tracks + ".length === 2")) << app.log.all_lines();
    EXPECT_EQ(app.page(modes), "English:disabled|French:disabled");
    app.page("post({ kind: 'subtitles', id: 999999 }), post({ kind: 'subtitles' }), 0");
    EXPECT_TRUE(app.log.wait_for("output: no subtitles: not a video of the library")) << app.log.all_lines();
    EXPECT_TRUE(app.log.wait_for("output: page message ignored: subtitles without id")) << app.log.all_lines();
    app.press(GDK_KEY_Escape);
}

// A season saved as one web page through the export sheet and the save
// panel: the file stands alone (pictures inside it, styles on the
// elements), a hostile name in it is text, and it shows in a browser.
TEST(Application, ExportsASeasonAsAStandalonePage)
{
    Home home;
    home.add("Show/Season 1/Show.S01E01.Pilot.mkv", "mkv");
    home.add("Show/Season 1/Show.S01E02.mkv", "mkv");
    home.add("Show/Season 1/Show.S01E03.<img src=x onerror=ran=3>.mkv", "mkv");
    auto const saved = home.path / "Show season 1.html";
    g_setenv("ZENTU_PANEL_ANSWER", saved.c_str(), TRUE);
    AppRun app(home);
    ASSERT_TRUE(app.page_until("state.items.length === 3")) << app.log.all_lines();

    app.page("setView('series'), state.show = 'Show', render(), 0");
    ASSERT_TRUE(app.page_until("document.querySelector('#content .group-title .export-button') !== null"));
    app.page("document.querySelector('#content .group-title .export-button').click(), 0");
    ASSERT_TRUE(app.page_until("document.getElementById('export').hidden === false && document.getElementById('export-template').options.length === 2"));
    EXPECT_EQ(app.page("document.getElementById('export-what').textContent"), "Show, season 1");
    app.page("document.getElementById('export-template').value = 'Cards', document.getElementById('export-start').click(), 0");
    ASSERT_TRUE(app.page_until("document.getElementById('export-message').textContent.indexOf('Saved 3 videos to ') === 0"))
        << app.page("document.getElementById('export-message').textContent") << app.log.all_lines();
    EXPECT_EQ(app.page("document.getElementById('notice').textContent"), "Export saved: " + saved.string());
    app.screenshot("application-export-sheet");

    std::ifstream file(saved, std::ios::binary);
    std::string html((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    size_t pictures = 0;
    for (size_t at = html.find("src=\"data:image/png;base64,"); at != std::string::npos; at = html.find("src=\"data:image/png;base64,", at + 1))
        pictures++;
    EXPECT_EQ(pictures, 3u);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_NE(html.find("&lt;img src=x onerror=ran=3&gt;"), std::string::npos);
    EXPECT_NE(html.find("<body style=\""), std::string::npos);

    // The file in a browser of its own: three cards, each picture decoded,
    // nothing run from a name.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    gchar* uri = g_filename_to_uri(saved.c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(view, uri);
    g_free(uri);
    auto shown = [&](std::string const& expression) { return test::pump_until([&] { return test::page_value(view, expression) == "true"; }); };
    EXPECT_TRUE(shown("document.readyState === 'complete' && document.querySelectorAll('.card').length === 3"));
    EXPECT_TRUE(shown("Array.from(document.images).every(function(i) { return i.complete && i.naturalWidth > 0; })"));
    EXPECT_EQ(test::page_value(view, "String(typeof ran)"), "undefined");
    EXPECT_EQ(test::page_value(view, "document.querySelectorAll('.card .title')[2].textContent"), "Show S01E03 · <img src=x onerror=ran=3>");
    app.screenshot("application-export-page");
    gtk_widget_destroy(window);

    // A template without a repeated element is refused, with the reason,
    // and the list stays as it was.
    std::ofstream(home.path / "Mine.html") << "<html><body><p>nothing repeats</p></body></html>";
    g_setenv("ZENTU_PANEL_ANSWER", (home.path / "Mine.html").c_str(), TRUE);
    app.page("document.getElementById('export-add-template').click(), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('export-message').textContent === 'The template Mine has no element marked data-repeat.'"))
        << app.page("document.getElementById('export-message').textContent");
    EXPECT_EQ(app.page("String(document.getElementById('export-template').options.length)"), "2");
    g_unsetenv("ZENTU_PANEL_ANSWER");

    // A folder and a month of the watch log offer the same.
    app.page("document.getElementById('export-close').click(), setView('folders'), state.folder = { loc: state.locations[0].id, path: 'Show' }, render(), 0");
    EXPECT_TRUE(app.page_until("document.querySelector('#content .export-row .export-button') !== null"));
    app.page("document.querySelector('#content .export-row .export-button').click(), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('export').hidden === false"));
    EXPECT_EQ(app.page("document.getElementById('export-what').textContent"), "Videos/Show");
    app.page("document.getElementById('export-close').click(), openCalendar('2026-03'), document.getElementById('calendar-export').click(), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('export-what').textContent === 'Watched in March 2026'"))
        << app.page("document.getElementById('export-what').textContent");
    app.screenshot("application-export-month");
}

namespace {

// Names of the videos whose watched mark is set, in order of file name.
std::string watched_files(std::filesystem::path const& database)
{
    return query(database, "SELECT i.file_name FROM item_state s JOIN items i ON i.id = s.item_id WHERE s.watched = 1 ORDER BY i.file_name");
}

// A click as the mouse gives it, with the modifier keys held.
std::string click_with(std::string const& node, std::string const& modifiers)
{
    return node + ".dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, " + modifiers + " })), 0";
}

constexpr char k_grid_cards[] = "document.querySelectorAll('#content > .grid .card')";

}

TEST(Application, MarksASeasonAFolderAndASelection)
{
    Home home;
    for (char const* episode : { "S01E01", "S01E02", "S02E01", "S02E02" })
        home.add(std::string("Show/Season ") + episode[2] + "/Show." + episode + ".mp4", "mp4");
    home.add("Trip/Beach.mp4", "mp4");
    home.add("Trip/Harbour.mp4", "mp4");
    home.add("Film.mp4", "mp4");
    AppRun app(home);
    ASSERT_TRUE(app.log.wait_for("output: the page shows 7 videos")) << app.log.all_lines();

    // A season: its button marks its episodes, their rows show it, and the
    // button turns into its opposite.
    app.page("document.querySelector('[data-view=series]').click(), 0");
    app.page("document.querySelector('#content [data-show]').click(), 0");
    ASSERT_EQ(app.page("String(document.querySelectorAll('#content .season-head .mark-all').length)"), "2");
    app.page("document.querySelector('#content .season-head .mark-all').click(), 0");
    EXPECT_TRUE(app.page_until("document.querySelectorAll('#content .episode-list .watched-mark').length === 2")) << app.log.all_lines();
    EXPECT_EQ(watched_files(home.database()), "Show.S01E01.mp4\nShow.S01E02.mp4\n");
    EXPECT_EQ(app.page("Array.from(document.querySelectorAll('#content .mark-all')).map(function(b) { return b.textContent; }).join('|')"),
        "Mark all watched|Mark season unwatched|Mark season watched");
    EXPECT_EQ(app.page("document.querySelector('#content .mark-count').textContent"), "2 of 4 watched");
    app.screenshot("application-series-marks");

    // With season 1 finished, season 2's first episode heads the library.
    app.page("document.querySelector('[data-view=all]').click(), 0");
    EXPECT_EQ(app.page("Array.from(document.querySelectorAll('#content .continue .card-sub')).map(function(e) { return e.textContent; }).join('|')"),
        "S02E01");
    EXPECT_EQ(app.page("String(document.querySelectorAll('#content .continue .next-badge').length)"), "1");

    // A folder: all of its videos, and the same button again undoes it.
    app.page("document.querySelector('[data-view=folders]').click(), 0");
    app.page("document.querySelector('#content .folder-list button').click(), 0");
    app.page("document.querySelector('#content .folder-list button[data-path=\"Trip\"]').click(), 0");
    std::string const folder_button = "document.querySelector('#content .mark-bar .mark-all')";
    EXPECT_EQ(app.page(folder_button + ".textContent"), "Mark all watched");
    app.page(folder_button + ".click(), 0");
    EXPECT_TRUE(app.page_until(folder_button + ".textContent === 'Mark all unwatched'")) << app.log.all_lines();
    EXPECT_EQ(watched_files(home.database()), "Beach.mp4\nHarbour.mp4\nShow.S01E01.mp4\nShow.S01E02.mp4\n");
    app.page(folder_button + ".click(), 0");
    EXPECT_TRUE(app.page_until(folder_button + ".textContent === 'Mark all watched'")) << app.log.all_lines();
    EXPECT_EQ(watched_files(home.database()), "Show.S01E01.mp4\nShow.S01E02.mp4\n");

    // A selection in the grid. Ctrl+A takes every video of the view, and
    // the bar's button marks them.
    app.page("document.querySelector('[data-view=all]').click(), 0");
    gtk_widget_grab_focus(GTK_WIDGET(app.shell->page_services().shown_page()));
    app.page(std::string(k_grid_cards) + "[0].focus(), 0");
    app.page("document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', ctrlKey: true, bubbles: true, cancelable: true })), 0");
    EXPECT_EQ(app.page("String(state.selected.size)"), "7");
    EXPECT_EQ(app.page("document.getElementById('selection-count').textContent"), "7 selected");
    app.page("document.getElementById('selection-unwatched').click(), 0");
    EXPECT_TRUE(app.page_until("state.items.every(function(i) { return !i.watched; })")) << app.log.all_lines();
    EXPECT_EQ(watched_files(home.database()), "");
    EXPECT_EQ(app.page("String(document.getElementById('selection-bar').hidden)"), "true");
    // Ctrl+click one, Shift+click a range; the chosen cards show it.
    app.page(click_with(std::string(k_grid_cards) + "[0]", "ctrlKey: true"));
    app.page(click_with(std::string(k_grid_cards) + "[2]", "shiftKey: true"));
    EXPECT_EQ(app.page("String(document.querySelectorAll('#content > .grid .card.selected').length)"), "3");
    EXPECT_EQ(app.page("String(document.getElementById('player').hidden)"), "true");
    // While something is chosen a plain click chooses too (here: takes
    // one away and puts it back), and plays nothing.
    app.page(std::string(k_grid_cards) + "[1].click(), 0");
    EXPECT_EQ(app.page("String(state.selected.size)"), "2");
    app.page(std::string(k_grid_cards) + "[1].click(), 0");
    // The window is taller than the test's screen: the bar at its foot
    // is lifted into the picture.
    app.page("document.getElementById('selection-bar').style.bottom = Math.max(18, innerHeight - 1000) + 'px', 0");
    app.screenshot("application-selection");
    app.page("document.getElementById('selection-watched').click(), 0");
    EXPECT_TRUE(app.page_until("state.items.filter(function(i) { return i.watched; }).length === 3")) << app.log.all_lines();
    EXPECT_EQ(watched_files(home.database()), "Beach.mp4\nFilm.mp4\nHarbour.mp4\n");
    EXPECT_EQ(app.page("String(state.selected.size)"), "0");
    // From the keyboard: Space chooses the focused card (it does not play
    // it), Escape lets go of the selection.
    app.page(std::string(k_grid_cards) + "[3].focus(), 0");
    app.press(GDK_KEY_space);
    EXPECT_TRUE(app.page_until("state.selected.size === 1"));
    app.press(GDK_KEY_Right);
    app.press(GDK_KEY_space);
    std::string const cards = k_grid_cards;
    EXPECT_TRUE(app.page_until("state.selected.size === 2 && " + cards + "[3].classList.contains('selected') && " + cards
        + "[4].classList.contains('selected')"));
    EXPECT_EQ(app.page("String(document.getElementById('player').hidden)"), "true");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.page_until("state.selected.size === 0"));
    EXPECT_EQ(app.page("String(document.querySelectorAll('#content .card.selected').length)"), "0");
    // The page's menu on a chosen card marks the whole selection.
    app.page(click_with(std::string(k_grid_cards) + "[3]", "ctrlKey: true"));
    app.page(click_with(std::string(k_grid_cards) + "[4]", "ctrlKey: true"));
    app.page("showMenu(10, 10, " + std::string(k_grid_cards) + "[4].dataset.id), 0");
    app.page("document.querySelector('#menu [data-action=watched]').click(), 0");
    EXPECT_TRUE(app.page_until("state.items.filter(function(i) { return i.watched; }).length === 5")) << app.log.all_lines();
    EXPECT_EQ(watched_files(home.database()), "Beach.mp4\nFilm.mp4\nHarbour.mp4\nShow.S01E01.mp4\nShow.S01E02.mp4\n");

    // A mark of ids that are not videos of the library marks nothing.
    app.page("post({ kind: 'mark', ids: ['x', 999999, [1]], watched: 1 }), post({ kind: 'mark', ids: 'all', watched: 1 }), 0");
    EXPECT_TRUE(app.log.wait_for("output: page message ignored: mark without a list of ids")) << app.log.all_lines();
    EXPECT_EQ(query(home.database(), "SELECT count(*) FROM item_state WHERE watched = 1"), "5\n");
}

// The rule for a series' next episode in the Continue watching row, on
// made-up records: [season, episode, watched, position (of 1,000 s)].
TEST(Application, ChoosesTheNextEpisodeOfASeries)
{
    Home home;
    home.add("Clip.mp4", "mp4");
    AppRun app(home);
    ASSERT_TRUE(app.log.wait_for("output: the page shows 1 videos")) << app.log.all_lines();
    std::string const next = R"((function(rows) {
  var items = rows.map(function(r, i) {
    var item = prepare({ id: i + 1, title: 'Show', show: 'Show', season: r[0], episode: r[1], watched: r[2], position: r[3] || 0, duration: 1000 });
    item.online = true;
    return item;
  });
  return nextEpisodes(items).map(function(e) { return episodeLabel(e.item); }).join(',');
}))";
    struct Case {
        char const* what;
        char const* rows;
        char const* next;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "the episode after a finished one", "[[1,1,1],[1,2,0],[1,3,0]]", "S01E02" },
             { "the next season after the last of one", "[[1,1,1],[1,2,1],[2,1,0],[2,2,0]]", "S02E01" },
             { "across a gap in the numbers", "[[1,1,1],[1,4,0],[1,3,0]]", "S01E03" },
             { "a watched next episode is skipped", "[[1,1,1],[1,2,1],[1,3,0]]", "S01E03" },
             { "after the last finished, not the first unwatched", "[[1,1,0],[1,2,0],[1,3,1],[1,4,0]]", "S01E04" },
             { "a finished special does not count", "[[0,1,1],[1,1,0]]", "" },
             { "a special is not next", "[[1,1,1],[0,2,0],[1,2,0]]", "S01E02" },
             { "a show with a resume point is in the row already", "[[1,1,1],[1,2,0,300]]", "" },
             { "a show seen to its end", "[[1,1,1],[1,2,1]]", "" },
             { "a show not started", "[[1,1,0],[1,2,0]]", "" },
         })
        EXPECT_EQ(app.page(next + "(" + c.rows + ")"), c.next) << c.what;

    // The row: resume points and next episodes, the most recently watched
    // first.
    EXPECT_EQ(app.page(R"((function() {
  var records = [
    { id: 1, title: 'A', show: 'Alpha', season: 1, episode: 1, watched: 1, played: '2026-01-02 10:00:00' },
    { id: 2, title: 'A', show: 'Alpha', season: 1, episode: 2 },
    { id: 3, title: 'B', show: 'Beta', season: 1, episode: 1, watched: 1, played: '2026-01-05 10:00:00' },
    { id: 4, title: 'B', show: 'Beta', season: 1, episode: 2 },
    { id: 5, title: 'Film', position: 300, played: '2026-01-03 10:00:00' }];
  var items = records.map(function(r) { r.duration = 1000; var item = prepare(r); item.online = true; return item; });
  return continueEntries(items).map(function(e) { return e.item.id; }).join(',');
})())"),
        "4,5,2");
}

// Short episodes (a second each): at the end of one the next is offered
// with a countdown.
TEST(Application, OffersTheNextEpisodeWithACountdown)
{
    Home home;
    for (char const* episode : { "S01E01", "S01E02", "S01E03" })
        home.add(std::string("Show/Show.") + episode + ".mp4", "mp4");
    AppRun app(home);
    ASSERT_TRUE(app.log.wait_for("output: the page shows 3 videos")) << app.log.all_lines();
    auto id_of = [](int n) { return "state.items.find(function(i) { return i.episode === " + std::to_string(n) + "; }).id"; };
    gtk_widget_grab_focus(GTK_WIDGET(app.shell->page_services().shown_page()));
    app.page("UP_NEXT_SECONDS = 2, 0");
    app.page("playItem(" + id_of(1) + "), 0");

    // The end of the first: the second is offered; the countdown plays it.
    ASSERT_TRUE(app.page_until("document.getElementById('up-next').hidden === false")) << app.log.all_lines();
    EXPECT_EQ(app.page("document.getElementById('up-next-name').textContent"), "Show · S01E02");
    EXPECT_NE(app.page("document.getElementById('up-next-count').textContent").find("Plays in"), std::string::npos);
    app.page("document.getElementById('player').style.bottom = Math.max(0, innerHeight - 1000) + 'px', 0");
    app.screenshot("application-up-next");
    EXPECT_TRUE(app.page_until("document.getElementById('player-title').textContent === 'Show · S01E02' && "
                               "document.getElementById('up-next').hidden === true"));
    // The first is watched as of today, its session finished.
    EXPECT_TRUE(test::pump_until([&] {
        return query(home.database(), "SELECT s.watched, substr(s.updated, 1, 10) = date('now', 'localtime') FROM item_state s "
                                      "JOIN items i ON i.id = s.item_id WHERE i.file_name = 'Show.S01E01.mp4'")
            == "1|1\n";
    }));

    // Cancel (Escape) keeps the player on the end of the second, however
    // long one waits; a second Escape goes back to the library.
    ASSERT_TRUE(app.page_until("document.getElementById('up-next').hidden === false")) << app.log.all_lines();
    app.press(GDK_KEY_Escape);
    EXPECT_EQ(app.page("String(document.getElementById('up-next').hidden)"), "true");
    test::pump_for(3s);
    EXPECT_EQ(app.page("document.getElementById('player').hidden + ' ' + document.getElementById('player-title').textContent"),
        "false Show · S01E02");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.page_until("document.getElementById('player').hidden === true"));

    // Play now (Enter) starts the next one at once; the last episode has
    // none and goes back to the library.
    app.page("UP_NEXT_SECONDS = 60, 0");
    app.page("playItem(" + id_of(2) + "), 0");
    ASSERT_TRUE(app.page_until("document.getElementById('up-next').hidden === false")) << app.log.all_lines();
    app.press(GDK_KEY_Return);
    EXPECT_TRUE(app.page_until("document.getElementById('player-title').textContent === 'Show · S01E03'"));
    EXPECT_TRUE(app.page_until("document.getElementById('player').hidden === true"));
    EXPECT_EQ(app.page("String(document.getElementById('up-next').hidden)"), "true");
    EXPECT_EQ(query(home.database(), "SELECT i.file_name, w.finished FROM watch_sessions w JOIN items i ON i.id = w.item_id ORDER BY w.id"),
        "Show.S01E01.mp4|1\nShow.S01E02.mp4|1\nShow.S01E02.mp4|1\nShow.S01E03.mp4|1\n");
}

// The remote control's sheet and a real peer: the page shows the pairing
// code, the peer pairs with it, starts a video and hears it play; pausing
// in the window reaches the peer too.
TEST(Application, ARemotePeerPairsWithTheShownCodeAndDrivesThePlayer)
{
    Home home;
    add_long_video(home, "Long Film.mp4");
    AppRun app(home);
    ASSERT_TRUE(app.page_until("state.items.length === 1 && remote.settings !== null")) << app.log.all_lines();
    // Off by default: this computer only. A port of its own for the test.
    guint16 port = zentu::test::TakenPort().port;
    ASSERT_NE(port, 0);
    app.page("document.getElementById('remote-button').click(), 0");
    app.page("document.getElementById('remote-port').value = 'x80', document.getElementById('remote-apply').click(), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('notice').textContent === 'The port must be a whole number from 1024 to 65535.'"));
    app.page("document.getElementById('remote-port').value = '" + std::to_string(port) + "', document.getElementById('remote-apply').click(), 0");
    ASSERT_TRUE(app.page_until("remote.settings.port === " + std::to_string(port) + " && remote.settings.state === 'listening'")) << app.log.all_lines();
    EXPECT_EQ(app.page("document.getElementById('remote-state').textContent"), "Off: only programs on this computer can connect (port " + std::to_string(port) + ").");
    std::string code = app.page("document.getElementById('remote-code').textContent.replace(' ', '')");
    ASSERT_EQ(code.size(), 6u) << code;
    app.screenshot("application-remote");

    zentu::test::Peer phone(port);
    ASSERT_TRUE(phone.connected());
    ASSERT_TRUE(phone.wait_for_messages(1));
    phone.send(R"({"type":"pair","code":")" + code + R"(","name":"phone"})");
    ASSERT_TRUE(phone.wait_for_messages(3)) << app.log.all_lines();
    EXPECT_NE(phone.received[1].find(R"("type":"paired")"), std::string::npos) << phone.received[1];
    EXPECT_TRUE(app.page_until("document.querySelectorAll('#remote-peers li button').length === 1"));
    // The code was used up: the page shows a new one.
    EXPECT_TRUE(app.page_until("document.getElementById('remote-code').textContent.replace(' ', '') !== '" + code + "'"));
    app.page("closeSheets(), 0");

    phone.send(R"({"type":"play","id":)" + app.page("String(state.items[0].id)") + "}");
    EXPECT_TRUE(app.page_until("document.getElementById('player').hidden === false && document.getElementById('video').currentTime > 0.5"));
    auto heard = [&](std::string const& part) {
        return zentu::test::run_main_context_until([&] {
            return std::any_of(phone.received.begin(), phone.received.end(), [&](std::string const& m) { return m.find(part) != std::string::npos; });
        });
    };
    EXPECT_TRUE(heard(R"("type":"now_playing","state":"playing","item":{"id":)")) << app.log.all_lines();
    EXPECT_TRUE(heard(R"("title":"Long Film")"));
    app.page("document.getElementById('video').pause(), 0");
    EXPECT_TRUE(heard(R"("state":"paused")"));
    phone.send(R"({"type":"stop"})");
    EXPECT_TRUE(app.page_until("document.getElementById('player').hidden === true"));
    EXPECT_TRUE(heard(R"({"type":"now_playing","state":"stopped"})"));
    // The log never shows the code.
    EXPECT_EQ(app.log.all_lines().find(code), std::string::npos);

    // Turned on, it listens on every interface (reached here through
    // loopback only); the paired peer's token still opens it, and the
    // setting is kept.
    app.page("document.getElementById('remote-enabled').click(), 0");
    ASSERT_TRUE(app.page_until("remote.settings.enabled === 1 && remote.settings.state === 'listening'")) << app.log.all_lines();
    EXPECT_EQ(app.page("document.getElementById('remote-state').textContent"), "On: devices on this network can connect on port " + std::to_string(port) + ".");
    EXPECT_EQ(app.page("String(remote.settings.addresses.every(function(a) { return /^ws:\\/\\/[0-9.]+:[0-9]+\\/$/.test(a) && a.indexOf('127.') < 0; }))"), "true");
    EXPECT_EQ(query(home.database(), "SELECT value FROM meta WHERE key = 'remote_enabled'"), "1\n");
    std::string token;
    {
        auto at = phone.received[1].find(R"("token":")");
        ASSERT_NE(at, std::string::npos);
        token = phone.received[1].substr(at + 9, 64);
    }
    zentu::test::Peer tablet(port);
    ASSERT_TRUE(tablet.connected());
    ASSERT_TRUE(tablet.wait_for_messages(1));
    tablet.send(R"({"type":"pair","token":")" + token + R"("})");
    ASSERT_TRUE(tablet.wait_for_messages(2));
    EXPECT_EQ(tablet.received[1], R"({"type":"paired","peer":1})");
    // Kept by its digest alone.
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, token.c_str(), -1);
    std::string hash(digest);
    g_free(digest);
    EXPECT_EQ(query(home.database(), "SELECT count(*) FROM remote_peers WHERE token_hash = '" + hash + "'"), "1\n");
}

namespace {

constexpr char k_entries[] = "Array.from(document.querySelectorAll('#content .playlist-entry .title')).map(function(e) { return e.textContent; }).join('|')";

}

// A playlist made in the page: a video added from its menu and two from a
// selection (one of them a second time), reordered with the keyboard and by
// dragging, played all (the player moves on by itself and shows the
// queue), saved as M3U8 and imported again as the same playlist, and
// deleted after a confirmation.
TEST(Application, MakesReordersPlaysExportsAndImportsAPlaylist)
{
    Home home;
    home.add("Alpha.mp4", "mp4");
    home.add("Beta.mp4", "mp4");
    AppRun app(home);
    ASSERT_TRUE(app.page_until("state.items.length === 2 && document.querySelectorAll('#content .card').length === 2")) << app.log.all_lines();
    auto card = [](std::string const& title) { return "document.querySelector('#content .card[data-id=\"' + state.items.find(function(i) { return i.title === '" + title + "'; }).id + '\"]')"; };

    // New playlist… asks for the name; the new playlist opens, empty.
    app.page("document.querySelector('#views [data-view=\"playlists\"]').click(), 0");
    ASSERT_TRUE(app.page_until("document.querySelector('#content .playlist-tools .primary') !== null"));
    app.page("document.querySelector('#content .playlist-tools .primary').click(), 0");
    ASSERT_TRUE(app.page_until("document.getElementById('playlist-ask').hidden === false && document.activeElement === document.getElementById('playlist-ask-name')"));
    gtk_widget_grab_focus(GTK_WIDGET(app.shell->page_services().shown_page()));
    app.type("Evening");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.page_until("lists.current !== null && lists.current.name === 'Evening' && document.querySelector('#content .empty') !== null"))
        << app.page("document.getElementById('playlist-ask-name').value + ' ' + JSON.stringify(lists)") << app.log.all_lines();
    std::string const first = app.page("String(lists.current.id)");
    EXPECT_EQ(app.page("String(document.querySelector('#views [data-view=\"playlists\"]').getAttribute('aria-selected'))"), "true");

    // Alpha from its menu; then Beta and Alpha chosen with Ctrl+click.
    app.page("setView('all'), 0");
    app.page("showMenu(10, 10, " + card("Alpha") + ".dataset.id), document.querySelector('#menu [data-action=\"playlist\"]').click(), 0");
    ASSERT_TRUE(app.page_until("document.getElementById('playlist-pick').hidden === false && document.querySelectorAll('#playlist-pick-list button').length === 1"));
    EXPECT_EQ(app.page("document.getElementById('playlist-pick-what').textContent"), "Alpha");
    app.page("document.querySelector('#playlist-pick-list button').click(), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('notice').textContent === 'Added 1 video to Evening.'"));
    app.page(click_with(card("Beta"), "ctrlKey: true"));
    app.page(click_with(card("Alpha"), "ctrlKey: true"));
    app.page("document.getElementById('selection-playlist').click(), 0");
    ASSERT_TRUE(app.page_until("document.querySelectorAll('#playlist-pick-list button').length === 1 && document.querySelector('#playlist-pick-list .count').textContent === '1 video · 0:01'"));
    app.page("document.querySelector('#playlist-pick-list button').click(), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('notice').textContent === 'Added 2 videos to Evening.' && state.selected.size === 0"));

    // In the playlist: Alt+Down moves the focused entry, and the focus
    // goes with it.
    app.page("document.querySelector('#views [data-view=\"playlists\"]').click(), 0");
    ASSERT_TRUE(app.page_until("document.querySelectorAll('#content .playlist-row').length === 1"));
    app.page("document.querySelector('#content .playlist-row').click(), 0");
    ASSERT_TRUE(app.page_until(std::string(k_entries) + " === 'Alpha|Beta|Alpha'")) << app.page(k_entries);
    gtk_widget_grab_focus(GTK_WIDGET(app.shell->page_services().shown_page()));
    app.page("document.querySelector('#content .playlist-entry').focus(), 0");
    app.press(GDK_KEY_Down, GDK_MOD1_MASK);
    ASSERT_TRUE(app.page_until(std::string(k_entries) + " === 'Beta|Alpha|Alpha'")) << app.page(k_entries);
    EXPECT_TRUE(app.page_until("document.activeElement.dataset.index === '1' && document.activeElement.querySelector('.title').textContent === 'Alpha'"));
    // Dragged: the last entry dropped on the upper half of the first.
    app.page(R"((function() {
        var rows = document.querySelectorAll('#content .playlist-entry');
        var data = new DataTransfer();
        var top = rows[0].getBoundingClientRect();
        rows[2].dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: data }));
        rows[0].dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data, clientY: top.top + 2 }));
        rows[0].dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data, clientY: top.top + 2 }));
        rows[2].dispatchEvent(new DragEvent('dragend', { bubbles: true, dataTransfer: data }));
        return 0;
    })())");
    ASSERT_TRUE(app.page_until(std::string(k_entries) + " === 'Alpha|Beta|Alpha'")) << app.page(k_entries);
    app.page("document.querySelector('#content .playlist-entry').focus(), 0");
    app.press(GDK_KEY_Down, GDK_MOD1_MASK);
    ASSERT_TRUE(app.page_until(std::string(k_entries) + " === 'Beta|Alpha|Alpha'")) << app.page(k_entries);
    EXPECT_EQ(query(home.database(), "SELECT group_concat(title, ',') FROM (SELECT title FROM playlist_entries ORDER BY position)"), "Beta,Alpha,Alpha\n");
    app.screenshot("application-playlist");

    // Play all: each video plays to its end and the next follows by
    // itself; the queue shows where it is; after the last, the library.
    app.page("document.querySelector('#content .playlist-tools .primary').click(), 0");
    ASSERT_TRUE(app.page_until("document.getElementById('player').hidden === false && document.getElementById('player-title').textContent === 'Beta'"))
        << app.log.all_lines();
    EXPECT_TRUE(app.page_until("document.getElementById('player-queue').hidden === false && document.getElementById('player-queue-title').textContent === 'Evening · 1 of 3'"));
    app.page("document.getElementById('player').style.bottom = Math.max(0, innerHeight - 1000) + 'px', 0");
    app.screenshot("application-playlist-queue");
    EXPECT_TRUE(app.page_until("document.getElementById('player-queue-title').textContent === 'Evening · 2 of 3' && document.getElementById('player-title').textContent === 'Alpha'"));
    EXPECT_TRUE(app.page_until("document.getElementById('player-queue-title').textContent === 'Evening · 3 of 3'"));
    EXPECT_TRUE(app.page_until("document.getElementById('player').hidden === true"));
    EXPECT_TRUE(test::pump_until([&] {
        return query(home.database(), "SELECT i.file_name, w.finished FROM watch_sessions w JOIN items i ON i.id = w.item_id ORDER BY w.id")
            == "Beta.mp4|1\nAlpha.mp4|1\nAlpha.mp4|1\n";
    })) << query(home.database(), "SELECT i.file_name, w.finished FROM watch_sessions w JOIN items i ON i.id = w.item_id ORDER BY w.id");

    // Saved as M3U8 beside the videos, then imported again: the same
    // entries, tied to the same videos.
    auto const saved = home.path / "Videos" / "Evening.m3u8";
    g_setenv("ZENTU_PANEL_ANSWER", saved.c_str(), TRUE);
    app.page("Array.from(document.querySelectorAll('#content .playlist-tools button')).find(function(b) { return b.textContent === 'Export M3U8…'; }).click(), 0");
    ASSERT_TRUE(app.page_until("document.getElementById('notice').textContent === 'Playlist saved: " + saved.string() + "'")) << app.log.all_lines();
    std::ifstream file(saved, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "#EXTM3U\n#EXTINF:1,Beta\nBeta.mp4\n#EXTINF:1,Alpha\nAlpha.mp4\n#EXTINF:1,Alpha\nAlpha.mp4\n");
    app.page("back(), 0");
    ASSERT_TRUE(app.page_until("document.querySelectorAll('#content .playlist-row').length === 1"));
    app.page("Array.from(document.querySelectorAll('#content .playlist-tools button')).find(function(b) { return b.textContent === 'Import M3U…'; }).click(), 0");
    ASSERT_TRUE(app.page_until("lists.all.length === 2 && lists.current !== null && lists.current.id === lists.open && lists.open !== " + first))
        << app.log.all_lines();
    g_unsetenv("ZENTU_PANEL_ANSWER");
    EXPECT_TRUE(app.page_until(std::string(k_entries) + " === 'Beta|Alpha|Alpha' && document.querySelectorAll('#content .playlist-entry.unavailable').length === 0"));
    EXPECT_EQ(app.page("document.getElementById('notice').textContent"), "Imported “Evening”: 3 entries.");
    EXPECT_EQ(query(home.database(), "SELECT count(*), count(DISTINCT entries) FROM (SELECT group_concat(item_id || ':' || title || ':' || duration, ',') AS entries "
                                     "FROM (SELECT * FROM playlist_entries ORDER BY playlist_id, position) GROUP BY playlist_id)"),
        "2|1\n");

    // A file another program wrote: CRLF, a stream, a file that is gone,
    // a Windows path, a line that is not UTF-8. The rest is imported, the
    // gone file is shown missing, and the notice names the line.
    std::ofstream(home.path / "Mixed.m3u", std::ios::binary) << "#EXTM3U\r\n#EXTINF:-1,Radio\r\nhttp://example.org/live\r\nVideos/Gone.mp4\r\nVideos/caf\xE9.mp4\r\nVideos\\Alpha.mp4\r\n";
    g_setenv("ZENTU_PANEL_ANSWER", (home.path / "Mixed.m3u").c_str(), TRUE);
    app.page("back(), 0");
    ASSERT_TRUE(app.page_until("document.querySelectorAll('#content .playlist-row').length === 2"));
    app.page("Array.from(document.querySelectorAll('#content .playlist-tools button')).find(function(b) { return b.textContent === 'Import M3U…'; }).click(), 0");
    ASSERT_TRUE(app.page_until("lists.current !== null && lists.current.name === 'Mixed' && document.querySelectorAll('#content .playlist-entry').length === 3")) << app.log.all_lines();
    g_unsetenv("ZENTU_PANEL_ANSWER");
    EXPECT_EQ(app.page(k_entries), "Radio|Gone.mp4|Alpha");
    EXPECT_EQ(app.page("Array.from(document.querySelectorAll('#content .playlist-entry .entry-state')).map(function(e) { return e.textContent; }).join('|')"), "Stream|Missing|");
    EXPECT_EQ(app.page("document.getElementById('notice').textContent"), "Imported “Mixed”: 3 entries. Left out: line 5 (not UTF-8).");
    app.screenshot("application-playlist-import");

    // Delete… asks first; Cancel keeps it, Delete removes it.
    app.page("Array.from(document.querySelectorAll('#content .playlist-tools button')).find(function(b) { return b.textContent === 'Delete…'; }).click(), 0");
    ASSERT_TRUE(app.page_until("document.getElementById('playlist-ask').hidden === false"));
    EXPECT_EQ(app.page("document.getElementById('playlist-ask-title').textContent"), "Delete “Mixed”?");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.page_until("document.getElementById('playlist-ask').hidden === true"));
    EXPECT_EQ(app.page("String(lists.all.length)"), "3");
    app.page("Array.from(document.querySelectorAll('#content .playlist-tools button')).find(function(b) { return b.textContent === 'Delete…'; }).click(), 0");
    app.page("document.getElementById('playlist-ask-ok').click(), 0");
    EXPECT_TRUE(app.page_until("lists.all.length === 2 && document.querySelectorAll('#content .playlist-row').length === 2"));
    EXPECT_EQ(query(home.database(), "SELECT count(*) FROM playlists"), "2\n");

    // Messages that name no playlist or entry, or no list of videos, are
    // logged and change nothing.
    app.page("post({ kind: 'playlist_move', id: 999, entry: 1, to: 0 }), post({ kind: 'playlist_add', id: 1, ids: 5 }), post({ kind: 'playlist_play', id: 999, shuffle: 0 }), 0");
    EXPECT_TRUE(app.log.wait_for("output: playlist not changed: no such playlist or entry, or no name")) << app.log.all_lines();
    EXPECT_TRUE(app.log.wait_for("output: page message ignored: playlist_add without a list of ids")) << app.log.all_lines();
    EXPECT_EQ(query(home.database(), "SELECT count(*) FROM playlist_entries"), "6\n");
    EXPECT_EQ(app.page("String(document.getElementById('player').hidden)"), "true");

    // A whole folder: its videos show, and its button adds them all.
    app.page("setView('folders'), state.folder = { loc: state.locations[0].id, path: '' }, render(), 0");
    ASSERT_TRUE(app.page_until("document.querySelectorAll('#content .card').length === 2")) << app.log.all_lines();
    app.page("Array.from(document.querySelectorAll('#content .export-row button')).find(function(b) { return b.textContent === 'Add to playlist…'; }).click(), 0");
    ASSERT_TRUE(app.page_until("document.getElementById('playlist-pick').hidden === false && document.querySelectorAll('#playlist-pick-list button').length === 2"));
    EXPECT_EQ(app.page("document.getElementById('playlist-pick-what').textContent"), "Videos · 2 videos");
    app.screenshot("application-playlist-add");
    app.page("document.querySelector('#playlist-pick-list button').click(), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('notice').textContent === 'Added 2 videos to Evening.'"));
    EXPECT_EQ(query(home.database(), "SELECT count(*) FROM playlist_entries"), "8\n");

    // A long playlist is drawn in steps as it scrolls.
    {
        std::ofstream list(home.path / "Long.m3u");
        for (int i = 0; i < 300; ++i)
            list << "Videos/Alpha.mp4\n";
    }
    g_setenv("ZENTU_PANEL_ANSWER", (home.path / "Long.m3u").c_str(), TRUE);
    app.page("post({ kind: 'playlist_import' }), 0");
    ASSERT_TRUE(app.page_until("lists.current !== null && lists.current.name === 'Long' && state.view === 'playlists'")) << app.log.all_lines();
    g_unsetenv("ZENTU_PANEL_ANSWER");
    EXPECT_TRUE(app.page_until("document.querySelectorAll('#content .playlist-entry').length === RENDER_STEP"));
    app.page("document.getElementById('content').scrollTop = 1e9, document.getElementById('content').dispatchEvent(new Event('scroll')), 0");
    EXPECT_TRUE(app.page_until("document.querySelectorAll('#content .playlist-entry').length === 300 && document.querySelectorAll('#content .playlist-entry.unavailable').length === 0"));
}

namespace {

// A phone's browser: a second web view of its own (own context, so its own
// local storage), 360×640, that loads the remote control's page from the
// application's server over loopback.
class PhoneView {
public:
    PhoneView()
    {
        m_context = webkit_web_context_new_ephemeral();
        view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(m_context));
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(m_window), 360, 640);
        gtk_window_move(GTK_WINDOW(m_window), 900, 0);
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(view));
        gtk_widget_show_all(m_window);
    }
    ~PhoneView()
    {
        gtk_widget_destroy(m_window);
        g_object_unref(m_context);
    }
    void open(std::string const& url) { webkit_web_view_load_uri(view, url.c_str()); }
    std::string page(std::string const& expression) { return test::page_value(view, expression); }
    bool page_until(std::string const& expression)
    {
        return test::pump_until([&] { return page(expression) == "true"; });
    }
    // What the view shows, as a PNG among the artifacts.
    void screenshot(std::string const& name)
    {
        test::pump_for(400ms);
        struct Shot {
            bool done = false;
            cairo_surface_t* surface = nullptr;
        } shot;
        webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* shot = static_cast<Shot*>(data);
                shot->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                shot->done = true;
            },
            &shot);
        test::pump_until([&] { return shot.done; });
        ASSERT_TRUE(shot.surface);
        EXPECT_EQ(cairo_image_surface_get_width(shot.surface), 360);
        std::filesystem::create_directories(ZENTU_GUI_ARTIFACTS);
        EXPECT_EQ(cairo_surface_write_to_png(shot.surface, (std::string(ZENTU_GUI_ARTIFACTS "/") + name + ".png").c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(shot.surface);
    }

    WebKitWebView* view;

private:
    WebKitWebContext* m_context;
    GtkWidget* m_window;
};

}

// The remote control's page, loaded by a phone's browser from the
// application's own server: it pairs with the code the window shows,
// plays a video of the list in the application's player, pauses it, keeps
// its token for the next visit, and finds the server again after it
// restarted.
TEST(Application, ThePhonePagePairsAndPlaysInTheApplication)
{
    Home home;
    add_long_video(home, "Long Film.mp4");
    home.add("Show/Season 1/Show.S01E02.mkv", "mkv");
    home.add("Show/Season 1/Show.S01E01.Pilot.mkv", "mkv");
    AppRun app(home);
    ASSERT_TRUE(app.page_until("state.items.length === 3 && remote.settings !== null")) << app.log.all_lines();
    guint16 port = zentu::test::TakenPort().port;
    ASSERT_NE(port, 0);
    std::string p = std::to_string(port);
    app.page("document.getElementById('remote-button').click(), 0");
    app.page("document.getElementById('remote-port').value = '" + p + "', document.getElementById('remote-apply').click(), 0");
    ASSERT_TRUE(app.page_until("remote.settings.port === " + p + " && remote.settings.state === 'listening'")) << app.log.all_lines();
    std::string code = app.page("document.getElementById('remote-code').textContent.replace(' ', '')");
    ASSERT_EQ(code.size(), 6u) << code;
    // The sheet tells where a phone finds the page.
    EXPECT_EQ(app.page("document.getElementById('remote-pages').textContent"), "http://127.0.0.1:" + p + "/");
    app.screenshot("application-remote-sheet");

    PhoneView phone;
    phone.open("http://127.0.0.1:" + p + "/");
    ASSERT_TRUE(phone.page_until("document.getElementById('pair').hidden === false && document.getElementById('status').hidden")) << app.log.all_lines();
    phone.screenshot("remote-page-pairing");
    // A wrong code is told, with the tries left.
    phone.page("document.getElementById('pair-code').value = '" + std::string(code == "000000" ? "111111" : "000000") + "', document.getElementById('pair-button').click(), 0");
    EXPECT_TRUE(phone.page_until("document.getElementById('pair-message').textContent === 'wrong code (4 tries left)'"))
        << phone.page("document.getElementById('pair-message').textContent");
    phone.page("document.getElementById('pair-code').value = '" + code + "', document.getElementById('pair-button').click(), 0");
    ASSERT_TRUE(phone.page_until("document.getElementById('remote').hidden === false && document.querySelectorAll('#list li').length === 3"))
        << app.log.all_lines();
    constexpr char k_list[] = "Array.from(document.querySelectorAll('#list li')).map(function(li) { "
                              "return li.querySelector('.item-title').textContent + ' / ' + li.querySelector('.item-detail').textContent; }).join(' | ')";
    EXPECT_EQ(phone.page(k_list), "Long Film / 3:00 | Show S01E01 Pilot / Show · S01E01 · Pilot · 0:01 | Show S01E02 / Show · S01E02 · 0:01");
    EXPECT_EQ(phone.page("document.getElementById('now-title').textContent"), "Nothing is playing");
    EXPECT_EQ(phone.page("String(localStorage.getItem('remote-token').length)"), "64");
    EXPECT_TRUE(app.page_until("document.querySelectorAll('#remote-peers li button').length === 1"));
    app.page("closeSheets(), 0");

    // The shows, and a show's episodes in order; a search of the library.
    phone.page("document.getElementById('tab-shows').click(), 0");
    EXPECT_TRUE(phone.page_until(std::string(k_list) + " === 'Show / 1 season · 2 episodes'")) << phone.page(k_list);
    phone.page("document.querySelector('#list li button').click(), 0");
    EXPECT_TRUE(phone.page_until("document.getElementById('list-title').textContent === 'Show' && document.querySelectorAll('#list li').length === 2"));
    EXPECT_EQ(phone.page(k_list), "Show S01E01 Pilot / S01E01 · Pilot · 0:01 | Show S01E02 / S01E02 · 0:01");
    phone.screenshot("remote-page-show");
    phone.page("document.getElementById('tab-library').click(), 0");
    phone.page("var s = document.getElementById('search'); s.value = 'FILM'; s.dispatchEvent(new Event('input')), 0");
    EXPECT_TRUE(phone.page_until(std::string(k_list) + " === 'Long Film / 3:00'")) << phone.page(k_list);

    // A tap on the video plays it in the application; the page shows it.
    phone.page("document.querySelector('#list li button').click(), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('player').hidden === false && document.getElementById('video').currentTime > 0.5"))
        << app.log.all_lines();
    EXPECT_TRUE(phone.page_until("document.getElementById('now-title').textContent === 'Long Film' && "
                                 "document.getElementById('toggle').classList.contains('playing') && "
                                 "document.querySelector('#list li').classList.contains('current')"));
    EXPECT_TRUE(phone.page_until("Number(document.getElementById('seek').max) >= 60"));
    phone.screenshot("remote-page");
    phone.page("document.getElementById('toggle').click(), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('video').paused === true"));
    EXPECT_TRUE(phone.page_until("document.getElementById('toggle').getAttribute('aria-label') === 'Play' && "
                                 "document.getElementById('now-detail').textContent === 'Paused'"));

    // The server moves to another port: the page says it lost the
    // connection and keeps trying; back on its port, the page connects
    // again and pairs with its token.
    guint16 other = zentu::test::TakenPort().port;
    app.page("document.getElementById('remote-button').click(), 0");
    app.page("document.getElementById('remote-port').value = '" + std::to_string(other) + "', document.getElementById('remote-apply').click(), 0");
    ASSERT_TRUE(app.page_until("remote.settings.port === " + std::to_string(other) + " && remote.settings.state === 'listening'"))
        << app.page("JSON.stringify(remote.settings) + document.getElementById('notice').textContent") << app.log.all_lines();
    EXPECT_TRUE(phone.page_until("document.getElementById('status').hidden === false && "
                                 "document.getElementById('status').textContent === 'Disconnected — retrying'"));
    phone.screenshot("remote-page-disconnected");
    app.page("document.getElementById('remote-port').value = '" + p + "', document.getElementById('remote-apply').click(), 0");
    ASSERT_TRUE(app.page_until("remote.settings.port === " + p + " && remote.settings.state === 'listening'")) << app.log.all_lines();
    app.page("closeSheets(), 0");
    EXPECT_TRUE(phone.page_until("document.getElementById('status').hidden && document.getElementById('remote').hidden === false && "
                                 "document.getElementById('now-detail').textContent === 'Paused'"))
        << app.log.all_lines();

    // A later visit pairs by the token, without the code.
    phone.page("location.reload(), 0");
    EXPECT_TRUE(phone.page_until("document.getElementById('remote').hidden === false && document.querySelectorAll('#list li').length === 3"));
    EXPECT_EQ(query(home.database(), "SELECT count(*) FROM remote_peers"), "1\n");
    phone.page("document.getElementById('stop').click(), 0");
    EXPECT_TRUE(app.page_until("document.getElementById('player').hidden === true"));
    EXPECT_TRUE(phone.page_until("document.getElementById('now-title').textContent === 'Nothing is playing'"));

    // The dark scheme of the desktop reaches the page too.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    test::pump_for(500ms);
    if (phone.page("String(matchMedia('(prefers-color-scheme: dark)').matches)") == "true") {
        EXPECT_EQ(phone.page("getComputedStyle(document.body).backgroundColor"), "rgb(18, 18, 20)");
    }
    phone.page("document.getElementById('tab-shows').click(), 0");
    phone.screenshot("remote-page-dark");
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
}
