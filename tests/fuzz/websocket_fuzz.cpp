// WebSocket messages as the running program receives them: each input is
// the text of one frame from a peer, handed to an open connection of a
// program that walks the message, writes it as JSON, indexes it, changes it
// and sends it back. No message may crash the host or keep the run busy.
//
// One program and one connection serve the whole process, as one peer
// talks to one server for a long time: what a message leaves behind in the
// run shows up as growth across inputs (watch the RSS), not only as a
// crash. The connection has no socket, so what the program sends goes
// nowhere once it has been written as JSON.
#include "frontend/JSParse.h"
#include "frontend/ModuleLoader.h"
#include "interpreter/Interpretation.h"
#include "objects/Log.h"
#include "services/RunSettings.h"
#include "services/WebSocketConnection.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <glib.h>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace {

using namespace zentu;

// The connection callback reads the message the ways programs do: a walk
// of every key and value (the depth bound keeps a deeply nested message
// from costing more than its size), its JSON text, indexing by a key that
// may be absent, a write into it, and the echo.
constexpr char const* k_program = R"(
class App {
  public function walk($v, $depth) {
    $type = $object->typeof($v);
    if ($depth < 8 && ($type == 'array' || $type == 'object')) {
      foreach ($v as $k => $inner) {
        $object->log($depth . ' ' . $k . ' ' . $this->walk($inner, $depth + 1) . ' ' . $inner);
      }
    }
    return $type;
  }
  public function __add_ws_connection($c) {
    $app = $this;
    $c->add_response_callback(function($m) {
      $c->send($m);
      $object->log($app->walk($m, 0) . ' ' . $object->toJSON($m));
      $kind = $m['kind'];
      $object->log('kind ' . $kind . ' first ' . $m[0] . ' keys ' . $object->toJSON($object->keys($m)));
      $m['seen'] = true;
      $c->send(['kind' => $kind, 'message' => $m, 'values' => $object->values($m)]);
    });
    $c->add_remove_callback(function() { $object->log('closed'); });
    $object->log('connected');
  }
}
$base_instance = new App();
)";

std::atomic<bool> g_connected { false };

// Runs the main context's work (what "send" hands to the main thread) on
// this thread, which stands for the main thread, until the run is idle.
void wait_until_idle(Executor& executor, std::string_view what)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!executor.is_idle()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "the run was still busy after %.*s\n", int(what.size()), what.data());
            std::abort();
        }
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Sends posted by the last steps: run now, so they do not pile up.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

struct Run {
    JSParse parser;
    Executor executor;
    std::unique_ptr<Interpretation> interpretation;
    Ref<PHPWSConnection> connection;

    Run()
    {
        Text text;
        utf8_to_utf16(k_program, text);
        if (!parser.parse(join_module_texts({ { "websocket.php", text } }))) {
            std::fprintf(stderr, "the fuzz program does not parse\n");
            std::abort();
        }
        RunSettings run;
        run.service_libraries = ServiceSettings {};
        interpretation = start_run(*parser.parse_results(), executor, std::move(run));
        wait_until_idle(executor, "the program's start");
        connection = PHPWSConnection::make(*interpretation, nullptr);
        connection->add_to_program();
        wait_until_idle(executor, "the connection's opening");
        // A program that was never told of the connection would make every
        // input a no-op.
        if (!g_connected.load()) {
            std::fprintf(stderr, "the program did not take the connection\n");
            std::abort();
        }
    }
};

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Lives as long as the process: tearing a run down at exit is the
    // other targets' business.
    static Run* const run = [] {
        set_log_sink([](std::string const& line) {
            if (line.find("connected") != std::string::npos)
                g_connected.store(true);
        });
        auto* started = new Run();
        set_log_sink([](std::string const&) {});
        return started;
    }();
    std::string_view text(reinterpret_cast<char const*>(data), size);
    run->connection->call_message_callbacks(text);
    wait_until_idle(run->executor, text.size() <= 200 ? text : text.substr(0, 200));
    return 0;
}
