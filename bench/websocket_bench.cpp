// The scripts' WebSocket server under load: `zentu run` serves a program
// whose response callback answers every message with "send", and this
// program is its peers.
//
//   1. PEERS peers connect on loopback and each waits for its greeting.
//   2. Each peer sends MESSAGES JSON objects, one at a time: the next goes
//      when the answer to the last has come back. Every answer must echo
//      its message; the round trip of each is recorded.
//   3. Halfway through, a few more peers connect, send the first bytes of a
//      frame and vanish (their sockets reset). The others must go on being
//      served.
//   4. Afterwards a fresh peer must still be greeted and answered.
//
// Prints one JSON line: messages per second over the whole exchange, the
// median and 99th-percentile round trip, and what was lost.
//
//   websocket_bench ZENTU_BINARY [PEERS [MESSAGES]]

#include <libsoup/soup.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int k_vanishing_peers = 10;
constexpr auto k_time_limit = std::chrono::seconds(180);

constexpr char const* k_program = R"(
class App {
  public function __add_ws_connection($c) {
    $c->add_response_callback(function($m) { $c->send($m); });
    $c->send(['ready' => 1]);
  }
}
$base_instance = new App();
$object->set_ws_server('127.0.0.1', PORT, function($state) { });
)";

// Each peer has one message in flight at a time.
struct Peer {
    struct Bench* bench { nullptr };
    int index { 0 };
    SoupMessage* handshake { nullptr };
    SoupWebsocketConnection* socket { nullptr };
    bool greeted { false };
    bool failed { false };
    int sent { 0 };
    int answered { 0 };
    Clock::time_point sent_at;
};

struct Bench {
    SoupSession* session { nullptr };
    std::vector<std::unique_ptr<Peer>> peers;
    int messages { 0 };
    int greeted { 0 };
    int failed { 0 };
    long answered { 0 };
    long wrong { 0 };
    std::vector<double> round_trips_ms;
};

void send_next(Peer& peer)
{
    std::string text = "{\"peer\":" + std::to_string(peer.index) + ",\"seq\":" + std::to_string(peer.sent)
        + ",\"text\":\"a message of ordinary length for a remote control\"}";
    peer.sent_at = Clock::now();
    ++peer.sent;
    soup_websocket_connection_send_text(peer.socket, text.c_str());
}

void received(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data)
{
    auto& peer = *static_cast<Peer*>(data);
    Bench& bench = *peer.bench;
    gsize size = 0;
    auto const* bytes = static_cast<char const*>(g_bytes_get_data(message, &size));
    std::string text(bytes ? bytes : "", size);
    if (type != SOUP_WEBSOCKET_DATA_TEXT)
        return;
    if (!peer.greeted) {
        peer.greeted = true;
        ++bench.greeted;
        return;
    }
    auto now = Clock::now();
    bench.round_trips_ms.push_back(std::chrono::duration<double, std::milli>(now - peer.sent_at).count());
    // The echo holds the message's members, in whatever order.
    auto holds = [&](std::string const& member) {
        size_t at = text.find(member);
        return at != std::string::npos && (text[at + member.size()] == ',' || text[at + member.size()] == '}');
    };
    if (!holds("\"seq\":" + std::to_string(peer.sent - 1)) || !holds("\"peer\":" + std::to_string(peer.index))) {
        if (bench.wrong++ == 0)
            std::fprintf(stderr, "unexpected answer: %s\n", text.c_str());
    }
    ++peer.answered;
    ++bench.answered;
    if (peer.sent < bench.messages)
        send_next(peer);
}

void connected(GObject* session, GAsyncResult* result, gpointer data)
{
    auto& peer = *static_cast<Peer*>(data);
    peer.socket = soup_session_websocket_connect_finish(SOUP_SESSION(session), result, nullptr);
    if (!peer.socket) {
        peer.failed = true;
        ++peer.bench->failed;
        return;
    }
    g_signal_connect(peer.socket, "message", G_CALLBACK(received), &peer);
}

bool run_until(std::function<bool()> const& done, Clock::time_point deadline)
{
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

void connect_peer(Bench& bench, Peer& peer, unsigned port)
{
    std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
    peer.bench = &bench;
    peer.handshake = soup_message_new(SOUP_METHOD_GET, url.c_str());
    soup_session_websocket_connect_async(bench.session, peer.handshake, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr, connected, &peer);
}

// A peer that connects, sends the start of a frame and is gone: its
// socket closes with unread data, which resets the connection.
void vanish(unsigned port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return;
    }
    std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    (void)!write(fd, request.data(), request.size());
    char answer[512];
    (void)!read(fd, answer, sizeof answer);  // the 101 and, perhaps, the greeting
    // A masked text frame announcing 1,000 bytes, of which 10 come.
    unsigned char frame[] = { 0x81, 0xFE, 0x03, 0xE8, 1, 2, 3, 4, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j' };
    (void)!write(fd, frame, sizeof frame);
    linger hard { 1, 0 };
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(fd);
}

unsigned free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t index = std::min(values.size() - 1, size_t(p * double(values.size())));
    return values[index];
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: websocket_bench ZENTU_BINARY [PEERS [MESSAGES]]\n");
        return 2;
    }
    int peer_count = argc > 2 ? std::atoi(argv[2]) : 1000;
    Bench bench;
    bench.messages = argc > 3 ? std::atoi(argv[3]) : 100;

    // Both processes hold a socket per peer; the child inherits the limit.
    rlimit files {};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    unsigned port = free_port();
    auto program = std::filesystem::temp_directory_path() / ("zentu-ws-bench-" + std::to_string(getpid()) + ".php");
    std::string text = k_program;
    text.replace(text.find("PORT"), 4, std::to_string(port));
    std::ofstream(program) << text;

    // The server's log goes nowhere: a few lines per message.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program_path = program.string();
    char* child_arguments[] = { argv[1], const_cast<char*>("run"), program_path.data(), nullptr };
    pid_t zentu = 0;
    if (posix_spawn(&zentu, argv[1], &actions, nullptr, child_arguments, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[1]);
        return 1;
    }
    posix_spawn_file_actions_destroy(&actions);

    bench.session = soup_session_new_with_options("max-conns", peer_count + 100, "max-conns-per-host", peer_count + 100, nullptr);
    auto deadline = Clock::now() + k_time_limit;

    // Wait for the server: one peer first, retried until it is greeted.
    for (int attempt = 0; attempt < 200; ++attempt) {
        bench.peers.clear();
        bench.greeted = bench.failed = 0;
        bench.peers.push_back(std::make_unique<Peer>());
        connect_peer(bench, *bench.peers[0], port);
        run_until([&] { return bench.greeted == 1 || bench.failed == 1; }, deadline);
        if (bench.greeted == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (int i = 1; i < peer_count; ++i) {
        bench.peers.push_back(std::make_unique<Peer>());
        bench.peers.back()->index = i;
        connect_peer(bench, *bench.peers.back(), port);
    }
    run_until([&] { return bench.greeted + bench.failed >= peer_count; }, deadline);

    // The exchange.
    auto start = Clock::now();
    for (auto& peer : bench.peers) {
        if (peer->greeted)
            send_next(*peer);
    }
    long expected = long(bench.greeted) * bench.messages;
    std::thread vanishing;
    bool vanished = false;
    run_until([&] {
        if (!vanished && bench.answered >= expected / 2) {
            vanished = true;
            vanishing = std::thread([port] {
                for (int i = 0; i < k_vanishing_peers; ++i)
                    vanish(port);
            });
        }
        return bench.answered >= expected;
    }, deadline);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (vanishing.joinable())
        vanishing.join();

    // Still serving?
    Bench late;
    late.session = bench.session;
    late.messages = 1;
    late.peers.push_back(std::make_unique<Peer>());
    late.peers[0]->index = 0;
    connect_peer(late, *late.peers[0], port);
    run_until([&] { return late.greeted == 1 || late.failed == 1; }, Clock::now() + std::chrono::seconds(10));
    if (late.greeted == 1) {
        send_next(*late.peers[0]);
        run_until([&] { return late.answered == 1; }, Clock::now() + std::chrono::seconds(10));
    }
    bool served_after = late.answered == 1 && late.wrong == 0;

    kill(zentu, SIGTERM);
    int status = 0;
    waitpid(zentu, &status, 0);
    std::filesystem::remove(program);

    std::printf("{\"peers\": %d, \"connected\": %d, \"messages\": %ld, \"answered\": %ld, \"wrong\": %ld, "
                "\"seconds\": %.3f, \"messages_per_second\": %.0f, \"p50_ms\": %.3f, \"p99_ms\": %.3f, "
                "\"vanished\": %d, \"served_after\": %s, \"server_exit\": %d}\n",
        peer_count, bench.greeted, long(peer_count) * bench.messages, bench.answered, bench.wrong, seconds,
        double(bench.answered) / seconds, percentile(bench.round_trips_ms, 0.5), percentile(bench.round_trips_ms, 0.99),
        vanished ? k_vanishing_peers : 0, served_after ? "true" : "false", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    bool complete = bench.greeted == peer_count && bench.answered == long(peer_count) * bench.messages && bench.wrong == 0 && served_after;
    return complete ? 0 : 1;
}
