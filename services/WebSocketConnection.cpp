#include "services/WebSocketConnection.h"

#include "interpreter/Interpretation.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "support/MainThread.h"

#include <libsoup/soup.h>

#include <mutex>

namespace zentu {

namespace {

// How much of a skipped message the log line shows.
constexpr size_t k_logged_text_limit = 200;

Value shortened(std::string_view text)
{
    if (text.size() <= k_logged_text_limit)
        return Value::string_from_utf8(text);
    return Value::string_from_utf8(std::string(text.substr(0, k_logged_text_limit)) + "…");
}

// The JSON text of one value as the peer receives it. Unlike JSON text
// elsewhere, a value that is not an array or dictionary has a text of its
// own here: a string goes out in quotes, a number as a number.
std::optional<std::string> message_text(Value const& value)
{
    // Written as the only element of a list, so one writer serves every
    // kind of value; the brackets come off again.
    auto text = json_text_of_value(HostList::make({ value }));
    if (!text || text->size() < 2)
        return std::nullopt;
    return text->substr(1, text->size() - 2);
}

// Lets go of a GObject reference from the main loop, not from inside a
// signal emission of that object.
void release_later(SoupWebsocketConnection* socket)
{
    g_idle_add([](gpointer object) {
        g_object_unref(object);
        return G_SOURCE_REMOVE;
    }, socket);
}

}

struct PHPWSConnection::State {
    State(Interpretation& interpretation, SoupWebsocketConnection* socket)
        : interpretation(interpretation)
        , item(socket ? SOUP_WEBSOCKET_CONNECTION(g_object_ref(socket)) : nullptr)
    {
    }
    State(State const&) = delete;
    State& operator=(State const&) = delete;

    Interpretation& interpretation;
    // The peer's socket (`item`): read and written on the main thread only;
    // null once the socket has closed.
    SoupWebsocketConnection* item { nullptr };
    // Read and written under the interpreter lock.
    std::vector<Value> remove_callbacks;
    std::vector<Value> message_callbacks;

    ~State()
    {
        if (item)
            invoke_on_main_thread([socket = item] { g_object_unref(socket); });
    }
};

PHPWSConnection::PHPWSConnection(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

PHPWSConnection::~PHPWSConnection() = default;

Ref<PHPWSConnection> PHPWSConnection::make(Interpretation& interpretation, SoupWebsocketConnection* socket)
{
    // Made on the main thread while script steps run: the objects and the
    // run's record of them are the interpreter lock's.
    std::lock_guard guard(interpretation.lock());
    auto state = std::make_shared<State>(interpretation, socket);
    Ref<PHPWSConnection> connection(new PHPWSConnection(state));
    auto add_callback = [state](std::vector<Value> State::*list) -> NativeBody {
        return [state, list](Value const& parameter_values, ScriptFunction&) {
            Value function = resolve(argument(call_arguments(parameter_values), 0));
            ((*state).*list).push_back(function);
            log_line("add response callback", {});
            log_line("add response %@", { function });
            return null_text();
        };
    };
    register_native_functions(*connection, {
        { u"send", [state](Value const& parameter_values, ScriptFunction&) {
             Value value = argument(call_arguments(parameter_values), 0);
             auto text = message_text(value);
             if (!text) {
                 log_line("websocket send : no JSON text for %@", { value });
                 return null_text();
             }
             // The socket is the main thread's. A socket that has closed
             // by the time the text gets there takes nothing.
             invoke_on_main_thread([state, text = std::move(*text)] {
                 if (state->item && soup_websocket_connection_get_state(state->item) == SOUP_WEBSOCKET_STATE_OPEN)
                     soup_websocket_connection_send_text(state->item, text.c_str());
             });
             return null_text();
         } },
        { u"add_remove_callback", add_callback(&State::remove_callbacks) },
        { u"add_response_callback", add_callback(&State::message_callbacks) },
    });
    interpretation.record_made(connection.get());
    return connection;
}

void PHPWSConnection::call_message_callbacks(std::string_view text)
{
    auto parsed = parse_json_text(text);
    // The top level must be an object or an array; a bare value is not a
    // message.
    if (!parsed || !(parsed->is_list() || parsed->is_heap(HeapObject::Type::Map))) {
        log_line("websocket message skipped, not a JSON object or array : %@", { shortened(text) });
        return;
    }
    Interpretation& interpretation = m_state->interpretation;
    std::lock_guard guard(interpretation.lock());
    Value value = make_into_objects(*parsed);
    log_line("call messages :  %@ - %@ - %@", { *parsed, value, Value::string_from_utf8(text) });
    // Every callback gets the same script value. A callback that adds
    // another one does not make it run for this message.
    std::vector<Value> callbacks = m_state->message_callbacks;
    for (Value const& callback : callbacks) {
        interpretation.call_from_host(callback, { value });
        log_line("call func : %@", { callback });
    }
}

void PHPWSConnection::call_remove_callbacks()
{
    Interpretation& interpretation = m_state->interpretation;
    std::lock_guard guard(interpretation.lock());
    std::vector<Value> callbacks = m_state->remove_callbacks;
    for (Value const& callback : callbacks)
        interpretation.call_from_host(callback, {});
}

void PHPWSConnection::socket_closed()
{
    if (auto* socket = std::exchange(m_state->item, nullptr))
        release_later(socket);
}

}
