// The remote control's now-playing events under load: `zentu run` serves
// the application's RemoteControl (resources/main.php) on loopback, and
// this program is its paired peers.
//
//   1. PEERS peers connect; the first pairs with the code, the others with
//      the token it was given.
//   2. ROUNDS times, one peer (each in turn) sends "pause" or "resume",
//      alternately. The program's player stands in for the page's: it
//      reports the change at once, and RemoteControl pushes the
//      now_playing event to every paired peer. A round's figure is the time
//      from the command's send to the arrival of its event at the last of
//      the peers; the next round starts once all have it. The first few
//      rounds warm up and are not counted.
//   3. Every peer must hear every event, in the state the command asked
//      for.
//
// Prints one JSON line: the peers, the rounds, the median, 90th percentile
// and slowest round, and the rounds themselves.
//
//   remote_bench ZENTU_BINARY RESOURCES [PEERS [ROUNDS]]

#include "Figures.h"

#include <libsoup/soup.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn, so zentu starts with this program's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Rounds sent before any figure is kept: with the default 100 rounds, 105 commands go out and the
// first five are not recorded.
constexpr int k_warm_up_rounds = 5;
// One deadline covers the whole run, from waiting for the server through the last round; once it
// passes, the waits for connection, pairing and events return false and the run ends with an
// error.
constexpr auto k_time_limit = std::chrono::seconds(120);

// The application's modules that RemoteControl needs, before the program.
char const* const k_modules[] = { "trevane2/classes/item", "trevane2/classes/location", "trevane2/classes/library",
    "trevane2/classes/playlist", "main" };

// The script that zentu runs after the modules. main replaces its first PORT with the chosen port.
// Its action callback answers "pause" with 'paused' and any other action with 'playing', which is
// the state each round checks. The code '123456' is the one the first peer pairs with.
constexpr char const* k_program = R"(
/* The page's player, at once: each command changes the state, and the
   change goes to every paired peer. */
class RemoteBench {
  public $remote = 0;
  public function start($db, $library) {
    $bench = $this;
    $this->remote = new RemoteControl($db, $library, function($kind, $value) {
      return 0;
    }, function($action) {
      $state = 'playing';
      if ($action['action'] == 'pause') {
        $state = 'paused';
      }
      $bench->remote->playing($state, 1, 41, 600, 1);
    });
    $this->remote->open();
    $this->remote->code = '123456';
    return $this->remote;
  }
}
$db = $data->fetch('main');
$page = function($kind, $value) {
  return 0;
};
$library = new Library($db, $page);
$playlists = new PlaylistStore($db);
$none = new RemoteControl(0, 0, 0, 0);
$library->open($object->concat($object->concat($library->schema_steps(), $playlists->schema_steps()), $none->schema_steps()));
$db->execute('INSERT INTO locations (path, name) VALUES (?, ?)', ['/media', 'media']);
$db->execute('INSERT INTO items (location_id, path, title, show, season, episode, duration) VALUES (1, ?, ?, ?, 1, 2, 600)', ['/media/film.mkv', 'A Film', 'A Show']);
$library->set_meta('remote_port', 'PORT');
$bench = new RemoteBench();
$base_instance = $bench->start($db, $library);
)";

// Filled in by the libsoup callbacks and read by main's waits. main holds each Peer in a
// unique_ptr, so the address given to the callbacks stays put while the vector grows.
struct Peer {
    // Kept only so that it can be unreferenced at the end.
    SoupMessage* handshake { nullptr };
    SoupWebsocketConnection* socket { nullptr };
    // Set whether or not the handshake succeeded; on failure socket stays null.
    bool connect_done { false };
    bool closed { false };
    // Only the first peer's token is used, by the others to pair.
    std::string token;
    bool paired { false };
    // Count of now_playing messages; a round expects each count to rise by exactly one.
    int events { 0 };
    std::string last_state;
    // Arrival time of this peer's latest event, used for the round's figure.
    Clock::time_point last_event_at;
};

// Reads a string member without parsing: it finds "name":" and returns the text up to the next
// quote, or an empty string when the key is absent, its value is not a string, or a space follows
// the colon. For example, field(R"({"type":"paired","token":"ab"})", "token") gives "ab".
std::string field(std::string const& json, std::string const& name)
{
    std::string key = "\"" + name + "\":\"";
    size_t at = json.find(key);
    if (at == std::string::npos)
        return {};
    at += key.size();
    return json.substr(at, json.find('"', at) - at);
}

// Only starts the handshake. The peer's fields change as the main context runs, so each caller
// follows this with run_until.
void connect_peer(SoupSession* session, Peer& peer, unsigned port)
{
    std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
    peer.handshake = soup_message_new(SOUP_METHOD_GET, url.c_str());
    soup_session_websocket_connect_async(session, peer.handshake, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* peer = static_cast<Peer*>(data);
            peer->socket = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
            peer->connect_done = true;
            // A refused or unanswered handshake leaves socket null, which the startup loop takes
            // as the server not yet listening.
            if (!peer->socket)
                return;
            g_signal_connect(peer->socket, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* message, gpointer data) {
                auto* peer = static_cast<Peer*>(data);
                gsize size = 0;
                auto const* bytes = static_cast<char const*>(g_bytes_get_data(message, &size));
                // The payload is not NUL-terminated, so its size is used; a null pointer is read
                // as empty.
                std::string text(bytes ? bytes : "", size);
                std::string type = field(text, "type");
                if (type == "paired") {
                    peer->paired = true;
                    // Later paired messages keep the first token.
                    if (peer->token.empty())
                        peer->token = field(text, "token");
                } else if (type == "now_playing") {
                    ++peer->events;
                    peer->last_state = field(text, "state");
                    peer->last_event_at = Clock::now();
                }
            }), peer);
            g_signal_connect(peer->socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer data) {
                static_cast<Peer*>(data)->closed = true;
            }), peer);
        },
        &peer);
}

// Runs the main context until `done`; a timer wakes it each millisecond, so
// that the deadline is seen when nothing else happens.
template<typename Done>
bool run_until(Done done, Clock::time_point deadline)
{
    guint tick = g_timeout_add(1, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool met = true;
    while (!done()) {
        if (Clock::now() > deadline) {
            met = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    // Each call adds its own timer, so without this they would pile up and keep waking the loop.
    g_source_remove(tick);
    return met;
}

// Binding to port 0 (sin_port is zero from the initialiser) makes the kernel pick an unused
// loopback port, which is read back and released for zentu to take.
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

// Nearest rank on a sorted copy: the index is floor(p × n), clamped to n − 1. With 100 figures, p
// = 0.9 gives index 90, the 91st fastest, and p = 1.0 gives 100, clamped to 99, the slowest. An
// empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Returns 1 so that main can end with it.
int fail(char const* what)
{
    std::fprintf(stderr, "remote_bench: %s\n", what);
    return 1;
}

}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: remote_bench ZENTU_BINARY RESOURCES [PEERS [ROUNDS]]\n");
        return 2;
    }
    std::filesystem::path resources = argv[2];
    // A count that is zero, negative or not a number is raised to 1 by max.
    int peer_count = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
    int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 100;

    // The scratch directory is zentu's data directory and holds bench.php; it is removed at the
    // end.
    gchar* made = g_dir_make_tmp("zentu-remote-bench-XXXXXX", nullptr);
    std::filesystem::path scratch = made;
    g_free(made);
    unsigned port = free_port();
    std::string text = k_program;
    text.replace(text.find("PORT"), 4, std::to_string(port));
    auto program = scratch / "bench.php";
    std::ofstream(program) << text;

    std::vector<std::string> arguments = { argv[1], "run", "--data-dir", scratch.string() };
    for (char const* module : k_modules)
        arguments.push_back((resources / (std::string(module) + ".php")).string());
    arguments.push_back(program.string());
    // These point into the strings in arguments, which must outlive the spawn.
    std::vector<char*> child_arguments;
    for (auto& argument : arguments)
        child_arguments.push_back(argument.data());
    child_arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // zentu's stderr goes to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t zentu = 0;
    if (posix_spawn(&zentu, argv[1], &actions, nullptr, child_arguments.data(), environ) != 0)
        return fail("cannot start zentu");
    posix_spawn_file_actions_destroy(&actions);

    int status = 0;
    std::vector<double> figures;
    std::string error;
    {
        auto deadline = Clock::now() + k_time_limit;
        SoupSession* session = soup_session_new();
        std::vector<std::unique_ptr<Peer>> peers;
        // The server is up once a peer gets in.
        for (int attempt = 0; attempt < 200; ++attempt) {
            peers.clear();
            peers.push_back(std::make_unique<Peer>());
            connect_peer(session, *peers[0], port);
            run_until([&] { return peers[0]->connect_done; }, deadline);
            if (peers[0]->socket)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        auto send = [](Peer& peer, std::string const& message) { soup_websocket_connection_send_text(peer.socket, message.c_str()); };
        if (!peers[0]->socket) {
            error = "the server did not start";
        } else {
            // The same code that the script sets on its RemoteControl.
            send(*peers[0], R"({"type":"pair","code":"123456","name":"bench"})");
            if (!run_until([&] { return peers[0]->paired; }, deadline))
                error = "the first peer did not pair";
        }
        // The remaining peers connect all at once and pair only after every handshake has ended.
        for (int i = 1; error.empty() && i < peer_count; ++i) {
            peers.push_back(std::make_unique<Peer>());
            connect_peer(session, *peers.back(), port);
        }
        if (error.empty() && !run_until([&] { return std::all_of(peers.begin(), peers.end(), [](auto& p) { return p->connect_done; }); }, deadline))
            error = "peers did not connect";
        for (size_t i = 1; error.empty() && i < peers.size(); ++i) {
            if (!peers[i]->socket)
                error = "a peer was refused";
            else
                send(*peers[i], R"({"type":"pair","token":")" + peers[0]->token + R"("})");
        }
        // Each peer must be paired and must have had at least one now_playing, so that the counts
        // the rounds build on already include it.
        if (error.empty() && !run_until([&] { return std::all_of(peers.begin(), peers.end(), [](auto& p) { return p->paired && p->events >= 1; }); }, deadline)) {
            auto paired = std::count_if(peers.begin(), peers.end(), [](auto& p) { return p->paired; });
            auto heard = std::count_if(peers.begin(), peers.end(), [](auto& p) { return p->events >= 1; });
            error = "peers did not pair: " + std::to_string(paired) + " paired, " + std::to_string(heard) + " heard the state";
        }

        for (int round = 0; error.empty() && round < k_warm_up_rounds + rounds; ++round) {
            // Even rounds pause and odd rounds resume, so round 0 pauses.
            bool pause = round % 2 == 0;
            std::vector<int> wanted;
            for (auto& peer : peers)
                wanted.push_back(peer->events + 1);
            // The sender rotates: with 20 peers, round 21 is sent by peer 1.
            Peer& commander = *peers[size_t(round) % peers.size()];
            auto start = Clock::now();
            send(commander, pause ? R"({"type":"pause"})" : R"({"type":"resume"})");
            bool all = run_until([&] {
                for (size_t i = 0; i < peers.size(); ++i) {
                    if (peers[i]->events < wanted[i])
                        return false;
                }
                return true;
            }, deadline);
            if (!all) {
                error = "an event did not arrive";
                break;
            }
            // The figure is the latest arrival among all peers; starting from start keeps it from
            // being negative.
            Clock::time_point last = start;
            for (size_t i = 0; i < peers.size(); ++i) {
                // An extra event fails the round as well as a missing one, and so does a wrong
                // state or a closed socket. The error ends the loop before the next round.
                if (peers[i]->events != wanted[i] || peers[i]->last_state != (pause ? "paused" : "playing") || peers[i]->closed)
                    error = "a peer heard the wrong event";
                last = std::max(last, peers[i]->last_event_at);
            }
            if (round >= k_warm_up_rounds)
                figures.push_back(std::chrono::duration<double, std::milli>(last - start).count());
            // The next command comes a moment later, as a person's would.
            auto pause_until = Clock::now() + std::chrono::milliseconds(10);
            // The pause may run one second past the deadline, and its result is ignored, so it
            // cannot fail a run.
            run_until([&] { return Clock::now() >= pause_until; }, deadline + std::chrono::seconds(1));
        }
        for (auto& peer : peers) {
            if (peer->socket) {
                // Handlers are disconnected first, so that no callback can reach a Peer after the
                // vector is destroyed at the end of the block.
                g_signal_handlers_disconnect_matched(peer->socket, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, peer.get());
                g_object_unref(peer->socket);
            }
            if (peer->handshake)
                g_object_unref(peer->handshake);
        }
        g_object_unref(session);
    }
    // The server is stopped and waited for on every path that got this far, error or not.
    kill(zentu, SIGTERM);
    waitpid(zentu, &status, 0);
    std::error_code ignored;
    // The error_code keeps a failed removal from throwing.
    std::filesystem::remove_all(scratch, ignored);
    if (!error.empty())
        return fail(error.c_str());
    // The max figure is percentile with p = 1.0, the slowest round; p50 comes from
    // zentu::bench::median.
    std::printf("{\"peers\": %d, \"rounds\": %d, \"p50_ms\": %.3f, \"p90_ms\": %.3f, \"max_ms\": %.3f, \"rounds_ms\": %s}\n", peer_count,
        rounds, zentu::bench::median(figures), percentile(figures, 0.9), percentile(figures, 1.0), zentu::bench::json_list(figures).c_str());
    return 0;
}
