#pragma once

#include "objects/ScriptObject.h"
#include "support/GObjectRef.h"

#include <filesystem>
#include <optional>

#include <webkit2/webkit2.h>

namespace zentu {

class Interpretation;
class WKMessagesAlt;

// The script-visible handle on one web view: loads pages, zooms, runs
// functions in the page and installs the message callback. The layout box
// that made the web view keeps it in the view tree; the handle holds a
// reference of its own.
//
// Web views exist only in the desktop application, whose main loop lives
// as long as its window, so a message callback does not hold the run open
// (no executor work hold): a headless run has no web view to wait for.
class PHPWebView final : public ScriptObject {
public:
    // `resources_folder` is where "load_file" finds the application's pages.
    static Ref<PHPWebView> make(Interpretation& interpretation, std::optional<std::filesystem::path> resources_folder);
    ~PHPWebView() override;

    // On the main thread, before scripts use the handle.
    void set_web_view(WebKitWebView* view);
    // The navigation and download delegates are not attached.
    void init_delegates() { }

    void unset(ScriptObject* owner = nullptr) override;

private:
    PHPWebView(Interpretation& interpretation, std::optional<std::filesystem::path> resources_folder);

    Value load_request(Value const& address);
    Value load_file(Value const& name);
    Value init_messages(Value const& callback);
    Value set_zoom(Value const& factor);
    Value evaluate(std::vector<Value> const& arguments);
    void load_address(std::string const& address);

    Interpretation& m_interpretation;
    std::optional<std::filesystem::path> m_resources_folder;
    // Set once, on the main thread, while the caller waits; the web view's
    // user content manager owns it.
    WKMessagesAlt* m_messages_set_value { nullptr };
    GObjectRef<WebKitWebView> m_web_view;
};

}
