/*
 * Works out each box's frame lazily from its description, its parent and its siblings. Each
 * measure goes through `cached`, which keeps it in an atomic slot and uses a per-thread stack of
 * running computations: when the rules loop back to the same box and measure, the inner request
 * gets -1 instead of recursing. A layout pass resets a box's caches, reads its frame and sets it
 * on the views, parent before children. `make` builds the views top down through the content
 * layout's view factory. The animated pass gathers a subtree's target frames so that one
 * transition, run by the nearest animator, moves them all.
 */
#include "layout/LayoutBox.h"

#include "layout/Animator.h"
#include "layout/BoxView.h"
#include "layout/ContentLayout.h"
#include "layout/PHPLayoutItem.h"
#include "objects/Log.h"

#include <algorithm>

namespace zentu {

namespace {

// The computations running on this thread, innermost last. The rules can
// send a computation back to itself (a right inset reads the box's own x,
// which with end alignment reads its own width; a bottom inset or
// "height_type" 2 reads the box's own y, which with end alignment or
// centring reads its own height). Such a request answers "not computed"
// (-1) instead of recursing for ever.
struct Computation {
    // The box whose measure is being computed, compared by address only.
    LayoutBox const* box;
    // A `Measure` value as a byte, so one box can have several different measures running at once.
    uint8_t measure;
};
// Per thread, so a script thread reading geometry while the main thread lays out never sees the
// other thread's computations as its own.
thread_local std::vector<Computation> t_computations;

}

LayoutBox::LayoutBox() = default;

LayoutBox::~LayoutBox()
{
    // A child that outlives its parent (someone else holds it) must not
    // read through a dangling parent.
    for (auto const& child : m_children) {
        // `add_children` can make another box the child's parent, so the pointer is cleared only
        // while it still points here.
        if (child->m_parent == this)
            child->m_parent = nullptr;
    }
}

void LayoutBox::set_box(BoxDescription const& description)
{
    // The defaults come back first, so a key left out of this description undoes that key's
    // earlier value instead of keeping it.
    m_set_width = -1;
    m_set_height = -1;
    m_width_type = 0;
    m_height_type = 0;
    m_orientation = true;
    m_overflow = 0;
    m_display = true;
    m_horizontal_alignment = 0;
    m_vertical_alignment = 0;
    // A new description makes every cached measure stale, so they are all dropped before the keys
    // are applied.
    reset_calculated_values();

    if (description.set_width)
        m_set_width = *description.set_width;
    if (description.set_height)
        m_set_height = *description.set_height;
    if (description.width_type)
        m_width_type = *description.width_type;
    if (description.height_type)
        m_height_type = *description.height_type;
    // Inverted: 1 in a description asks for a horizontal row.
    if (description.orientation && *description.orientation == 1)
        m_orientation = false;
    if (description.overflow)
        m_overflow = *description.overflow;
    if (description.display)
        m_display = *description.display;
    if (description.horizontal_alignment)
        m_horizontal_alignment = *description.horizontal_alignment;
    if (description.vertical_alignment)
        m_vertical_alignment = *description.vertical_alignment;
    // The rectangle lists and the text are replaced only when present; a description without them
    // leaves the earlier lists in place.
    if (description.set_rectangle)
        m_set_rectangle = description.set_rectangle;
    if (description.rectangle_type)
        m_rectangle_type = description.rectangle_type;
    if (description.rectangle_addition)
        m_rectangle_addition = description.rectangle_addition;
    if (description.rectangle_subtraction)
        m_rectangle_subtraction = description.rectangle_subtraction;
    if (description.string_content)
        m_string_content = description.string_content;
}

void LayoutBox::add_children(std::vector<std::shared_ptr<LayoutBox>> const& children)
{
    for (auto const& child : children) {
        // Null entries are skipped, so they take no index and leave no gap.
        if (!child)
            continue;
        child->m_parent = this;
        // The count before the push is the slot the child lands in, so `index_of`'s fast path
        // finds it there.
        child->m_index_in_parent = m_children.size();
        m_children.push_back(child);
    }
}

std::vector<std::shared_ptr<LayoutBox>> LayoutBox::remove_children()
{
    // After the move the vector's state is unspecified, so it is cleared to leave this box with no
    // children.
    auto children = std::move(m_children);
    m_children.clear();
    for (auto const& child : children) {
        child->m_parent = nullptr;
        child->m_index_in_parent = 0;
        // A scrolling box's scroll view is what sits in the parent's view (see `make`), so both
        // views are taken out of their superviews.
        if (child->m_scroll_view)
            child->m_scroll_view->remove_from_superview();
        if (child->m_main_view)
            child->m_main_view->remove_from_superview();
    }
    // The last animated pass's lists hold views of the boxes gone.
    m_animation_rects.clear();
    m_animation_views.clear();
    return children;
}

void LayoutBox::reset_calculated_values()
{
    m_calculated_width.store(-1, std::memory_order_relaxed);
    m_calculated_height.store(-1, std::memory_order_relaxed);
    m_calculated_horizontal_position.store(-1, std::memory_order_relaxed);
    m_calculated_vertical_position.store(-1, std::memory_order_relaxed);
}

// Example: `get_width` on box A pushes (A, Width). If computing it asks A's width again, the inner
// request meets that entry and answers -1 at once, and the outer computation goes on with -1 as
// the value read.
template<typename Compute>
double LayoutBox::cached(std::atomic<double>& cache, Measure measure, Compute const& compute)
{
    double const value = cache.load(std::memory_order_relaxed);
    // -1 is the "not computed" mark, so a real result of -1 can never be kept and is computed on
    // every request.
    if (value != -1)
        return value;
    auto const key = uint8_t(measure);
    for (auto const& running : t_computations) {
        if (running.box == this && running.measure == key)
            return -1;
    }
    t_computations.push_back({ this, key });
    double const computed = compute();
    // Popped before storing, so the entry never outlives its computation.
    t_computations.pop_back();
    // -1 is answered but not kept, so the next request computes again.
    if (computed != -1)
        cache.store(computed, std::memory_order_relaxed);
    return computed;
}

double LayoutBox::get_width(bool flag)
{
    return cached(m_calculated_width, Measure::Width, [&] { return compute_width(flag); });
}

double LayoutBox::get_height(bool flag, bool for_scroll)
{
    return cached(m_calculated_height, Measure::Height, [&] { return compute_height(flag, for_scroll); });
}

double LayoutBox::get_horizontal_position()
{
    return cached(m_calculated_horizontal_position, Measure::HorizontalPosition,
        [&] { return compute_horizontal_position(); });
}

double LayoutBox::get_vertical_position()
{
    return cached(m_calculated_vertical_position, Measure::VerticalPosition,
        [&] { return compute_vertical_position(); });
}

double LayoutBox::get_horizontal_end()
{
    // The position is asked for before the width. When the two read each other, the one asked
    // second is the one that meets the -1 of the cycle guard, so swapping the two lines changes
    // the result.
    double const x = get_horizontal_position();
    return x + get_width(false);
}

double LayoutBox::get_vertical_end()
{
    double const y = get_vertical_position();
    return y + get_height(false, false);
}

size_t LayoutBox::index_of(LayoutBox const* child) const
{
    // Children are only ever appended, so the index a child was given stays
    // right while it is still the child found there.
    if (child && child->m_index_in_parent < m_children.size() && m_children[child->m_index_in_parent].get() == child)
        return child->m_index_in_parent;
    // Slow path, for a child whose recorded index no longer matches. Example: with three children
    // and a box that is not among them, `end` gives 3, the count, which the callers read as "not
    // found".
    auto position = std::find_if(m_children.begin(), m_children.end(),
        [child](auto const& candidate) { return candidate.get() == child; });
    return size_t(position - m_children.begin());
}

LayoutBox* LayoutBox::get_previous_element(LayoutBox const* child) const
{
    size_t const index = index_of(child);
    if (index >= m_children.size())
        return nullptr;
    // Walks from index-1 down to 0 without unsigned wrap-around, skipping boxes whose `display` is
    // off.
    for (size_t i = index; i-- > 0;) {
        if (m_children[i]->m_display)
            return m_children[i].get();
    }
    return nullptr;
}

int LayoutBox::get_remaining_children_count(LayoutBox const* child) const
{
    size_t const index = index_of(child);
    if (index >= m_children.size())
        return 0;
    return int(m_children.size() - index - 1);
}

double LayoutBox::parent_width() const
{
    // A root parent answers from its container's frame, through the `RootLayoutBox` override.
    return m_parent ? m_parent->get_width(false) : 0;
}

double LayoutBox::parent_height() const
{
    return m_parent ? m_parent->get_height(false, false) : 0;
}

std::optional<double> LayoutBox::rectangle_component(size_t i) const
{
    // Rectangle components are left x, top y, right inset and bottom inset. A -1 entry counts as
    // absent: with [-1, 20] only the top is set.
    if (!m_set_rectangle || i >= m_set_rectangle->size() || (*m_set_rectangle)[i] == -1)
        return std::nullopt;
    return (*m_set_rectangle)[i];
}

bool LayoutBox::rectangle_is_percentage(size_t i) const
{
    return m_rectangle_type && i < m_rectangle_type->size() && (*m_rectangle_type)[i];
}

double LayoutBox::rectangle_addition_at(size_t i) const
{
    // A missing list or entry, or -1, adds nothing.
    if (!m_rectangle_addition || i >= m_rectangle_addition->size() || (*m_rectangle_addition)[i] == -1)
        return 0;
    return (*m_rectangle_addition)[i];
}

double LayoutBox::rectangle_subtraction_at(size_t i) const
{
    if (!m_rectangle_subtraction || i >= m_rectangle_subtraction->size() || (*m_rectangle_subtraction)[i] == -1)
        return 0;
    return (*m_rectangle_subtraction)[i];
}

// The statements below keep the order in which the values are asked for:
// every request may fill a cache that a later one reads.

double LayoutBox::compute_width(bool flag)
{
    // Example: parent width 300, right inset 10 marked as percentage (so 30), x 50, no addition or
    // subtraction: 300 - (50 + 30) = 220. The percentage is taken of the parent's width before the
    // addition.
    if (auto right = rectangle_component(2)) {
        double inset = *right;
        if (rectangle_is_percentage(2))
            inset *= 0.01 * parent_width();
        double const available = parent_width() + rectangle_addition_at(2);
        double const x = get_horizontal_position();
        return available - (x + inset + rectangle_subtraction_at(2));
    }
    // With the flag, a percentage box answers its set value as it stands, unscaled. Any other box
    // passes the question to its parent with the flag kept, which ends at the root's container
    // width.
    if (flag) {
        if (m_set_width != -1 && m_width_type == 1)
            return m_set_width;
        return m_parent ? m_parent->get_width(true) : 0;
    }
    if (m_width_type == 1) {
        // The parent is asked with the flag only when it is itself a percentage box. Example: base
        // 400 and set width 25 give 100.
        double const base = m_parent ? m_parent->get_width(m_parent->m_width_type == 1) : 0;
        return base * 0.01 * m_set_width;
    }
    // A set width below -1 answers -1, so nothing is cached and the next request computes again;
    // overflow -1 keeps the raw value instead.
    if (m_set_width < -1 && m_overflow != -1)
        return -1;
    return m_set_width;
}

double LayoutBox::compute_height(bool flag, bool for_scroll)
{
    // Only a scrolling box asked for its scroll content differs here. Hidden children are skipped
    // and no visible child gives 0. Example: children of heights 40 and 60 give 100 stacked and 60
    // side by side.
    if (m_overflow == 1 && for_scroll) {
        // The content height: children stacked, or side by side.
        std::optional<double> total;
        for (auto const& child : m_children) {
            if (!child->m_display)
                continue;
            double const height = child->get_height(false, false);
            if (!total)
                total = height;
            else if (m_orientation)
                *total += height;
            else
                total = std::max(*total, height);
        }
        return total.value_or(0);
    }
    // As for the width: parent height plus addition, less y, the inset (a percentage of the
    // parent's height when marked) and the subtraction.
    if (auto bottom = rectangle_component(3)) {
        double inset = *bottom;
        if (rectangle_is_percentage(3))
            inset *= 0.01 * parent_height();
        double const available = parent_height() + rectangle_addition_at(3);
        double const y = get_vertical_position();
        return available - (y + inset + rectangle_subtraction_at(3));
    }
    if ((flag || for_scroll) && m_set_height != -1 && m_height_type == 0)
        return m_set_height;
    // Fills the rest of the parent below the box. Example: parent height 500 and own y 120 give
    // 380.
    if (m_height_type == 2) {
        double const base = m_parent ? m_parent->get_height(m_parent->m_height_type == 0, false) : 0;
        return base - get_vertical_position();
    }
    if (m_height_type == 1) {
        // A percentage of the parent's height asked with the flag. Example: 400 and set height 25
        // give 100.
        double const base = m_parent ? m_parent->get_height(true, false) : 0;
        return base * 0.01 * m_set_height;
    }
    return m_set_height;
}

double LayoutBox::compute_horizontal_position()
{
    // Example: a left of 10 marked as percentage, a parent width of 300 and an addition of 5 give
    // 30 + 5 = 35.
    if (auto left = rectangle_component(0)) {
        double x = *left;
        if (rectangle_is_percentage(0))
            x *= 0.01 * parent_width();
        return x + rectangle_addition_at(0) - rectangle_subtraction_at(0);
    }
    // Only in a row: the parent lays its children side by side, and a visible box comes before
    // this one.
    if (m_display && m_parent && !m_parent->m_orientation) {
        if (auto* previous = m_parent->get_previous_element(this)) {
            double const end = previous->get_horizontal_end();
            int const remaining = m_parent->get_remaining_children_count(this);
            double const width = m_parent->get_width(false);
            switch (m_horizontal_alignment) {
            case 1:
                // The last child sits halfway between the previous box's end and the parent's
                // right edge. Example: width 300 and end 100 give 200.
                if (remaining <= 0)
                    return (width + end) / 2;
                return (width + end - 2 * m_parent->m_children.back()->get_width(false)) / 2;
            case 2:
                // Set against the parent's right edge.
                return width - get_width(false);
            default:
                return end;
            }
        }
    }
    // A first box in the row, or any box outside a row. Example: a parent width of 300 and sibling
    // widths 50 and 70 summed to 120 give (300 - 120) / 2 = 90.
    if (m_horizontal_alignment == 1) {
        // Whatever their `display`; the maximum when this box itself stacks
        // its children vertically, else the sum.
        std::optional<double> total;
        if (m_parent) {
            for (auto const& sibling : m_parent->m_children) {
                double const width = sibling->get_width(false);
                if (!total)
                    total = width;
                else if (m_orientation)
                    total = std::max(*total, width);
                else
                    *total += width;
            }
        }
        double const width = parent_width();
        return (width - total.value_or(0)) / 2;
    }
    // No rule applies: at the parent's left edge.
    return 0;
}

double LayoutBox::compute_vertical_position()
{
    if (auto top = rectangle_component(1)) {
        double y = *top;
        if (rectangle_is_percentage(1))
            y *= 0.01 * parent_height();
        return y + rectangle_addition_at(1) - rectangle_subtraction_at(1);
    }
    // Only in a column, where the parent stacks its children top to bottom, and with a visible box
    // before this one.
    if (m_display && m_parent && m_parent->m_orientation) {
        if (auto* previous = m_parent->get_previous_element(this)) {
            double const end = previous->get_vertical_end();
            switch (m_vertical_alignment) {
            case 2: {
                double const height = parent_height();
                // At the parent's bottom edge.
                return height - get_height(false, false);
            }
            case 1: {
                // Computed for their side effect: the parent's height and
                // the heights of the siblings that follow are cached now.
                parent_height();
                int const remaining = m_parent->get_remaining_children_count(this);
                if (remaining > 0) {
                    auto const& siblings = m_parent->m_children;
                    for (size_t i = siblings.size() - size_t(remaining); i < siblings.size(); ++i) {
                        if (siblings[i]->m_display)
                            siblings[i]->get_height(false, false);
                    }
                }
                // Placed right after the previous box, as in the default case.
                return end;
            }
            default:
                return end;
            }
        }
    }
    // Example: parent height 400 and visible heights 100 and 60 in a column give 160, so y is (400
    // - 160) / 2 = 120.
    if (m_vertical_alignment == 1) {
        // Only the siblings in the flow; stacked when the parent stacks
        // vertically, else side by side.
        std::optional<double> total;
        if (m_parent) {
            for (auto const& sibling : m_parent->m_children) {
                if (!sibling->m_display)
                    continue;
                double const height = sibling->get_height(false, false);
                if (!total)
                    total = height;
                else if (m_parent->m_orientation)
                    *total += height;
                else
                    total = std::max(*total, height);
            }
        }
        double const height = parent_height();
        return (height - total.value_or(0)) / 2;
    }
    // Otherwise at the parent's top edge.
    return 0;
}

Rect LayoutBox::get_result_values(bool for_scroll)
{
    // `for_scroll` only changes the height: a scrolling box then answers its content height, not
    // its own.
    double const height = get_height(false, for_scroll);
    double const width = get_width(false);
    double const y = get_vertical_position();
    double const x = get_horizontal_position();
    return { x, y, width, height };
}

PHPLayoutItem* LayoutBox::layout_item() const { return m_layout_item.get(); }

void LayoutBox::set_layout_item(Ref<PHPLayoutItem> item) { m_layout_item = std::move(item); }

std::shared_ptr<BoxView> LayoutBox::make()
{
    ContentLayout* layout = m_content_layout;
    // No content layout means no factory: nothing is made, and the parent adds no view for this
    // box.
    if (!layout)
        return nullptr;
    log_line("add make", {});
    log_line("layout item : %@", { Value::heap(m_layout_item.get()) });
    // The item is made only once; later calls keep the one the box has.
    if (!m_layout_item) {
        layout->make_layout_item(*this);
        log_line("set layout item : %@", { Value::heap(m_layout_item.get()) });
    }

    // A second `make` replaces the earlier views, so those leave their superviews first rather
    // than stay beside the new ones.
    if (m_main_view)
        m_main_view->remove_from_superview();
    if (m_scroll_view)
        m_scroll_view->remove_from_superview();
    m_scroll_view = nullptr;
    m_text_field = nullptr;
    ViewFactory& views = layout->views();
    if (m_is_video_view) {
        m_main_view = views.make_video_view(get_result_values(true));
        // A video area shows no views of its children.
        return m_main_view;
    }
    // The main view gets the content height of a scrolling box.
    m_main_view = views.make_box_view(get_result_values(true));
    if (m_overflow == 1) {
        // Dropping the content height from the cache lets the next request compute the box's own
        // height, which the scroll view takes; the scroll view wraps the main view.
        m_calculated_height.store(-1, std::memory_order_relaxed);
        m_scroll_view = views.make_scroll_view(get_result_values(false), m_main_view);
    }
    if (m_string_content) {
        // The text field covers the same frame as the main view and sits inside it.
        m_text_field = views.make_text_field(m_main_view->frame(), *m_string_content);
        m_main_view->add_subview(m_text_field);
    }
    for (auto const& child : m_children) {
        // Children inherit this box's content layout when they have none, so the whole subtree can
        // make its views and items.
        if (!child->m_content_layout)
            child->m_content_layout = layout;
        if (auto view = child->make())
            m_main_view->add_subview(view);
    }
    // A scrolling box is shown in its parent through the scroll view, which holds the main view.
    return m_overflow == 1 ? m_scroll_view : m_main_view;
}

void LayoutBox::apply_frames(Rect const& frame)
{
    if (m_main_view)
        m_main_view->set_frame(frame);
    if (m_scroll_view) {
        // The main view holds the content height; the scroll view shows the
        // box's own height.
        m_calculated_height.store(-1, std::memory_order_relaxed);
        m_scroll_view->set_frame(get_result_values(false));
    }
    // Same frame as the main view.
    if (m_text_field)
        m_text_field->set_frame(frame);
}

void LayoutBox::recalculate_layout()
{
    // Only this box's caches are reset here. The boxes after it keep the previous pass's values
    // until their own turn, and a box that reads them sees those values.
    reset_calculated_values();
    apply_frames(get_result_values(true));
    // Children after their parent, so they read the parent's fresh frame.
    for (auto const& child : m_children)
        child->recalculate_layout();
}

void LayoutBox::recalculate_layout(bool animate, double time, float a, float b, float c, float d,
    std::vector<CompletionCallback> callbacks, std::vector<std::shared_ptr<LayoutBox>> const&)
{
    reset_calculated_values();
    // Child calls get a `time` of -1, so only the box the pass was started on runs a transition,
    // and it moves the whole subtree at once.
    bool const run = animate && time != -1;
    Rect const frame = get_result_values(true);
    m_animation_rects.clear();
    m_animation_views.clear();

    if (animate) {
        // A box without a view yet has nothing to move; the lists stay
        // parallel.
        if (m_main_view) {
            // The main view is moved with the frame that holds the content height of a scrolling
            // box, as `make` gives it.
            m_animation_rects.push_back(frame);
            m_animation_views.push_back(m_main_view);
        }
        // NOTE: the scroll view keeps its frame until the next plain pass,
        // but the cache must not keep the content height: the siblings and
        // children laid out after this box read the box's own height, as
        // they do after a plain pass.
        if (m_scroll_view)
            m_calculated_height.store(-1, std::memory_order_relaxed);
    } else {
        apply_frames(frame);
    }

    for (auto const& child : m_children) {
        // Each child fills its own lists first and they are appended here. Example: a box A with a
        // child B, itself with a child C, ends with the views A, B, C, in tree order.
        child->recalculate_layout(animate, -1, -1, -1, -1, -1, {});
        m_animation_rects.insert(m_animation_rects.end(), child->m_animation_rects.begin(),
            child->m_animation_rects.end());
        m_animation_views.insert(m_animation_views.end(), child->m_animation_views.begin(),
            child->m_animation_views.end());
    }

    if (run)
        transform(m_animation_views, m_animation_rects, time, a, b, c, d, std::move(callbacks));
}

void LayoutBox::transform(std::vector<std::shared_ptr<BoxView>> const& views, std::vector<Rect> const& rects,
    double time, float a, float b, float c, float d, std::vector<CompletionCallback> callbacks)
{
    // Holds the box only weakly: when the transition ends the box may have left the tree. The
    // callbacks still run, and the lists are cleared only if the box is alive.
    auto completion = [box = weak_from_this(), callbacks = std::move(callbacks)] {
        for (auto const& callback : callbacks) {
            if (callback)
                callback();
        }
        if (auto alive = box.lock()) {
            alive->m_animation_rects.clear();
            alive->m_animation_views.clear();
        }
    };

    auto* engine = animator();
    if (!engine) {
        // Only the pairs present in both lists are applied, and null views are skipped.
        size_t const count = std::min(views.size(), rects.size());
        for (size_t i = 0; i < count; ++i) {
            if (views[i])
                views[i]->set_frame(rects[i]);
        }
        completion();
        return;
    }
    // The curve's constructor holds the x control values to [0, 1] and replaces any value that is
    // not finite.
    engine->run(views, rects, time, CubicBezier(a, b, c, d), std::move(completion));
}

Animator* LayoutBox::animator() const
{
    // The box's own animator first, then each ancestor's up to the root.
    for (auto const* box = this; box; box = box->m_parent) {
        if (box->m_animator)
            return box->m_animator.get();
    }
    return nullptr;
}

double RootLayoutBox::get_width(bool)
{
    // Read from the container's present frame each time, never cached; 0 until a container is set.
    return m_root_container ? m_root_container->frame().width : 0;
}

double RootLayoutBox::get_height(bool, bool)
{
    return m_root_container ? m_root_container->frame().height : 0;
}

}
