#include "webview/WebViews.h"

#include "objects/Log.h"

#include <string>

namespace zentu {

namespace {

// Runs in the page's own world of every frame. The handler the pages post
// to is not in this world (see below), so "mainMessageHandler" here is a
// stand-in that passes the body on as JSON text in a DOM event.
constexpr char k_page_script[] = R"JS(window.addEventListener('load', function(e) { console.log('zentustart', e); });
(function() {
    var handler = { postMessage: function(body) {
        document.dispatchEvent(new CustomEvent('zentu-page-message', { detail: JSON.stringify(body) }));
    } };
    try {
        Object.defineProperty(window.webkit.messageHandlers, 'mainMessageHandler', { value: handler });
    } catch (e) {
        Object.defineProperty(window, 'webkit', { value: { messageHandlers: { mainMessageHandler: handler } } });
    }
})();
)JS";

// Injected into the bridge world of resource frames only (WebKit matches
// the frame's address against the allow list), where the real handler is.
constexpr char k_resource_bridge_script[] = R"JS(document.addEventListener('zentu-page-message', function(e) {
    window.webkit.messageHandlers.mainMessageHandler.postMessage(String(e.detail));
});
)JS";

// Injected into the bridge world of every other frame: a message posted
// there is reported by address and dropped.
constexpr char k_foreign_bridge_script[] = R"JS(document.addEventListener('zentu-page-message', function(e) {
    window.webkit.messageHandlers.foreignMessageHandler.postMessage(String(location.href));
});
)JS";

std::optional<std::string> resources_uri(std::optional<std::filesystem::path> const& resources_folder)
{
    if (!resources_folder)
        return std::nullopt;
    std::error_code error;
    auto folder = std::filesystem::weakly_canonical(*resources_folder, error);
    if (error)
        return std::nullopt;
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    if (!uri)
        return std::nullopt;
    std::string text(uri);
    g_free(uri);
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

void report_foreign_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gchar* address = jsc_value_to_string(value);
    log_line("page message dropped: sent from %@, outside the application's pages", { Value::string_from_utf8(address ? address : "") });
    g_free(address);
}

}

WebKitWebView* create_web_view(WebKitWebContext* context, std::optional<std::filesystem::path> const& resources_folder)
{
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    WebKitUserScript* page_script = webkit_user_script_new(k_page_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, page_script);
    webkit_user_script_unref(page_script);

    // Without a resources folder no frame is the application's: every
    // message is foreign.
    auto prefix = resources_uri(resources_folder);
    std::string pattern = prefix ? *prefix + "*" : std::string();
    char const* resource_patterns[] = { pattern.c_str(), nullptr };
    if (prefix) {
        WebKitUserScript* bridge = webkit_user_script_new_for_world(k_resource_bridge_script,
            WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, k_bridge_world,
            resource_patterns, nullptr);
        webkit_user_content_manager_add_script(manager, bridge);
        webkit_user_script_unref(bridge);
    }
    WebKitUserScript* foreign = webkit_user_script_new_for_world(k_foreign_bridge_script,
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, k_bridge_world,
        nullptr, prefix ? resource_patterns : nullptr);
    webkit_user_content_manager_add_script(manager, foreign);
    webkit_user_script_unref(foreign);
    g_signal_connect(manager, "script-message-received::foreignMessageHandler", G_CALLBACK(report_foreign_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_in_world(manager, k_foreign_handler, k_bridge_world);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "user-content-manager", manager,
        context ? "web-context" : nullptr, context,
        nullptr));
    g_object_unref(manager);

    // The application's pages read their scripts, styles and media beside
    // them; nothing on the network needs to read files.
    // NOTE: universal access stays off: it would let a file page read any
    // http(s) address regardless of CORS, which the pages do not need.
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    return view;
}

}
