// The application's remote control against real WebSocket peers: the
// program's own modules run under `zentu run` with a library of two
// videos, and the test's peers pair, list, command and hear what plays.

#include "WebSocketPeer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zentu::test;

namespace {

// The program's player is a stand-in that logs what it is told and says
// the video plays; a stop ends the run. The pairing code is set by the
// program (it is a public member, for tests) instead of read off the page.
constexpr char const* k_program = R"(
class Host {
  public $remote = 0;
  public function __add_ws_connection($c) {
    $this->remote->__add_ws_connection($c);
  }
}
$db = $data->fetch('main');
$library = new Library($db, function($kind, $value) { return 0; });
$playlists = new PlaylistStore($db);
$none = new RemoteControl(0, 0, 0, 0);
$library->open($object->concat($object->concat($library->schema_steps(), $playlists->schema_steps()), $none->schema_steps()));
$db->execute('INSERT INTO locations (path, name) VALUES (?, ?)', ['/media', 'media']);
$db->execute('INSERT INTO items (location_id, path, title, duration) VALUES (1, ?, ?, 60)', ['/media/b.mkv', 'Bravo']);
$db->execute('INSERT INTO items (location_id, path, title, duration) VALUES (1, ?, ?, 90)', ['/media/a.mkv', 'Alpha']);
$library->set_meta('remote_port', 'PORT');
$host = new Host();
$remote = new RemoteControl($db, $library, function($kind, $value) { return 0; }, function($action) {
  $object->log('player ' . $object->toJSON($action));
  if ($action['action'] == 'play') {
    $remote->playing('playing', $action['id'], 0, 90, 1);
  }
  if ($action['action'] == 'stop') {
    $object->quit_application();
  }
});
$host->remote = $remote;
$base_instance = $host;
$remote->open();
$remote->code = '123456';
)";

std::string token_in(std::string const& message)
{
    std::smatch match;
    static std::regex const token(R"re("token":"([0-9a-f]{64})")re");
    return std::regex_search(message, match, token) ? match[1].str() : std::string();
}

// Connects as soon as the run listens.
std::unique_ptr<Peer> connect(unsigned port)
{
    std::unique_ptr<Peer> peer;
    for (int attempt = 0; attempt < 300; ++attempt) {
        peer = std::make_unique<Peer>(port);
        if (peer->connected())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return peer;
}

}

TEST(RemoteControl, PeersPairListCommandAndHearWhatPlays)
{
    guint16 port = TakenPort().port;
    ASSERT_NE(port, 0);
    auto folder = std::filesystem::temp_directory_path() / ("zentu-remote-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "data");
    std::string program = k_program;
    program.replace(program.find("PORT"), 4, std::to_string(port));
    std::ofstream(folder / "driver.php") << program;
    std::string modules;
    for (char const* name : { "trevane2/classes/item", "trevane2/classes/location", "trevane2/classes/library", "trevane2/classes/playlist", "main" })
    {
        auto path = std::filesystem::path(ZENTU_SOURCE_DIR) / "resources" / name;
        path += ".php";
        modules.append("'").append(path.string()).append("' ");
    }
    std::string command = "env TZ=UTC " + std::string(ZENTU_BINARY) + " run --timeout 60 --data-dir '" + (folder / "data").string() + "' "
        + modules + "'" + (folder / "driver.php").string() + "' 2>&1";
    BackgroundCommand zentu(command);

    std::string const hello = R"({"type":"hello","protocol":1,"paired":0})";

    // A command before pairing closes the peer.
    auto early = connect(port);
    ASSERT_TRUE(early && early->connected());
    ASSERT_TRUE(early->wait_for_messages(1));
    EXPECT_EQ(early->received[0], hello);
    early->send(R"({"type":"library"})");
    EXPECT_TRUE(early->wait_until_closed());
    EXPECT_EQ(early->received.back(), R"({"error":"not paired","request":{"type":"library"}})");

    // Five wrong codes close the peer; each answer counts down.
    Peer guesser(port);
    ASSERT_TRUE(guesser.wait_for_messages(1));
    for (int i = 0; i < 5; ++i)
        guesser.send(R"({"type":"pair","code":"65432)" + std::to_string(i) + "\"}");
    EXPECT_TRUE(guesser.wait_until_closed());
    EXPECT_EQ(guesser.close_code, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION);
    ASSERT_EQ(guesser.received.size(), 6u);
    EXPECT_EQ(guesser.received[1], R"({"error":"wrong code","request":{"type":"pair"},"tries_left":4})");
    EXPECT_EQ(guesser.received[5], R"({"error":"wrong code","request":{"type":"pair"},"tries_left":0})");

    // The right code pairs; garbage and bad requests get answers (or are
    // skipped) and the peer stays.
    Peer phone(port);
    ASSERT_TRUE(phone.wait_for_messages(1));
    phone.send(R"({"type":"pair","code":"123456","name":"phone"})");
    ASSERT_TRUE(phone.wait_for_messages(3));
    std::string token = token_in(phone.received[1]);
    EXPECT_EQ(token.size(), 64u) << phone.received[1];
    EXPECT_EQ(phone.received[2], R"({"type":"now_playing","state":"stopped"})");
    phone.send("not JSON at all");
    phone.send(R"({"type":"library","offset":0,"limit":1})");
    phone.send(R"({"type":"library","limit":1000})");
    phone.send(R"({"type":"dance","steps":3})");
    phone.send(R"({"type":"seek"})");
    ASSERT_TRUE(phone.wait_for_messages(7));
    EXPECT_EQ(phone.received[3], R"({"type":"library","offset":0,"total":2,"items":[{"id":2,"title":"Alpha","year":0,"show":"","season":0,"episode":0,"episode_title":"","duration":90}]})");
    EXPECT_EQ(phone.received[4], R"({"error":"offset must be 0 or more and limit from 1 to 100","request":{"type":"library","limit":1000}})");
    EXPECT_EQ(phone.received[5], R"({"error":"unknown command","request":{"type":"dance","steps":3}})");
    EXPECT_EQ(phone.received[6], R"({"error":"seek needs a position in seconds","request":{"type":"seek"}})");

    // A second visit pairs by the token; a play reaches the player and
    // both peers hear what plays.
    Peer tablet(port);
    ASSERT_TRUE(tablet.wait_for_messages(1));
    tablet.send(R"({"type":"pair","token":")" + token + "\"}");
    ASSERT_TRUE(tablet.wait_for_messages(3));
    EXPECT_EQ(tablet.received[1], R"({"type":"paired","peer":1})");
    phone.send(R"({"type":"play","id":2})");
    ASSERT_TRUE(phone.wait_for_messages(9));
    ASSERT_TRUE(tablet.wait_for_messages(4));
    std::string const now = R"({"type":"now_playing","state":"playing","item":{"id":2,"title":"Alpha","show":"","season":0,"episode":0},"position":0,"duration":90,"volume":1})";
    EXPECT_EQ(tablet.received[3], now);
    EXPECT_TRUE(std::count(phone.received.begin(), phone.received.end(), now) == 1) << phone.received.size();

    // Peers that connect together are told apart: each pairs and hears its
    // own answers, and hears what plays.
    std::vector<std::unique_ptr<Peer>> crowd;
    for (int i = 0; i < 30; ++i)
        crowd.push_back(std::make_unique<Peer>(port));
    for (auto& peer : crowd)
        peer->send(R"({"type":"pair","token":")" + token + "\"}");
    for (auto& peer : crowd) {
        ASSERT_TRUE(peer->wait_for_messages(3)) << peer->received.size();
        EXPECT_EQ(peer->received[1], R"({"type":"paired","peer":1})");
        EXPECT_EQ(peer->received[2], now);
    }
    crowd.front()->send(R"({"type":"play","id":1})");
    std::string const bravo = R"({"type":"now_playing","state":"playing","item":{"id":1,"title":"Bravo","show":"","season":0,"episode":0},"position":0,"duration":90,"volume":1})";
    for (auto& peer : crowd) {
        bool commander = peer == crowd.front();
        ASSERT_TRUE(peer->wait_for_messages(commander ? 5 : 4));
        EXPECT_EQ(std::count(peer->received.begin(), peer->received.end(), bravo), 1);
        EXPECT_EQ(std::count(peer->received.begin(), peer->received.end(), R"({"type":"ok","request":{"type":"play","id":1}})"), commander ? 1 : 0);
    }

    // Stop ends the run.
    tablet.send(R"({"type":"stop"})");
    EXPECT_TRUE(tablet.wait_until_closed());
    zentu.wait();
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(WIFEXITED(zentu.status) && WEXITSTATUS(zentu.status) == 0) << zentu.output;
    EXPECT_NE(zentu.output.find(R"(output: player {"action":"play","id":2})"), std::string::npos) << zentu.output;
    // Codes and tokens never reach the log.
    EXPECT_EQ(zentu.output.find("123456"), std::string::npos) << zentu.output;
    EXPECT_EQ(zentu.output.find("654320"), std::string::npos) << zentu.output;
    EXPECT_EQ(zentu.output.find(token), std::string::npos) << zentu.output;
}
