#include "webview/WebViews.h"

#include "objects/Log.h"
#include "webview/WKMessages.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zentu {

namespace {

// Whether the machine has a graphics device to render with (a DRM render
// node). Without one, the web engine's compositing runs on a software
// OpenGL (llvmpipe), which draws every frame a second time on the
// processor and keeps its own copies of the page's layers: the web process
// of the application's 10,000-video library took 275 MB with it and 143 MB
// without. Drawing pages straight, as the engine does without compositing,
// is cheaper there.
bool has_render_node()
{
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD"))
            return true;
    }
    return false;
}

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
    auto text = canonical_file_uri(*resources_folder);
    if (!text)
        return std::nullopt;
    if (text->empty() || text->back() != '/')
        *text += '/';
    return text;
}

// The browser's navigation entries (Back, Forward, Stop, Reload) act on the
// page behind the program's back: a reload runs the page's script a second
// time against the same program. They never show. Without developer extras
// the browser shows no menu at all: a page that wants one makes its own.
gboolean context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer developer_extras)
{
    if (!GPOINTER_TO_INT(developer_extras))
        return TRUE;
    std::vector<WebKitContextMenuItem*> navigation;
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        switch (webkit_context_menu_item_get_stock_action(entry)) {
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
            navigation.push_back(entry);
            break;
        default:
            break;
        }
    }
    for (auto* entry : navigation)
        webkit_context_menu_remove(menu, entry);
    return webkit_context_menu_get_n_items(menu) == 0;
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

std::optional<std::string> canonical_file_uri(std::filesystem::path const& path)
{
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error)
        return std::nullopt;
    gchar* uri = g_filename_to_uri(canonical.c_str(), nullptr, nullptr);
    if (!uri)
        return std::nullopt;
    std::string text(uri);
    g_free(uri);
    return text;
}

WebKitWebView* create_web_view(WebKitWebContext* context, std::optional<std::filesystem::path> const& resources_folder,
    WebViewOptions const& options)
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

    // NOTE: file pages are kept apart from each other. With file access
    // from file URLs every file:// document is of one origin, so a page
    // from outside the resources, framed in an application page or
    // framing one, could reach into the application's document and post
    // through its bridge as if it were the application. Apart, a file
    // page still loads its scripts, styles and media (no-cors loads), but
    // cannot reach another document or read files with fetch. Universal
    // access stays off as well: it would let a file page read any http(s)
    // address regardless of CORS.
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, options.developer_extras);
    static bool const gpu = has_render_node();
    if (!gpu)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // The window's translucent material shows wherever the page draws no
    // background.
    GdkRGBA const clear { 0, 0, 0, 0 };
    webkit_web_view_set_background_color(view, &clear);
    g_signal_connect(view, "context-menu", G_CALLBACK(context_menu), GINT_TO_POINTER(options.developer_extras ? 1 : 0));
    return view;
}

void close_web_view(WebKitWebView* view)
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    if (auto* messages = static_cast<WKMessagesAlt*>(g_object_get_data(G_OBJECT(manager), k_messages_key)))
        messages->detach();
    // Its timers and handlers go with the document.
    webkit_web_view_stop_loading(view);
    webkit_web_view_load_uri(view, "about:blank");
}

}
