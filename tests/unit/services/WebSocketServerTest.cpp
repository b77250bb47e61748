#include "services/WebSocketServer.h"

#include "frontend/JSParse.h"
#include "interpreter/HostServices.h"
#include "interpreter/Interpretation.h"
#include "objects/Log.h"
#include "TestValues.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zentu;
using zentu::test::u16;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the main context on this thread, which stands for the main thread,
// until `done` answers true; false when it did not within the time.
template<typename Done>
bool run_main_context_until(Done done, std::chrono::seconds limit = std::chrono::seconds(20))
{
    auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class WebSocketServices final : public HostServices {
public:
    explicit WebSocketServices(std::vector<std::string> origins)
        : websocket(std::move(origins))
    {
    }
    void start_websocket_server(Interpretation& interpretation, std::string const& host, double port, Value const& callback) override
    {
        websocket.start(interpretation, host, port, callback);
    }
    void stop_websocket_server(Interpretation& interpretation) override { websocket.stop(interpretation); }
    WebSocketService websocket;
};

// A program run with the WebSocket server as its only host service, its
// log lines collected.
struct ServerRun {
    explicit ServerRun(std::string const& source, std::vector<std::string> origins = default_websocket_origins())
        : services(std::make_shared<WebSocketServices>(std::move(origins)))
    {
        set_log_sink([this](std::string const& line) {
            std::lock_guard guard(mutex);
            lines.push_back(line);
        });
        EXPECT_TRUE(parser.parse(join_module_texts({ { "test.php", u16(source) } }))) << parser.diagnostic();
        interpretation = std::make_unique<Interpretation>(*parser.parse_results(), executor);
        interpretation->set_host_services(services);
        interpretation->init_global_context();
        interpretation->start_program({});
    }
    ~ServerRun()
    {
        services->stop_websocket_server(*interpretation);
        run_main_context_until([&] { return executor.is_idle(); });
        interpretation.reset();
        set_log_sink({});
    }

    size_t count(std::string const& line)
    {
        std::lock_guard guard(mutex);
        return size_t(std::count(lines.begin(), lines.end(), line));
    }
    bool logged(std::string const& line) { return count(line) > 0; }
    // Waits until the line has been logged `times` times.
    bool wait_for(std::string const& line, size_t times = 1)
    {
        return run_main_context_until([&] { return count(line) >= times; });
    }
    std::string all_lines()
    {
        std::lock_guard guard(mutex);
        std::string all;
        for (auto const& line : lines)
            all += line.substr(0, 300) + "\n";
        return all;
    }
    unsigned port()
    {
        run_main_context_until([&] { return server() && server()->port() != 0; });
        return server() ? server()->port() : 0;
    }
    WSServer* server() { return services->websocket.server(); }

    std::shared_ptr<WebSocketServices> services;
    JSParse parser;
    Executor executor;
    std::unique_ptr<Interpretation> interpretation;
    std::mutex mutex;
    std::vector<std::string> lines;
};

// A WebSocket peer on this thread's main context.
class Peer {
public:
    // Connects to the port, sending `origin` as the Origin header when
    // there is one.
    Peer(unsigned port, char const* origin = nullptr)
    {
        std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
        m_message = soup_message_new(SOUP_METHOD_GET, url.c_str());
        soup_session_websocket_connect_async(m_session, m_message, origin, nullptr, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* session, GAsyncResult* result, gpointer data) {
                auto* self = static_cast<Peer*>(data);
                self->m_socket = soup_session_websocket_connect_finish(SOUP_SESSION(session), result, nullptr);
                self->m_connect_done = true;
                if (!self->m_socket)
                    return;
                soup_websocket_connection_set_max_incoming_payload_size(self->m_socket, 64 * 1024 * 1024);
                g_signal_connect(self->m_socket, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
                    gsize size = 0;
                    auto const* bytes = static_cast<char const*>(g_bytes_get_data(message, &size));
                    if (type == SOUP_WEBSOCKET_DATA_TEXT)
                        static_cast<Peer*>(data)->received.emplace_back(bytes, size);
                }), self);
                g_signal_connect(self->m_socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection* socket, gpointer data) {
                    static_cast<Peer*>(data)->close_code = soup_websocket_connection_get_close_code(socket);
                }), self);
            }, this);
        run_main_context_until([&] { return m_connect_done; });
    }
    ~Peer()
    {
        if (m_socket) {
            g_signal_handlers_disconnect_by_data(m_socket, this);
            g_object_unref(m_socket);
        }
        g_object_unref(m_message);
        g_object_unref(m_session);
    }

    bool connected() const { return m_socket != nullptr; }
    // The HTTP status of the handshake's answer.
    unsigned status() const { return soup_message_get_status(m_message); }
    void send(std::string const& text) { soup_websocket_connection_send_text(m_socket, text.c_str()); }
    void send_binary(std::string const& bytes) { soup_websocket_connection_send_binary(m_socket, bytes.data(), bytes.size()); }
    void close() { soup_websocket_connection_close(m_socket, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr); }
    bool is_closed() const { return m_socket && soup_websocket_connection_get_state(m_socket) == SOUP_WEBSOCKET_STATE_CLOSED; }
    bool wait_for_messages(size_t count)
    {
        return run_main_context_until([&] { return received.size() >= count || is_closed(); }) && received.size() >= count;
    }
    bool wait_until_closed() { return run_main_context_until([&] { return is_closed(); }); }

    std::vector<std::string> received;
    unsigned short close_code { 0 };

private:
    SoupSession* m_session { soup_session_new() };
    SoupMessage* m_message { nullptr };
    SoupWebsocketConnection* m_socket { nullptr };
    bool m_connect_done { false };
};

// A loopback port with a listening socket on it, while it lives.
class TakenPort {
public:
    TakenPort()
    {
        m_socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
        GSocketAddress* any_port = g_inet_socket_address_new_from_string("127.0.0.1", 0);
        if (g_socket_bind(m_socket, any_port, TRUE, nullptr) && g_socket_listen(m_socket, nullptr)) {
            GSocketAddress* bound = g_socket_get_local_address(m_socket, nullptr);
            port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
            g_object_unref(bound);
        }
        g_object_unref(any_port);
    }
    ~TakenPort()
    {
        g_socket_close(m_socket, nullptr);
        g_object_unref(m_socket);
    }
    guint16 port { 0 };

private:
    GSocket* m_socket;
};

// The program the tests serve: a greeting for each new peer, two response
// callbacks that answer through "send", and a remove callback that tries
// to send once the socket is gone.
constexpr char const* k_echo_program = R"(
class App {
  public function __add_ws_connection($c) {
    $object->log('connection');
    $c->add_response_callback(function($m) {
      $object->log('first ' . $object->typeof($m));
      $c->send(['echo' => $m]);
    });
    $c->add_response_callback(function($m) {
      $object->log($m);
      if ($object->typeof($m) == 'array') {
        $c->send('a is ' . $object->typeof($m['a']) . ' of ' . $m['a'][0] . ' and ' . $m['a'][1]);
      }
    });
    $c->add_remove_callback(function() {
      $object->log('removed');
      $c->send(['too' => 'late']);
    });
    $c->send('hello');
  }
}
$base_instance = new App();
$object->set_ws_server('127.0.0.1', 0, function($state) { $object->log('server ' . $state); });
)";

}

TEST(WebSocketServer, PeersTalkJsonWithTheScripts)
{
    ServerRun run(k_echo_program);
    ASSERT_NE(run.port(), 0u) << run.all_lines();
    EXPECT_TRUE(run.wait_for("output: server 1"));
    {
        Peer peer(run.port());
        ASSERT_TRUE(peer.connected());
        // "send" of a string: its JSON form, in quotes.
        ASSERT_TRUE(peer.wait_for_messages(1)) << run.all_lines();
        EXPECT_EQ(peer.received[0], "\"hello\"");
        EXPECT_EQ(run.count("add ws connection"), 1u);
        EXPECT_TRUE(run.logged("Server websocket did open"));

        // An object: both callbacks, in the order they were added, with the
        // same script dictionary, whose "a" is a script array.
        peer.send(R"({"a": [1, 2]})");
        ASSERT_TRUE(peer.wait_for_messages(3)) << run.all_lines();
        std::vector<std::string> replies(peer.received.begin() + 1, peer.received.end());
        std::sort(replies.begin(), replies.end());
        EXPECT_EQ(replies, (std::vector<std::string> { "\"a is object of 1 and 2\"", R"({"echo":{"a":[1,2]}})" }));
        EXPECT_TRUE(run.logged(R"(call messages :  {"a":[1,2]} - {"a":[1,2]} - {"a": [1, 2]})")) << run.all_lines();
        EXPECT_TRUE(run.wait_for(R"(output: {"a":[1,2]})"));
        EXPECT_TRUE(run.logged("output: first array"));  // typeof calls a dictionary an array

        // An array at the top level.
        peer.send(R"([1, "x", {"y": null}])");
        ASSERT_TRUE(peer.wait_for_messages(4)) << run.all_lines();
        EXPECT_EQ(peer.received[3], R"({"echo":[1,"x",{"y":null}]})");
        EXPECT_EQ(run.server()->connection_count(), 1u);

        // The peer leaves: each remove callback once, the entry gone, and
        // what the scripts send afterwards is dropped quietly.
        peer.close();
        EXPECT_TRUE(run.wait_for("output: removed")) << run.all_lines();
        EXPECT_TRUE(run.logged("Server websocket did close with code: 1000, reason: , wasClean: 1")) << run.all_lines();
        EXPECT_EQ(run.server()->connection_count(), 0u);
        EXPECT_EQ(run.count("output: removed"), 1u);
    }
    // Two peers at once each get their own connection object.
    Peer a(run.port());
    Peer b(run.port());
    ASSERT_TRUE(a.wait_for_messages(1) && b.wait_for_messages(1));
    a.send(R"(["from a"])");
    b.send(R"(["from b"])");
    ASSERT_TRUE(a.wait_for_messages(2) && b.wait_for_messages(2));
    EXPECT_EQ(a.received[1], R"({"echo":["from a"]})");
    EXPECT_EQ(b.received[1], R"({"echo":["from b"]})");
    EXPECT_EQ(run.count("output: removed"), 1u);
}

TEST(WebSocketServer, PagesConnectOnlyFromAllowedOrigins)
{
    // No base_instance here: connections are still accepted and logged, and
    // nobody is told of them.
    struct Case {
        std::vector<std::string> allowed;
        char const* origin;
        bool accepted;
    };
    std::vector<Case> const cases = {
        { default_websocket_origins(), nullptr, true },  // a program, not a page
        { default_websocket_origins(), "file://", true },
        { default_websocket_origins(), "null", false },
        { default_websocket_origins(), "http://evil.example", false },
        { { "http://localhost:8080" }, "HTTP://LOCALHOST:8080", true },
        { { "http://localhost:8080" }, "http://localhost:8081", false },
        { {}, nullptr, true },
        { {}, "file://", false },
    };
    for (auto const& c : cases) {
        ServerRun run("$object->set_ws_server('127.0.0.1', 0, function($state) { $object->log('server ' . $state); });", c.allowed);
        ASSERT_NE(run.port(), 0u);
        Peer peer(run.port(), c.origin);
        std::string label = c.origin ? c.origin : "(no origin)";
        EXPECT_EQ(peer.connected(), c.accepted) << label;
        if (c.accepted) {
            EXPECT_TRUE(run.wait_for("Server websocket did open")) << label;
            EXPECT_TRUE(run.logged("add ws connection")) << label;
        } else {
            EXPECT_EQ(peer.status(), 403u) << label;
            EXPECT_TRUE(run.logged("websocket connection refused, origin not allowed : " + std::string(c.origin))) << run.all_lines();
            EXPECT_FALSE(run.logged("add ws connection")) << label;
        }
    }
}

TEST(WebSocketServer, TheAllowListComesFromTheCommandLineElseTheEnvironment)
{
    using List = std::vector<std::string>;
    EXPECT_EQ(websocket_allowed_origins({}, nullptr), default_websocket_origins());
    EXPECT_EQ(websocket_allowed_origins({ "http://a" }, "http://b"), List { "http://a" });
    EXPECT_EQ(websocket_allowed_origins({}, " http://b , null,,file://"), (List { "http://b", "null", "file://" }));
    // Set and empty: no page at all.
    EXPECT_EQ(websocket_allowed_origins({}, ""), List {});
}

TEST(WebSocketServer, ASecondServerClosesTheFirst)
{
    // The peer asks for a new server; the old one closes its socket and
    // tells its callback 0, the new one tells its own 1.
    ServerRun run(R"(
class App {
  public function __add_ws_connection($c) {
    $c->add_remove_callback(function() { $object->log('removed'); });
    $c->add_response_callback(function($m) {
      $object->set_ws_server('127.0.0.1', 0, function($state) { $object->log('second ' . $state); });
    });
    $c->send(['ready' => 1]);
  }
}
$base_instance = new App();
$object->set_ws_server('127.0.0.1', 0, function($state) { $object->log('first ' . $state); });
)");
    unsigned first_port = run.port();
    ASSERT_NE(first_port, 0u);
    Peer peer(first_port);
    ASSERT_TRUE(peer.wait_for_messages(1));
    peer.send("{\"again\": true}");
    EXPECT_TRUE(run.wait_for("output: second 1")) << run.all_lines();
    EXPECT_TRUE(run.wait_for("output: first 0")) << run.all_lines();
    EXPECT_TRUE(run.wait_for("output: removed")) << run.all_lines();
    EXPECT_TRUE(run.logged("Server did stop…"));
    EXPECT_EQ(run.count("output: first 1"), 1u);
    EXPECT_TRUE(peer.wait_until_closed());
    EXPECT_EQ(peer.close_code, SOUP_WEBSOCKET_CLOSE_GOING_AWAY);

    // The new server serves.
    Peer again(run.port());
    EXPECT_TRUE(again.wait_for_messages(1));
}

TEST(WebSocketServer, BadMessagesAreSkippedAndOversizeOnesCloseTheSocket)
{
    ServerRun run(k_echo_program);
    Peer peer(run.port());
    ASSERT_TRUE(peer.wait_for_messages(1));
    peer.send("not json");
    peer.send("42");
    peer.send("\"text\"");
    peer.send_binary(std::string("\x01\x02\x03", 3));
    // Larger than the library's own 128 KiB limit, well under ours.
    std::string big = "[\"" + std::string(300 * 1024, 'x') + "\"]";
    peer.send(big);
    ASSERT_TRUE(peer.wait_for_messages(2)) << run.all_lines();
    EXPECT_EQ(peer.received[1].size(), big.size() + std::string("{\"echo\":}").size());
    EXPECT_TRUE(run.logged("websocket message skipped, not a JSON object or array : not json"));
    EXPECT_TRUE(run.logged("websocket message skipped, not a JSON object or array : 42"));
    EXPECT_TRUE(run.logged("websocket message skipped, not a JSON object or array : \"text\""));
    EXPECT_TRUE(run.logged("websocket binary message skipped : 3 bytes"));
    EXPECT_EQ(run.count("call func : <function >"), 2u) << run.all_lines();

    // Over 16 MiB: the socket closes with 1009 and the scripts hear of it.
    peer.send("[\"" + std::string(WSServer::k_max_message_size, 'y') + "\"]");
    EXPECT_TRUE(peer.wait_until_closed());
    EXPECT_EQ(peer.close_code, SOUP_WEBSOCKET_CLOSE_TOO_BIG) << run.all_lines();
    EXPECT_TRUE(run.wait_for("output: removed")) << run.all_lines();
    EXPECT_EQ(peer.received.size(), 2u);

    // The server goes on serving.
    Peer next(run.port());
    EXPECT_TRUE(next.wait_for_messages(1));
}

TEST(WebSocketServer, AMessageNestedAMillionDeepReachesTheScripts)
{
    // Converting the message to script values, logging it, writing the
    // reply and freeing it all used to recurse once per level.
    ServerRun run(k_echo_program);
    Peer peer(run.port());
    ASSERT_TRUE(peer.wait_for_messages(1));
    std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
    peer.send(deep);
    ASSERT_TRUE(peer.wait_for_messages(2)) << run.all_lines();
    EXPECT_EQ(peer.received[1], "{\"echo\":" + deep + "}");
    EXPECT_TRUE(run.wait_for("output: " + deep));
}

TEST(WebSocketServer, ServersThatCannotStartFailAndTheProgramGoesOn)
{
    TakenPort taken;
    ASSERT_NE(taken.port, 0);
    for (std::string call : std::vector<std::string> {
             "$object->set_ws_server('localhost', 0, $f);",
             "$object->set_ws_server('not an address', 0, $f);",
             "$object->set_ws_server('127.0.0.1', 70000, $f);",
             "$object->set_ws_server('127.0.0.1', " + std::to_string(taken.port) + ", $f);",
             "$object->set_ws_server('127.0.0.1', 0, 'not a function');",
         }) {
        ServerRun run("$f = function($state) { $object->log('server ' . $state); };\n" + call + "\n$object->log('still here');");
        EXPECT_TRUE(run.wait_for("did fail")) << call << "\n" << run.all_lines();
        EXPECT_TRUE(run.wait_for("output: still here"));
        // Nothing keeps the run going.
        EXPECT_TRUE(run_main_context_until([&] { return run.executor.is_idle(); })) << call;
        EXPECT_FALSE(run.logged("output: server 1")) << call;
    }
}

TEST(WebSocketServer, ZentuRunServesUntilTheProgramQuits)
{
    // A port free a moment ago.
    guint16 port = TakenPort().port;
    ASSERT_NE(port, 0);

    auto program = std::filesystem::temp_directory_path() / ("zentu-ws-" + std::to_string(::getpid()) + ".php");
    std::ofstream(program) << R"(
class App {
  public function __add_ws_connection($c) {
    $c->add_response_callback(function($m) {
      $c->send(['bye' => $m['name']]);
      $object->quit_application();
    });
    $c->send('hello');
  }
}
$base_instance = new App();
$object->set_ws_server('127.0.0.1', )" << port
                            << R"(, function($state) { $object->log('server ' . $state); });
)";
    std::string command = std::string(ZENTU_BINARY) + " run --timeout 30 --ws-allow-origin http://page.example " + program.string() + " 2>&1";
    std::string output;
    int status = -1;
    std::thread zentu([&] {
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 4096> buffer;
        size_t n;
        while (pipe && (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), n);
        status = pipe ? pclose(pipe) : -1;
    });
    // The run starts meanwhile; the page origin is let in by the option.
    std::unique_ptr<Peer> peer;
    for (int attempt = 0; attempt < 200; ++attempt) {
        peer = std::make_unique<Peer>(port, "http://page.example");
        if (peer->connected())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(peer->connected());
    EXPECT_TRUE(peer->wait_for_messages(1));
    peer->send(R"({"name": "zentu"})");
    EXPECT_TRUE(peer->wait_for_messages(2));
    EXPECT_TRUE(peer->wait_until_closed());
    zentu.join();
    std::filesystem::remove(program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(peer->received, (std::vector<std::string> { "\"hello\"", R"({"bye":"zentu"})" }));
    EXPECT_NE(output.find("output: server 1"), std::string::npos) << output;
    EXPECT_NE(output.find("output: server 0"), std::string::npos) << output;
}
