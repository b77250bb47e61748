#pragma once

#include "layout/BoxView.h"
#include "support/GObjectRef.h"
#include "webview/WebViews.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>

namespace zentu {

// Makes the layout's views as GTK widgets, and web views inside box views.
class GtkViewFactory final : public ViewFactory {
public:
    // `context` is the web context of the web views (nothing for the
    // default one); `resources_folder` holds the application's pages;
    // `options` say how web views are made.
    GtkViewFactory(WebKitWebContext* context, std::optional<std::filesystem::path> resources_folder,
        WebViewOptions options = {});
    GtkViewFactory(GtkViewFactory const&) = delete;
    GtkViewFactory& operator=(GtkViewFactory const&) = delete;

    std::shared_ptr<BoxView> make_box_view(Rect const& frame) override;
    std::shared_ptr<BoxView> make_video_view(Rect const& frame) override;
    std::shared_ptr<BoxView> make_scroll_view(Rect const& frame, std::shared_ptr<BoxView> const& document) override;
    std::shared_ptr<BoxView> make_text_field(Rect const& frame, Text const& text) override;
    Value assign_web_view(BoxView& view, Interpretation& interpretation) override;

private:
    GObjectRef<WebKitWebContext> m_context;
    std::optional<std::filesystem::path> m_resources_folder;
    WebViewOptions m_options;
};

}
