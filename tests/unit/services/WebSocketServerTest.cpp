#include "services/WebSocketServer.h"

#include "frontend/JSParse.h"
#include "interpreter/HostServices.h"
#include "interpreter/Interpretation.h"
#include "objects/Log.h"
#include "services/RunSettings.h"
#include "TestValues.h"
#include "WebSocketPeer.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zentu;
using zentu::test::u16;
using zentu::test::Clock;
using zentu::test::Peer;
using zentu::test::TakenPort;
using zentu::test::run_main_context_until;

namespace {

class WebSocketServices final : public HostServices {
public:
    explicit WebSocketServices(std::vector<std::string> origins, WebSocketLimits limits = {},
        std::optional<std::filesystem::path> served_folder = {})
        : websocket({ std::move(origins), limits, std::move(served_folder) })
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
    explicit ServerRun(std::string const& source, std::vector<std::string> origins = default_websocket_origins(),
        WebSocketLimits limits = {}, std::optional<std::filesystem::path> served_folder = {})
        : services(std::make_shared<WebSocketServices>(std::move(origins), limits, std::move(served_folder)))
    {
        set_log_sink([this](std::string const& line) {
            std::lock_guard guard(mutex);
            lines.push_back(line);
        });
        EXPECT_TRUE(parser.parse(join_module_texts({ { "test.php", u16(source) } }))) << parser.diagnostic();
        RunSettings run;
        run.host_services = services;
        interpretation = start_run(*parser.parse_results(), executor, std::move(run));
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
    WebSocketServer* server() { return services->websocket.server(); }

    std::shared_ptr<WebSocketServices> services;
    JSParse parser;
    Executor executor;
    std::unique_ptr<Interpretation> interpretation;
    std::mutex mutex;
    std::vector<std::string> lines;
};


// A peer that speaks RFC 6455 itself, byte by byte, on a non-blocking
// loopback socket: for what a well-behaved client library never sends.
// Everything it does runs the main context meanwhile, where the server is.
class RawPeer {
public:
    struct Frame {
        int opcode;
        std::string payload;
    };

    explicit RawPeer(unsigned port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~RawPeer() { close(); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    static std::string handshake(std::string const& extra_headers = "")
    {
        return "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
            + extra_headers + "\r\n";
    }
    // A client frame: masked, here with the key 0, which leaves the payload
    // as it is. `first_byte_flags` adds RSV bits.
    static std::string frame(int opcode, std::string const& payload, bool fin = true, int first_byte_flags = 0)
    {
        std::string out;
        out.push_back(char((fin ? 0x80 : 0) | first_byte_flags | opcode));
        uint64_t size = payload.size();
        if (size < 126) {
            out.push_back(char(0x80 | size));
        } else if (size <= 0xFFFF) {
            out.push_back(char(0x80 | 126));
            out.push_back(char(size >> 8));
            out.push_back(char(size));
        } else {
            out.push_back(char(0x80 | 127));
            for (int shift = 56; shift >= 0; shift -= 8)
                out.push_back(char(size >> shift));
        }
        out.append(4, '\0');
        return out + payload;
    }

    // Writes everything (reading what comes meanwhile); false when the
    // connection ended first.
    bool send(std::string const& bytes)
    {
        m_out += bytes;
        run_main_context_until([&] { return transfer() && (m_out.empty() || m_ended); }, std::chrono::seconds(60));
        return m_out.empty();
    }
    // The server's answer to the handshake, through its blank line.
    std::string response()
    {
        run_main_context_until([&] { return transfer() && (m_in.find("\r\n\r\n") != std::string::npos || m_ended); });
        size_t end = m_in.find("\r\n\r\n");
        if (end == std::string::npos)
            return {};
        std::string head = m_in.substr(0, end + 4);
        m_in.erase(0, end + 4);
        return head;
    }
    // The next frame from the server; nothing when the connection ends
    // first.
    std::optional<Frame> next_frame()
    {
        std::optional<Frame> frame;
        run_main_context_until([&] { return transfer() && ((frame = take_frame()) || m_ended); });
        return frame;
    }
    // Everything the server sends until it closes the connection.
    std::string rest()
    {
        ended();
        return std::exchange(m_in, {});
    }
    // Waits until the server has closed the connection.
    bool ended(std::chrono::seconds limit = std::chrono::seconds(20))
    {
        return run_main_context_until([&] { return transfer() && m_ended; }, limit);
    }

private:
    // Moves bytes both ways without blocking; always true, so that it can
    // run inside a wait's condition.
    bool transfer()
    {
        if (m_fd < 0) {
            m_ended = true;
            return true;
        }
        while (!m_out.empty()) {
            ssize_t sent = ::send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            m_out.erase(0, size_t(sent));
        }
        char buffer[65536];
        for (;;) {
            ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                m_in.append(buffer, size_t(got));
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ENOTCONN && errno != EINPROGRESS))
                m_ended = true;
            break;
        }
        return true;
    }
    std::optional<Frame> take_frame()
    {
        if (m_in.size() < 2)
            return std::nullopt;
        auto byte = [&](size_t i) { return uint64_t(static_cast<unsigned char>(m_in[i])); };
        uint64_t size = byte(1) & 0x7f;
        size_t at = 2;
        if (size == 126) {
            if (m_in.size() < 4)
                return std::nullopt;
            size = byte(2) << 8 | byte(3);
            at = 4;
        } else if (size == 127) {
            if (m_in.size() < 10)
                return std::nullopt;
            size = 0;
            for (size_t i = 2; i < 10; ++i)
                size = size << 8 | byte(i);
            at = 10;
        }
        if (m_in.size() < at + size)
            return std::nullopt;
        Frame frame { int(byte(0) & 0x0f), m_in.substr(at, size) };
        m_in.erase(0, at + size);
        return frame;
    }

    int m_fd { -1 };
    std::string m_out;
    std::string m_in;
    bool m_ended { false };
};

// The close code of a close frame's payload.
int close_code(RawPeer::Frame const& frame)
{
    if (frame.opcode != 8 || frame.payload.size() < 2)
        return -1;
    return static_cast<unsigned char>(frame.payload[0]) << 8 | static_cast<unsigned char>(frame.payload[1]);
}

// The next frame that is not a close frame's forerunner: skips nothing,
// but reads until a close frame or the end, for peers that expect one.
std::optional<RawPeer::Frame> close_frame(RawPeer& peer)
{
    for (;;) {
        auto frame = peer.next_frame();
        if (!frame || frame->opcode == 8)
            return frame;
    }
}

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
    peer.send("[\"" + std::string(WebSocketServer::k_max_message_size, 'y') + "\"]");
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
        // A callback hears that nothing listens.
        if (call.find("not a function") == std::string::npos) {
            EXPECT_TRUE(run.logged("output: server 0")) << call;
        }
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
    test::BackgroundCommand zentu(command);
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
    zentu.wait();
    std::filesystem::remove(program);
    EXPECT_TRUE(WIFEXITED(zentu.status) && WEXITSTATUS(zentu.status) == 0) << zentu.output;
    EXPECT_EQ(peer->received, (std::vector<std::string> { "\"hello\"", R"({"bye":"zentu"})" }));
    EXPECT_NE(zentu.output.find("output: server 1"), std::string::npos) << zentu.output;
    EXPECT_NE(zentu.output.find("output: server 0"), std::string::npos) << zentu.output;
}

namespace {

// A program that takes a while to register its callback: a message that
// arrives with the handshake's end is there before it.
constexpr char const* k_slow_register_program = R"(
class App {
  public function __add_ws_connection($c) {
    $n = 0;
    for ($i = 0; $i < 2000; $i++) { $n = $n + $i; }
    $c->add_response_callback(function($m) {
      $object->log('got ' . $m->length);
      $c->send(['got' => $m]);
    });
    $c->add_remove_callback(function() { $object->log('removed'); });
  }
}
$base_instance = new App();
$object->set_ws_server('127.0.0.1', 0, function($state) { $object->log('server ' . $state); });
)";

}

TEST(WebSocketServer, MessagesSentWithTheHandshakeWaitForTheProgram)
{
    ServerRun run(k_slow_register_program);
    ASSERT_NE(run.port(), 0u);
    // One segment: the handshake and three messages after it.
    RawPeer peer(run.port());
    ASSERT_TRUE(peer.send(RawPeer::handshake() + RawPeer::frame(1, "[1]") + RawPeer::frame(1, "[1, 2]") + RawPeer::frame(1, "[1, 2, 3]")));
    EXPECT_NE(peer.response().find("101"), std::string::npos);
    std::vector<std::string> replies;
    for (int i = 0; i < 3; ++i) {
        auto frame = peer.next_frame();
        ASSERT_TRUE(frame) << run.all_lines();
        replies.push_back(frame->payload);
    }
    // All of them, handed to the program in the order they were sent (the
    // callbacks' own chains then run side by side).
    std::sort(replies.begin(), replies.end());
    EXPECT_EQ(replies, (std::vector<std::string> { R"({"got":[1,2,3]})", R"({"got":[1,2]})", R"({"got":[1]})" }));
    std::vector<std::string> delivered;
    {
        std::lock_guard guard(run.mutex);
        for (auto const& line : run.lines) {
            if (line.starts_with("call messages :"))
                delivered.push_back(line.substr(line.rfind(" - ") + 3));
        }
    }
    EXPECT_EQ(delivered, (std::vector<std::string> { "[1]", "[1, 2]", "[1, 2, 3]" }));
}

TEST(WebSocketServer, CompressionIsNotNegotiated)
{
    ServerRun run(k_echo_program);
    ASSERT_NE(run.port(), 0u);
    RawPeer peer(run.port());
    ASSERT_TRUE(peer.send(RawPeer::handshake("Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n")));
    std::string response = peer.response();
    EXPECT_NE(response.find("101"), std::string::npos) << response;
    EXPECT_EQ(response.find("permessage-deflate"), std::string::npos) << response;
    auto hello = peer.next_frame();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->payload, "\"hello\"");
    // A frame marked compressed (RSV1) all the same: a protocol error, and
    // its bytes are never inflated.
    std::string bomb("\xed\xc1\x01\x0d\x00\x00\x00\x80\x90", 9);
    ASSERT_TRUE(peer.send(RawPeer::frame(1, bomb, true, 0x40)));
    auto closing = close_frame(peer);
    ASSERT_TRUE(closing) << run.all_lines();
    EXPECT_EQ(close_code(*closing), 1002);
    EXPECT_TRUE(run.wait_for("output: removed")) << run.all_lines();
    EXPECT_EQ(run.count("call func : <function >"), 0u);
}

TEST(WebSocketServer, TheFragmentsOfAMessageCountTogether)
{
    WebSocketLimits limits;
    limits.max_message_size = 1024 * 1024;
    ServerRun run(k_echo_program, default_websocket_origins(), limits);
    ASSERT_NE(run.port(), 0u);
    RawPeer peer(run.port());
    ASSERT_TRUE(peer.send(RawPeer::handshake()));
    ASSERT_NE(peer.response().find("101"), std::string::npos);
    ASSERT_TRUE(peer.next_frame());  // hello

    // Two messages of three fragments each, every one under the limit, with
    // a ping between fragments: both arrive whole.
    std::string part(300 * 1024, 'x');
    for (int message = 0; message < 2; ++message) {
        ASSERT_TRUE(peer.send(RawPeer::frame(1, "[\"" + part, false) + RawPeer::frame(9, "ping")
            + RawPeer::frame(0, part, false) + RawPeer::frame(0, part + "\"]")));
    }
    size_t echoes = 0;
    while (echoes < 2) {
        auto frame = peer.next_frame();
        ASSERT_TRUE(frame) << run.all_lines();
        if (frame->opcode == 1 && frame->payload.starts_with("{\"echo\""))
            ++echoes;
    }

    // Fragments without an end: the connection closes with 1009 once they
    // add up to more than the limit, and nothing reaches the program.
    size_t before = run.count("call func : <function >");
    std::string chunk(256 * 1024, 'y');
    std::string flood = RawPeer::frame(1, "[\"" + chunk, false);
    for (int i = 0; i < 8; ++i)
        flood += RawPeer::frame(0, chunk, false);
    peer.send(flood);
    auto closing = close_frame(peer);
    ASSERT_TRUE(closing) << run.all_lines();
    EXPECT_EQ(close_code(*closing), 1009);
    EXPECT_TRUE(run.wait_for("output: removed")) << run.all_lines();
    EXPECT_EQ(run.count("call func : <function >"), before);

    // The server goes on serving.
    Peer next(run.port());
    EXPECT_TRUE(next.wait_for_messages(1));
}

TEST(WebSocketServer, HandshakesTimeOutAndConnectionsHaveALimit)
{
    WebSocketLimits limits;
    limits.max_connections = 4;
    limits.handshake_timeout = std::chrono::milliseconds(400);
    ServerRun run(k_echo_program, default_websocket_origins(), limits);
    ASSERT_NE(run.port(), 0u);

    // Peers that complete their handshake stay past the timeout: one that
    // takes its time, and one whose request is there as soon as it is
    // accepted.
    Peer talking(run.port());
    ASSERT_TRUE(talking.wait_for_messages(1));
    RawPeer quick(run.port());
    ASSERT_TRUE(quick.send(RawPeer::handshake()));
    ASSERT_NE(quick.response().find("101"), std::string::npos);
    ASSERT_TRUE(quick.next_frame());  // hello
    // Two that never start one fill the server.
    RawPeer idle_a(run.port());
    RawPeer idle_b(run.port());
    ASSERT_TRUE(run_main_context_until([&] { return run.server()->handshake_count() == 2; }));
    // Beyond the limit: closed at once, with one log line for both.
    RawPeer over_a(run.port());
    RawPeer over_b(run.port());
    EXPECT_TRUE(over_a.ended(std::chrono::seconds(5)));
    EXPECT_TRUE(over_b.ended(std::chrono::seconds(5)));
    EXPECT_EQ(run.count("websocket connections refused, 4 are open"), 1u) << run.all_lines();

    // The idle ones are closed once their time is up.
    EXPECT_TRUE(idle_a.ended());
    EXPECT_TRUE(idle_b.ended());
    EXPECT_TRUE(run_main_context_until([&] { return run.server()->handshake_count() == 0; }));
    EXPECT_TRUE(run.logged("websocket connections closed without a handshake : 2")
        || run.count("websocket connections closed without a handshake : 1") == 2) << run.all_lines();

    // Room again: a new peer is served, and the first one still talks.
    Peer later(run.port());
    EXPECT_TRUE(later.wait_for_messages(1));
    talking.send(R"(["still"])");
    EXPECT_TRUE(talking.wait_for_messages(2));
    ASSERT_TRUE(quick.send(RawPeer::frame(1, R"(["quick"])")));
    auto echo = quick.next_frame();
    ASSERT_TRUE(echo) << run.all_lines();
    EXPECT_EQ(echo->payload, R"({"echo":["quick"]})");
}

TEST(WebSocketServer, LargeMessagesAreLoggedByAnExcerpt)
{
    ServerRun run(R"(
class App {
  public function __add_ws_connection($c) {
    $c->add_response_callback(function($m) { $c->send('count ' . $m->length); });
  }
}
$base_instance = new App();
$object->set_ws_server('127.0.0.1', 0, function($state) { $object->log('server ' . $state); });
)");
    ASSERT_NE(run.port(), 0u);
    Peer peer(run.port());
    ASSERT_TRUE(peer.connected());
    // 300,000 empty dictionaries: converted away from the main thread.
    std::string big = "[{}";
    for (int i = 1; i < 300000; ++i)
        big += ",{}";
    big += "]";
    peer.send(big);
    ASSERT_TRUE(peer.wait_for_messages(1)) << run.all_lines();
    EXPECT_EQ(peer.received[0], "\"count 300000\"");
    std::string logged;
    {
        std::lock_guard guard(run.mutex);
        for (auto const& line : run.lines) {
            if (line.starts_with("call messages :"))
                logged = line;
        }
    }
    EXPECT_LT(logged.size(), 3000u);
    std::string size = "(";
    size += std::to_string(big.size());
    size += " bytes)";
    EXPECT_NE(logged.find(size), std::string::npos) << logged.substr(0, 300);
}

TEST(WebSocketServer, AcceptingGoesOnWhenDescriptorsComeBack)
{
    guint16 port = TakenPort().port;
    ASSERT_NE(port, 0);
    auto program = std::filesystem::temp_directory_path() / ("zentu-ws-fd-" + std::to_string(::getpid()) + ".php");
    std::ofstream(program) << R"(
class App {
  public function __add_ws_connection($c) {
    $c->add_response_callback(function($m) { $object->quit_application(); });
    $c->send('hello');
  }
}
$base_instance = new App();
$object->set_ws_server('127.0.0.1', )" << port
                            << R"(, function($state) { $object->log('server ' . $state); });
)";
    // Few descriptors: idle peers use them up.
    std::string command = "ulimit -n 40 && exec " + std::string(ZENTU_BINARY) + " run --timeout 60 " + program.string() + " 2>&1";
    std::mutex mutex;
    std::string output;
    std::thread zentu([&] {
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 4096> buffer;
        ssize_t n;
        // read, not fread: each line as soon as it is written.
        while (pipe && (n = ::read(fileno(pipe), buffer.data(), buffer.size())) > 0) {
            std::lock_guard guard(mutex);
            output.append(buffer.data(), size_t(n));
        }
        if (pipe)
            pclose(pipe);
    });
    auto logged = [&](std::string const& line) {
        std::lock_guard guard(mutex);
        return output.find(line) != std::string::npos;
    };
    std::unique_ptr<Peer> first;
    for (int attempt = 0; attempt < 200; ++attempt) {
        first = std::make_unique<Peer>(port);
        if (first->connected())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(first->connected());
    ASSERT_TRUE(first->wait_for_messages(1));

    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int i = 0; i < 60; ++i)
        idle.push_back(std::make_unique<RawPeer>(port));
    EXPECT_TRUE(run_main_context_until([&] { return logged("websocket server cannot accept connections"); })) << [&] {
        std::lock_guard guard(mutex);
        return output.substr(0, 3000);
    }();
    // The descriptors come back as the idle peers leave.
    idle.clear();
    Peer later(port);
    EXPECT_TRUE(later.wait_for_messages(1));
    first->send(R"({"quit": 1})");
    zentu.join();
    std::filesystem::remove(program);
    std::lock_guard guard(mutex);
    size_t failures = 0;
    for (size_t at = output.find("websocket server cannot accept connections"); at != std::string::npos;
         at = output.find("websocket server cannot accept connections", at + 1))
        ++failures;
    EXPECT_EQ(failures, 1u) << output.substr(0, 3000);
    EXPECT_NE(output.find("websocket server accepts connections again"), std::string::npos) << output.substr(0, 3000);
}

namespace {

// One plain HTTP exchange on a raw socket: the status, a header's value
// and the body.
struct HttpAnswer {
    unsigned status { 0 };
    std::string head;
    std::string body;

    std::string header(std::string const& name) const
    {
        std::string lower_head = head;
        std::string wanted = "\r\n" + name + ": ";
        for (char& c : lower_head)
            c = char(g_ascii_tolower(c));
        for (char& c : wanted)
            c = char(g_ascii_tolower(c));
        size_t at = lower_head.find(wanted);
        if (at == std::string::npos)
            return {};
        at += wanted.size();
        return head.substr(at, head.find("\r\n", at) - at);
    }
};

// `with_body`: reads on until the server closes the connection (a
// handshake's answer leaves it open).
HttpAnswer http_exchange(unsigned port, std::string const& request, bool with_body = true)
{
    RawPeer peer(port);
    peer.send(request);
    HttpAnswer answer;
    answer.head = peer.response();
    if (answer.head.size() > 12)
        answer.status = unsigned(std::atoi(answer.head.substr(9, 3).c_str()));
    if (with_body)
        answer.body = peer.rest();
    return answer;
}

HttpAnswer http_get(unsigned port, std::string const& target, std::string const& method = "GET")
{
    return http_exchange(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
}

void write_file(std::filesystem::path const& path, std::string const& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

constexpr char const* k_listen_program = "$object->set_ws_server('127.0.0.1', 0, function($state) { $object->log('server ' . $state); });";

}

TEST(WebSocketServer, PlainRequestsGetTheFilesOfTheServedFolderAndNothingElse)
{
    using namespace std::literals;
    auto scratch = std::filesystem::temp_directory_path() / ("zentu-served-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch);
    auto served = scratch / "remote";
    write_file(scratch / "secret.txt", "SECRET");
    write_file(served / "index.html", "<p>index</p>");
    write_file(served / "remote.css", "p{}");
    write_file(served / "remote.js", "go()");
    write_file(served / "icon.svg", "<svg/>");
    write_file(served / "icon.png", std::string("\x89PNG\0\1", 6));
    write_file(served / "list.json", "[]");
    write_file(served / "favicon.ico", "ico");
    write_file(served / "READ ME.TXT", "spaced");
    write_file(served / "data.bin", "bin");
    write_file(served / "sub" / "index.html", "<p>sub</p>");
    std::filesystem::create_symlink("remote.css", served / "alias.css");
    std::filesystem::create_symlink("../secret.txt", served / "out.txt");
    std::filesystem::create_symlink("..", served / "up");
    std::filesystem::create_symlink(scratch, served / "absolute");

    ServerRun run(k_listen_program, default_websocket_origins(), {}, served);
    unsigned port = run.port();
    ASSERT_NE(port, 0u) << run.all_lines();
    struct Case {
        char const* target;
        unsigned status;
        char const* content_type = "";  // of a 200
        std::string_view body = {};     // of a 200
    };
    Case const cases[] = {
        { "/", 200, "text/html; charset=utf-8", "<p>index</p>" },
        { "/index.html?x=1", 200, "text/html; charset=utf-8", "<p>index</p>" },
        { "/remote.css", 200, "text/css; charset=utf-8", "p{}" },
        { "/remote.js", 200, "text/javascript; charset=utf-8", "go()" },
        { "/icon.svg", 200, "image/svg+xml", "<svg/>" },
        { "/icon.png", 200, "image/png", "\x89PNG\0\1"sv },
        { "/list.json", 200, "application/json", "[]" },
        { "/favicon.ico", 200, "image/vnd.microsoft.icon", "ico" },
        { "/READ%20ME.TXT", 200, "text/plain; charset=utf-8", "spaced" },
        { "/data.bin", 200, "application/octet-stream", "bin" },
        { "/sub/", 200, "text/html; charset=utf-8", "<p>sub</p>" },
        { "/./sub//index.html", 200, "text/html; charset=utf-8", "<p>sub</p>" },
        { "/alias.css", 200, "text/css; charset=utf-8", "p{}" },  // a link that stays inside
        { "/missing.html", 404 },
        { "/etc/passwd", 404 },  // an absolute path names a file in the folder
        { "/out.txt", 404 },     // links that lead out
        { "/up/secret.txt", 404 },
        { "/absolute/secret.txt", 404 },
        // Encoded dots are dots: the request's path is resolved as a URI
        // before the server sees it, never above the folder.
        { "/%2e%2e/secret.txt", 404 },
        { "/%2E%2E", 200, "text/html; charset=utf-8", "<p>index</p>" },
        { "/sub/%2e%2e/%2e%2e/secret.txt", 404 },
        { "/..%2fsecret.txt", 400 },
        { "/%2fetc%2fpasswd", 404 },  // a slash all the same, in the folder
        { "/sub/..%5c..%5csecret.txt", 400 },
        { "/index.html%00.png", 400 },
        { "/%zz", 400 },
    };
    for (auto const& c : cases) {
        auto answer = http_get(port, c.target);
        EXPECT_EQ(answer.status, c.status) << c.target << "\n" << answer.head;
        EXPECT_EQ(answer.body.find("SECRET"), std::string::npos) << c.target;
        if (c.status == 200) {
            EXPECT_EQ(answer.header("Content-Type"), c.content_type) << c.target;
            EXPECT_EQ(answer.body, c.body) << c.target;
        }
    }
    // ".." that reaches the server unencoded: it either stays inside or is
    // refused, but never leaves.
    for (char const* target : { "/../secret.txt", "/sub/../../secret.txt", "/../../../../../../etc/passwd" }) {
        auto answer = http_get(port, target);
        EXPECT_TRUE(answer.status == 400 || answer.status == 404) << target << "\n" << answer.head;
        EXPECT_EQ(answer.body.find("SECRET"), std::string::npos) << target;
    }

    // Read-only: GET and HEAD alone.
    auto head = http_get(port, "/remote.css", "HEAD");
    EXPECT_EQ(head.status, 200u) << head.head;
    EXPECT_EQ(head.header("Content-Type"), "text/css; charset=utf-8");
    EXPECT_EQ(head.body, "");
    for (char const* method : { "POST", "PUT", "DELETE", "OPTIONS" }) {
        auto answer = http_get(port, "/index.html", method);
        EXPECT_EQ(answer.status, 405u) << method << "\n" << answer.head;
        EXPECT_EQ(answer.header("Allow"), "GET, HEAD") << method;
    }
    // The files did not change, and WebSocket peers are served beside them.
    Peer peer(port);
    EXPECT_TRUE(peer.connected());
    EXPECT_EQ(http_get(port, "/").body, "<p>index</p>");
    std::filesystem::remove_all(scratch);
}

// The folder's own guard, for paths that the HTTP server's URI parsing
// would already have resolved: what reaches it with a ".." is refused.
TEST(ServedFolder, PathsWithDotDotSegmentsNulsOrBackslashesAreRefused)
{
    auto scratch = std::filesystem::temp_directory_path() / ("zentu-served-guard-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch);
    write_file(scratch / "remote" / "index.html", "index");
    write_file(scratch / "secret.txt", "SECRET");
    ServedFolder folder(scratch / "remote");
    using namespace std::literals;
    struct Case {
        std::string_view path;
        unsigned status;
    };
    Case const cases[] = {
        { "/", 200 },
        { "/./index.html", 200 },
        { "//index.html", 200 },
        { "/../secret.txt", 400 },
        { "/x/../../secret.txt", 400 },
        { "/..", 400 },
        { "/..\\secret.txt", 400 },
        { "/index.html\0"sv, 400 },
        { "/%2e%2e/secret.txt", 404 },  // decoded already: a name like any other
        { "index.html", 400 },  // not absolute
        { "", 400 },
    };
    for (auto const& c : cases) {
        auto response = folder.get(c.path);
        EXPECT_EQ(response.status, c.status) << c.path;
        EXPECT_EQ(response.body.find("SECRET"), std::string::npos) << c.path;
    }
    EXPECT_EQ(ServedFolder(scratch / "gone").get("/").status, 404u);
    std::filesystem::remove_all(scratch);
}

TEST(WebSocketServer, WithoutAServedFolderEveryFileIsMissing)
{
    ServerRun run(k_listen_program);
    ASSERT_NE(run.port(), 0u) << run.all_lines();
    EXPECT_EQ(http_get(run.port(), "/").status, 404u);
    EXPECT_EQ(http_get(run.port(), "/..%2fx").status, 400u);
}

TEST(WebSocketServer, APageItServedMayConnectUnderTheAddressItReachedButNotUnderAnotherName)
{
    ServerRun run(k_listen_program, { "http://allowed.example" });
    unsigned port = run.port();
    ASSERT_NE(port, 0u) << run.all_lines();
    std::string p = std::to_string(port);
    std::string other = std::to_string(port == 65535 ? port - 1 : port + 1);
    struct Case {
        std::string host;
        std::string origin;
        unsigned status;
    };
    std::vector<Case> const cases = {
        { "127.0.0.1:" + p, "http://127.0.0.1:" + p, 101 },
        { "localhost:" + p, "http://localhost:" + p, 101 },
        { "LocalHost:" + p, "http://localhost:" + p, 101 },
        { "evil.example:" + p, "http://allowed.example", 101 },  // the allow-list as before
        // A foreign name that resolves here (DNS rebinding).
        { "evil.example:" + p, "http://evil.example:" + p, 403 },
        { "127.0.0.1.nip.example:" + p, "http://127.0.0.1.nip.example:" + p, 403 },
        // Another address than the one the connection reached, another
        // port, another scheme, a mismatch of Host and Origin.
        { "127.0.0.2:" + p, "http://127.0.0.2:" + p, 403 },
        { "[::1]:" + p, "http://[::1]:" + p, 403 },
        { "127.0.0.1:" + other, "http://127.0.0.1:" + other, 403 },
        { "127.0.0.1", "http://127.0.0.1", 403 },
        { "127.0.0.1:" + p, "https://127.0.0.1:" + p, 403 },
        { "127.0.0.1:" + p, "http://127.0.0.1:" + other, 403 },
        { "127.0.0.1:" + p, "http://localhost:" + p, 403 },
        { "127.0.0.1:0" + p, "http://127.0.0.1:0" + p, 403 },
        { "127.0.0.1:" + p + "x", "http://127.0.0.1:" + p + "x", 400 },  // not a Host at all
    };
    for (auto const& c : cases) {
        auto answer = http_exchange(port,
            "GET / HTTP/1.1\r\nHost: " + c.host + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: " + c.origin + "\r\n\r\n",
            false);
        EXPECT_EQ(answer.status, c.status) << c.host << " " << c.origin << "\n" << answer.head;
    }
    // A real client from the page http://127.0.0.1:PORT/.
    Peer page(port, ("http://127.0.0.1:" + p).c_str());
    EXPECT_TRUE(page.connected());
}
