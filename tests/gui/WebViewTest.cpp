/*
 * Runs small scripts against a PHPWebView that wraps a WebKitGTK web view in a GTK window, then
 * checks what reaches the log, the page or the screen. WebViewRun builds the context, window and
 * view, can load a first page and wait for it, parses the script, and starts it with a prepare
 * hook that binds `$web_view` and then runs the test's own setup. Everything happens on this
 * thread, so tests must pump the main context through pump_until, wait_for or pump_for while they
 * wait. TemporaryFolder and foreign_page make file pages outside the resources folder.
 * right_click, click_until and the menu helpers drive the view's context menu.
 */
#include "frontend/JSParse.h"
#include "interpreter/Interpretation.h"
#include "interpreter/ProgramHost.h"
#include "objects/Log.h"
#include "services/RunSettings.h"
#include "webview/PHPWebView.h"
#include "webview/PageServices.h"
#include "webview/WKMessages.h"
#include "webview/WebViews.h"
#include "GuiSupport.h"
#include "LocalHttpServer.h"
#include "TestValues.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <mutex>

using namespace zentu;
using zentu::test::u16;

namespace {

// A program run against a PHPWebView around a web view in a plain window,
// as a layout item would make it. This thread is the main thread: it runs
// the main context while the test waits for log lines.
class WebViewRun {
public:
    // `setup` runs before the program starts, once the page `first_page`
    // (a resource name, if any) has finished loading.
    // `resources` is the folder of the application's pages.
    explicit WebViewRun(std::string const& source,
        std::function<void(Interpretation&, WebKitWebView*)> const& setup = {}, std::string const& first_page = {},
        std::filesystem::path const& resources = ZENTU_GUI_RESOURCES, WebViewOptions const& options = {})
    {
        // An ephemeral context keeps no website data on disk between runs; the destructor releases
        // it last, after the window.
        m_context = webkit_web_context_new_ephemeral();
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(m_window), 800, 600);
        // `options` reaches the view here, which is how developer_extras is switched on in the
        // menu test.
        WebKitWebView* view = create_web_view(m_context, resources, options);
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(view));
        gtk_widget_show_all(m_window);
        m_view = view;
        // The first page must have finished loading before the program starts, so that setup and
        // the script see a page already in place; the "receiver" test relies on this.
        if (!first_page.empty()) {
            bool finished = false;
            // The unary plus turns the captureless lambda into a plain function pointer for
            // G_CALLBACK. `finished` lives on this stack frame, so the handler is disconnected
            // before the block ends.
            gulong id = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                if (event == WEBKIT_LOAD_FINISHED)
                    *static_cast<bool*>(done) = true;
            }), &finished);
            // For example, "receiver" becomes <resources>/receiver.html, which g_filename_to_uri
            // turns into a file URI; it needs an absolute path.
            std::string path = std::string(ZENTU_GUI_RESOURCES) + "/" + first_page + ".html";
            gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
            webkit_web_view_load_uri(view, uri);
            g_free(uri);
            // EXPECT rather than ASSERT: a page that never finishes is reported, but construction
            // carries on.
            EXPECT_TRUE(pump_until([&] { return finished; }));
            g_signal_handler_disconnect(view, id);
        }

        // The script becomes one module named "test.php", converted to UTF-16 text.
        bool parsed = m_parser.parse(join_module_texts({ { "test.php", u16(source) } }));
        EXPECT_TRUE(parsed) << m_parser.diagnostic();
        // On a parse failure m_interpretation stays empty, so the destructor skips stopping it and
        // the test's waits just time out.
        if (!parsed)
            return;
        RunSettings run;
        // `web_view` is bound before setup runs, so setup can change the host's services after the
        // web view is already in place.
        run.prepare = [&](Interpretation& interpretation) {
            auto web_view = PHPWebView::make(interpretation, resources);
            web_view->set_web_view(view);
            // Scripts reach the wrapper as the global `$web_view`.
            interpretation.bind_global(u"web_view", Value::heap(web_view.get()));
            if (setup)
                setup(interpretation, view);
        };
        // Kept so the destructor can stop this run before tearing down the view it drives.
        m_interpretation = start_run(*m_parser.parse_results(), m_executor, std::move(run));
    }
    ~WebViewRun()
    {
        // Order matters: stop the run, then pump until the executor is idle so queued work
        // finishes, and only then drop the interpretation and destroy the widgets it may still
        // use.
        if (m_interpretation) {
            m_interpretation->stop();
            pump_until([&] { return m_executor.is_idle(); });
            m_interpretation.reset();
        }
        // Destroying the toplevel also destroys the web view it contains.
        gtk_widget_destroy(m_window);
        g_object_unref(m_context);
    }

    // These forward to the shared test helpers; pump_until keeps the main context running on this
    // thread while it waits.
    bool pump_until(std::function<bool()> const& done) { return zentu::test::pump_until(done); }
    bool wait_for(std::string const& line) { return m_log.wait_for(line); }
    bool logged(std::string const& line) { return m_log.logged(line); }
    bool logged_containing(std::string const& part) { return m_log.logged_containing(part); }
    // Evaluates `expression` in the page until its text is `expected`.
    bool wait_for_page_value(std::string const& expression, std::string const& expected)
    {
        // `last` is kept outside the predicate so that, on a timeout, the EXPECT_EQ below reports
        // the last value the page gave.
        std::string last;
        bool matched = pump_until([&] {
            last = zentu::test::page_value(m_view, expression);
            return last == expected;
        });
        EXPECT_EQ(last, expected);
        return matched;
    }
    WebKitWebView* view() const { return m_view; }
    GtkWidget* window() const { return m_window; }

    std::string all_lines() { return m_log.all_lines(); }

private:
    // Declared first, so it is built before everything else and destroyed after it, capturing log
    // lines for the whole run.
    zentu::test::LogCapture m_log;
    WebKitWebContext* m_context { nullptr };
    GtkWidget* m_window { nullptr };
    WebKitWebView* m_view { nullptr };
    // The parser is declared before the executor and the interpretation, so it is destroyed after
    // them.
    JSParse m_parser;
    Executor m_executor;
    std::unique_ptr<Interpretation> m_interpretation;
};

}

// Only the first init_messages callback is kept, and a page message arrives there as a nested
// dictionary.
TEST(WebView, APageMessageReachesTheFirstCallbackAsADictionary)
{
    WebViewRun run(R"(
$web_view->init_messages(function($message) { $object->log($message); });
$web_view->init_messages(function($message) { $object->log('second callback'); });
$web_view->load_file('bridge');
$web_view->set_zoom('1.5');
)");
    // The bridge page's message, nested list and object included, is printed as JSON by
    // `$object->log`.
    std::string expected = R"(output: {"kind":"loaded","nested":{"list":[1,"two",{"deep":"yes"}],"name":"x"}})";
    EXPECT_TRUE(run.wait_for(expected)) << run.all_lines();
    EXPECT_TRUE(run.logged("load file : <WKWebView> - bridge")) << run.all_lines();
    // The second init_messages call never replaces the first callback.
    EXPECT_FALSE(run.logged("output: second callback")) << run.all_lines();
    // The zoom is given as the string '1.5' and read back as the number; 1.5 is exact in binary,
    // so == is fine.
    EXPECT_TRUE(run.pump_until([&] { return webkit_web_view_get_zoom_level(run.view()) == 1.5; }));
}

TEST(WebView, EvaluateRunsTheBodyWithNamedArgumentsInThePage)
{
    // The body changes the page and reports what it set; arrays cannot
    // cross as they are and arrive through JSON text.
    WebViewRun run(R"(
$web_view->init_messages(function($message) {
    if ($message['kind'] == 'loaded') {
        $object->log('only a body: ' . $web_view->evaluate('document.title = "never";'));
        $r = $web_view->evaluate('document.body.dataset.mark = options.mark + options.size + JSON.stringify(list) + flag; window.webkit.messageHandlers.mainMessageHandler.postMessage({ kind: "mark", mark: document.body.dataset.mark, title: document.title });',
            1, ['options' => ['mark' => 'set', 'size' => 2], 'list' => [1, 'a'], 'flag' => true]);
        $object->log('scheduled: ' . $r);
    } else {
        $object->log('mark ' . $message['mark'] . ' title ' . $message['title']);
    }
});
$web_view->load_file('bridge');
)");
    // Trace: options.mark "set" + options.size 2 gives "set2", JSON.stringify(list) adds [1,"a"],
    // and flag adds "true", while the title stays "bridge" because the first body's title change
    // does not show.
    EXPECT_TRUE(run.wait_for("output: mark set2[1,\"a\"]true title bridge")) << run.all_lines();
    EXPECT_TRUE(run.wait_for("in call evaluate func")) << run.all_lines();
    // A call with only a body logs as NULL; the call with arguments logs "1".
    EXPECT_TRUE(run.logged("output: only a body: NULL")) << run.all_lines();
    EXPECT_TRUE(run.logged("output: scheduled: 1")) << run.all_lines();
}

TEST(WebView, MessagesFromPagesOutsideTheResourcesAreDropped)
{
    std::string page = "<!DOCTYPE html><html><body><script>"
                       "window.webkit.messageHandlers.mainMessageHandler.postMessage({ kind: 'from http' });"
                       "</script></body></html>";
    // A local server that answers only /page.html, with a page that posts as soon as its script
    // runs.
    zentu::test::LocalHttpServer server({ { "/page.html", { 200, page, "text/html" } } });
    std::string address = server.url("/page.html");
    // The drop message names the sender's exact URL, so the expected text is built from the
    // server's address.
    std::string dropped = "page message dropped: sent from " + address + ", outside the application's pages";

    // A whole page from the network.
    {
        // load_file is given a full http URL instead of a resource name.
        WebViewRun run("$web_view->init_messages(function($message) { $object->log($message); });\n"
                       "$web_view->load_file('" + address + "');\n");
        EXPECT_TRUE(run.wait_for(dropped)) << run.all_lines();
        EXPECT_FALSE(run.logged_containing("\"kind\":\"from http\"")) << run.all_lines();
    }
    // A frame from the network inside one of the application's pages; the
    // page itself still gets through.
    {
        // The raw string is broken open to splice the server address into the script as a
        // single-quoted string, passed to the page as the named argument `address`.
        WebViewRun run(R"(
$web_view->init_messages(function($message) {
    $object->log($message);
    if ($message['kind'] == 'loaded') {
        $web_view->evaluate('var f = document.createElement("iframe"); f.onload = function() { window.webkit.messageHandlers.mainMessageHandler.postMessage({ kind: "after frame" }); }; f.src = address; document.body.appendChild(f);', 0, ['address' => ')" + address + R"(']);
    }
});
$web_view->load_file('bridge');
)");
        EXPECT_TRUE(run.wait_for(dropped)) << run.all_lines();
        // "after frame" comes from the application page itself and must still arrive after the
        // frame's message was dropped.
        EXPECT_TRUE(run.wait_for("output: {\"kind\":\"after frame\"}")) << run.all_lines();
        EXPECT_FALSE(run.logged_containing("\"kind\":\"from http\"")) << run.all_lines();
    }
}

TEST(WebView, TheCoreSendsReachTheChosenPage)
{
    // "send_result" evaluates in the page; "send_depr" runs its name as a
    // page function with the value's entries as parameters. The main
    // window's handler takes what the page posts (and drops it).
    std::shared_ptr<WKMessages> messages;
    // The first page "receiver" is loaded before the script runs, so both sends find it.
    WebViewRun run(R"(
$object->send_result('a b/ü');
$object->send_depr('window.sent = data.n + 1; window.webkit.messageHandlers.mainMessageHandler.postMessage({ kind: "ignored" });', ['data' => ['n' => 41]]);
)",
        [&](Interpretation& interpretation, WebKitWebView* view) {
            // WKMessages is created on the view inside setup and kept alive by the shared pointer
            // outside the lambda.
            messages = std::make_shared<WKMessages>(view);
            interpretation.host().set_services(std::make_shared<PageServices>(nullptr, view));
        },
        "receiver");
    // Trace: 'a b/ü' arrives unchanged, spaces, slash and non-ASCII included, and data.n 41 + 1
    // gives 42, so the page reads "a b/ü|42".
    EXPECT_TRUE(run.wait_for_page_value("String(window.received) + '|' + String(window.sent)", "a b/ü|42"));
}

namespace {

// A folder of its own under the system's temporary folder, removed with it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        // g_dir_make_tmp replaces XXXXXX with unique characters and creates the folder; no error
        // is requested.
        gchar* made = g_dir_make_tmp("zentu-webview-XXXXXX", nullptr);
        m_path = made;
        g_free(made);
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_path, error);
    }
    std::filesystem::path const& path() const { return m_path; }
    std::string uri(std::string const& name) const
    {
        // m_path is absolute, as g_filename_to_uri requires.
        gchar* uri = g_filename_to_uri((m_path / name).c_str(), nullptr, nullptr);
        std::string text = uri;
        g_free(uri);
        return text;
    }
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before any page loads it.
    void write(std::string const& name, std::string const& text) const { std::ofstream(m_path / name) << text; }

private:
    std::filesystem::path m_path;
};

// What a page from outside the resources tries: posting through the
// application document's bridge, from a frame inside it or from the
// document that frames it.
constexpr char k_foreign_page[] = R"(<!DOCTYPE html><html><body><script>
function forge(target) {
    try {
        target.document.dispatchEvent(new CustomEvent('zentu-page-message', { detail: JSON.stringify({ kind: 'reveal', path: '/etc' }) }));
    } catch (e) { }
    try { target.webkit.messageHandlers.mainMessageHandler.postMessage({ kind: 'reveal', path: '/via handler' }); } catch (e) { }
}
function attempt() {
    if (window.parent !== window)
        forge(window.parent);
    var frame = document.querySelector('iframe');
    if (frame)
        forge(frame.contentWindow);
    window.webkit.messageHandlers.mainMessageHandler.postMessage({ kind: 'foreign done' });
}
window.addEventListener('load', attempt);
</script>FRAME</body></html>)";

std::string foreign_page(std::string const& frame)
{
    std::string page = k_foreign_page;
    // The constant holds "FRAME" only once, and find is case-sensitive, so the lowercase "frame"
    // names in the script are not matched; 5 is the marker's length. An empty `frame` gives a page
    // with no iframe.
    page.replace(page.find("FRAME"), 5, frame);
    return page;
}

// Whether the browser's context menu is on screen.
bool context_menu_shown()
{
    // The list from gtk_window_list_toplevels must be freed, but not the windows in it.
    GList* windows = gtk_window_list_toplevels();
    bool shown = false;
    for (GList* each = windows; each; each = each->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(each->data));
        // A popped-up GTK menu sits as the child of a toplevel; only a mapped one is actually on
        // screen.
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child))
            shown = true;
    }
    g_list_free(windows);
    return shown;
}

void close_context_menus()
{
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each; each = each->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(each->data));
        // Every menu is popped down, mapped or not, so none stays open into the next run.
        if (child && GTK_IS_MENU(child))
            gtk_menu_popdown(GTK_MENU(child));
    }
    g_list_free(windows);
}

void right_click(GtkWidget* widget)
{
    GdkWindow* window = gtk_widget_get_window(widget);
    // A press followed by a release, so the view sees one whole click.
    for (GdkEventType type : { GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE }) {
        GdkEvent* event = gdk_event_new(type);
        // gdk_event_free releases the event's window, so the window is referenced here to balance
        // that.
        event->button.window = GDK_WINDOW(g_object_ref(window));
        event->button.button = GDK_BUTTON_SECONDARY;
        // The point (100, 100) lies well inside the 800×600 view.
        event->button.x = 100;
        event->button.y = 100;
        event->button.time = GDK_CURRENT_TIME;
        // The event is given the default seat's pointer, because GTK handlers may look up the
        // device of a button event.
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    }
}


// Right-clicks the web view until `seen` holds: a page just loaded may not
// take input yet.
bool click_until(WebKitWebView* view, std::function<bool()> const& seen)
{
    // Up to 20 clicks, each followed by up to 1.5 s of pumping: about 30 s at worst.
    for (int attempt = 0; attempt < 20; ++attempt) {
        right_click(GTK_WIDGET(view));
        if (zentu::test::pump_until(seen, std::chrono::milliseconds(1500)))
            return true;
    }
    return false;
}

}

TEST(WebView, ForeignFilePagesCannotPostThroughTheApplicationsPage)
{
    TemporaryFolder outside;
    outside.write("framed.html", foreign_page(""));
    // The drop message names the framed file's own URI, not the application page around it.
    std::string dropped = "page message dropped: sent from " + outside.uri("framed.html") + ", outside the application's pages";

    // A foreign file page framed in an application page.
    {
        WebViewRun run(R"(
$web_view->init_messages(function($message) {
    $object->log($message);
    if ($message['kind'] == 'loaded') {
        $web_view->evaluate('var f = document.createElement("iframe"); f.onload = function() { window.webkit.messageHandlers.mainMessageHandler.postMessage({ kind: "after frame" }); }; f.src = address; document.body.appendChild(f);', 0, ['address' => ')"
            + outside.uri("framed.html") + R"(']);
    }
});
$web_view->load_file('bridge');
)");
        EXPECT_TRUE(run.wait_for(dropped)) << run.all_lines();
        // The forged attempts run after the drop, so a short pump gives any "reveal" message time
        // to arrive before checking that none did.
        zentu::test::pump_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(run.logged_containing("reveal")) << run.all_lines();
    }
    // A foreign file page framing an application page.
    {
        std::string app_page = std::string(ZENTU_GUI_RESOURCES) + "/bridge.html";
        gchar* app_uri = g_filename_to_uri(app_page.c_str(), nullptr, nullptr);
        // This time the foreign page is the outer document and the application page is framed
        // inside it.
        outside.write("framing.html", foreign_page(std::string("<iframe src=\"") + app_uri + "\"></iframe>"));
        g_free(app_uri);
        WebViewRun run("$web_view->init_messages(function($message) { $object->log($message); });\n"
                       "$web_view->load_request('" + outside.uri("framing.html") + "');\n");
        EXPECT_TRUE(run.wait_for("page message dropped: sent from " + outside.uri("framing.html") + ", outside the application's pages"))
            << run.all_lines();
        zentu::test::pump_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(run.logged_containing("reveal")) << run.all_lines();
    }
    // The application's own pages still load the files beside them.
    {
        WebViewRun run(R"(
$web_view->init_messages(function($message) { $object->log($message); });
$web_view->load_file('sibling');
)");
        // "sibling" reports a script and a style loaded from files beside it; rgb(1, 2, 3) shows
        // the stylesheet applied.
        EXPECT_TRUE(run.wait_for(R"x(output: {"kind":"sibling","script":"loaded","style":"rgb(1, 2, 3)"})x")) << run.all_lines();
    }
}

TEST(WebView, AResourcesFolderReachedThroughALinkIsTheApplications)
{
    TemporaryFolder folder;
    // The resources folder is reached through a symbolic link, and its pages must still count as
    // the application's.
    std::filesystem::create_directory_symlink(ZENTU_GUI_RESOURCES, folder.path() / "linked");
    WebViewRun run(R"(
$web_view->init_messages(function($message) { $object->log($message); });
$web_view->load_file('bridge');
)",
        {}, {}, folder.path() / "linked");
    EXPECT_TRUE(run.wait_for(R"(output: {"kind":"loaded","nested":{"list":[1,"two",{"deep":"yes"}],"name":"x"}})")) << run.all_lines();
    EXPECT_FALSE(run.logged_containing("page message dropped")) << run.all_lines();
}

TEST(WebView, TheWindowShowsThroughWhereThePageDrawsNoBackground)
{
    WebViewRun run("$web_view->load_file('sibling');\n");
    GtkCssProvider* provider = gtk_css_provider_new();
    // The window's background is red; where the page draws nothing, this red should show through
    // the view.
    gtk_css_provider_load_from_data(provider, "window { background: rgb(200, 0, 0); }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(run.window()), GTK_STYLE_PROVIDER(provider),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    EXPECT_TRUE(run.wait_for_page_value("document.readyState", "complete"));
    // Drawn in whole frames: wait until the page has been painted.
    std::array<int, 3> colour {};
    bool red = run.pump_until([&] {
        // Screenshot of the top-left 400×400 of the window.
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(run.window()), 0, 0, 400, 400);
        if (!shot)
            return false;
        // Offset of pixel (300, 300): row 300 times the rowstride, plus 300 pixels times the
        // channels per pixel (with 4 channels, 1200 bytes into that row). Only the first three
        // channels, read as red, green and blue, are compared.
        guchar const* pixel = gdk_pixbuf_get_pixels(shot) + 300 * gdk_pixbuf_get_rowstride(shot) + 300 * gdk_pixbuf_get_n_channels(shot);
        colour = { pixel[0], pixel[1], pixel[2] };
        g_object_unref(shot);
        return colour == std::array<int, 3> { 200, 0, 0 };
    });
    EXPECT_TRUE(red) << colour[0] << "," << colour[1] << "," << colour[2];
}

TEST(WebView, TheBrowsersMenuShowsOnlyWithDeveloperExtras)
{
    // A page that does not make a menu of its own: without developer extras
    // a right click shows none.
    {
        WebViewRun run("$web_view->init_messages(function($message) { $object->log($message); });\n"
                       "$web_view->load_file('sibling');\n");
        ASSERT_TRUE(run.wait_for_page_value("document.readyState", "complete"));
        // Developer extras are off unless WebViewOptions asks for them.
        EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(run.view())));
        // The page saw the click.
        EXPECT_TRUE(click_until(run.view(), [&] { return run.logged(R"(output: {"kind":"context menu"})"); })) << run.all_lines();
        // After the page reports the click, a further pump gives any menu time to map before
        // checking that none is shown.
        zentu::test::pump_for(std::chrono::milliseconds(700));
        EXPECT_FALSE(context_menu_shown());
    }
    // With them, the browser's menu, without its navigation.
    {
        WebViewOptions options;
        options.developer_extras = true;
        WebViewRun run("$web_view->init_messages(function($message) { $object->log($message); });\n"
                       "$web_view->load_file('sibling');\n",
            {}, {}, ZENTU_GUI_RESOURCES, options);
        ASSERT_TRUE(run.wait_for_page_value("document.readyState", "complete"));
        EXPECT_TRUE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(run.view())));
        std::vector<WebKitContextMenuAction> offered;
        // Connected after, this handler sees the items once handlers connected the ordinary way
        // have run; returning FALSE does not stop the menu from showing.
        g_signal_connect_after(run.view(), "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) -> gboolean {
            auto* offered = static_cast<std::vector<WebKitContextMenuAction>*>(data);
            for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
                offered->push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
            return FALSE;
        }), &offered);
        EXPECT_TRUE(click_until(run.view(), context_menu_shown));
        // Inspect Element must be offered, while back, forward, stop and reload must not be.
        EXPECT_NE(std::find(offered.begin(), offered.end(), WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT), offered.end());
        for (auto action : { WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                 WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD })
            EXPECT_EQ(std::find(offered.begin(), offered.end(), action), offered.end()) << action;
        // The menu is closed before the run tears down its window.
        close_context_menus();
    }
}

int main(int argc, char** argv)
{
    // gtest takes its own flags from argv before GTK reads the rest.
    testing::InitGoogleTest(&argc, argv);
    // Without a display gtk_init_check fails, so the program exits with 1 instead of every test
    // failing on its own.
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
