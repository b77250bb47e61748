#pragma once

#include "objects/ScriptObject.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace zentu {

class Interpretation;

// The script-visible object for one open WebSocket: "send" a value to the
// peer as JSON text, "add_response_callback" for the peer's messages and
// "add_remove_callback" for the socket's closing.
//
// Scripts call its functions from interpreter threads; the host operations
// below run on the main thread, where the socket lives.
class PHPWSConnection final : public ScriptObject {
public:
    // `setItem:` and `init:`: a connection object for `socket` (which it
    // keeps a reference to until `socket_closed`), with empty callback
    // lists and its script functions. Without a socket (null) it is a
    // connection whose socket has already closed: messages can still be
    // handed to the program, and what scripts send is dropped. Host code
    // that drives the program without a network (fuzzing) makes these.
    static Ref<PHPWSConnection> make(Interpretation& interpretation, SoupWebsocketConnection* socket);
    ~PHPWSConnection() override;

    // A text message from the peer: parsed as JSON, made into script values
    // once and handed to every response callback in the order they were
    // added. Text that is not a JSON object or array is skipped with one
    // log line. Runs at once on the calling thread (any thread).
    void call_message_callbacks(std::string_view text);

    // On the main thread: a text message that has arrived on the socket.
    // Messages wait until the program has been told of the connection
    // (`announced`), then reach the callbacks one at a time in the order
    // they arrived; large ones are parsed and converted away from the main
    // thread, so that other peers are not held up meanwhile. False when too
    // much is waiting already: the caller closes the socket.
    bool receive(std::string text);
    // On the main thread: the program has had its chance to register its
    // callbacks (its "__add_ws_connection" has returned); held messages go.
    void announced();
    // Hands the newly opened connection to the program: logs "add ws
    // connection" and calls the member "__add_ws_connection" of the global
    // "base_instance" with it. A program without them is not told, and a
    // run that has been stopped hears nothing. `returned` (optional) is
    // called once that call has returned, or at once when there is nobody
    // to tell; from any thread.
    void add_to_program(std::function<void()> returned = {});

    // Messages up to this size are delivered on the main thread itself.
    static constexpr size_t k_inline_message_size = 64 * 1024;
    // How much text may wait for delivery on one connection.
    static constexpr size_t k_max_waiting_size = 64 * 1024 * 1024;
    // Calls every remove callback, in the order they were added, with no
    // arguments.
    void call_remove_callbacks();
    // The socket has closed: its reference is let go, and what scripts send
    // from now on is dropped.
    void socket_closed();

    // What the connection's script functions and its host side share.
    struct State;

private:
    explicit PHPWSConnection(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

}
