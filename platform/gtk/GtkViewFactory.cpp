/*
 * Makes the layout's views as GTK views and places WebKit web views inside plain box views. A
 * GtkClickView can carry a page, while the video, scroll and text field views cannot.
 * assign_web_view links a web view to a script handle: the handle is made on the worker, and the
 * web view is made on the main thread.
 */
#include "platform/gtk/GtkViewFactory.h"

#include "interpreter/Interpretation.h"
#include "platform/gtk/GtkBoxViews.h"
#include "webview/PHPWebView.h"
#include "webview/WebViews.h"

namespace zentu {

GtkViewFactory::GtkViewFactory(WebKitWebContext* context, std::optional<std::filesystem::path> resources_folder,
    WebViewOptions options)
    : m_context(GObjectRef<WebKitWebContext>::ref(context))
    , m_resources_folder(std::move(resources_folder))
    , m_options(options)
{
}

std::shared_ptr<BoxView> GtkViewFactory::make_box_view(Rect const& frame)
{
    return std::make_shared<GtkClickView>(frame);
}

std::shared_ptr<BoxView> GtkViewFactory::make_video_view(Rect const& frame)
{
    return std::make_shared<GtkClickVideoView>(frame);
}

std::shared_ptr<BoxView> GtkViewFactory::make_scroll_view(Rect const& frame, std::shared_ptr<BoxView> const& document)
{
    // The document becomes the scroll view's subview here, right after the scroll view is made.
    auto view = std::make_shared<GtkScrollView>(frame);
    view->add_subview(document);
    return view;
}

std::shared_ptr<BoxView> GtkViewFactory::make_text_field(Rect const& frame, Text const& text)
{
    return std::make_shared<GtkTextFieldView>(frame, text);
}

Value GtkViewFactory::assign_web_view(BoxView& view, Interpretation& interpretation)
{
    // Video views, like any view that is not a plain box, hold no page.
    auto* box = view.kind() == BoxView::Kind::Box ? dynamic_cast<GtkClickView*>(&view) : nullptr;
    // Views that are not a GtkClickView get an empty Value and no web view.
    if (!box)
        return Value();
    // The handle is a script object: made here, under the interpreter
    // lock, which the wait below hands over.
    Ref<PHPWebView> handle = PHPWebView::make(interpretation, m_resources_folder);
    // The wait returns only once the widget is in the box and the handle holds it. Delegates are
    // then set up on a handle that already has its web view.
    interpretation.run_on_main_thread_and_wait([&] {
        WebKitWebView* web_view = create_web_view(m_context.get(), m_resources_folder, m_options);
        box->add_web_view(GTK_WIDGET(web_view));
        handle->set_web_view(web_view);
    });
    handle->init_delegates();
    return Value::heap(handle.get());
}

}
