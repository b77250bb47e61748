/*
 * Checks that GTK box views made by GtkViewFactory put their widgets where their frames say,
 * relative to the superview, and keep the view tree and the GTK widget tree in step. The fixture
 * makes an ephemeral WebKit context, a factory and a shown 640x480 toplevel window holding a
 * content view. Each test hangs views under that content view and runs the main loop until GTK's
 * allocations match the expected Placement values. The tests cover frame rounding, size notices,
 * label wrapping, scrolling, stacking order, reparenting, button presses in video views and
 * attaching a web view from a script thread.
 */
#include "frontend/JSParse.h"
#include "frontend/ModuleLoader.h"
#include "interpreter/Interpretation.h"
#include "platform/gtk/GtkBoxViews.h"
#include "platform/gtk/GtkViewFactory.h"
#include "services/RunSettings.h"
#include "webview/PHPWebView.h"
#include "TestValues.h"

#include <gtk/gtk.h>
#include "GuiSupport.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace zentu;
using zentu::test::u16;

namespace {

// Upper bound for each pump_until wait: if allocations never match, the wait ends and the
// following EXPECT reports the actual placement instead of hanging.
constexpr auto k_settle_deadline = std::chrono::seconds(10);

// Whole-pixel rectangle as GTK reports it; the defaulted == lets a test compare all four numbers
// at once.
struct Placement {
    int x, y, width, height;
    bool operator==(Placement const&) const = default;
};

// Lets gtest failure messages print a placement's numbers.
std::ostream& operator<<(std::ostream& out, Placement const& p)
{
    return out << "(" << p.x << ", " << p.y << ", " << p.width << " x " << p.height << ")";
}

// A shown window whose content view holds the views under test, and the
// factory that makes them as the desktop does.
class BoxViews : public testing::Test {
protected:
    // The window is shown at once, so widgets added later get realized and allocated as the loop
    // runs; the content view's frame matches the window's default size.
    BoxViews()
    {
        m_context = webkit_web_context_new_ephemeral();
        m_factory = std::make_unique<GtkViewFactory>(m_context, std::nullopt);
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(m_window), 640, 480);
        m_content = std::make_shared<GtkContentView>(Rect { 0, 0, 640, 480 });
        gtk_container_add(GTK_CONTAINER(m_window), m_content->widget());
        gtk_widget_show(m_window);
    }
    // Teardown runs in reverse order: the content view goes before the window is destroyed, and
    // the factory goes before the context it was given is unreferenced.
    ~BoxViews() override
    {
        m_content.reset();
        gtk_widget_destroy(m_window);
        m_factory.reset();
        g_object_unref(m_context);
    }

    // Returns whether `done` turned true before the deadline, which some tests assert on.
    static bool pump_until(std::function<bool()> const& done) { return test::pump_until(done, k_settle_deadline); }

    // Runs the main context for a while, for what must not happen.
    static void pump_for(std::chrono::milliseconds duration) { test::pump_for(duration); }

    // Where GTK put `widget`, relative to `parent`'s top left.
    static Placement placement(GtkWidget* widget, GtkWidget* parent)
    {
        // The origin is translated from the widget's own coordinates into the parent's; width and
        // height are the allocation, not the requested size.
        int x = 0;
        int y = 0;
        gtk_widget_translate_coordinates(widget, parent, 0, 0, &x, &y);
        return { x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget) };
    }
    // Dereferences superview() unchecked, so it only suits views already added to a GtkBoxView.
    static Placement placement(BoxView const& view)
    {
        auto& gtk_view = static_cast<GtkBoxView const&>(view);
        return placement(gtk_view.widget(), static_cast<GtkBoxView&>(*view.superview()).widget());
    }
    // Waits for every view to be placed as expected; says which is not.
    static void expect_placements(std::vector<std::pair<BoxView*, Placement>> const& expected)
    {
        // pump_until's result is ignored; the loop below reports each mismatch and names the view
        // by its kind, since a Placement alone does not say which view it is.
        pump_until([&] {
            return std::all_of(expected.begin(), expected.end(), [](auto const& each) { return placement(*each.first) == each.second; });
        });
        for (auto const& [view, where] : expected)
            EXPECT_EQ(placement(*view), where) << "view of kind " << int(view->kind());
    }
    static GtkWidget* widget_of(std::shared_ptr<BoxView> const& view) { return static_cast<GtkBoxView&>(*view).widget(); }
    // Children come back in GTK container order, which the stacking test compares with subviews().
    static std::vector<GtkWidget*> gtk_children(std::shared_ptr<BoxView> const& view)
    {
        std::vector<GtkWidget*> children;
        GList* list = gtk_container_get_children(GTK_CONTAINER(widget_of(view)));
        for (GList* each = list; each; each = each->next)
            children.push_back(GTK_WIDGET(each->data));
        g_list_free(list);
        return children;
    }
    static std::vector<GtkWidget*> widgets(std::vector<std::shared_ptr<BoxView>> const& views)
    {
        std::vector<GtkWidget*> all;
        for (auto const& view : views)
            all.push_back(widget_of(view));
        return all;
    }

    WebKitWebContext* m_context { nullptr };
    std::unique_ptr<GtkViewFactory> m_factory;
    GtkWidget* m_window { nullptr };
    std::shared_ptr<GtkContentView> m_content;
};

}

// The root sits at (10, 20) in the content view, yet each child's expected placement equals its
// own frame. This shows that frames are relative to the superview, even inside a video view and
// for a label whose text asks for more width.
TEST_F(BoxViews, FramesBecomeAllocationsRelativeToTheSuperview)
{
    auto root = m_factory->make_box_view({ 10, 20, 500, 400 });
    auto box = m_factory->make_box_view({ 30, 40, 200, 100 });
    auto label = m_factory->make_text_field({ 5, 6, 60, 20 },
        u"A text far longer than sixty points, which a label would otherwise ask room for");
    auto video = m_factory->make_video_view({ 250, 10, 120, 90 });
    auto in_video = m_factory->make_box_view({ 10, 15, 40, 30 });
    // A width and height of -1 mark a frame not computed; the expected 1x1 ignores the 50x50
    // child.
    auto unsized = m_factory->make_box_view({ 0, 300, -1, -1 });
    auto unsized_child = m_factory->make_box_view({ 0, 0, 50, 50 });
    m_content->add_subview(root);
    root->add_subview(box);
    box->add_subview(label);
    root->add_subview(video);
    video->add_subview(in_video);
    root->add_subview(unsized);
    unsized->add_subview(unsized_child);

    expect_placements({
        { root.get(), { 10, 20, 500, 400 } },
        { box.get(), { 30, 40, 200, 100 } },
        { label.get(), { 5, 6, 60, 20 } },
        { video.get(), { 250, 10, 120, 90 } },
        { in_video.get(), { 10, 15, 40, 30 } },
        // Not computed is no size, whatever the children's; GTK allocates
        // no widget less than a pixel.
        { unsized.get(), { 0, 300, 1, 1 } },
    });

    // Frames set later, fractional ones by their rounded edges.
    box->set_frame({ 0.4, 10.6, 100.2, 50.5 });
    label->set_frame({ 0, 0, 30, 300 });
    video->set_frame({ 300, 200, 60, 40 });
    // Edges are rounded, not sizes: x 0.4 gives 0; y 10.6 gives 11; the right edge 100.6 gives
    // 101, so the width is 101; the bottom 61.1 gives 61, so the height is 61 - 11 = 50. in_video
    // keeps its place, relative to the moved video.
    expect_placements({
        { box.get(), { 0, 11, 101, 50 } },
        { label.get(), { 0, 0, 30, 300 } },
        { video.get(), { 300, 200, 60, 40 } },
        { in_video.get(), { 10, 15, 40, 30 } },
    });
    // frame() keeps the fractional values given, not the rounded allocation.
    EXPECT_EQ(box->frame(), (Rect { 0.4, 10.6, 100.2, 50.5 }));
    EXPECT_EQ(m_content->frame(), (Rect { 0, 0, 640, 480 }));
}

TEST_F(BoxViews, ContentViewTellsItsNewSizeOnce)
{
    std::vector<Rect> sizes;
    m_content->on_size_changed([&](Rect const& frame) { sizes.push_back(frame); });
    gtk_window_resize(GTK_WINDOW(m_window), 700, 500);
    // The resize to 700x500 must reach the callback before the loop deadline.
    EXPECT_TRUE(pump_until([&] { return !sizes.empty(); }));
    // Later allocations at the same size are not news.
    gtk_widget_queue_resize(m_content->widget());
    // A fixed wait, since nothing should happen; the queued resize allocates again at the same
    // size.
    pump_for(std::chrono::milliseconds(200));
    // ASSERT, not EXPECT, because sizes[0] is read next.
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], (Rect { 0, 0, 700, 500 }));
    EXPECT_EQ(m_content->frame(), sizes[0]);
}

TEST_F(BoxViews, ATextFieldWrapsAndCutsItsTextAtItsHeight)
{
    auto root = m_factory->make_box_view({ 0, 0, 400, 400 });
    auto label = m_factory->make_text_field({ 0, 0, 120, 50 },
        u"Several words that need many more lines than fit in fifty points of height, so the last one shown ends early");
    m_content->add_subview(root);
    root->add_subview(label);
    expect_placements({ { label.get(), { 0, 0, 120, 50 } } });

    GtkWidget* widget = widget_of(label);
    // Drawing onto an offscreen surface of the label's size makes the label lay out at its
    // allocation before the layout is inspected.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 50);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // The text must be cut with an ellipsis, yet still span several lines, and fit within 120x50.
    EXPECT_TRUE(pango_layout_is_ellipsized(layout));
    EXPECT_GE(pango_layout_get_line_count(layout), 2) << "wraps rather than cutting the first line";
    EXPECT_LE(width, 120);
    EXPECT_LE(height, 50);
}

TEST_F(BoxViews, AScrollViewScrollsATallDocumentVertically)
{
    auto root = m_factory->make_box_view({ 0, 0, 400, 400 });
    // The document's origin plays no part inside the scroll view.
    auto document = m_factory->make_box_view({ 30, 40, 200, 500 });
    auto last = m_factory->make_box_view({ 0, 450, 200, 50 });
    document->add_subview(last);
    // The scroll view takes the document as its only content; the document's child sits at its
    // bottom edge, 450 + 50 = 500.
    auto scroll = m_factory->make_scroll_view({ 20, 10, 200, 150 }, document);
    m_content->add_subview(root);
    root->add_subview(scroll);

    auto* scrolled = GTK_SCROLLED_WINDOW(widget_of(scroll));
    expect_placements({ { scroll.get(), { 20, 10, 200, 150 } } });
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(scrolled);
    // The adjustment's upper bound reaches the document's 500-point height once the document is
    // placed; the EXPECT below then reports a timeout.
    pump_until([&] { return gtk_adjustment_get_upper(vertical) == 500; });
    EXPECT_EQ(gtk_adjustment_get_upper(vertical), 500);
    EXPECT_EQ(gtk_adjustment_get_value(vertical), 0);
    // The 500-point document is taller than the 150-point view, so only the vertical scrollbar is
    // mapped.
    EXPECT_TRUE(gtk_widget_get_mapped(gtk_scrolled_window_get_vscrollbar(scrolled)));
    EXPECT_FALSE(gtk_widget_get_mapped(gtk_scrolled_window_get_hscrollbar(scrolled)));
    // The document sits at (0, 0) inside the scroll view, though its frame says (30, 40).
    EXPECT_EQ(placement(widget_of(document), widget_of(scroll)), (Placement { 0, 0, 200, 500 }));
    // The scroll view counts as the document's superview and lists it as its single subview.
    EXPECT_EQ(document->superview(), scroll.get());
    EXPECT_EQ(scroll->subviews(), std::vector { document });

    // A shorter document keeps its own height rather than the view's.
    document->set_frame({ 0, 0, 100, 60 });
    // The upper bound settles at the view's own 150 points while the document stays 60 tall.
    pump_until([&] { return gtk_adjustment_get_upper(vertical) == 150; });
    EXPECT_EQ(placement(widget_of(document), widget_of(scroll)), (Placement { 0, 0, 100, 60 }));
}

TEST_F(BoxViews, BringSubviewToFrontDrawsItLast)
{
    auto root = m_factory->make_box_view({ 0, 0, 400, 400 });
    std::vector<std::shared_ptr<BoxView>> boxes;
    for (int i = 0; i < 3; ++i) {
        // Three overlapping 50x50 boxes at x 0, 10 and 20.
        boxes.push_back(m_factory->make_box_view({ 10.0 * i, 20, 50, 50 }));
        root->add_subview(boxes.back());
    }
    m_content->add_subview(root);
    // Focus inside the view that moves stays where it was.
    GtkWidget* entry = gtk_entry_new();
    gtk_fixed_put(GTK_FIXED(widget_of(boxes[0])), entry, 0, 0);
    gtk_widget_show(entry);
    expect_placements({ { boxes[0].get(), { 0, 20, 50, 50 } } });
    gtk_widget_grab_focus(entry);
    // ASSERT so that the focus check after the move means something.
    ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(m_window)), entry);

    // boxes[0] moves to the end of both the subview list and the GTK child order, so it is drawn
    // last; its focused entry must stay focused and its placement unchanged.
    root->bring_subview_to_front(*boxes[0]);
    std::vector expected { boxes[1], boxes[2], boxes[0] };
    EXPECT_EQ(root->subviews(), expected);
    EXPECT_EQ(gtk_children(root), widgets(expected));
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(m_window)), entry);
    expect_placements({ { boxes[0].get(), { 0, 20, 50, 50 } } });

    // The frontmost view and views held elsewhere change nothing.
    root->bring_subview_to_front(*boxes[0]);
    // root is not its own subview, so this call changes nothing.
    root->bring_subview_to_front(*root);
    EXPECT_EQ(root->subviews(), expected);
    EXPECT_EQ(gtk_children(root), widgets(expected));

    auto single = m_factory->make_box_view({ 0, 0, 10, 10 });
    boxes[1]->add_subview(single);
    // With a single subview the order stays as it was.
    boxes[1]->bring_subview_to_front(*single);
    EXPECT_EQ(gtk_children(boxes[1]), widgets({ single }));
}

TEST_F(BoxViews, AddSubviewMovesAViewToItsNewSuperview)
{
    auto first = m_factory->make_box_view({ 0, 0, 100, 100 });
    auto second = m_factory->make_box_view({ 200, 0, 100, 100 });
    m_content->add_subview(first);
    m_content->add_subview(second);
    // The new view is held only by first's subview list.
    first->add_subview(m_factory->make_box_view({ 5, 5, 20, 20 }));

    // The old superview's list holds the only reference to the view.
    std::weak_ptr<BoxView> moved = first->subviews()[0];
    second->add_subview(first->subviews()[0]);
    // ASSERT because the view is locked and used next.
    ASSERT_FALSE(moved.expired());
    auto view = moved.lock();
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_TRUE(gtk_children(first).empty());
    EXPECT_EQ(second->subviews(), std::vector { view });
    EXPECT_EQ(view->superview(), second.get());
    expect_placements({ { view.get(), { 5, 5, 20, 20 } } });
    // Relative to first, the view sits at second's x of 200 plus its own 5, so 205.
    EXPECT_EQ(placement(widget_of(view), widget_of(first)), (Placement { 205, 5, 20, 20 }));

    // A view cannot hold itself or a view that holds it.
    view->add_subview(second);
    view->add_subview(view);
    // Both cyclic adds are ignored: second keeps the content view as its superview, and the view
    // gains no subviews.
    EXPECT_EQ(second->superview(), m_content.get());
    EXPECT_TRUE(view->subviews().empty());

    // Removal clears the superview, the GTK parent and the old list together.
    view->remove_from_superview();
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_EQ(gtk_widget_get_parent(widget_of(view)), nullptr);
    EXPECT_TRUE(second->subviews().empty());
}

TEST_F(BoxViews, APressInAVideoViewTakesFocusAndGoesNoFurther)
{
    auto video = m_factory->make_video_view({ 100, 100, 200, 150 });
    m_content->add_subview(video);
    GtkWidget* entry = gtk_entry_new();
    // The entry is placed straight into the content view's widget, outside the video view, so
    // focus can be seen leaving it.
    gtk_fixed_put(GTK_FIXED(m_content->widget()), entry, 0, 0);
    gtk_widget_show(entry);
    int window_presses = 0;
    // Counts presses that reach the window; returning FALSE lets them go on propagating.
    g_signal_connect(m_window, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return FALSE;
    }), &window_presses);
    expect_placements({ { video.get(), { 100, 100, 200, 150 } } });
    // The video widget must be realized for gtk_widget_get_window to give a GdkWindow to aim the
    // event at.
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_realized(widget_of(video)); }));

    // Builds a synthetic press at (10, 10) in the video's window. The window is referenced because
    // gdk_event_free drops a reference to it; the event gets the seat's pointer device, then GTK
    // dispatches it.
    auto press = [&](guint button) {
        GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget_of(video))));
        event->button.send_event = TRUE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = 10;
        event->button.y = 10;
        event->button.button = button;
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(m_window))));
        gtk_main_do_event(event);
        gdk_event_free(event);
    };

    // Another button is not the video view's: it goes on to the window.
    gtk_widget_grab_focus(entry);
    press(GDK_BUTTON_SECONDARY);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(m_window)), entry);
    EXPECT_EQ(window_presses, 1);

    // The primary button clears focus from the entry, and the window's count stays at 1, so the
    // video view consumed the press.
    press(GDK_BUTTON_PRIMARY);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(m_window)), nullptr);
    EXPECT_EQ(window_presses, 1);
}

TEST_F(BoxViews, AssignWebViewFillsABoxAndFollowsItsSize)
{
    JSParse parser;
    // A one-line module is enough to make an interpretation for the factory to attach to.
    ASSERT_TRUE(parser.parse(join_module_texts({ { "test.php", u16("$a = 1;") } }))) << parser.diagnostic();
    Executor executor;
    auto interpretation = make_run(*parser.parse_results(), executor, {});

    auto root = m_factory->make_box_view({ 0, 0, 600, 400 });
    auto box = m_factory->make_box_view({ 10, 10, 300, 200 });
    auto video = m_factory->make_video_view({ 320, 10, 100, 100 });
    m_content->add_subview(root);
    root->add_subview(box);
    root->add_subview(video);

    // As a script asks for it: from its own thread, while the main thread
    // runs its loop.
    Value handle;
    // none starts as an integer, so is_missing later proves the second call overwrote it.
    Value none = Value::integer(1);
    std::atomic<bool> done { false };
    // The thread holds the interpretation's lock while calling the factory. pump_until keeps the
    // main loop running meanwhile, and the join waits until done is set, so the main thread never
    // blocks on the thread.
    std::thread script([&] {
        std::lock_guard guard(interpretation->lock());
        handle = m_factory->assign_web_view(*box, *interpretation);
        none = m_factory->assign_web_view(*video, *interpretation);
        done = true;
    });
    ASSERT_TRUE(pump_until([&] { return done.load(); }));
    script.join();

    // The box yields a PHPWebView handle; the video view yields a missing value and gets no child
    // widget.
    ASSERT_TRUE(handle.is_heap());
    EXPECT_NE(dynamic_cast<PHPWebView*>(handle.as_heap()), nullptr);
    EXPECT_TRUE(none.is_missing());
    EXPECT_TRUE(gtk_children(video).empty());

    auto children = gtk_children(box);
    ASSERT_EQ(children.size(), 1u);
    GtkWidget* web_view = children[0];
    EXPECT_TRUE(WEBKIT_IS_WEB_VIEW(web_view));
    // The web view fills the box from its origin.
    pump_until([&] { return placement(web_view, widget_of(box)) == Placement { 0, 0, 300, 200 }; });
    EXPECT_EQ(placement(web_view, widget_of(box)), (Placement { 0, 0, 300, 200 }));

    // The web view follows the box's new size; as a plain GTK child, it is not listed in
    // subviews().
    box->set_frame({ 50, 60, 420, 150 });
    pump_until([&] { return placement(web_view, widget_of(box)) == Placement { 0, 0, 420, 150 }; });
    EXPECT_EQ(placement(web_view, widget_of(box)), (Placement { 0, 0, 420, 150 }));
    EXPECT_TRUE(box->subviews().empty());

    // The handle is dropped, the run stopped and the loop pumped until the executor is idle, all
    // before the fixture tears the window down.
    handle = Value();
    interpretation->stop();
    pump_until([&] { return executor.is_idle(); });
}
