#pragma once

#include "interpreter/HostServices.h"

#include <memory>

#include <webkit2/webkit2.h>

namespace zentu {

class WKMessages;

// The host services of a run with a page: "send_result" evaluates in the
// chosen web view and "send_depr" sends through its WKMessages bridge;
// every other service is the wrapped one's.
class PageServices final : public HostServices {
public:
    // On the main thread; `messages` is the bridge installed on `view`.
    PageServices(std::shared_ptr<HostServices> rest, WebKitWebView* view, std::shared_ptr<WKMessages> messages);
    ~PageServices() override;

    void evaluate_in_page(std::string const& script_text) override;
    void send_page_message(Value const& name, Value const& json_value, Value const& callback) override;

    void fetch(std::string const& url, std::function<void(std::optional<std::string>)> answer) override { m_rest->fetch(url, std::move(answer)); }
    void quit_application() override { m_rest->quit_application(); }
    void start_websocket_server(Interpretation& interpretation, std::string const& host, double port, Value const& callback) override
    {
        m_rest->start_websocket_server(interpretation, host, port, callback);
    }
    void stop_websocket_server(Interpretation& interpretation) override { m_rest->stop_websocket_server(interpretation); }
    Value main_layout_item() override { return m_rest->main_layout_item(); }

private:
    std::shared_ptr<HostServices> m_rest;
    WebKitWebView* m_web_view;
    std::shared_ptr<WKMessages> m_messages;
};

}
