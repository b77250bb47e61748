#pragma once

#include "interpreter/HostServices.h"
#include "support/GObjectRef.h"

#include <memory>

#include <webkit2/webkit2.h>

namespace zentu {

// The host services of a run with a page: "send_result" evaluates in the
// page the program shows and "send_depr" calls a function there; every
// other service is the wrapped one's.
//
// The page the program shows is the web view on which it most recently
// installed its message callback ("init_messages"): that page talks with
// the program, so the program's answers belong there. Until then it is the
// main web view, which the shell keeps off screen.
class PageServices final : public HostServices, public std::enable_shared_from_this<PageServices> {
public:
    // On the main thread; `view` is the page shown until a page installs
    // its message function.
    PageServices(std::shared_ptr<HostServices> rest, WebKitWebView* view);
    ~PageServices() override;

    // On the main thread: the page the program shows from now on.
    void show_page(WebKitWebView* view);
    WebKitWebView* shown_page() const { return m_web_view.get(); }

    void evaluate_in_page(std::string const& script_text) override;
    void send_page_message(Value const& name, Value const& json_value, Value const& callback) override;

    void fetch(std::string const& url, std::function<void(std::optional<std::string>)> answer) override { m_rest->fetch(url, std::move(answer)); }
    void quit_application() override { m_rest->quit_application(); }
    void start_websocket_server(Interpretation& interpretation, std::string const& host, double port, Value const& callback) override
    {
        m_rest->start_websocket_server(interpretation, host, port, callback);
    }
    void stop_websocket_server(Interpretation& interpretation) override { m_rest->stop_websocket_server(interpretation); }

private:
    std::shared_ptr<HostServices> m_rest;
    GObjectRef<WebKitWebView> m_web_view;  // main thread only
};

}
