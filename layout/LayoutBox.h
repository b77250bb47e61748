#pragma once

#include "layout/BoxDescription.h"
#include "layout/Rect.h"
#include "objects/Ref.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zentu {

class Animator;
class BoxView;
class ContentLayout;
class PHPLayoutItem;

// One box of the layout tree. A box holds a description, not a frame: its
// frame is computed from the description, the parent's computed frame and
// its siblings, and cached until the box's next layout pass. Frames are
// relative to the parent box's view, with y growing downwards; -1 means
// "not set" in a description and "not computed" in a cache.
//
// The tree is built and laid out on the main thread. The geometry accessors
// may also be called from a script's thread while the main thread lays out:
// the caches are atomic, so such a reader sees whatever is cached at that
// moment (boxes take no lock).
//
// Boxes are made with `create` (the transition that ends an animated pass
// finds its box again through a weak reference).
class LayoutBox : public std::enable_shared_from_this<LayoutBox> {
public:
    using CompletionCallback = std::function<void()>;

    static std::shared_ptr<LayoutBox> create() { return std::make_shared<LayoutBox>(); }
    LayoutBox();
    virtual ~LayoutBox();
    LayoutBox(LayoutBox const&) = delete;
    LayoutBox& operator=(LayoutBox const&) = delete;

    // Restores the defaults (the rectangle lists and the text are kept),
    // drops the cached geometry, then applies the keys present.
    void set_box(BoxDescription const& description);
    // Appends the boxes to `children`, in order, and makes this their parent.
    void add_children(std::vector<std::shared_ptr<LayoutBox>> const& children);
    // Takes every child out of the tree, with its views; returns them.
    std::vector<std::shared_ptr<LayoutBox>> remove_children();

    // The cached geometry. The flags take part only in the first computation
    // after a reset; a cached value is returned whatever flags are passed.
    virtual double get_width(bool flag);
    virtual double get_height(bool flag, bool for_scroll);
    virtual double get_horizontal_position();
    virtual double get_vertical_position();
    double get_horizontal_end();
    double get_vertical_end();

    // The last child before `child` that takes part in the flow; null when
    // there is none.
    LayoutBox* get_previous_element(LayoutBox const* child) const;
    // How many children come after `child`, whatever their `display`.
    int get_remaining_children_count(LayoutBox const* child) const;

    // The box's frame. Computed in the order height, width, y, x: each
    // accessor caches its result and later rules read the earlier ones.
    Rect get_result_values(bool for_scroll);

    // The plain layout pass over this box and its descendants: each box drops
    // its own caches, computes its frame and sets it on its views.
    void recalculate_layout();
    // The animated pass. With `animate`, collects the frame of every main
    // view of the subtree into `animation_rects` and `animation_views`, and,
    // unless `time` is -1, moves them all in one transition of `time`
    // seconds along the curve (a, b, c, d), then calls `callbacks` in order.
    // Without `animate`, sets the frames at once as the plain pass does.
    // `layout_boxes` plays no part.
    void recalculate_layout(bool animate, double time, float a, float b, float c, float d,
        std::vector<CompletionCallback> callbacks, std::vector<std::shared_ptr<LayoutBox>> const& layout_boxes = {});
    // Moves views[i] to rects[i] in one transition (the pairs present in both
    // lists), then calls `callbacks` in order and empties this box's
    // animation lists. Without an animator the views take their frames at
    // once and the callbacks run straight away.
    void transform(std::vector<std::shared_ptr<BoxView>> const& views, std::vector<Rect> const& rects, double time,
        float a, float b, float c, float d, std::vector<CompletionCallback> callbacks);

    void reset_calculated_values();

    // Makes the views of this box and of its descendants, and the box's
    // script item if it has none, replacing a main view made before: the
    // content layout makes a box being added, a box each of its children.
    // Returns the view to add to the parent's main view: the scroll view of
    // a scrolling box, else the main view. Main thread; nothing without a
    // content layout.
    std::shared_ptr<BoxView> make();

    // The content layout the box belongs to, and its script handle (box and
    // handle refer to each other for the life of the tree).
    ContentLayout* content_layout() const { return m_content_layout; }
    void set_content_layout(ContentLayout* layout) { m_content_layout = layout; }
    PHPLayoutItem* layout_item() const;
    void set_layout_item(Ref<PHPLayoutItem> item);

    // Structure.
    LayoutBox* parent() const { return m_parent; }
    std::vector<std::shared_ptr<LayoutBox>> const& children() const { return m_children; }
    bool is_video_view() const { return m_is_video_view; }
    void set_video_view(bool is_video_view) { m_is_video_view = is_video_view; }

    // The views, made by the view code. The main view is the box's own; the
    // scroll view wraps it when the box scrolls; the text field shows
    // `string_content`.
    std::shared_ptr<BoxView> const& main_view() const { return m_main_view; }
    std::shared_ptr<BoxView> const& scroll_view() const { return m_scroll_view; }
    std::shared_ptr<BoxView> const& text_field() const { return m_text_field; }
    void set_main_view(std::shared_ptr<BoxView> view) { m_main_view = std::move(view); }
    void set_scroll_view(std::shared_ptr<BoxView> view) { m_scroll_view = std::move(view); }
    void set_text_field(std::shared_ptr<BoxView> view) { m_text_field = std::move(view); }

    // The animator that runs this box's transitions: its own, else the
    // nearest ancestor's (the root's, in practice).
    void set_animator(std::shared_ptr<Animator> animator) { m_animator = std::move(animator); }
    Animator* animator() const;

    // The last animated pass's target frames and the views they belong to.
    std::vector<Rect> const& animation_rects() const { return m_animation_rects; }
    std::vector<std::shared_ptr<BoxView>> const& animation_views() const { return m_animation_views; }

    // The description.
    double set_width() const { return m_set_width; }
    double set_height() const { return m_set_height; }
    int width_type() const { return m_width_type; }
    int height_type() const { return m_height_type; }
    bool orientation() const { return m_orientation; }
    int overflow() const { return m_overflow; }
    bool display() const { return m_display; }
    int horizontal_alignment() const { return m_horizontal_alignment; }
    int vertical_alignment() const { return m_vertical_alignment; }
    std::optional<std::vector<double>> const& set_rectangle() const { return m_set_rectangle; }
    std::optional<std::vector<bool>> const& rectangle_type() const { return m_rectangle_type; }
    std::optional<std::vector<double>> const& rectangle_addition() const { return m_rectangle_addition; }
    std::optional<std::vector<double>> const& rectangle_subtraction() const { return m_rectangle_subtraction; }
    std::optional<Text> const& string_content() const { return m_string_content; }

    // The caches as they stand, -1 when not computed.
    double calculated_width() const { return m_calculated_width.load(std::memory_order_relaxed); }
    double calculated_height() const { return m_calculated_height.load(std::memory_order_relaxed); }
    double calculated_horizontal_position() const { return m_calculated_horizontal_position.load(std::memory_order_relaxed); }
    double calculated_vertical_position() const { return m_calculated_vertical_position.load(std::memory_order_relaxed); }

protected:
    // The values read from the parent: 0 for a box without one.
    double parent_width() const;
    double parent_height() const;

private:
    enum class Measure : uint8_t { Width, Height, HorizontalPosition, VerticalPosition };
    template<typename Compute>
    double cached(std::atomic<double>& cache, Measure measure, Compute const& compute);

    double compute_width(bool flag);
    double compute_height(bool flag, bool for_scroll);
    double compute_horizontal_position();
    double compute_vertical_position();

    // The position of `child` in `children`; the count when it is not there.
    size_t index_of(LayoutBox const* child) const;

    // Component i of the rectangle, when there is one and it is not -1.
    std::optional<double> rectangle_component(size_t i) const;
    bool rectangle_is_percentage(size_t i) const;
    double rectangle_addition_at(size_t i) const;
    double rectangle_subtraction_at(size_t i) const;

    void apply_frames(Rect const& frame);

    // Description.
    double m_set_width { -1 };
    double m_set_height { -1 };
    int m_width_type { 0 };
    int m_height_type { 0 };
    bool m_orientation { true };  // true: children stacked top to bottom
    int m_overflow { 0 };
    bool m_display { true };
    int m_horizontal_alignment { 0 };
    int m_vertical_alignment { 0 };
    std::optional<std::vector<double>> m_set_rectangle;
    std::optional<std::vector<bool>> m_rectangle_type;
    std::optional<std::vector<double>> m_rectangle_addition;
    std::optional<std::vector<double>> m_rectangle_subtraction;
    std::optional<Text> m_string_content;

    // Structure.
    std::vector<std::shared_ptr<LayoutBox>> m_children;
    LayoutBox* m_parent { nullptr };  // the parent owns this box; cleared when it goes
    size_t m_index_in_parent { 0 };
    bool m_is_video_view { false };
    ContentLayout* m_content_layout { nullptr };
    Ref<PHPLayoutItem> m_layout_item;

    std::shared_ptr<BoxView> m_main_view;
    std::shared_ptr<BoxView> m_scroll_view;
    std::shared_ptr<BoxView> m_text_field;

    std::atomic<double> m_calculated_width { -1 };
    std::atomic<double> m_calculated_height { -1 };
    std::atomic<double> m_calculated_horizontal_position { -1 };
    std::atomic<double> m_calculated_vertical_position { -1 };

    std::vector<Rect> m_animation_rects;
    std::vector<std::shared_ptr<BoxView>> m_animation_views;
    std::shared_ptr<Animator> m_animator;
};

// The root of the tree: it fills its container view, so its size is always
// the container's present size and its position (0, 0); nothing is cached.
class RootLayoutBox final : public LayoutBox {
public:
    static std::shared_ptr<RootLayoutBox> create() { return std::make_shared<RootLayoutBox>(); }

    std::shared_ptr<BoxView> const& root_container() const { return m_root_container; }
    void set_root_container(std::shared_ptr<BoxView> container) { m_root_container = std::move(container); }

    double get_width(bool flag) override;
    double get_height(bool flag, bool for_scroll) override;
    double get_horizontal_position() override { return 0; }
    double get_vertical_position() override { return 0; }

private:
    std::shared_ptr<BoxView> m_root_container;
};

}
