#pragma once

#include "objects/ScriptObject.h"

#include <memory>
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
    // log line.
    void call_message_callbacks(std::string_view text);
    // Calls every remove callback, in the order they were added, with no
    // arguments.
    void call_remove_callbacks();
    // The socket has closed: its reference is let go, and what scripts send
    // from now on is dropped.
    void socket_closed();

private:
    struct State;
    explicit PHPWSConnection(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

}
