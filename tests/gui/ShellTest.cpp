#include "app/DesktopShell.h"
#include "frontend/ModuleLoader.h"
#include "interpreter/Interpretation.h"
#include "layout/ContentLayout.h"
#include "platform/gtk/GtkBoxViews.h"
#include "platform/gtk/GtkFrameClock.h"
#include "services/HeadlessFilePanels.h"
#include "webview/PageServices.h"
#include "GuiSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace zentu;
using namespace std::chrono_literals;

// From GDK's X11 backend, declared here rather than through its header,
// whose X11 macros clash with the test framework's names.
extern "C" gboolean gdk_x11_screen_supports_net_wm_hint(GdkScreen* screen, GdkAtom property);

namespace {

// The application in its window, made from one program (the last module;
// the others are empty) and the test pages. This thread is the main
// thread.
class ShellRun {
public:
    explicit ShellRun(std::string const& program, std::shared_ptr<FilePanels> panels = std::make_shared<HeadlessFilePanels>())
    {
        gchar* folder = g_dir_make_tmp("zentu-shell-XXXXXX", nullptr);
        m_folder = folder;
        g_free(folder);
        auto resources = m_folder / "resources";
        for (auto const& name : application_module_names()) {
            std::filesystem::create_directories((resources / name).parent_path());
            std::ofstream(resources / (name + ".php")) << (name == "app" ? program : "");
        }
        for (auto const& page : std::filesystem::directory_iterator(ZENTU_GUI_RESOURCES))
            std::filesystem::copy_file(page.path(), resources / page.path().filename());
        std::filesystem::create_directories(m_folder / "data");

        m_context = webkit_web_context_new_ephemeral();
        DesktopShell::Settings settings;
        settings.resources_folder = resources;
        settings.data_folder = m_folder / "data";
        settings.web_context = m_context;
        settings.panels = std::move(panels);
        settings.terminate = [this] { ++terminated; };
        shell = std::make_unique<DesktopShell>(std::move(settings));
        shell->launch();
    }
    ~ShellRun()
    {
        shell->application().wind_down();
        shell.reset();
        g_object_unref(m_context);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    GtkWidget* window() const { return GTK_WIDGET(shell->window()); }
    LayoutBox& root() const { return *shell->content_layout()->root_layout_box(); }
    Rect content() const { return shell->content_layout()->root_click_view()->superview()->frame(); }
    // Where GTK placed a view's widget, relative to its superview's.
    static Rect placement(BoxView const& view)
    {
        GtkAllocation own;
        gtk_widget_get_allocation(dynamic_cast<GtkBoxView const&>(view).widget(), &own);
        GtkAllocation parent {};
        if (view.superview())
            gtk_widget_get_allocation(dynamic_cast<GtkBoxView const&>(*view.superview()).widget(), &parent);
        return { double(own.x - parent.x), double(own.y - parent.y), double(own.width), double(own.height) };
    }
    // Runs a script in the page the program shows.
    void in_page(std::string const& script)
    {
        webkit_web_view_evaluate_javascript(shell->page_services().shown_page(), script.c_str(), -1, nullptr, nullptr,
            nullptr, nullptr, nullptr);
    }
    bool wait_for(std::string const& line) { return log.wait_for(line); }
    // The program the next restart loads.
    void set_program(std::string const& program) { std::ofstream(m_folder / "resources" / "app.php") << program; }
    std::filesystem::path const& folder() const { return m_folder; }

    test::LogCapture log;
    std::unique_ptr<DesktopShell> shell;
    int terminated { 0 };

private:
    std::filesystem::path m_folder;
    WebKitWebContext* m_context { nullptr };
};

// A page in a box under a 25-point bar; the page's messages drive the rest.
constexpr char k_page_program[] = R"(
$layout = $object->get_layout();
$bar = $layout->make(0, ['set_width' => 100, 'width_type' => 1, 'set_height' => 25]);
$page = $layout->make(0, ['set_width' => 100, 'width_type' => 1, 'height_type' => 2]);
$web = $page->assign_web_view(0);
$web->init_messages(function($message) {
    $object->log($message);
    if ($message['kind'] == 'loaded') {
        $object->send_result('hello page');
    }
    if ($message['kind'] == 'animate') {
        $bar->set_box(['set_width' => 50, 'width_type' => 1, 'set_height' => 25]);
        $bar->animate(1/2, [1/4, 1/10, 1/4, 1], [], function() { $object->log('animation done'); });
    }
    if ($message['kind'] == 'index') {
        $object->set_app_property('indexing_in_progress', true);
        $object->log('indexing');
    }
    if ($message['kind'] == 'quit') {
        $object->quit_application();
    }
    if ($message['kind'] == 'quit warning') {
        $object->set_app_property('indexing_in_progress', false);
        $object->log('indexing done');
    }
});
$web->load_file('shell');
)";

}

TEST(Shell, TheProgramBuildsItsLayoutAndTalksWithItsPageInTheWindow)
{
    ShellRun run(k_page_program);
    // Invisible while the program starts.
    EXPECT_FALSE(run.shell->revealed());
    EXPECT_EQ(gtk_widget_get_opacity(run.window()), 0);
    ASSERT_TRUE(run.wait_for(R"(output: {"kind":"loaded","nested":{"list":[1,"two",{"deep":"yes"}],"size":[1040,1455]}})"))
        << run.log.all_lines();
    // "send_result" reaches the page that talks with the program.
    EXPECT_TRUE(run.wait_for(R"(output: {"kind":"received","text":"hello page"})")) << run.log.all_lines();

    // Hidden until the reveal, then laid out to the window's size.
    EXPECT_TRUE(test::pump_until([&] { return run.shell->revealed(); }));
    EXPECT_EQ(gtk_widget_get_opacity(run.window()), 1);
    Rect window = run.content();
    EXPECT_EQ(window.width, 1040);
    EXPECT_EQ(window.height, 1480);
    auto& page = *run.root().children().at(1);
    EXPECT_EQ(page.main_view()->frame(), (Rect { 0, 25, 1040, 1455 }));

    // A resize lays the whole tree out again, without animation.
    gtk_window_resize(GTK_WINDOW(run.window()), 800, 600);
    EXPECT_TRUE(test::pump_until([&] { return page.main_view()->frame() == Rect { 0, 25, 800, 575 }; }))
        << page.main_view()->frame().width << "x" << page.main_view()->frame().height;
    EXPECT_TRUE(test::pump_until([&] { return ShellRun::placement(*page.main_view()) == Rect { 0, 25, 800, 575 }; }));

    // The window shows the page: kept as a test artifact. The web process
    // paints in its own time after the resize (long on a loaded machine),
    // so the check waits for the page's colour rather than a fixed while.
    GdkWindow* gdk_window = gtk_widget_get_window(run.window());
    guchar colour[3] = { 0, 0, 0 };
    auto shows_the_page = [&] {
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_window, 0, 0, 800, 600);
        if (!shot)
            return false;
        std::filesystem::create_directories(ZENTU_GUI_ARTIFACTS);
        gdk_pixbuf_save(shot, ZENTU_GUI_ARTIFACTS "/shell-window.png", "png", nullptr, nullptr);
        guchar const* pixel = gdk_pixbuf_get_pixels(shot) + 300 * gdk_pixbuf_get_rowstride(shot)
            + 400 * gdk_pixbuf_get_n_channels(shot);
        std::copy(pixel, pixel + 3, colour);
        g_object_unref(shot);
        auto near = [](guchar value, int expected) { return std::abs(int(value) - expected) <= 8; };
        return near(colour[0], 32) && near(colour[1], 160) && near(colour[2], 96);
    };
    EXPECT_TRUE(test::pump_until(shows_the_page)) << "colour at (400, 300): " << int(colour[0]) << ", " << int(colour[1])
                                                   << ", " << int(colour[2]);

    // An animation moves the boxes along the curve over frames of the
    // window's clock, and calls its completion once.
    unsigned long const frames_before = run.shell->frame_clock()->ticked_frames();
    run.in_page("post({ kind: 'animate' })");
    ASSERT_TRUE(run.wait_for("output: animation done")) << run.log.all_lines();
    test::pump_for(300ms);
    EXPECT_EQ(run.log.count("output: animation done"), 1);
    EXPECT_GT(run.shell->frame_clock()->ticked_frames() - frames_before, 5u);
    auto& bar = *run.root().children().at(0);
    EXPECT_EQ(bar.main_view()->frame(), (Rect { 0, 0, 400, 25 }));
    EXPECT_TRUE(test::pump_until([&] { return ShellRun::placement(*bar.main_view()) == Rect { 0, 0, 400, 25 }; }));
}

// A window manager on the virtual display, for as long as it lives: only a
// window manager puts a window in full screen.
class WindowManager {
public:
    WindowManager()
    {
        gchar* argv[] = { const_cast<gchar*>("openbox"), const_cast<gchar*>("--sm-disable"), nullptr };
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                nullptr, &m_pid, &error)) {
            ADD_FAILURE() << "no window manager (scripts/setup installs openbox): " << error->message;
            g_error_free(error);
            return;
        }
        GdkScreen* screen = gdk_screen_get_default();
        EXPECT_TRUE(test::pump_until([&] { return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN")); }, 20s));
    }
    ~WindowManager()
    {
        if (!m_pid)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        g_spawn_close_pid(m_pid);
    }

private:
    GPid m_pid { 0 };
};

TEST(Shell, FullScreenCallsTheProgramsCallbacks)
{
    WindowManager manager;
    ShellRun run(R"(
$object->assign_global_callback('fullscreen', function() { $object->log('entered full screen'); });
$object->assign_global_callback('exit_fullscreen', function() { $object->log('left full screen'); });
$object->log('callbacks set');
)");
    ASSERT_TRUE(run.wait_for("output: callbacks set")) << run.log.all_lines();
    ASSERT_TRUE(test::pump_until([&] { return run.shell->revealed(); }));
    // F11 toggles full screen.
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(run.window())));
    key->key.keyval = GDK_KEY_F11;
    gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(run.window(), key);
    gdk_event_free(key);
    EXPECT_TRUE(run.wait_for("output: entered full screen")) << run.log.all_lines();
    gtk_window_unfullscreen(GTK_WINDOW(run.window()));
    EXPECT_TRUE(run.wait_for("output: left full screen")) << run.log.all_lines();
    test::pump_for(200ms);
    EXPECT_EQ(run.log.count("output: entered full screen"), 1);
    EXPECT_EQ(run.log.count("output: left full screen"), 1);
}

TEST(Shell, QuittingWhileIndexingIsRefusedAndThePageIsWarned)
{
    ShellRun run(k_page_program);
    ASSERT_TRUE(run.wait_for(R"(output: {"kind":"received","text":"hello page"})")) << run.log.all_lines();
    run.in_page("post({ kind: 'index' })");
    ASSERT_TRUE(run.wait_for("output: indexing")) << run.log.all_lines();

    // The program's own quit is refused as well, and the page is told.
    run.in_page("post({ kind: 'quit' })");
    EXPECT_TRUE(run.wait_for(R"(output: {"kind":"quit warning","data":1})")) << run.log.all_lines();
    EXPECT_TRUE(run.log.logged("quit refused: indexing in progress"));
    EXPECT_EQ(run.terminated, 0);
    ASSERT_TRUE(run.wait_for("output: indexing done")) << run.log.all_lines();

    // So is closing the window, every time until the program clears the
    // property.
    run.in_page("post({ kind: 'index' })");
    ASSERT_TRUE(test::pump_until([&] { return run.log.count("output: indexing") == 2; })) << run.log.all_lines();
    gtk_window_close(GTK_WINDOW(run.window()));
    EXPECT_TRUE(test::pump_until([&] { return run.log.count(R"(output: {"kind":"quit warning","data":1})") == 2; })) << run.log.all_lines();
    EXPECT_EQ(run.terminated, 0);
    ASSERT_TRUE(test::pump_until([&] { return run.log.count("output: indexing done") == 2; })) << run.log.all_lines();

    // Once the program has cleared it, closing the window ends the
    // application.
    gtk_window_close(GTK_WINDOW(run.window()));
    EXPECT_TRUE(test::pump_until([&] { return run.terminated == 1; }));
}

TEST(Shell, ARestartedProgramFindsTheRootsItemInATreeOfItsOwn)
{
    // Each run makes one box: after the restart the tree holds the new
    // run's box alone, under the root item the new run was given.
    ShellRun run(R"(
$object->log('layout ' . $object->typeof($object->get_layout()));
$object->get_layout()->make(0, ['set_width' => 10, 'set_height' => 10]);
)");
    ASSERT_TRUE(run.wait_for("output: layout array")) << run.log.all_lines();
    ASSERT_TRUE(test::pump_until([&] { return run.root().children().size() == 1; }));
    std::weak_ptr<LayoutBox> first = run.root().children().front();
    run.shell->application().request_restart();
    ASSERT_TRUE(test::pump_until([&] { return run.log.count("output: layout array") == 2; })) << run.log.all_lines();
    EXPECT_FALSE(run.log.logged("service not present : layout")) << run.log.all_lines();
    ASSERT_TRUE(test::pump_until([&] { return run.root().children().size() == 1 && first.expired(); }));
    test::pump_for(200ms);
    EXPECT_EQ(run.root().children().size(), 1u);
}

TEST(Shell, TheStarterApplicationListsTheVideosOfTheHomeFolder)
{
    // The application as shipped, as a user starts it: its own process,
    // with a home folder holding one short video.
    gchar* made = g_dir_make_tmp("zentu-home-XXXXXX", nullptr);
    std::filesystem::path home = made;
    g_free(made);
    std::filesystem::create_directories(home / "Videos");
    std::filesystem::create_directories(home / "data");
    std::string video = (home / "Videos" / "Holiday.ogv").string();
    std::string pipeline = "gst-launch-1.0 -q videotestsrc num-buffers=30 ! video/x-raw,width=160,height=120 ! theoraenc ! oggmux ! filesink location=\"" + video + "\"";
    ASSERT_EQ(std::system(pipeline.c_str()), 0);

    gchar** envp = g_get_environ();
    envp = g_environ_setenv(envp, "HOME", home.c_str(), TRUE);
    envp = g_environ_setenv(envp, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
    envp = g_environ_setenv(envp, "XDG_DATA_HOME", (home / "share").c_str(), TRUE);
    envp = g_environ_setenv(envp, "XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
    std::string data = (home / "data").string();
    gchar* argv[] = { const_cast<gchar*>(ZENTU_BINARY), const_cast<gchar*>("--data-dir"), data.data(),
        const_cast<gchar*>("--timeout"), const_cast<gchar*>("60"), nullptr };
    GPid pid = 0;
    gint error_fd = -1;
    bool started = g_spawn_async_with_pipes(nullptr, argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
        nullptr, nullptr, &error_fd, nullptr);
    g_strfreev(envp);
    ASSERT_TRUE(started);

    // Its log, read as it comes.
    std::string log;
    GIOChannel* channel = g_io_channel_unix_new(error_fd);
    g_io_channel_set_flags(channel, G_IO_FLAG_NONBLOCK, nullptr);
    auto read_log = [&] {
        gchar* line = nullptr;
        while (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) == G_IO_STATUS_NORMAL) {
            log += line;
            g_free(line);
        }
        return log.find("output: the page shows 1 videos") != std::string::npos;
    };
    EXPECT_TRUE(test::pump_until(read_log)) << log;

    // The window with its list, kept as a test artifact.
    test::pump_for(1000ms);
    GdkWindow* screen = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(screen, 0, 0, gdk_window_get_width(screen), gdk_window_get_height(screen));
    ASSERT_TRUE(shot);
    std::filesystem::create_directories(ZENTU_GUI_ARTIFACTS);
    EXPECT_TRUE(gdk_pixbuf_save(shot, ZENTU_GUI_ARTIFACTS "/starter-application.png", "png", nullptr, nullptr));
    g_object_unref(shot);

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    g_spawn_close_pid(pid);
    read_log();
    g_io_channel_unref(channel);
    close(error_fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    std::error_code error;
    std::filesystem::remove_all(home, error);
}

TEST(Shell, OddArgumentsGetDefinedAnswers)
{
    // Missing, mistyped and surplus arguments to every layout and web view
    // function: the program goes on to its end, and an easing that is not
    // four numbers still completes.
    ShellRun run(R"(
$layout = $object->get_layout();
$layout->raise_child();
$layout->make();
$b = $layout->make(0, ['set_width' => 'wide', 'set_rectangle' => [1], 'rectangle_type' => 'x', 'string_content' => 5, 'overflow' => 1], 1, 2, 3);
$c = $layout->make(0, ['set_width' => 1/0, 'set_height' => -5, 'string_content' => 'text']);
$web = $c->assign_web_view('x');
$c->assign_web_view();
$web->load_file('../missing');
$web->load_file(['x']);
$web->evaluate();
$web->evaluate('1', 1, 'not a dictionary');
$web->set_zoom('big');
$c->animate('x', 'y', 'z', 'not a function');
$c->animate(1/10, [1, 2], [], function() { $object->log('short easing done'); });
$c->animate(1/10);
$b->set_box();
$b->calculate_layout();
$object->log('children ' . $layout->children()->length . ' ' . $b->children()->length);
)");
    EXPECT_TRUE(run.wait_for("output: children 3 0")) << run.log.all_lines();
    EXPECT_TRUE(run.wait_for("output: short easing done")) << run.log.all_lines();
    EXPECT_TRUE(run.log.logged("load file : no page resource named ../missing")) << run.log.all_lines();
    test::pump_for(300ms);
    EXPECT_EQ(run.log.count("output: short easing done"), 1);
}

namespace {

// Panels that stay on screen until the test answers them.
class HeldPanels final : public FilePanels {
public:
    void show_save_panel(SaveOptions const&, std::function<void(std::optional<std::string>)> done) override
    {
        m_saves.push_back(std::move(done));
    }
    void show_open_panel(OpenOptions const&, std::function<void(std::vector<std::string>)> done) override
    {
        m_opens.push_back(std::move(done));
    }
    // Counted only: the test answers the panels itself afterwards, to show
    // that an answer coming after the restart reaches nothing.
    void close_all() override { ++closings; }
    int closings { 0 };
    size_t shown() const { return m_saves.size() + m_opens.size(); }
    // As the user choosing `path` in each.
    void answer_all(std::string const& path)
    {
        for (auto& done : std::exchange(m_saves, {}))
            done(path);
        for (auto& done : std::exchange(m_opens, {}))
            done({ path });
    }

private:
    std::vector<std::function<void(std::optional<std::string>)>> m_saves;
    std::vector<std::function<void(std::vector<std::string>)>> m_opens;
};

// A loopback port on which connections are taken and never answered: a
// request to it stays in flight.
class SilentServer {
public:
    SilentServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_socket, 8) != 0
            || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback socket";
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { close(m_socket); }
    int port() const { return m_port; }

private:
    int m_socket { -1 };
    int m_port { 0 };
};

int free_port()
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

std::string filled(std::string text, std::vector<std::pair<std::string, std::string>> const& values)
{
    for (auto const& [name, value] : values) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    }
    return text;
}

// Everything a run can have going when the program restarts: a page that
// talks all the time, a live search, a WebSocket server, a request in
// flight, a panel on screen, an animation under way and a dispatched call.
constexpr char k_busy_program[] = R"(
$layout = $object->get_layout();
$page = $layout->make(0, ['set_width' => 100, 'width_type' => 1, 'height_type' => 2]);
$web = $page->assign_web_view(0);
$web->init_messages(function($message) {
    if ($message['kind'] == 'loaded') {
        $files->search->new_search('kMDItemFSName ENDSWITH %@', ['.txt'], ['SEARCHED'],
            function($items) { $object->log('first search'); }, function($items) { $object->log('first search update'); });
        $object->set_ws_server('127.0.0.1', PORT, function($state) { $object->log('first server'); });
        $object->request('SILENT', function($body) { $object->log('first request'); });
        $files->picker('', 0, 0, function($path) { $object->log('first panel'); });
        $page->set_box(['set_width' => 50, 'width_type' => 1, 'height_type' => 2]);
        /* Long enough that it ends only if the run it belongs to goes on. */
        $page->animate(30, [0, 0, 1, 1], [], function() { $object->log('first animation'); });
        $object->dispatch(function() { $object->log('first dispatch'); }, []);
        $object->log('first live');
    }
    if ($message['kind'] == 'tick') {
        $object->log('first tick');
    }
    if ($message['kind'] == 'restart') {
        $object->reload_app();
    }
});
$web->load_file('ticking');
)";

// The program after the restart builds its window again and talks with
// its page.
constexpr char k_next_program[] = R"(
$layout = $object->get_layout();
$bar = $layout->make(0, ['set_width' => 100, 'width_type' => 1, 'set_height' => 40]);
$page = $layout->make(0, ['set_width' => 100, 'width_type' => 1, 'height_type' => 2]);
$web = $page->assign_web_view(0);
$web->init_messages(function($message) {
    if ($message['kind'] == 'loaded') {
        $object->log('second loaded');
        $object->send_result('hello again');
    }
    if ($message['kind'] == 'received') {
        $object->log('second received ' . $message['text']);
    }
});
$web->load_file('ticking');
$object->set_ws_server('127.0.0.1', PORT, function($state) { $object->log('second server'); });
)";

}

TEST(Shell, ARestartLeavesTheEarlierRunBehindAndTheNewOneBuildsItsWindow)
{
    gchar* made = g_dir_make_tmp("zentu-searched-XXXXXX", nullptr);
    std::filesystem::path searched = made;
    g_free(made);
    g_setenv("XDG_CACHE_HOME", (searched / "cache").c_str(), TRUE);
    std::filesystem::create_directories(searched / "files");
    SilentServer silent;
    std::string const port = std::to_string(free_port());
    std::vector<std::pair<std::string, std::string>> const values {
        { "SEARCHED", (searched / "files").string() },
        { "SILENT", "http://127.0.0.1:" + std::to_string(silent.port()) + "/" },
        { "PORT", port },
    };
    auto panels = std::make_shared<HeldPanels>();
    ShellRun run(filled(k_busy_program, values), panels);
    ASSERT_TRUE(run.wait_for("output: first live")) << run.log.all_lines();
    ASSERT_TRUE(run.wait_for("output: first search")) << run.log.all_lines();
    ASSERT_TRUE(run.wait_for("output: first tick")) << run.log.all_lines();
    ASSERT_TRUE(test::pump_until([&] { return panels->shown() == 1; }));
    WebKitWebView* first_page = WEBKIT_WEB_VIEW(g_object_ref(run.shell->page_services().shown_page()));

    // The page asks for the restart; the next program is read from disk.
    run.set_program(filled(k_next_program, values));
    run.in_page("post({ kind: 'restart' })");
    ASSERT_TRUE(run.wait_for("restart app")) << run.log.all_lines();
    ASSERT_TRUE(run.wait_for("output: second loaded")) << run.log.all_lines();
    EXPECT_EQ(panels->closings, 1);
    EXPECT_TRUE(run.wait_for("output: second received hello again")) << run.log.all_lines();

    // The new run has the window to itself: its two boxes, laid out.
    EXPECT_EQ(run.root().children().size(), 2u);
    EXPECT_TRUE(test::pump_until([&] {
        auto const& children = run.root().children();
        return children.size() == 2 && children[1]->main_view()->frame() == Rect { 0, 40, 1040, 1440 };
    }));
    EXPECT_NE(run.shell->page_services().shown_page(), first_page);

    // Nothing of the earlier run answers any more: not its page, its
    // search, its panel, its animation or its request.
    long const ticks = run.log.count("output: first tick");
    std::ofstream(searched / "files" / "new.txt") << "x";
    panels->answer_all((searched / "files" / "new.txt").string());
    test::pump_for(2500ms);
    EXPECT_EQ(run.log.count("output: first tick"), ticks) << run.log.all_lines();
    for (auto const* line : { "output: first search update", "output: first panel", "output: first animation", "output: first request" })
        EXPECT_FALSE(run.log.logged(line)) << line << "\n" << run.log.all_lines();

    // ... and it winds down at once, without waiting for the request.
    EXPECT_TRUE(test::pump_until([&] { return run.shell->application().runs_left_behind() == 0; }, 5s));
    // Its page, brought back, reaches no program.
    std::string page = (run.folder() / "resources" / "ticking.html").string();
    gchar* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(first_page, uri);
    g_free(uri);
    test::pump_for(1500ms);
    EXPECT_EQ(run.log.count("output: first tick"), ticks);
    g_object_unref(first_page);

    std::error_code error;
    std::filesystem::remove_all(searched, error);
}

// A live search holds its run for as long as it watches, so it never ends
// by itself. Quitting ends it: the application winds down, and is torn down
// in this process (the main loop no longer turning) without waiting for
// anything the search left behind.
TEST(Shell, QuittingWithALiveSearchEndsTheSearchAndTheRunGoes)
{
    gchar* made = g_dir_make_tmp("zentu-searched-XXXXXX", nullptr);
    std::filesystem::path searched = made;
    g_free(made);
    g_setenv("XDG_CACHE_HOME", (searched / "cache").c_str(), TRUE);
    std::filesystem::create_directories(searched / "files");
    std::ofstream(searched / "files" / "one.txt") << "1";
    constexpr char program[] = R"(
$files->search->new_search('kMDItemFSName ENDSWITH %@', ['.txt'], ['SEARCHED'],
    function($items) { $object->log('found ' . $items->length); }, function($items) { $object->log('changed'); });
$files->search->new_search_b('kMDItemFSName ENDSWITH %@', ['.txt'], ['SEARCHED'], 0, 0);
)";
    auto run = std::make_unique<ShellRun>(filled(program, { { "SEARCHED", (searched / "files").string() } }));
    ASSERT_TRUE(run->wait_for("output: found 1")) << run->log.all_lines();
    EXPECT_FALSE(run->shell->application().executor().is_idle());
    EXPECT_TRUE(run->shell->application().wind_down());
    EXPECT_TRUE(run->shell->application().executor().is_idle());
    std::ofstream(searched / "files" / "two.txt") << "2";
    test::pump_for(1500ms);
    EXPECT_FALSE(run->log.logged("output: changed")) << run->log.all_lines();

    // A teardown that waited on the search would never return.
    std::mutex mutex;
    std::condition_variable gone;
    bool done = false;
    std::thread watch([&] {
        std::unique_lock lock(mutex);
        if (!gone.wait_for(lock, 30s, [&] { return done; })) {
            std::fprintf(stderr, "the application was not torn down within 30 s\n");
            std::abort();
        }
    });
    run.reset();
    {
        std::lock_guard guard(mutex);
        done = true;
    }
    gone.notify_all();
    watch.join();

    std::error_code error;
    std::filesystem::remove_all(searched, error);
}
