/*
 * Carries host values into a page function call and carries page messages back to a script
 * callback. `call_page_function` splits the named arguments into values GVariant can carry
 * (strings, non-boolean numbers and string-keyed dictionaries of these) and the rest, which go as
 * JSON text under `__zentu_encoded` with a prologue that decodes them. `WKMessagesAlt` hangs off
 * the view's user content manager as object data and hands each posted JSON object to the callback
 * until `detach` clears its run. `WKMessages` registers the same handler name but ignores what
 * arrives.
 */
#include "webview/WKMessages.h"

#include "interpreter/Interpretation.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/OrderedMap.h"
#include "support/Unicode.h"
#include "webview/WebViews.h"

#include <memory>

namespace zentu {

namespace {

// Copies the entries out so callers can walk them with a range-for and structured bindings.
std::vector<std::pair<Value, Value>> map_entries(Value const& map)
{
    std::vector<std::pair<Value, Value>> entries;
    map.as_map().entries().for_each([&](Value const& key, Value const& value) {
        entries.emplace_back(key, value);
    });
    return entries;
}

// Accepts only ASCII letters, digits, `_` and `$`, with no leading digit: "a1" passes, "1a" and
// "my-name" fail. Only such names can be assigned in the prologue.
bool is_identifier(Text const& name)
{
    if (name.empty() || (name[0] >= u'0' && name[0] <= u'9'))
        return false;
    for (char16_t c : name) {
        bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
        if (!plain)
            return false;
    }
    return true;
}

// Dictionaries nested deeper than this go as JSON text: variants nest only
// so deep, and the walks below recurse once per level.
constexpr int k_max_variant_depth = 32;

// Whether a value can cross as it is: the page call takes numbers, strings
// and dictionaries of these, nothing else.
bool crosses_as_variant(Value const& value, int depth = 0)
{
    // A boolean is turned away even where it also answers as a number.
    if (value.is_string() || (value.is_number() && !value.is_boolean()))
        return true;
    // A dictionary 32 levels down fails, and with it every dictionary that holds it.
    if (!value.is_map() || depth >= k_max_variant_depth)
        return false;
    for (auto const& [key, element] : map_entries(value)) {
        if (!key.is_string() || !crosses_as_variant(element, depth + 1))
            return false;
    }
    return true;
}

// Expects a value `crosses_as_variant` accepts: anything that is neither string nor number is
// walked as a map. Every number goes as a double, and a dictionary becomes an `a{sv}` whose nested
// floating variants the builder takes.
GVariant* to_variant(Value const& value)
{
    if (value.is_string())
        return g_variant_new_string(utf16_to_utf8(value.as_string()).c_str());
    if (value.is_number())
        return g_variant_new_double(value.as_number());
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (auto const& [key, element] : map_entries(value))
        g_variant_builder_add(&builder, "{sv}", utf16_to_utf8(key.as_string()).c_str(), to_variant(element));
    return g_variant_builder_end(&builder);
}

// Makes a JSON string literal by writing a one-element list and stripping its brackets: `foo`
// gives `["foo"]`, then `"foo"`.
std::string json_literal(std::string const& text)
{
    std::string list = json_text(HostList::make({ Value::string_from_utf8(text) })).value_or("[\"\"]");
    return list.substr(1, list.size() - 2);
}

}

void call_page_function(WebKitWebView* view, std::string const& body, Value const& arguments,
    std::function<void()> completed)
{
    // Values that cannot cross (arrays, booleans, null, dictionaries that
    // hold them) go as JSON text under one extra parameter, and a prologue
    // puts each back in its own parameter before the body runs.
    GVariantBuilder named;
    g_variant_builder_init(&named, G_VARIANT_TYPE_VARDICT);
    GVariantBuilder encoded;
    g_variant_builder_init(&encoded, G_VARIANT_TYPE_VARDICT);
    std::string prologue;
    // With anything but a map, both builders stay empty and the function gets no parameters.
    if (arguments.is_map()) {
        for (auto const& [key, element] : map_entries(arguments)) {
            if (!key.is_string())
                continue;
            std::string name = utf16_to_utf8(key.as_string());
            // A value that crosses goes as a parameter under any key; one that does not, under a
            // key that is no identifier, is dropped, because the prologue could not assign it.
            if (crosses_as_variant(element) || !is_identifier(key.as_string())) {
                if (crosses_as_variant(element))
                    g_variant_builder_add(&named, "{sv}", name.c_str(), to_variant(element));
                continue;
            }
            // Wrapping the value in a list lets any value be written and read back with `[0]`; for
            // key `items` with value [1,2] the prologue line is `items =
            // JSON.parse(__zentu_encoded["items"])[0];`.
            auto text = json_text(HostList::make({ element }));
            if (!text)
                continue;
            g_variant_builder_add(&encoded, "{sv}", name.c_str(), g_variant_new_string(text->c_str()));
            prologue += name + " = JSON.parse(__zentu_encoded[" + json_literal(name) + "])[0];\n";
        }
    }
    // The encoded builder must be ended either way; when nothing was encoded its floating result
    // is sunk and released so it does not leak.
    GVariant* encoded_values = g_variant_builder_end(&encoded);
    if (prologue.empty())
        g_variant_unref(g_variant_ref_sink(encoded_values));
    else
        g_variant_builder_add(&named, "{sv}", "__zentu_encoded", encoded_values);
    std::string text = prologue + body;
    // The completion is moved to the heap because it must outlive this call; the async callback
    // takes it back into a `unique_ptr` and frees it when it returns.
    auto* done = new std::function<void()>(std::move(completed));
    webkit_web_view_call_async_javascript_function(view, text.data(), gssize(text.size()), g_variant_builder_end(&named),
        nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value)
                g_object_unref(value);
            // A failing page function is the page's affair: it settled.
            g_clear_error(&error);
            // An empty completion is skipped, as `send_page_message` passes one.
            if (*done)
                (*done)();
        },
        done);
}

WKMessagesAlt::WKMessagesAlt(Interpretation& interpretation, Value callback)
    : m_interpretation(&interpretation)
    , m_callback(std::move(callback))
{
}

WKMessagesAlt::~WKMessagesAlt()
{
    // Disconnect the handler to avoid callbacks invoked during destruction.
    if (m_manager && m_handler_id)
        g_signal_handler_disconnect(m_manager, m_handler_id);
}

WKMessagesAlt* WKMessagesAlt::install(WebKitWebView* view, Interpretation& interpretation, Value callback)
{
    // The handler is connected and kept even when registration fails. Setting the data under the
    // same key releases any handler already stored there, and that handler's destructor
    // disconnects its signal.
    auto* handler = new WKMessagesAlt(interpretation, std::move(callback));
    handler->m_manager = webkit_web_view_get_user_content_manager(view);
    handler->m_handler_id = g_signal_connect(handler->m_manager, "script-message-received::mainMessageHandler",
        G_CALLBACK(received), handler);
    if (!webkit_user_content_manager_register_script_message_handler_in_world(handler->m_manager, "mainMessageHandler", k_bridge_world))
        log_line("the web view already has a message handler", {});
    // The manager outlives the view's users; the handler goes with it.
    g_object_set_data_full(G_OBJECT(handler->m_manager), k_messages_key, handler,
        [](gpointer data) { delete static_cast<WKMessagesAlt*>(data); });
    return handler;
}

void WKMessagesAlt::received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto* self = static_cast<WKMessagesAlt*>(data);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // The bridge world posts the body as the JSON text the page's object
    // gave; only resource frames have that bridge.
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    // Only a string holding a JSON object reaches the callback: `{"a":1}` is passed on, while
    // `[1]` or a non-string is dropped.
    std::optional<Value> body = text ? parse_json_text(text) : std::nullopt;
    g_free(text);
    if (!body || !body->is_map()) {
        log_line("page message dropped: its body is not an object", {});
        return;
    }
    // The atomic load sees a `detach` made on another thread; after it, messages are ignored
    // silently.
    Interpretation* interpretation = self->m_interpretation.load();
    if (!interpretation)
        return;
    interpretation->call_from_host(self->m_callback, { *body });
}

// Holds its own reference on the manager so the destructor can still disconnect after the view
// goes.
WKMessages::WKMessages(WebKitWebView* view)
    : m_manager(GObjectRef<WebKitUserContentManager>::ref(webkit_web_view_get_user_content_manager(view)))
{
    // Messages are accepted and dropped.
    m_handler_id = g_signal_connect(m_manager.get(), "script-message-received::mainMessageHandler",
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) { }), nullptr);
    webkit_user_content_manager_register_script_message_handler_in_world(m_manager.get(), "mainMessageHandler", k_bridge_world);
}

WKMessages::~WKMessages()
{
    // Only the signal is disconnected; the handler name stays registered with the manager.
    g_signal_handler_disconnect(m_manager.get(), m_handler_id);
}

}
