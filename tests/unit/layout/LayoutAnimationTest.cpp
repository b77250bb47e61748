#include "LayoutTestSupport.h"

#include "layout/Animator.h"
#include "layout/CubicBezier.h"
#include "layout/FrameClock.h"

using namespace zentu;
using namespace zentu::test;

namespace {

Rect between(Rect const& from, Rect const& to, double amount)
{
    auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
    return { mix(from.x, to.x), mix(from.y, to.y), mix(from.width, to.width), mix(from.height, to.height) };
}

void expect_near(Rect const& actual, Rect const& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << actual << " vs " << expected;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << actual << " vs " << expected;
    EXPECT_NEAR(actual.width, expected.width, 1e-9) << actual << " vs " << expected;
    EXPECT_NEAR(actual.height, expected.height, 1e-9) << actual << " vs " << expected;
}

// A root with two children laid out once, then described anew.
struct Tree {
    ManualFrameClock clock { 10.0 };
    std::shared_ptr<RootLayoutBox> root = make_root(400, 300);
    std::shared_ptr<LayoutBox> first = add_box(*root, R"({"set_width": 100, "set_height": 50})");
    std::shared_ptr<LayoutBox> second = add_box(*root, R"({"set_width": 100, "set_height": 50})");
    int completions = 0;

    Tree()
    {
        root->set_animator(std::make_shared<Animator>(clock));
        root->recalculate_layout();
        first->set_box(description(R"({"set_width": 200, "set_height": 100})"));
        second->set_box(description(R"({"set_width": 50, "set_height": 50, "horizontal_alignment": 1})"));
    }
};

Rect const k_first_from { 0, 0, 100, 50 };
Rect const k_first_to { 0, 0, 200, 100 };
Rect const k_second_from { 0, 50, 100, 50 };
Rect const k_second_to { 100, 100, 50, 50 };  // centred on the widest child

TEST(LayoutAnimation, MovesAllViewsTogetherAndCompletesOnce)
{
    struct Case {
        char const* name;
        float a, b, c, d;
        double middle;  // the eased value halfway
    };
    Case const cases[] = {
        { "linear", 0, 0, 1, 1, 0.5 },
        { "ease", 0.25f, 0.1f, 0.25f, 1, CubicBezier::ease().solve(0.5) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        tree.root->recalculate_layout(true, 0.5, c.a, c.b, c.c, c.d, { [&tree] { ++tree.completions; } });

        // Collected: the root's view and both children's, in tree order;
        // nothing has moved yet.
        ASSERT_EQ(tree.root->animation_views().size(), 3u);
        EXPECT_EQ(tree.root->animation_views()[1], tree.first->main_view());
        EXPECT_EQ(tree.root->animation_rects()[2], k_second_to);
        EXPECT_EQ(frame_of(*tree.first), k_first_from);

        tree.clock.tick(10.0);
        expect_near(frame_of(*tree.first), k_first_from);
        expect_near(frame_of(*tree.second), k_second_from);

        tree.clock.tick(10.25);
        expect_near(frame_of(*tree.first), between(k_first_from, k_first_to, c.middle));
        expect_near(frame_of(*tree.second), between(k_second_from, k_second_to, c.middle));
        EXPECT_EQ(tree.completions, 0);

        tree.clock.tick(10.5);
        EXPECT_EQ(frame_of(*tree.first), k_first_to);
        EXPECT_EQ(frame_of(*tree.second), k_second_to);
        EXPECT_EQ(frame_of(*tree.root), (Rect { 0, 0, 400, 300 }));
        EXPECT_EQ(tree.completions, 1);
        EXPECT_TRUE(tree.root->animation_rects().empty());
        EXPECT_TRUE(tree.root->animation_views().empty());
        // The boxes below keep their own lists until their next pass.
        EXPECT_EQ(tree.second->animation_rects(), std::vector<Rect> { k_second_to });

        tree.clock.tick(11.0);
        EXPECT_EQ(tree.completions, 1);
        EXPECT_EQ(tree.clock.tick_callback_count(), 0u);
    }
}

TEST(LayoutAnimation, PassesThatDoNotRunATransition)
{
    // Duration -1: the frames are collected, never applied, and the
    // callbacks never run.
    {
        Tree tree;
        tree.root->recalculate_layout(true, -1, 0, 0, 1, 1, { [&tree] { ++tree.completions; } });
        EXPECT_EQ(tree.root->animation_rects().size(), 3u);
        EXPECT_EQ(tree.clock.tick_callback_count(), 0u);
        tree.clock.tick(20);
        EXPECT_EQ(frame_of(*tree.first), k_first_from);
        EXPECT_EQ(tree.completions, 0);
    }
    // Not animated: the frames are set at once, as by the plain pass.
    {
        Tree tree;
        tree.root->recalculate_layout(false, 0.5, 0, 0, 1, 1, { [&tree] { ++tree.completions; } });
        EXPECT_EQ(frame_of(*tree.first), k_first_to);
        EXPECT_EQ(frame_of(*tree.second), k_second_to);
        EXPECT_TRUE(tree.root->animation_rects().empty());
        EXPECT_EQ(tree.clock.tick_callback_count(), 0u);
        EXPECT_EQ(tree.completions, 0);
    }
    // Without an animator the views jump and the callbacks run at once.
    {
        Tree tree;
        tree.root->set_animator(nullptr);
        tree.root->recalculate_layout(true, 0.5, 0, 0, 1, 1, { [&tree] { ++tree.completions; } });
        EXPECT_EQ(frame_of(*tree.first), k_first_to);
        EXPECT_EQ(tree.completions, 1);
        EXPECT_TRUE(tree.root->animation_rects().empty());
    }
    // Duration 0: the targets and the callback at the next frame.
    {
        Tree tree;
        tree.root->recalculate_layout(true, 0, 0, 0, 1, 1, { [&tree] { ++tree.completions; } });
        EXPECT_EQ(frame_of(*tree.first), k_first_from);
        tree.clock.tick(10);
        EXPECT_EQ(frame_of(*tree.first), k_first_to);
        EXPECT_EQ(tree.completions, 1);
    }
}

// A second animation started halfway through the first takes the views over
// from where they stand; the first still completes once, at its own end.
TEST(LayoutAnimation, NewAnimationTakesOverTheViews)
{
    Tree tree;
    int first_done = 0, second_done = 0;
    tree.root->recalculate_layout(true, 0.5, 0, 0, 1, 1, { [&] { ++first_done; } });
    tree.clock.tick(10.25);
    Rect const halfway = frame_of(*tree.first);
    expect_near(halfway, between(k_first_from, k_first_to, 0.5));

    tree.first->set_box(description(R"({"set_width": 300, "set_height": 40})"));
    tree.root->recalculate_layout(true, 0.5, 0, 0, 1, 1, { [&] { ++second_done; } });
    Rect const target { 0, 0, 300, 40 };

    tree.clock.tick(10.5);  // the first's end
    EXPECT_EQ(first_done, 1);
    EXPECT_EQ(second_done, 0);
    expect_near(frame_of(*tree.first), between(halfway, target, 0.5));

    tree.clock.tick(10.75);
    EXPECT_EQ(frame_of(*tree.first), target);
    EXPECT_EQ(first_done, 1);
    EXPECT_EQ(second_done, 1);
}

// A completion may start the next animation.
TEST(LayoutAnimation, CompletionStartsAnotherAnimation)
{
    Tree tree;
    int done = 0;
    tree.root->recalculate_layout(true, 0.5, 0, 0, 1, 1, { [&] {
        ++done;
        tree.first->set_box(description(R"({"set_width": 10, "set_height": 10})"));
        tree.root->recalculate_layout(true, 0.5, 0, 0, 1, 1, { [&] { ++done; } });
    } });
    tree.clock.tick(10.5);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(frame_of(*tree.first), k_first_to);
    tree.clock.tick(10.75);
    expect_near(frame_of(*tree.first), between(k_first_to, { 0, 0, 10, 10 }, 0.5));
    tree.clock.tick(11.0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(frame_of(*tree.first), (Rect { 0, 0, 10, 10 }));
}

// Only the main views move. The scroll view of a scrolling box keeps its
// frame until the next plain pass, while the flow below the box follows the
// box's own height as after a plain pass.
TEST(LayoutAnimation, ScrollViewKeepsItsFrame)
{
    ManualFrameClock clock;
    auto root = make_root(400, 600);
    root->set_animator(std::make_shared<Animator>(clock));
    auto panel = add_box(*root, R"({"set_width": 400, "set_height": 200, "overflow": 1})");
    panel->set_scroll_view(std::make_shared<RecordingBoxView>());
    add_box(*panel, R"({"set_width": 400, "set_height": 150})");
    add_box(*panel, R"({"set_width": 400, "set_height": 150})");
    auto below = add_box(*root, R"({"set_width": 400, "set_height": 20})");
    root->recalculate_layout();

    panel->set_box(description(R"({"set_width": 300, "set_height": 250, "overflow": 1})"));
    root->recalculate_layout(true, 0.2, 0, 0, 1, 1, {});
    clock.tick(0.2);
    EXPECT_EQ(frame_of(*panel), (Rect { 0, 0, 300, 300 }));
    EXPECT_EQ(panel->scroll_view()->frame(), (Rect { 0, 0, 400, 200 }));
    EXPECT_EQ(frame_of(*below), (Rect { 0, 250, 400, 20 }));

    root->recalculate_layout();
    EXPECT_EQ(panel->scroll_view()->frame(), (Rect { 0, 0, 300, 250 }));
    EXPECT_EQ(frame_of(*below), (Rect { 0, 250, 400, 20 }));
}

}
