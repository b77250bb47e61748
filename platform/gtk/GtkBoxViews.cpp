#include "platform/gtk/GtkBoxViews.h"

#include "platform/gtk/GtkSizedWidgets.h"
#include "support/Unicode.h"
#include "webview/WebViews.h"

#include <algorithm>
#include <cmath>

namespace zentu {

namespace {

// Far beyond any screen, yet safely inside an int after adding two.
constexpr double k_coordinate_limit = 1 << 24;

long to_pixel(double coordinate)
{
    if (!std::isfinite(coordinate))
        return 0;
    return std::lround(std::clamp(coordinate, -k_coordinate_limit, k_coordinate_limit));
}

}

PixelFrame pixel_frame(Rect const& frame)
{
    long const left = to_pixel(frame.x);
    long const top = to_pixel(frame.y);
    double const width = frame.width > 0 ? frame.width : 0;
    double const height = frame.height > 0 ? frame.height : 0;
    long const right = std::max(left, to_pixel(frame.x + width));
    long const bottom = std::max(top, to_pixel(frame.y + height));
    return { int(left), int(top), int(right - left), int(bottom - top) };
}

GtkBoxView::GtkBoxView(Kind kind, GtkWidget* widget, Rect frame)
    : m_kind(kind)
    , m_widget(GtkWidgetRef::sink(widget))
    , m_frame(frame)
{
    gtk_widget_show(widget);
}

GtkBoxView::~GtkBoxView()
{
    // Subviews kept alive elsewhere (their boxes hold them) must not point
    // back at this view, nor stay in its widget. The derived parts are
    // gone by now, so each widget leaves whatever container it is in.
    for (auto const& view : m_subviews) {
        auto& subview = static_cast<GtkBoxView&>(*view);
        if (GtkWidget* parent = gtk_widget_get_parent(subview.widget()))
            gtk_container_remove(GTK_CONTAINER(parent), subview.widget());
        subview.m_superview = nullptr;
    }
    if (GtkWidget* parent = gtk_widget_get_parent(widget()))
        gtk_container_remove(GTK_CONTAINER(parent), widget());
}

GtkFixed* GtkBoxView::fixed() const
{
    return GTK_IS_FIXED(widget()) ? GTK_FIXED(widget()) : nullptr;
}

void GtkBoxView::apply_size()
{
    PixelFrame const size = pixels();
    gtk_widget_set_size_request(widget(), size.width, size.height);
}

void GtkBoxView::set_frame(Rect const& frame)
{
    m_frame = frame;
    apply_size();
    if (m_superview)
        m_superview->move(*this);
    frame_changed();
}

bool GtkBoxView::is_self_or_ancestor(BoxView const& view) const
{
    for (GtkBoxView const* each = this; each; each = each->m_superview) {
        if (each == &view)
            return true;
    }
    return false;
}

void GtkBoxView::add_subview(std::shared_ptr<BoxView> const& view)
{
    auto* subview = dynamic_cast<GtkBoxView*>(view.get());
    if (!subview || is_self_or_ancestor(*subview)) {
        g_warning("a view cannot hold %s", subview ? "itself or a view that holds it" : "a view of another kind");
        return;
    }
    // `view` may be the very entry of the old superview's list that the
    // move erases.
    std::shared_ptr<BoxView> keep = view;
    subview->remove_from_superview();
    m_subviews.push_back(keep);
    subview->m_superview = this;
    attach(*subview);
}

void GtkBoxView::remove_from_superview()
{
    GtkBoxView* superview = std::exchange(m_superview, nullptr);
    if (!superview)
        return;
    superview->detach(*this);
    auto& list = superview->m_subviews;
    auto found = std::find_if(list.begin(), list.end(), [this](auto const& each) { return each.get() == this; });
    if (found == list.end())
        return;
    // The list's entry may be the last owner of this view: it goes only
    // when the function is done with `this`.
    std::shared_ptr<BoxView> keep = std::move(*found);
    list.erase(found);
}

void GtkBoxView::bring_subview_to_front(BoxView const& view)
{
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto const& each) { return each.get() == &view; });
    // Already in front: re-adding its widget would only unrealize it.
    if (found == m_subviews.end() || found + 1 == m_subviews.end())
        return;
    std::rotate(found, found + 1, m_subviews.end());
    raise(static_cast<GtkBoxView&>(*m_subviews.back()));
}

void GtkBoxView::attach(GtkBoxView& subview)
{
    if (GtkFixed* container = fixed()) {
        PixelFrame const place = subview.pixels();
        gtk_fixed_put(container, subview.widget(), place.x, place.y);
    }
}

void GtkBoxView::move(GtkBoxView& subview)
{
    GtkFixed* container = fixed();
    if (!container || gtk_widget_get_parent(subview.widget()) != widget())
        return;
    // Moving queues a resize of the whole fixed even to the same place;
    // a layout pass sets every frame again, mostly unchanged.
    int x = 0;
    int y = 0;
    gtk_container_child_get(GTK_CONTAINER(container), subview.widget(), "x", &x, "y", &y, nullptr);
    PixelFrame const place = subview.pixels();
    if (place.x != x || place.y != y)
        gtk_fixed_move(container, subview.widget(), place.x, place.y);
}

void GtkBoxView::detach(GtkBoxView& subview)
{
    if (gtk_widget_get_parent(subview.widget()) == widget())
        gtk_container_remove(GTK_CONTAINER(widget()), subview.widget());
}

void GtkBoxView::raise(GtkBoxView& subview)
{
    GtkFixed* container = fixed();
    GtkWidget* child = subview.widget();
    if (!container || gtk_widget_get_parent(child) != widget())
        return;
    // A GtkFixed draws its children in the order they were put, and a
    // child's own window is stacked above its siblings' when it is made:
    // taking the child out and putting it back does both. Focus inside it
    // is lost on the way and given back.
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget());
    GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
    GtkWidgetRef focus_inside;
    if (focus && (focus == child || gtk_widget_is_ancestor(focus, child)))
        focus_inside = GtkWidgetRef::sink(focus);
    int x = 0;
    int y = 0;
    gtk_container_child_get(GTK_CONTAINER(container), child, "x", &x, "y", &y, nullptr);
    gtk_container_remove(GTK_CONTAINER(container), child);
    gtk_fixed_put(container, child, x, y);
    if (focus_inside)
        gtk_widget_grab_focus(focus_inside.get());
}

GtkClickView::GtkClickView(Rect frame)
    : GtkBoxView(Kind::Box, sized_fixed_new(), frame)
{
    gtk_widget_set_can_focus(widget(), FALSE);
    apply_size();
}

void GtkClickView::add_web_view(GtkWidget* web_view)
{
    GtkWidgetRef held = GtkWidgetRef::sink(web_view);
    PixelFrame const size = pixels();
    gtk_widget_set_size_request(web_view, size.width, size.height);
    gtk_fixed_put(GTK_FIXED(widget()), web_view, 0, 0);
    gtk_widget_show(web_view);
    m_web_views.push_back(std::move(held));
}

void GtkClickView::close()
{
    for (auto const& web_view : m_web_views) {
        close_web_view(WEBKIT_WEB_VIEW(web_view.get()));
        if (gtk_widget_get_parent(web_view.get()) == widget())
            gtk_container_remove(GTK_CONTAINER(widget()), web_view.get());
    }
    m_web_views.clear();
}

void GtkClickView::frame_changed()
{
    PixelFrame const size = pixels();
    for (auto const& web_view : m_web_views)
        gtk_widget_set_size_request(web_view.get(), size.width, size.height);
}

GtkClickVideoView::GtkClickVideoView(Rect frame)
    : GtkBoxView(Kind::Video, sized_fixed_new(), frame)
{
    // Presses need a window of the view's own to arrive at.
    gtk_widget_set_has_window(widget(), TRUE);
    gtk_widget_add_events(widget(), GDK_BUTTON_PRESS_MASK);
    gtk_widget_set_can_focus(widget(), FALSE);
    m_press_handler = g_signal_connect(widget(), "button-press-event", G_CALLBACK(+[](GtkWidget* view, GdkEventButton* event, gpointer) -> gboolean {
        if (event->button != GDK_BUTTON_PRIMARY)
            return FALSE;
        if (event->type == GDK_BUTTON_PRESS) {
            GtkWidget* toplevel = gtk_widget_get_toplevel(view);
            if (GTK_IS_WINDOW(toplevel))
                gtk_window_set_focus(GTK_WINDOW(toplevel), nullptr);
        }
        return TRUE;
    }), nullptr);
    apply_size();
}

GtkClickVideoView::~GtkClickVideoView()
{
    // Disconnect handlers to avoid callbacks invoked during destruction.
    g_signal_handler_disconnect(widget(), m_press_handler);
}

GtkScrollView::GtkScrollView(Rect frame)
    : GtkBoxView(Kind::Scroll, gtk_scrolled_window_new(nullptr, nullptr), frame)
{
    auto* scrolled = GTK_SCROLLED_WINDOW(widget());
    // NOTE: GTK_POLICY_NEVER would make the scroll view at least as wide
    // as its document plus the scrollbar; EXTERNAL shows no horizontal
    // scrollbar either and leaves the width to the frame.
    gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_EXTERNAL, GTK_POLICY_ALWAYS);
    gtk_scrolled_window_set_overlay_scrolling(scrolled, FALSE);
    gtk_scrolled_window_set_shadow_type(scrolled, GTK_SHADOW_NONE);
    gtk_widget_set_can_focus(widget(), FALSE);

    GtkWidget* viewport = gtk_viewport_new(nullptr, nullptr);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    m_canvas = sized_fixed_new();
    gtk_container_add(GTK_CONTAINER(viewport), m_canvas);
    gtk_container_add(GTK_CONTAINER(scrolled), viewport);
    gtk_widget_show_all(viewport);
    // NOTE: GTK does not shrink a scrolled window below its scrollbar's
    // minimum size (its width, and the height of the trough); a smaller
    // frame gets that much.
    apply_size();
}

GtkAdjustment* GtkScrollView::vertical_adjustment() const
{
    return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget()));
}

void GtkScrollView::add_subview(std::shared_ptr<BoxView> const& view)
{
    std::shared_ptr<BoxView> keep = view;
    auto documents = subviews();
    for (auto const& document : documents) {
        if (document != keep)
            document->remove_from_superview();
    }
    GtkBoxView::add_subview(keep);
    gtk_adjustment_set_value(vertical_adjustment(), 0);
}

void GtkScrollView::attach(GtkBoxView& subview)
{
    gtk_fixed_put(GTK_FIXED(m_canvas), subview.widget(), 0, 0);
    move(subview);
}

void GtkScrollView::move(GtkBoxView& subview)
{
    PixelFrame const size = subview.pixels();
    gtk_widget_set_size_request(m_canvas, size.width, size.height);
}

void GtkScrollView::detach(GtkBoxView& subview)
{
    if (gtk_widget_get_parent(subview.widget()) == m_canvas)
        gtk_container_remove(GTK_CONTAINER(m_canvas), subview.widget());
    gtk_widget_set_size_request(m_canvas, 0, 0);
}

GtkTextFieldView::GtkTextFieldView(Rect frame, Text const& text)
    : GtkBoxView(Kind::TextField, truncating_label_new(utf16_to_utf8(text).c_str()), frame)
{
    apply_size();
}

GtkContentView::GtkContentView(Rect initial)
    : GtkBoxView(Kind::Box, sized_fixed_new(), initial)
    , m_allocated { 0, 0, initial.width, initial.height }
{
    // No size request: the window gives the view all of its content area.
    gtk_widget_set_can_focus(widget(), FALSE);
    m_allocate_handler = g_signal_connect(widget(), "size-allocate", G_CALLBACK(allocated), this);
}

GtkContentView::~GtkContentView()
{
    // Disconnect handlers to avoid callbacks invoked during destruction.
    g_signal_handler_disconnect(widget(), m_allocate_handler);
}

void GtkContentView::allocated(GtkWidget*, GdkRectangle* allocation, gpointer data)
{
    auto& self = *static_cast<GtkContentView*>(data);
    Rect const frame { 0, 0, double(allocation->width), double(allocation->height) };
    if (frame == self.m_allocated)
        return;
    self.m_allocated = frame;
    if (self.m_size_changed)
        self.m_size_changed(frame);
}

}
