#include "webview/PageServices.h"

#include "objects/Operators.h"
#include "support/MainThread.h"
#include "support/Unicode.h"
#include "webview/WKMessages.h"

namespace zentu {

PageServices::PageServices(std::shared_ptr<HostServices> rest, WebKitWebView* view, std::shared_ptr<WKMessages> messages)
    : m_rest(rest ? std::move(rest) : std::make_shared<HostServices>())
    , m_web_view(WEBKIT_WEB_VIEW(g_object_ref(view)))
    , m_messages(std::move(messages))
{
}

PageServices::~PageServices()
{
    WebKitWebView* view = m_web_view;
    invoke_on_main_thread([view] { g_object_unref(view); });
}

void PageServices::evaluate_in_page(std::string const& script_text)
{
    WebKitWebView* view = m_web_view;
    invoke_on_main_thread([view, script_text] {
        webkit_web_view_evaluate_javascript(view, script_text.data(), gssize(script_text.size()), nullptr, nullptr,
            nullptr, nullptr, nullptr);
    });
}

void PageServices::send_page_message(Value const& name, Value const& json_value, Value const& callback)
{
    // The name is the body of the page function; the value's entries are
    // its named parameters.
    std::string body = utf16_to_utf8(make_into_string(name));
    auto messages = m_messages;
    invoke_on_main_thread([messages, body = std::move(body), json_value, callback] {
        if (messages)
            messages->send_message(body, json_value, callback);
    });
}

}
