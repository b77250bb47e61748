#pragma once

#include "layout/Rect.h"
#include "objects/Value.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace zentu {

class Interpretation;

// What the layout needs of a native view: its frame, read and set, and its
// place among its superview's subviews. The box views, video views, scroll
// views and text fields of the desktop implement it; the geometry and the
// animation know nothing else about them.
//
// Views are made, nested and given frames on the main thread only. A view
// holds its subviews; a subview knows its superview without holding it.
class BoxView {
public:
    enum class Kind : uint8_t { Box, Video, Scroll, TextField };

    virtual ~BoxView() = default;

    virtual Kind kind() const = 0;
    virtual Rect frame() const = 0;
    virtual void set_frame(Rect const& frame) = 0;

    // Appends `view` as the frontmost subview, taking it out of the
    // superview it had.
    virtual void add_subview(std::shared_ptr<BoxView> const& view) = 0;
    // Takes this view out of its superview; nothing without one.
    virtual void remove_from_superview() = 0;
    // Moves `view`, when it is a subview of this one, to the end of the
    // subviews (the front); any other view leaves the order as it was.
    virtual void bring_subview_to_front(BoxView const& view) = 0;
    virtual std::vector<std::shared_ptr<BoxView>> subviews() const = 0;
    virtual BoxView* superview() const = 0;
    // The view leaves the window for good, with the program that made it:
    // what it shows stops (a page stops running and talking to any
    // program). Its subviews are closed by their own boxes.
    virtual void close() { }
};

// Makes the native views of the layout. The desktop makes toolkit widgets;
// tests and runs without a display make recording views.
class ViewFactory {
public:
    virtual ~ViewFactory() = default;

    // A plain box view: origin at the top left, never takes keyboard focus.
    virtual std::shared_ptr<BoxView> make_box_view(Rect const& frame) = 0;
    // The view of a video area: a click in it takes keyboard focus away
    // from the web page, and nothing else.
    virtual std::shared_ptr<BoxView> make_video_view(Rect const& frame) = 0;
    // A vertically scrolling view around `document` (already made), with
    // the content's origin at the top left and scrolled to it.
    virtual std::shared_ptr<BoxView> make_scroll_view(Rect const& frame, std::shared_ptr<BoxView> const& document) = 0;
    // A text that is not editable, wraps at word boundaries, has no
    // background and truncates its last visible line.
    virtual std::shared_ptr<BoxView> make_text_field(Rect const& frame, Text const& text) = 0;

    // From a script's thread: has `view` (a box view) make a web view that
    // fills it and follows its size, with the work done on the main thread
    // while the caller waits, and returns the script's handle on it for
    // `interpretation`. Nothing where there are no web views.
    virtual Value assign_web_view(BoxView& view, Interpretation& interpretation) = 0;
};

// A view that only remembers: its frame, every frame it was given in
// order, and its subviews. Stands in for native views where there is no
// display.
class RecordingBoxView final : public BoxView, public std::enable_shared_from_this<RecordingBoxView> {
public:
    RecordingBoxView() = default;
    explicit RecordingBoxView(Rect frame)
        : m_frame(frame)
    {
    }
    RecordingBoxView(Kind kind, Rect frame)
        : m_kind(kind)
        , m_frame(frame)
    {
    }

    Kind kind() const override { return m_kind; }
    Rect frame() const override { return m_frame; }
    void set_frame(Rect const& frame) override
    {
        m_frame = frame;
        m_history.push_back(frame);
    }

    void add_subview(std::shared_ptr<BoxView> const& view) override
    {
        view->remove_from_superview();
        m_subviews.push_back(view);
        static_cast<RecordingBoxView&>(*view).m_superview = this;
    }
    void remove_from_superview() override
    {
        if (!m_superview)
            return;
        std::erase_if(m_superview->m_subviews, [this](auto const& view) { return view.get() == this; });
        m_superview = nullptr;
    }
    void bring_subview_to_front(BoxView const& view) override
    {
        auto found = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto const& each) { return each.get() == &view; });
        if (found != m_subviews.end())
            std::rotate(found, found + 1, m_subviews.end());
    }
    std::vector<std::shared_ptr<BoxView>> subviews() const override { return m_subviews; }
    BoxView* superview() const override { return m_superview; }

    std::vector<Rect> const& history() const { return m_history; }
    void clear_history() { m_history.clear(); }
    std::optional<Text> const& text() const { return m_text; }
    void set_text(Text text) { m_text = std::move(text); }

private:
    Kind m_kind { Kind::Box };
    Rect m_frame;
    std::vector<Rect> m_history;
    std::vector<std::shared_ptr<BoxView>> m_subviews;
    RecordingBoxView* m_superview { nullptr };
    std::optional<Text> m_text;
};

// Makes recording views; a box view's web view is nothing.
class RecordingViewFactory final : public ViewFactory {
public:
    std::shared_ptr<BoxView> make_box_view(Rect const& frame) override
    {
        return std::make_shared<RecordingBoxView>(BoxView::Kind::Box, frame);
    }
    std::shared_ptr<BoxView> make_video_view(Rect const& frame) override
    {
        return std::make_shared<RecordingBoxView>(BoxView::Kind::Video, frame);
    }
    std::shared_ptr<BoxView> make_scroll_view(Rect const& frame, std::shared_ptr<BoxView> const& document) override
    {
        auto view = std::make_shared<RecordingBoxView>(BoxView::Kind::Scroll, frame);
        view->add_subview(document);
        return view;
    }
    std::shared_ptr<BoxView> make_text_field(Rect const& frame, Text const& text) override
    {
        auto view = std::make_shared<RecordingBoxView>(BoxView::Kind::TextField, frame);
        view->set_text(text);
        return view;
    }
    Value assign_web_view(BoxView&, Interpretation&) override { return Value(); }
};

}
