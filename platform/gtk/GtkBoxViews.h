#pragma once

#include "layout/BoxView.h"
#include "platform/gtk/GtkWidgetRef.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

namespace zentu {

// A frame in whole pixels. Edges are rounded, not sizes, so boxes that
// touch in points still touch on screen.
struct PixelFrame {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };

    bool operator==(PixelFrame const&) const = default;
};

// Negative sizes (-1 is the layout's "not computed") become 0: GTK would
// read -1 as "no request" and give the widget its natural size.
PixelFrame pixel_frame(Rect const& frame);

// A view of the layout over one GTK widget, which it holds. Subviews'
// widgets are placed in this view's widget at their frames, relative to
// it; the order of `subviews()` is the order in which GTK draws them.
// Main thread only.
class GtkBoxView : public BoxView {
public:
    ~GtkBoxView() override;
    GtkBoxView(GtkBoxView const&) = delete;
    GtkBoxView& operator=(GtkBoxView const&) = delete;

    GtkWidget* widget() const { return m_widget.get(); }
    // The frame as GTK places and sizes the widget.
    PixelFrame pixels() const { return pixel_frame(m_frame); }

    Kind kind() const override { return m_kind; }
    Rect frame() const override { return m_frame; }
    void set_frame(Rect const& frame) override;
    void add_subview(std::shared_ptr<BoxView> const& view) override;
    void remove_from_superview() override;
    void bring_subview_to_front(BoxView const& view) override;
    std::vector<std::shared_ptr<BoxView>> subviews() const override { return m_subviews; }
    BoxView* superview() const override { return m_superview; }

protected:
    // `widget` is sunk and shown; it is not sized: see `apply_size`.
    GtkBoxView(Kind kind, GtkWidget* widget, Rect frame);

    // Gives the widget the frame's size, as its size request.
    void apply_size();

    // How a subview's widget lives in this view's widget. By default this
    // view's widget is a GtkFixed and the subview sits at its frame's
    // origin; a view whose widget holds no others shows no subviews.
    virtual void attach(GtkBoxView& subview);
    virtual void move(GtkBoxView& subview);
    virtual void detach(GtkBoxView& subview);
    virtual void raise(GtkBoxView& subview);

    // After the frame changed.
    virtual void frame_changed() { }

private:
    GtkFixed* fixed() const;
    bool is_self_or_ancestor(BoxView const& view) const;

    Kind m_kind;
    GtkWidgetRef m_widget;
    Rect m_frame;
    std::vector<std::shared_ptr<BoxView>> m_subviews;
    GtkBoxView* m_superview { nullptr };
};

// A plain box: transparent, never focused, origin at the top left. It can
// hold web views that fill it and follow its size.
class GtkClickView final : public GtkBoxView {
public:
    explicit GtkClickView(Rect frame);

    // Puts `web_view` at the view's origin with the view's size, in front
    // of the subviews so far, and keeps it at the view's size.
    void add_web_view(GtkWidget* web_view);
    // Closes its web views and takes them out.
    void close() override;

private:
    void frame_changed() override;

    std::vector<GtkWidgetRef> m_web_views;
};

// A video area: a primary-button press in it takes keyboard focus from
// whatever has it in the window (the page, as a rule) and goes no further.
class GtkClickVideoView final : public GtkBoxView {
public:
    explicit GtkClickVideoView(Rect frame);
    ~GtkClickVideoView() override;

private:
    gulong m_press_handler { 0 };
};

// Scrolls its one subview, the document, vertically. The document's frame
// gives its size; its position is always the content's top left.
class GtkScrollView final : public GtkBoxView {
public:
    explicit GtkScrollView(Rect frame);

    // A scroll view has one document: adding another takes the first out.
    void add_subview(std::shared_ptr<BoxView> const& view) override;

    GtkAdjustment* vertical_adjustment() const;

private:
    void attach(GtkBoxView& subview) override;
    void move(GtkBoxView& subview) override;
    void detach(GtkBoxView& subview) override;
    void raise(GtkBoxView&) override { }

    // Inside the viewport, which stretches its child to fill at least the
    // visible area: the document sits in this canvas instead, so that it
    // keeps the size its frame gives it.
    GtkWidget* m_canvas { nullptr };
};

// A text that is not editable or selectable, wraps at word boundaries, has
// no background and ends its last visible line in an ellipsis.
class GtkTextFieldView final : public GtkBoxView {
public:
    GtkTextFieldView(Rect frame, Text const& text);
};

// The window's content view: fills its window, takes no focus and ignores
// clicks. Its frame is its allocation, at the origin; the window, not
// `set_frame`, decides it.
class GtkContentView final : public GtkBoxView {
public:
    // `initial` stands for the frame until the window first allocates it.
    explicit GtkContentView(Rect initial = {});
    ~GtkContentView() override;

    Rect frame() const override { return m_allocated; }
    void set_frame(Rect const&) override { }

    // Called after the window gave the view a new size, with its frame.
    void on_size_changed(std::function<void(Rect const&)> callback) { m_size_changed = std::move(callback); }

    // The main web view, which the content view keeps but does not show.
    void set_web(GtkWidget* web) { m_web = GtkWidgetRef::sink(web); }
    GtkWidget* web() const { return m_web.get(); }

private:
    static void allocated(GtkWidget*, GdkRectangle* allocation, gpointer self);

    Rect m_allocated;
    std::function<void(Rect const&)> m_size_changed;
    gulong m_allocate_handler { 0 };
    GtkWidgetRef m_web;
};

}
