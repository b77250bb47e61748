#include "webview/PHPWebView.h"

#include "interpreter/Interpretation.h"
#include "interpreter/ProgramHost.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "support/MainThread.h"
#include "support/Unicode.h"
#include "webview/PageServices.h"
#include "webview/WKMessages.h"
#include "webview/WebViews.h"

namespace zentu {

namespace {

Value view_description() { return Value::string(u"<WKWebView>"); }

}

PHPWebView::PHPWebView(Interpretation& interpretation, std::optional<std::filesystem::path> resources_folder)
    : m_interpretation(interpretation)
    , m_resources_folder(std::move(resources_folder))
{
}

PHPWebView::~PHPWebView()
{
    // The last reference on a view goes on the main thread, whichever
    // thread lets go of the object.
    if (WebKitWebView* view = m_web_view.release())
        invoke_on_main_thread([view] { g_object_unref(view); });
}

Ref<PHPWebView> PHPWebView::make(Interpretation& interpretation, std::optional<std::filesystem::path> resources_folder)
{
    Ref<PHPWebView> web_view(new PHPWebView(interpretation, std::move(resources_folder)));
    PHPWebView* self = web_view.get();
    auto first = [](Value const& parameter_values) { return argument(call_arguments(parameter_values), 0); };
    register_native_functions(*web_view, {
        { u"load_request", [self, first](Value const& parameter_values, ScriptFunction&) {
             return self->load_request(first(parameter_values));
         } },
        { u"get_current_url", [](Value const&, ScriptFunction&) { return null_text(); } },
        { u"init_messages", [self, first](Value const& parameter_values, ScriptFunction&) {
             return self->init_messages(first(parameter_values));
         } },
        { u"load_file", [self, first](Value const& parameter_values, ScriptFunction&) {
             return self->load_file(first(parameter_values));
         } },
        { u"set_zoom", [self, first](Value const& parameter_values, ScriptFunction&) {
             return self->set_zoom(first(parameter_values));
         } },
        { u"evaluate", [self](Value const& parameter_values, ScriptFunction&) {
             return self->evaluate(call_arguments(parameter_values));
         } },
    });
    return web_view;
}

void PHPWebView::set_web_view(WebKitWebView* view)
{
    m_web_view = GObjectRef<WebKitWebView>::ref(view);
}

void PHPWebView::unset(ScriptObject* owner)
{
    // The run is ending: messages still in flight must not enter it.
    if (auto* messages = m_messages_set_value)
        messages->detach();
    ScriptObject::unset(owner);
}

void PHPWebView::load_address(std::string const& given)
{
    // A file address is compared with the resources folder by its
    // canonical path, whatever links it names.
    std::string address = given;
    if (gchar* path = g_filename_from_uri(given.c_str(), nullptr, nullptr)) {
        address = canonical_file_uri(path).value_or(given);
        g_free(path);
    }
    WebKitWebView* view = m_web_view.get();
    m_interpretation.run_on_main_thread_and_wait([view, address] {
        // An address that does not parse loads nothing.
        if (view && g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr))
            webkit_web_view_load_uri(view, address.c_str());
    });
}

Value PHPWebView::load_request(Value const& address)
{
    Text text = string_form(address);
    Value text_value = Value::string(text);
    log_line("self webview : %@", { view_description() });
    log_line("self url : %@ - %@", { text_value, text_value });
    load_address(utf16_to_utf8(text));
    return null_text();
}

Value PHPWebView::load_file(Value const& name)
{
    Value resolved = parse_input_variable(name);
    log_line("load file : %@ - %@", { view_description(), resolved });
    // NOTE: only a string names a page; anything else loads nothing.
    if (!resolved.is_string())
        return null_text();
    std::string text = utf16_to_utf8(resolved.as_string());
    if (text.find("http://") != std::string::npos) {
        load_address(text);
        return null_text();
    }
    std::error_code error;
    std::filesystem::path page = m_resources_folder ? *m_resources_folder / (text + ".html") : std::filesystem::path();
    if (page.empty() || !std::filesystem::is_regular_file(page, error)) {
        log_line("load file : no page resource named %@", { resolved });
        return null_text();
    }
    // The page's address is made from its canonical path, as the allow rule
    // of the resources folder is: a folder reached through a link must not
    // make the application's own pages foreign.
    std::string address = canonical_file_uri(page).value_or("");
    WebKitWebView* view = m_web_view.get();
    m_interpretation.run_on_main_thread_and_wait([view, address] {
        if (view && !address.empty())
            webkit_web_view_load_uri(view, address.c_str());
    });
    return null_text();
}

Value PHPWebView::init_messages(Value const& callback)
{
    Value function = parse_input_variable(callback);
    // NOTE: a callback that is not a script function installs nothing, so
    // that a later call with a function still can.
    if (!function.is_function()) {
        log_line("init_messages : the callback is not a function", {});
        return null_text();
    }
    auto* page_services = dynamic_cast<PageServices*>(&m_interpretation.host().services());
    m_interpretation.run_on_main_thread_and_wait([this, function, page_services] {
        // A run left behind by a restart installs nothing: its handler
        // would outlive it on a page that now belongs to no program.
        if (m_messages_set_value || !m_web_view || m_interpretation.is_stopped())
            return;
        m_messages_set_value = WKMessagesAlt::install(m_web_view.get(), m_interpretation, function);
        // This page talks with the program: the program's answers go here.
        if (page_services)
            page_services->show_page(m_web_view.get());
    });
    return null_text();
}

Value PHPWebView::set_zoom(Value const& factor)
{
    double zoom = double(float(number_form(factor)));
    WebKitWebView* view = m_web_view.get();
    invoke_on_main_thread([view, zoom] {
        if (view)
            webkit_web_view_set_zoom_level(view, zoom);
    });
    return null_text();
}

Value PHPWebView::evaluate(std::vector<Value> const& arguments)
{
    if (arguments.size() < 2)
        return null_text();
    std::string body = utf16_to_utf8(string_form(arguments[0]));
    Value callback = parse_input_variable(arguments[1]);
    bool log_completion = !(callback.is_number() && callback.as_number() == 0) && !callback.is_undefined();
    Value named = arguments.size() >= 3 ? to_json_structure(parse_input_variable(arguments[2])) : Value();
    WebKitWebView* view = m_web_view.get();
    invoke_on_main_thread([view, body = std::move(body), named = std::move(named), log_completion] {
        if (!view)
            return;
        call_page_function(view, body, named, [log_completion] {
            if (log_completion)
                log_line("in call evaluate func", {});
        });
    });
    return Value::integer(1);
}

}
