// The shipped application (resources/ of the source tree) in a real window,
// on a scratch home folder whose Videos folder holds copies of one short
// real video made by gst-launch-1.0 (copies, not links: the index knows a
// file by its inode).
//
//   first index   a home of `small` videos never indexed: from
//                 DesktopShell::launch() until the program logs that the
//                 page shows all of them; then until every card in view
//                 shows its thumbnail. While it indexes, the page measures
//                 round trips: it posts `ready` again (as after a reload)
//                 and times the arrival of the answer's `problem` message,
//                 one probe in flight at a time, every 100 ms
//   setup         the same home grown to `large` videos, indexed once
//                 (timed, not a figure of its own)
//   launch        the indexed `large` library: from launch() until the
//                 page's first task after the frame that followed its
//                 drawing of the grid (the page's wall clock against this
//                 process's); also until the unchanged rescan is done
//   keystroke     in the search field, one character at a time: from the
//                 input event until the page's first task after the frame
//                 that followed the redrawn result; the last one empties
//                 the field (the whole library again)
//   scroll        the grid scrolled 30 px a frame for 3 s from the top,
//                 cards drawn and thumbnails asked for as they come into
//                 view: frames over time, and the longest frame
//   memory        after the scroll: resident memory of this process and
//                 of the web engine's processes it started (RSS summed,
//                 and PSS summed, which counts shared pages once)
//   calendar      the watch log holds 1,000 sessions in one month (written
//                 into main.db after the setup); with the month before it
//                 shown, a click on "next month": from the click until the
//                 page's first task after the frame that followed the
//                 month's drawing, 9 times per launch; also until the
//                 program's answer arrived, and how long the page took
//                 to draw it
//
// Prints one JSON line: every run's figures and their medians.
//
// Each launch runs in a process of its own (the benchmark started again
// with --child), so that every one is a cold start and the memory is that
// of one application.
//
//   application_bench RESOURCES [runs] [large] [small]
//       (needs a display: xvfb-run -a application_bench resources 3)

#include "Figures.h"
#include "app/DesktopShell.h"
#include "objects/Log.h"
#include "services/HeadlessFilePanels.h"
#include "webview/PageServices.h"
#include "GuiSupport.h"

#include <gtk/gtk.h>
#include <sqlite3.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace zentu;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Indexing thousands of videos on a loaded machine takes minutes.
auto const k_deadline = std::chrono::seconds(std::getenv("ZENTU_BENCH_DEADLINE") ? std::atoi(std::getenv("ZENTU_BENCH_DEADLINE")) : 900);

bool pump_until(std::function<bool()> const& done) { return test::pump_until(done, k_deadline); }

// Where the benchmark is, on stderr: a run takes minutes.
void stage(char const* what)
{
    std::fprintf(stderr, "application_bench: %s\n", what);
}

double wall_ms()
{
    return double(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count())
        / 1000;
}

using zentu::bench::json_list;
using zentu::bench::median;

double number(std::string const& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// A folder that is gone with the benchmark.
class ScratchFolder {
public:
    ScratchFolder()
    {
        gchar* made = g_dir_make_tmp("zentu-application-bench-XXXXXX", nullptr);
        path = made;
        g_free(made);
    }
    ~ScratchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::filesystem::path path;
};

char const* const k_words[] = { "Holiday", "Birthday", "Concert", "Garden", "Harbour", "Mountain", "River", "Station", "Winter", "Summer" };

// Videos first to last-1 of the home: 20 to a folder, 10 folders to a set.
void add_videos(std::filesystem::path const& home, std::filesystem::path const& sample, int first, int last)
{
    for (int i = first; i < last; ++i) {
        char relative[96];
        std::snprintf(relative, sizeof relative, "Videos/Set %02d/Part %d/%s %04d.mp4", i / 200, i / 20 % 10, k_words[i % 10], i);
        auto target = home / relative;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(sample, target);
    }
}

// Resident memory of a process, in MB, from one of its /proc files.
double memory_field(int pid, char const* file, char const* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0)
            return number(line.substr(std::string(field).size())) / 1024;
    }
    return 0;
}

// This process and every process below it.
std::vector<int> process_tree()
{
    std::vector<std::pair<int, int>> parents;  // pid, parent
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        std::string const name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // pid (comm) state ppid ...: the name may hold spaces and parentheses.
        auto const close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        parents.emplace_back(std::stoi(name), parent);
    }
    std::vector<int> tree { int(getpid()) };
    for (size_t i = 0; i < tree.size(); ++i) {
        for (auto const& [pid, parent] : parents) {
            if (parent == tree[i])
                tree.push_back(pid);
        }
    }
    return tree;
}

// The page marks the end of the frame after the current task: its first
// task after the next frame runs once that frame was painted.
constexpr char k_after_paint[] = "requestAnimationFrame(function() { setTimeout(function() { DONE }, 0); });";

std::string after_paint(std::string const& done)
{
    std::string text = k_after_paint;
    text.replace(text.find("DONE"), 4, done);
    return text;
}

// Round trips while the library indexes; see the top of the file.
constexpr char k_probes[] = R"((function() {
  if (window.__probe) return 0;
  var p = window.__probe = { rtts: [], out: null };
  var receive = app.receive_messages;
  app.receive_messages = function(text) {
    if (p.out !== null) {
      try {
        var m = JSON.parse(decodeURIComponent(atob(text)));
        if (m && m.kind === 'problem') { p.rtts.push(performance.now() - p.out); p.out = null; }
      } catch (e) { }
    }
    return receive.apply(this, arguments);
  };
  p.timer = setInterval(function() {
    if (p.out === null && state.received && state.phase === 'indexing') {
      p.out = performance.now();
      post({ kind: 'ready' });
    }
  }, 100);
  return 0;
})())";

constexpr char k_thumbs_in_view[] = R"((function() {
  var view = document.getElementById('content').getBoundingClientRect();
  var cards = Array.from(document.querySelectorAll('#content .card')).filter(function(e) {
    var r = e.getBoundingClientRect(); return r.bottom > view.top && r.top < view.bottom; });
  window.__cards_in_view = cards.length;
  return cards.length > 0 && cards.every(function(e) {
    var i = e.querySelector('.art img'); return i && i.complete && i.naturalWidth > 0; });
})())";

constexpr char k_first_frame[] = R"((function() {
  window.__firstFrame = 0;
  var video = document.getElementById('video');
  var t0 = 0;
  document.addEventListener('keydown', function started(event) {
    if (event.key !== 'Enter') return;
    document.removeEventListener('keydown', started, true);
    t0 = performance.now();
  }, true);
  function shown() { window.__firstFrame = Math.max(performance.now() - t0, 0.001); }
  video.addEventListener('playing', function playing() {
    video.removeEventListener('playing', playing);
    requestAnimationFrame(function() { setTimeout(shown, 0); });
  });
  var card = document.querySelector('#content .card');
  card.focus();
  return 0;
})())";

std::string keystroke(std::string const& query)
{
    return R"((function(q) {
  var content = document.getElementById('content');
  window.__searched = 0;
  var t0 = performance.now();
  // The redraw empties and refills the content; a thumbnail arriving
  // changes a card deeper down, which is not a result.
  var seen = new MutationObserver(function() {
    seen.disconnect();
    )" + after_paint("window.__searched = Math.max(performance.now() - t0, 0.001);")
        + R"(
  });
  seen.observe(content, { childList: true });
  var search = document.getElementById('search');
  search.value = q;
  search.dispatchEvent(new Event('input'));
  return 0;
})(')" + query + "')";
}

constexpr char k_scroll[] = R"((function() {
  var content = document.getElementById('content');
  content.scrollTop = 0;
  window.__scroll = '';
  var times = [];
  var asked = thumbsAsked.size, drawn = thumbs.size;
  function step(t) {
    times.push(t);
    if (t - times[0] < 3000) {
      content.scrollTop += 30;
      requestAnimationFrame(step);
      return;
    }
    var gaps = [];
    for (var i = 1; i < times.length; i++) gaps.push(times[i] - times[i - 1]);
    gaps.sort(function(a, b) { return a - b; });
    window.__scroll = JSON.stringify({ fps: (times.length - 1) * 1000 / (times[times.length - 1] - times[0]),
      worst: gaps[gaps.length - 1], asked: thumbsAsked.size - asked, drawn: thumbs.size - drawn, top: content.scrollTop });
  }
  requestAnimationFrame(step);
  return 0;
})())";

// The month the benchmark's sessions are in, and the one shown before it.
constexpr char k_session_month[] = "2025-03";
constexpr char k_month_before[] = "2025-02";
constexpr int k_sessions = 1000;

// Sessions spread over the month's days and the library's videos, as a
// month of heavy viewing leaves them.
bool add_sessions(std::filesystem::path const& database)
{
    sqlite3* db = nullptr;
    bool done = sqlite3_open(database.c_str(), &db) == SQLITE_OK;
    std::string const insert = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(k_sessions - 1)
        + "), v(id, k, c) AS (SELECT id, row_number() OVER (ORDER BY id) - 1, count(*) OVER () FROM items) "
          "INSERT INTO watch_sessions (item_id, started, seconds, finished, stopped_at, updated) SELECT v.id, printf('"
        + k_session_month + "-%02d %02d:%02d:00', 1 + i % 31, 8 + i % 14, i % 60), 300 + (i * 37) % 3000, i % 3 = 0, 0, NULL "
                            "FROM n JOIN v ON v.k = (n.i * 7) % v.c";
    char* error = nullptr;
    done = done && sqlite3_exec(db, insert.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (error) {
        std::fprintf(stderr, "application_bench: sessions not written: %s\n", error);
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return done;
}

// The calendar's answer is wrapped once: it notes which month was drawn
// and, when a click is being timed, marks the frame after the drawing.
std::string calendar_probe()
{
    return R"((function() {
  if (window.__calendarProbe) return 0;
  window.__calendarProbe = 1;
  var answer = handlers.calendar;
  handlers.calendar = function(data) {
    var arrived = performance.now();
    answer(data);
    window.__drawnMonth = data && data.month;
    if (window.__calendarFrom && data && data.month === window.__calendarWant) {
      var t0 = window.__calendarFrom;
      window.__calendarFrom = 0;
      window.__calendarAnswer = arrived - t0;
      window.__calendarDraw = performance.now() - arrived;
      )" + after_paint("window.__calendar = Math.max(performance.now() - t0, 0.001);")
        + R"(
    }
  };
  return 0;
})())";
}

// The application on the home, in this process's window, with every log
// line and when it came.
class AppRun {
public:
    explicit AppRun(std::filesystem::path const& home)
    {
        set_log_sink([this](std::string const& line) {
            auto const now = Clock::now();
            std::lock_guard guard(m_mutex);
            m_lines.emplace_back(now, line);
        });
        g_setenv("HOME", home.c_str(), TRUE);
        g_setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), TRUE);
        m_context = webkit_web_context_new_ephemeral();
        DesktopShell::Settings settings;
        settings.resources_folder = g_resources;
        settings.data_folder = home / ".local" / "share";
        settings.web_context = m_context;
        settings.panels = std::make_shared<HeadlessFilePanels>();
        settings.terminate = [] { };
        m_shell = std::make_unique<DesktopShell>(std::move(settings));
        launched = Clock::now();
        launched_wall_ms = wall_ms();
        m_shell->launch();
    }
    std::string page(std::string const& expression)
    {
        return test::page_value(m_shell->page_services().shown_page(), expression);
    }
    // A real key press, given to the page as the keyboard would.
    void press(guint keyval)
    {
        gtk_widget_grab_focus(GTK_WIDGET(m_shell->page_services().shown_page()));
        test::press_key(GTK_WIDGET(m_shell->window()), keyval);
    }
    bool page_until(std::string const& expression, char const* what)
    {
        stage(what);
        if (pump_until([&] { return page(expression) == "true"; }))
            return true;
        fail(what);
        std::fprintf(stderr, "the page: phase %s, %s videos, probes %s\n", page("state.phase").c_str(),
            page("String(state.items.length)").c_str(), page("JSON.stringify(window.__probe)").c_str());
        return false;
    }
    // Milliseconds from launch until the line was logged.
    std::optional<double> wait_for_line(std::string const& line)
    {
        stage(line.c_str());
        std::optional<double> at;
        pump_until([&] {
            std::lock_guard guard(m_mutex);
            for (auto const& [time, text] : m_lines) {
                if (text == line) {
                    at = std::chrono::duration<double, std::milli>(time - launched).count();
                    return true;
                }
            }
            return false;
        });
        if (!at)
            fail(line.c_str());
        return at;
    }
    void fail(char const* what)
    {
        std::lock_guard guard(m_mutex);
        std::fprintf(stderr, "application_bench: no sign of %s; the log:\n", what);
        for (auto const& entry : m_lines)
            std::fprintf(stderr, "  %s\n", entry.second.c_str());
    }

    static inline std::filesystem::path g_resources;
    Clock::time_point launched;
    double launched_wall_ms { 0 };

private:
    std::mutex m_mutex;  // the sink's, against the script thread
    std::vector<std::pair<Clock::time_point, std::string>> m_lines;
    WebKitWebContext* m_context { nullptr };
    std::unique_ptr<DesktopShell> m_shell;
};

std::string shows(int count) { return "output: the page shows " + std::to_string(count) + " videos"; }

// One launch in a process of its own, which prints its figures as lines
// of "name value" and ends as the application does when its program is
// still busy (the live search runs for as long as it lives).
[[noreturn]] void finish(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void figure(char const* name, double value) { std::printf("%s %.3f\n", name, value); }

double since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

bool first_index(std::filesystem::path const& home, int count)
{
    // Never destroyed: the process ends the way the application does.
    AppRun& app = *new AppRun(home);
    // The page draws the empty library first.
    if (!app.wait_for_line(shows(0)))
        return false;
    app.page(k_probes);
    auto indexed = app.wait_for_line(shows(count));
    if (!indexed)
        return false;
    figure("first_index_ms", *indexed);
    if (!app.page_until(k_thumbs_in_view, "the thumbnails of the cards in view"))
        return false;
    figure("first_index_thumbnails_in_view_ms", since(app.launched));
    figure("cards_in_view", number(app.page("window.__cards_in_view")));
    if (!app.page_until("state.phase === 'ready' && window.__probe.out === null", "the last probe's answer"))
        return false;
    std::istringstream in(app.page("window.__probe.rtts.join(' ')"));
    for (double rtt; in >> rtt;)
        figure("round_trip_ms", rtt);
    return true;
}

bool setup(std::filesystem::path const& home, int count)
{
    // Never destroyed: the process ends the way the application does.
    AppRun& app = *new AppRun(home);
    auto const indexed = app.wait_for_line(shows(count));
    if (!indexed || !app.page_until("state.phase === 'ready'", "the end of the first index"))
        return false;
    figure("setup_index_ms", *indexed);
    return true;
}

bool launch(std::filesystem::path const& home, int count)
{
    // Never destroyed: the process ends the way the application does.
    AppRun& app = *new AppRun(home);
    if (!app.wait_for_line(shows(count)))
        return false;
    app.page("window.__painted = 0; " + after_paint("window.__painted = Date.now();") + " 0");
    if (!app.page_until("window.__painted > 0", "the grid's paint"))
        return false;
    figure("launch_to_grid_painted_ms", number(app.page("window.__painted")) - app.launched_wall_ms);
    // The unchanged rescan sends the library again; what follows is measured
    // on a page at rest.
    if (!app.page_until("state.phase === 'ready'", "the end of the rescan"))
        return false;
    figure("launch_to_rescan_done_ms", since(app.launched));
    test::pump_for(500ms);

    std::string const typed = "river 12";
    for (size_t length = 1; length <= typed.size() + 1; ++length) {
        // The last keystroke empties the field.
        std::string const query = length <= typed.size() ? typed.substr(0, length) : "";
        app.page(keystroke(query));
        if (!app.page_until("window.__searched > 0", "a redrawn search result"))
            return false;
        figure("keystroke_ms", number(app.page("window.__searched")));
    }
    test::pump_for(500ms);

    // Enter on a card to the first frame of its video: from the key's
    // event in the page to the frame after the one in which the video
    // started playing.
    app.page(k_first_frame);
    app.press(GDK_KEY_Return);
    if (!app.page_until("window.__firstFrame > 0", "the first frame of a video")) {
        std::fprintf(stderr, "the player: hidden %s, video %s\n", app.page("String(document.getElementById('player').hidden)").c_str(),
            app.page("(function(v) { return v.currentSrc + ' ' + v.readyState + ' ' + v.paused + ' ' + v.currentTime; })(document.getElementById('video'))").c_str());
        return false;
    }
    figure("enter_to_first_frame_ms", number(app.page("window.__firstFrame")));
    app.press(GDK_KEY_Escape);
    if (!app.page_until("document.getElementById('player').hidden === true", "the player closed"))
        return false;
    test::pump_for(500ms);

    app.page(k_scroll);
    if (!app.page_until("window.__scroll !== ''", "the end of the scroll"))
        return false;
    std::istringstream in(app.page("(function() { var s = JSON.parse(window.__scroll); return [s.fps, s.worst, s.asked, s.drawn].join(' '); })()"));
    double fps = 0, worst = 0, asked = 0, drawn = 0;
    in >> fps >> worst >> asked >> drawn;
    figure("scroll_fps", fps);
    figure("scroll_worst_frame_ms", worst);
    figure("scroll_thumbnails_asked", asked);
    figure("scroll_thumbnails_drawn", drawn);

    auto const tree = process_tree();
    double rss = 0, pss = 0;
    for (int pid : tree) {
        rss += memory_field(pid, "status", "VmRSS:");
        pss += memory_field(pid, "smaps_rollup", "Pss:");
    }
    figure("rss_mb", rss);
    figure("pss_mb", pss);
    figure("own_rss_mb", memory_field(int(getpid()), "status", "VmRSS:"));
    figure("processes", double(tree.size()));

    app.page(calendar_probe());
    for (int i = 0; i < 9; ++i) {
        app.page(std::string("window.__drawnMonth = ''; openCalendar('") + k_month_before + "'), 0");
        if (!app.page_until(std::string("window.__drawnMonth === '") + k_month_before + "'", "the month before"))
            return false;
        test::pump_for(100ms);
        app.page(std::string("window.__calendar = 0; window.__calendarWant = '") + k_session_month
            + "'; window.__calendarFrom = performance.now(); document.getElementById('calendar-next').click(), 0");
        if (!app.page_until("window.__calendar > 0", "the month of sessions drawn"))
            return false;
        figure("calendar_month_ms", number(app.page("window.__calendar")));
        figure("calendar_answer_ms", number(app.page("window.__calendarAnswer")));
        figure("calendar_draw_ms", number(app.page("window.__calendarDraw")));
    }
    figure("calendar_sessions", number(app.page("String(calendar.sessions.length)")));
    figure("calendar_days_marked", number(app.page("String(document.querySelectorAll('#calendar-grid button.viewed').length)")));
    return true;
}

int run_child(int argc, char** argv)
{
    // --child MODE RESOURCES HOME COUNT
    if (argc != 6)
        return 2;
    AppRun::g_resources = argv[3];
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "application_bench: no display (run it under xvfb-run)\n");
        return 1;
    }
    std::string const mode = argv[2];
    std::filesystem::path const home = argv[4];
    int const count = std::atoi(argv[5]);
    bool const done = mode == "first" ? first_index(home, count) : mode == "setup" ? setup(home, count) : launch(home, count);
    finish(done ? 0 : 1);
}

using Figures = std::map<std::string, std::vector<double>>;

// Runs one launch in a new process and adds its figures.
bool child(char const* mode, std::filesystem::path const& home, int count, Figures& figures)
{
    std::string command;
    for (std::string const& part : { std::filesystem::read_symlink("/proc/self/exe").string(), std::string("--child"), std::string(mode),
             AppRun::g_resources.string(), home.string(), std::to_string(count) }) {
        gchar* quoted = g_shell_quote(part.c_str());
        command += std::string(quoted) + " ";
        g_free(quoted);
    }
    // The figures go through a file: the web engine's processes inherit
    // the child's output and outlive it for a moment, so a pipe would
    // not end with the child.
    auto const output = home.parent_path() / "figures.txt";
    gchar* quoted = g_shell_quote(output.c_str());
    command += std::string("> ") + quoted;
    g_free(quoted);
    int const status = std::system(command.c_str());
    std::ifstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        char name[128];
        double value = 0;
        if (std::sscanf(line.c_str(), "%127s %lf", name, &value) == 2)
            figures[name].push_back(value);
    }
    if (status != 0)
        std::fprintf(stderr, "application_bench: the %s launch failed\n", mode);
    return status == 0;
}

}

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--child")
        return run_child(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: application_bench RESOURCES [runs] [large] [small]\n");
        return 2;
    }
    AppRun::g_resources = std::filesystem::absolute(argv[1]);
    int const runs = argc > 2 ? std::atoi(argv[2]) : 3;
    int const large = argc > 3 ? std::atoi(argv[3]) : 10000;
    int const small = argc > 4 ? std::atoi(argv[4]) : 1000;
    if (runs < 1 || small < 1 || large < small || !std::filesystem::exists(AppRun::g_resources / "app.php")) {
        std::fprintf(stderr, "usage: application_bench RESOURCES [runs] [large] [small]\n");
        return 2;
    }

    ScratchFolder scratch;
    auto const sample = scratch.path / "sample.mp4";
    std::string const pipeline = "gst-launch-1.0 -q videotestsrc num-buffers=30 ! video/x-raw,width=320,height=180 ! x264enc ! mp4mux ! filesink location=\""
        + sample.string() + "\"";
    if (std::system(pipeline.c_str()) != 0 || !std::filesystem::exists(sample)) {
        std::fprintf(stderr, "application_bench: could not make the sample video: %s\n", pipeline.c_str());
        return 1;
    }
    auto const home = scratch.path / "home";
    std::filesystem::create_directories(home / ".local" / "share");

    Figures figures;
    add_videos(home, sample, 0, small);
    if (!child("first", home, small, figures))
        return 1;
    add_videos(home, sample, small, large);
    if (!child("setup", home, large, figures))
        return 1;
    if (!add_sessions(home / ".local" / "share" / "main.db"))
        return 1;
    for (int i = 0; i < runs; ++i) {
        if (!child("launch", home, large, figures))
            return 1;
    }

    std::string text = "{\"runs\": " + std::to_string(runs) + ", \"large\": " + std::to_string(large) + ", \"small\": " + std::to_string(small);
    for (auto const& [name, values] : figures) {
        char number[64];
        std::snprintf(number, sizeof number, "%.3f", median(values));
        text += ", \"" + name + "\": " + json_list(values) + ", \"" + name + "_median\": " + number;
    }
    std::printf("%s}\n", text.c_str());
    return 0;
}
