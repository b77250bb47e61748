#include "webview/PageServices.h"

#include "objects/Operators.h"
#include "support/MainThread.h"
#include "support/Unicode.h"
#include "webview/WKMessages.h"

namespace zentu {

PageServices::PageServices(std::shared_ptr<HostServices> rest, WebKitWebView* view)
    : m_rest(rest ? std::move(rest) : std::make_shared<HostServices>())
    , m_web_view(GObjectRef<WebKitWebView>::ref(view))
{
}

PageServices::~PageServices()
{
    // The last reference on a view goes on the main thread, whichever
    // thread lets go of the services.
    invoke_on_main_thread([view = m_web_view.release()] {
        if (view)
            g_object_unref(view);
    });
}

void PageServices::show_page(WebKitWebView* view)
{
    if (!view || view == m_web_view.get())
        return;
    m_web_view = GObjectRef<WebKitWebView>::ref(view);
}

void PageServices::evaluate_in_page(std::string const& script_text)
{
    // The page is chosen when the script runs, on the main thread, where
    // it is changed.
    invoke_on_main_thread([weak = weak_from_this(), script_text] {
        auto self = weak.lock();
        if (!self)
            return;
        webkit_web_view_evaluate_javascript(self->m_web_view.get(), script_text.data(), gssize(script_text.size()), nullptr, nullptr,
            nullptr, nullptr, nullptr);
    });
}

void PageServices::send_page_message(Value const& name, Value const& json_value, Value const& callback)
{
    // The name is the body of the page function; the value's entries are
    // its named parameters.
    std::string body = utf16_to_utf8(make_into_string(name));
    invoke_on_main_thread([weak = weak_from_this(), body = std::move(body), json_value] {
        // As through the main web view's bridge: the page's answer is not
        // waited for.
        if (auto self = weak.lock())
            call_page_function(self->m_web_view.get(), body, json_value, {});
    });
}

}
