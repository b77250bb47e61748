#include "frontend/JSParse.h"
#include "interpreter/Interpretation.h"
#include "objects/Log.h"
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
    explicit WebViewRun(std::string const& source,
        std::function<void(Interpretation&, WebKitWebView*)> const& setup = {}, std::string const& first_page = {})
    {
        m_context = webkit_web_context_new_ephemeral();
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(m_window), 800, 600);
        WebKitWebView* view = create_web_view(m_context, std::filesystem::path(ZENTU_GUI_RESOURCES));
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(view));
        gtk_widget_show_all(m_window);
        m_view = view;
        if (!first_page.empty()) {
            bool finished = false;
            gulong id = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                if (event == WEBKIT_LOAD_FINISHED)
                    *static_cast<bool*>(done) = true;
            }), &finished);
            std::string path = std::string(ZENTU_GUI_RESOURCES) + "/" + first_page + ".html";
            gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
            webkit_web_view_load_uri(view, uri);
            g_free(uri);
            EXPECT_TRUE(pump_until([&] { return finished; }));
            g_signal_handler_disconnect(view, id);
        }

        bool parsed = m_parser.parse(join_module_texts({ { "test.php", u16(source) } }));
        EXPECT_TRUE(parsed) << m_parser.diagnostic();
        if (!parsed)
            return;
        m_interpretation = std::make_unique<Interpretation>(*m_parser.parse_results(), m_executor);
        m_interpretation->init_global_context();
        auto web_view = PHPWebView::make(*m_interpretation, std::filesystem::path(ZENTU_GUI_RESOURCES));
        web_view->set_web_view(view);
        m_interpretation->bind_global(u"web_view", Value::heap(web_view.get()));
        if (setup)
            setup(*m_interpretation, view);
        m_interpretation->start_program({});
    }
    ~WebViewRun()
    {
        if (m_interpretation) {
            m_interpretation->stop();
            pump_until([&] { return m_executor.is_idle(); });
            m_interpretation.reset();
        }
        gtk_widget_destroy(m_window);
        g_object_unref(m_context);
    }

    bool pump_until(std::function<bool()> const& done) { return zentu::test::pump_until(done); }
    bool wait_for(std::string const& line) { return m_log.wait_for(line); }
    bool logged(std::string const& line) { return m_log.logged(line); }
    bool logged_containing(std::string const& part) { return m_log.logged_containing(part); }
    // Evaluates `expression` in the page until its text is `expected`.
    bool wait_for_page_value(std::string const& expression, std::string const& expected)
    {
        std::string last;
        bool matched = pump_until([&] {
            last = zentu::test::page_value(m_view, expression);
            return last == expected;
        });
        EXPECT_EQ(last, expected);
        return matched;
    }
    WebKitWebView* view() const { return m_view; }

    std::string all_lines() { return m_log.all_lines(); }

private:
    zentu::test::LogCapture m_log;
    WebKitWebContext* m_context { nullptr };
    GtkWidget* m_window { nullptr };
    WebKitWebView* m_view { nullptr };
    JSParse m_parser;
    Executor m_executor;
    std::unique_ptr<Interpretation> m_interpretation;
};

}

TEST(WebView, APageMessageReachesTheFirstCallbackAsADictionary)
{
    WebViewRun run(R"(
$web_view->init_messages(function($message) { $object->log($message); });
$web_view->init_messages(function($message) { $object->log('second callback'); });
$web_view->load_file('bridge');
$web_view->set_zoom('1.5');
)");
    std::string expected = R"(output: {"kind":"loaded","nested":{"list":[1,"two",{"deep":"yes"}],"name":"x"}})";
    EXPECT_TRUE(run.wait_for(expected)) << run.all_lines();
    EXPECT_TRUE(run.logged("load file : <WKWebView> - bridge")) << run.all_lines();
    EXPECT_FALSE(run.logged("output: second callback")) << run.all_lines();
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
    EXPECT_TRUE(run.wait_for("output: mark set2[1,\"a\"]true title bridge")) << run.all_lines();
    EXPECT_TRUE(run.wait_for("in call evaluate func")) << run.all_lines();
    EXPECT_TRUE(run.logged("output: only a body: NULL")) << run.all_lines();
    EXPECT_TRUE(run.logged("output: scheduled: 1")) << run.all_lines();
}

TEST(WebView, MessagesFromPagesOutsideTheResourcesAreDropped)
{
    std::string page = "<!DOCTYPE html><html><body><script>"
                       "window.webkit.messageHandlers.mainMessageHandler.postMessage({ kind: 'from http' });"
                       "</script></body></html>";
    zentu::test::LocalHttpServer server({ { "/page.html", { 200, page, "text/html" } } });
    std::string address = server.url("/page.html");
    std::string dropped = "page message dropped: sent from " + address + ", outside the application's pages";

    // A whole page from the network.
    {
        WebViewRun run("$web_view->init_messages(function($message) { $object->log($message); });\n"
                       "$web_view->load_file('" + address + "');\n");
        EXPECT_TRUE(run.wait_for(dropped)) << run.all_lines();
        EXPECT_FALSE(run.logged_containing("\"kind\":\"from http\"")) << run.all_lines();
    }
    // A frame from the network inside one of the application's pages; the
    // page itself still gets through.
    {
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
    WebViewRun run(R"(
$object->send_result('a b/ü');
$object->send_depr('window.sent = data.n + 1; window.webkit.messageHandlers.mainMessageHandler.postMessage({ kind: "ignored" });', ['data' => ['n' => 41]]);
)",
        [&](Interpretation& interpretation, WebKitWebView* view) {
            messages = std::make_shared<WKMessages>(view);
            interpretation.set_host_services(std::make_shared<PageServices>(nullptr, view));
        },
        "receiver");
    EXPECT_TRUE(run.wait_for_page_value("String(window.received) + '|' + String(window.sent)", "a b/ü|42"));
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
