#include "services/WebSocketConnection.h"

#include "interpreter/Calls.h"
#include "interpreter/Interpretation.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "support/GObjectRef.h"
#include "support/MainThread.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zentu {

namespace {

// How much of a skipped message the log line shows.
constexpr size_t k_logged_text_limit = 200;
// Messages up to this size are logged in full when they are delivered;
// larger ones by an excerpt, as one big message would otherwise fill the
// log three times over.
constexpr size_t k_logged_message_limit = 2000;

// The first `limit` bytes of `text`, cut at a character boundary.
Value shortened(std::string_view text, size_t limit = k_logged_text_limit)
{
    if (text.size() <= limit)
        return Value::string_from_utf8(text);
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    std::string excerpt(text.substr(0, end));
    excerpt += "… (";
    excerpt += std::to_string(text.size());
    excerpt += " bytes)";
    return Value::string_from_utf8(excerpt);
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
        , item(GObjectRef<SoupWebsocketConnection>::ref(socket))
    {
    }
    State(State const&) = delete;
    State& operator=(State const&) = delete;

    Interpretation& interpretation;
    // The peer's socket (`item`): read and written on the main thread only;
    // null once the socket has closed.
    GObjectRef<SoupWebsocketConnection> item;
    // Read and written under the interpreter lock.
    std::vector<Value> remove_callbacks;
    std::vector<Value> message_callbacks;

    // The messages on their way to the callbacks: main thread only.
    std::deque<std::string> inbox;
    size_t waiting { 0 };      // bytes in the inbox
    bool announced { false };  // the program has been told of the connection
    bool delivering { false }; // a message is being delivered off the main thread
    bool closed { false };     // nothing more is delivered

    ~State()
    {
        // The last reference goes on the main thread, whichever thread
        // lets go of the state.
        if (auto* socket = item.release())
            invoke_on_main_thread([socket] { g_object_unref(socket); });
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
                 if (state->item && soup_websocket_connection_get_state(state->item.get()) == SOUP_WEBSOCKET_STATE_OPEN)
                     soup_websocket_connection_send_text(state->item.get(), text.c_str());
             });
             return null_text();
         } },
        // Closes the socket with code 1008 (policy violation): the program
        // ends a peer that has broken its rules. The remove callbacks run
        // as for any close.
        { u"close", [state](Value const&, ScriptFunction&) {
             invoke_on_main_thread([state] {
                 if (state->item && soup_websocket_connection_get_state(state->item.get()) == SOUP_WEBSOCKET_STATE_OPEN)
                     soup_websocket_connection_close(state->item.get(), SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
             });
             return null_text();
         } },
        { u"add_remove_callback", add_callback(&State::remove_callbacks) },
        { u"add_response_callback", add_callback(&State::message_callbacks) },
    });
    interpretation.record_made(connection.get());
    return connection;
}

namespace {

void deliver(PHPWSConnection::State& state, std::string_view text, std::function<void()> finished);

}

void PHPWSConnection::call_message_callbacks(std::string_view text) { deliver(*m_state, text, {}); }

namespace {

// Whether a message is an object with a "code" or "token" member: how
// peers send the secrets of pairing.
bool holds_secret(Value const& value)
{
    if (!value.is_heap(HeapObject::Type::ScriptObject))
        return false;
    auto const& members = static_cast<ScriptObject const*>(value.as_heap())->dictionary();
    return members.contains(Value::string(u"code")) || members.contains(Value::string(u"token"));
}

// Hands one message to the callbacks. `finished` (optional) is called once
// every callback has finished with it, or at once when none is called.
void deliver(PHPWSConnection::State& state, std::string_view text, std::function<void()> finished)
{
    auto done = [&finished] {
        if (finished)
            finished();
    };
    auto parsed = parse_json_text(text);
    // The top level must be an object or an array; a bare value is not a
    // message.
    if (!parsed || !(parsed->is_list() || parsed->is_map())) {
        log_line("websocket message skipped, not a JSON object or array : %@", { shortened(text) });
        done();
        return;
    }
    // The new values are this thread's until the callbacks get them: they
    // are made without the interpreter lock, so that a large message does
    // not hold up the program's other work while it is converted.
    Value value = make_into_objects(*parsed);
    if (holds_secret(value)) {
        // Pairing codes and access tokens never reach the log.
        std::string hidden_text = "(";
        hidden_text += std::to_string(text.size());
        hidden_text += " bytes, not shown: it holds a code or token)";
        Value hidden = Value::string_from_utf8(hidden_text);
        log_line("call messages :  %@ - %@ - %@", { hidden, hidden, hidden });
    } else if (text.size() <= k_logged_message_limit) {
        log_line("call messages :  %@ - %@ - %@", { *parsed, value, Value::string_from_utf8(text) });
    } else {
        std::string size_text = "(";
        size_text += std::to_string(text.size());
        size_text += " bytes)";
        Value size = Value::string_from_utf8(size_text);
        log_line("call messages :  %@ - %@ - %@", { size, size, shortened(text, k_logged_message_limit) });
    }
    // Every callback gets the same script value. A callback that adds
    // another one does not make it run for this message.
    Interpretation& interpretation = state.interpretation;
    std::lock_guard guard(interpretation.lock());
    std::vector<Value> callbacks = state.message_callbacks;
    if (callbacks.empty() || interpretation.is_stopped()) {
        done();
        return;
    }
    // The next message waits until the callbacks have finished with this
    // one, so that a program's handling of one peer's messages never
    // interleaves (a counter it keeps per peer stays right).
    // Only a function's call completes; anything else is called as before
    // and not waited for.
    auto callable = [](Value const& callback) { return resolve(callback).is_heap(HeapObject::Type::ScriptFunction); };
    size_t functions = size_t(std::count_if(callbacks.begin(), callbacks.end(), callable));
    auto remaining = std::make_shared<std::atomic<size_t>>(functions);
    for (Value const& callback : callbacks) {
        Completion completion;
        if (finished && callable(callback)) {
            completion = [remaining, finished](Value) {
                if (remaining->fetch_sub(1) == 1)
                    finished();
            };
        }
        interpretation.call_from_host(callback, { value }, std::move(completion));
        log_line("call func : %@", { callback });
    }
    if (functions == 0)
        done();
}

// Hands the next waiting message to the callbacks, when the program may
// hear it and no other is on its way. Main thread.
void pump(std::shared_ptr<PHPWSConnection::State> const& state)
{
    while (!state->closed && state->announced && !state->delivering && !state->inbox.empty()) {
        std::string text = std::move(state->inbox.front());
        state->inbox.pop_front();
        state->waiting -= text.size();
        if (state->interpretation.is_stopped())
            continue;
        // The next message waits until the callbacks have finished with
        // this one.
        state->delivering = true;
        auto next = [state] {
            invoke_on_main_thread([state] {
                state->delivering = false;
                pump(state);
            });
        };
        if (text.size() <= PHPWSConnection::k_inline_message_size) {
            deliver(*state, text, std::move(next));
            return;
        }
        // A large message is parsed and converted on a thread of its own.
        auto hold = std::make_shared<Executor::WorkHold>(state->interpretation.executor());
        std::thread([state, hold, next = std::move(next), text = std::move(text)]() mutable {
            if (!state->interpretation.is_stopped())
                deliver(*state, text, std::move(next));
            text = std::string();
            // The callbacks are posted by now: the run may count as idle.
            hold->release();
        }).detach();
        return;
    }
}

}

bool PHPWSConnection::receive(std::string text)
{
    if (m_state->closed)
        return true;
    if (m_state->waiting + text.size() > k_max_waiting_size)
        return false;
    m_state->waiting += text.size();
    m_state->inbox.push_back(std::move(text));
    pump(m_state);
    return true;
}

void PHPWSConnection::announced()
{
    m_state->announced = true;
    pump(m_state);
}

void PHPWSConnection::add_to_program(std::function<void()> returned)
{
    Interpretation& interpretation = m_state->interpretation;
    if (interpretation.is_stopped())
        return;
    log_line("add ws connection", {});
    std::lock_guard guard(interpretation.lock());
    Value base = resolve_variable_return(interpretation.global_context().get_variable_value(Value::string(Text(u"base_instance"))));
    ScriptObject* instance = script_object_of(base);
    Value add = instance ? instance->get_dictionary_value(Value::string(Text(u"__add_ws_connection")), false, false, nullptr) : Value();
    // What the call below would call; it calls nothing else, and then its
    // completion never comes.
    Value callee = add;
    while (callee.is_return_result())
        callee = callee.as_return_result().result();
    if (!callee.is_function()) {
        if (returned)
            returned();
        return;
    }
    Completion completion;
    if (returned)
        completion = [returned = std::move(returned)](Value) { returned(); };
    call_function(interpretation, add, HostList::make({ HostList::make({ Value::heap(this) }) }), false, false, std::move(completion));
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
    // What had not reached the program by now never will.
    m_state->closed = true;
    m_state->inbox.clear();
    m_state->waiting = 0;
    if (auto* socket = m_state->item.release())
        release_later(socket);
}

}
