#include "LayoutTestSupport.h"

#include <cctype>
#include <cmath>
#include <vector>

using namespace zentu;
using namespace zentu::test;

namespace {

// One parent box filling a 400 x 300 root, its children, and the frames the
// children get from a plain layout pass.
struct Scene {
    char const* name;
    char const* parent;
    std::vector<char const*> children;
    std::vector<Rect> frames;
};

constexpr char const* k_column = R"({"set_width": 400, "set_height": 300})";
constexpr char const* k_row = R"({"set_width": 400, "set_height": 300, "orientation": 1})";

std::vector<Scene> const k_scenes = {
    { "row of fixed widths", k_row,
        { R"({"set_width": 100, "set_height": 50})", R"({"set_width": 100, "set_height": 50})",
            R"({"set_width": 100, "set_height": 50})" },
        { { 0, 0, 100, 50 }, { 100, 0, 100, 50 }, { 200, 0, 100, 50 } } },
    // The first takes the maximum width (the child itself stacks vertically),
    // the middle one makes room for the last child, the last centres on
    // what is left.
    { "row centred", k_row,
        { R"({"set_width": 100, "set_height": 50, "horizontal_alignment": 1})",
            R"({"set_width": 100, "set_height": 50, "horizontal_alignment": 1})",
            R"({"set_width": 100, "set_height": 50, "horizontal_alignment": 1})" },
        { { 150, 0, 100, 50 }, { 225, 0, 100, 50 }, { 362.5, 0, 100, 50 } } },
    // A child that lays its own children out in a row sums the widths.
    { "centred by the sum of widths", k_column,
        { R"({"set_width": 100, "set_height": 10, "orientation": 1, "horizontal_alignment": 1})",
            R"({"set_width": 100, "set_height": 10})" },
        { { 100, 0, 100, 10 }, { 0, 10, 100, 10 } } },
    { "column centred", k_column,
        { R"({"set_width": 40, "set_height": 100, "vertical_alignment": 1})",
            R"({"set_width": 40, "set_height": 50, "vertical_alignment": 1})" },
        { { 0, 75, 40, 100 }, { 0, 175, 40, 50 } } },
    { "end alignments", k_row,
        { R"({"set_width": 100, "set_height": 50})",
            R"({"set_width": 100, "set_height": 50, "horizontal_alignment": 2})" },
        { { 0, 0, 100, 50 }, { 300, 0, 100, 50 } } },
    { "bottom alignment", k_column,
        { R"({"set_width": 40, "set_height": 50})",
            R"({"set_width": 40, "set_height": 50, "vertical_alignment": 2})" },
        { { 0, 0, 40, 50 }, { 0, 250, 40, 50 } } },
    { "percentages", k_column,
        { R"({"set_width": 50, "width_type": 1, "set_height": 50, "height_type": 1})" },
        { { 0, 0, 200, 150 } } },
    { "rest of the parent's height", k_column,
        { R"({"set_width": 40, "set_height": 100})", R"({"set_width": 40, "height_type": 2})" },
        { { 0, 0, 40, 100 }, { 0, 100, 40, 200 } } },
    { "insets", k_column, { R"({"set_rectangle": [10, 20, 30, 40]})" }, { { 10, 20, 360, 240 } } },
    { "left inset in percent", k_column,
        { R"({"set_rectangle": [10, 20, 30, 40], "rectangle_type": [true, false, false, false]})" },
        { { 40, 20, 330, 240 } } },
    { "top and bottom insets in percent", k_column,
        { R"({"set_width": 40, "set_rectangle": [-1, 10, -1, 10], "rectangle_type": [false, true, false, true]})" },
        { { 0, 30, 40, 240 } } },
    // -1 in the addition and subtraction lists means none.
    { "insets with additions and subtractions", k_column,
        { R"({"set_rectangle": [0, 0, 0, 0], "rectangle_addition": [5, -1, 10, -1],
              "rectangle_subtraction": [-1, 3, -1, 4]})" },
        { { 5, -3, 405, 299 } } },
    { "short rectangle list", k_column,
        { R"({"set_width": 50, "set_height": 60, "set_rectangle": [10, 20]})" }, { { 10, 20, 50, 60 } } },
    { "display 0 leaves the flow", k_row,
        { R"({"set_width": 100, "set_height": 50})", R"({"set_width": 100, "set_height": 50, "display": 0})",
            R"({"set_width": 100, "set_height": 50})" },
        { { 0, 0, 100, 50 }, { 0, 0, 100, 50 }, { 100, 0, 100, 50 } } },
    { "overlay", k_column,
        { R"({"set_width": 40, "set_height": 100})", R"({"display": 0, "set_rectangle": [0, 0, 0, 0]})" },
        { { 0, 0, 40, 100 }, { 0, 0, 400, 300 } } },
    // Only 1 asks for a row.
    { "orientation other than 1", R"({"set_width": 400, "set_height": 300, "orientation": 2})",
        { R"({"set_width": 100, "set_height": 50})", R"({"set_width": 100, "set_height": 50})" },
        { { 0, 0, 100, 50 }, { 0, 50, 100, 50 } } },
    // Widths below -1 are not set; a box without a size has -1.
    { "unset sizes", k_column, { R"({"set_width": -5})" }, { { 0, 0, -1, -1 } } },
    { "percentage of a percentage", R"({"set_width": 50, "width_type": 1, "set_height": 300})",
        { R"({"set_width": 50, "width_type": 1, "set_height": 10})" }, { { 0, 0, 100, 10 } } },
};

class LayoutScenes : public testing::TestWithParam<Scene> { };

TEST_P(LayoutScenes, PlainPassGivesTheFrames)
{
    auto const& scene = GetParam();
    auto root = make_root(400, 300);
    auto parent = add_box(*root, scene.parent);
    std::vector<std::shared_ptr<LayoutBox>> children;
    for (auto const* child : scene.children)
        children.push_back(add_box(*parent, child));

    root->recalculate_layout();

    ASSERT_EQ(children.size(), scene.frames.size());
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(frame_of(*children[i]), scene.frames[i]) << "child " << i;
        // The same frame, read back through the caches.
        EXPECT_EQ(children[i]->get_result_values(true), scene.frames[i]) << "child " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Geometry, LayoutScenes, testing::ValuesIn(k_scenes), [](auto const& info) {
    std::string name;
    for (char const* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

TEST(LayoutBox, RootFillsItsContainerAtEveryPass)
{
    auto root = make_root(400, 300);
    auto half = add_box(*root, R"({"set_width": 50, "width_type": 1, "set_height": 50, "height_type": 1})");
    root->recalculate_layout();
    EXPECT_EQ(frame_of(*root), (Rect { 0, 0, 400, 300 }));
    EXPECT_EQ(frame_of(*half), (Rect { 0, 0, 200, 150 }));

    root->root_container()->set_frame({ 0, 0, 800, 600 });
    EXPECT_EQ(root->get_width(false), 800);  // never cached
    root->recalculate_layout();
    EXPECT_EQ(frame_of(*half), (Rect { 0, 0, 400, 300 }));
}

// The frame is computed height, width, y, x. A scrolling box asked for its
// frame with the scroll flag caches its content height first, and its end
// alignment then reads that height.
TEST(LayoutBox, FrameIsComputedHeightFirst)
{
    auto root = make_root(400, 300);
    add_box(*root, R"({"set_width": 400, "set_height": 50})");
    auto panel = add_box(*root, R"({"set_width": 400, "set_height": 100, "overflow": 1, "vertical_alignment": 2})");
    for (int i = 0; i < 3; ++i)
        add_box(*panel, R"({"set_width": 400, "set_height": 80})");
    root->recalculate_layout();

    panel->reset_calculated_values();
    EXPECT_EQ(panel->get_result_values(true), (Rect { 0, 300 - 240, 400, 240 }));

    // Asked the other way round, y reads the box's own height first.
    panel->reset_calculated_values();
    EXPECT_EQ(panel->get_vertical_position(), 300 - 100);
}

// The flags count only in the first computation after a reset: a width
// computed with the flag (for a child's percentage, the raw percentage)
// stays until the next reset.
TEST(LayoutBox, CachedValueIgnoresLaterFlags)
{
    auto root = make_root(400, 300);
    auto box = add_box(*root, R"({"set_width": 50, "width_type": 1})");
    EXPECT_EQ(box->get_width(true), 50);
    EXPECT_EQ(box->get_width(false), 50);
    box->reset_calculated_values();
    EXPECT_EQ(box->get_width(false), 200);
    EXPECT_EQ(box->get_width(true), 200);

    // -1 is answered and not kept.
    auto unset = add_box(*root, "{}");
    EXPECT_EQ(unset->get_width(false), -1);
    EXPECT_EQ(unset->calculated_width(), -1);
}

// Each box drops only its own caches: after the window grows, the first of
// two centred boxes still reads the second's height from the previous pass,
// until the next pass.
TEST(LayoutBox, PassReadsLaterSiblingsFromThePreviousPass)
{
    auto root = make_root(400, 300);
    constexpr char const* quarter = R"({"set_width": 10, "set_height": 25, "height_type": 1, "vertical_alignment": 1})";
    auto first = add_box(*root, quarter);
    auto second = add_box(*root, quarter);
    root->recalculate_layout();
    EXPECT_EQ(frame_of(*first), (Rect { 0, 75, 10, 75 }));
    EXPECT_EQ(frame_of(*second), (Rect { 0, 150, 10, 75 }));

    root->root_container()->set_frame({ 0, 0, 400, 400 });
    root->recalculate_layout();
    EXPECT_EQ(frame_of(*first), (Rect { 0, (400 - 175) / 2.0, 10, 100 }));
    EXPECT_EQ(frame_of(*second), (Rect { 0, 212.5, 10, 100 }));

    root->recalculate_layout();
    EXPECT_EQ(frame_of(*first), (Rect { 0, 100, 10, 100 }));
    EXPECT_EQ(frame_of(*second), (Rect { 0, 200, 10, 100 }));
}

// Descriptions whose rules lead a value back to itself. A value asked for
// while it is being computed counts as not computed (-1); the pass ends.
TEST(LayoutBox, SelfReferenceEndsAsNotComputed)
{
    struct Case {
        char const* parent;
        char const* box;
        bool box_first;
    };
    Case const cases[] = {
        // right inset -> own x -> end alignment -> own width
        { k_row, R"({"set_height": 10, "set_rectangle": [-1, -1, 10, -1], "horizontal_alignment": 2})", false },
        // bottom inset -> own y -> end alignment -> own height
        { k_column, R"({"set_width": 10, "set_rectangle": [-1, -1, -1, 10], "vertical_alignment": 2})", false },
        // rest of the height -> own y -> centring over the heights, its own too
        { k_column, R"({"set_width": 10, "height_type": 2, "vertical_alignment": 1})", true },
        // right inset -> own x -> centring over the siblings' widths
        { k_column, R"({"set_height": 10, "set_rectangle": [-1, -1, 10, -1], "horizontal_alignment": 1})", false },
    };
    for (auto const& c : cases) {
        auto root = make_root(400, 300);
        auto parent = add_box(*root, c.parent);
        std::shared_ptr<LayoutBox> box;
        if (c.box_first)
            box = add_box(*parent, c.box);
        add_box(*parent, R"({"set_width": 100, "set_height": 50})");
        if (!c.box_first)
            box = add_box(*parent, c.box);
        root->recalculate_layout();
        auto frame = frame_of(*box);
        EXPECT_TRUE(std::isfinite(frame.x) && std::isfinite(frame.y) && std::isfinite(frame.width)
            && std::isfinite(frame.height)) << c.box;
    }

    // The first case in numbers: width asks for x, x = 400 - (-1) = 401,
    // width = 400 - (401 + 10).
    auto root = make_root(400, 300);
    auto parent = add_box(*root, k_row);
    add_box(*parent, R"({"set_width": 100, "set_height": 50})");
    auto box = add_box(*parent, cases[0].box);
    root->recalculate_layout();
    EXPECT_EQ(frame_of(*box), (Rect { 401, 0, -11, 10 }));
}

// The main view of a scrolling box holds its content; the scroll view
// around it shows the box's own height, and the flow goes on below that.
TEST(LayoutBox, ScrollingBoxAndTextField)
{
    auto root = make_root(400, 600);
    auto panel = add_box(*root, R"({"set_width": 400, "set_height": 200, "overflow": 1})");
    panel->set_scroll_view(std::make_shared<RecordingBoxView>());
    add_box(*panel, R"({"set_width": 400, "set_height": 150})");
    add_box(*panel, R"({"set_width": 400, "set_height": 150})");
    auto label = add_box(*root, R"({"set_width": 300, "set_height": 20, "string_content": "Hello"})");
    label->set_text_field(std::make_shared<RecordingBoxView>());

    root->recalculate_layout();
    EXPECT_EQ(frame_of(*panel), (Rect { 0, 0, 400, 300 }));
    EXPECT_EQ(panel->scroll_view()->frame(), (Rect { 0, 0, 400, 200 }));
    EXPECT_EQ(frame_of(*label), (Rect { 0, 200, 300, 20 }));
    EXPECT_EQ(label->text_field()->frame(), frame_of(*label));
    EXPECT_EQ(panel->children()[1]->main_view()->frame(), (Rect { 0, 150, 400, 150 }));
}

TEST(LayoutBox, ElementQueries)
{
    auto root = make_root(400, 300);
    auto a = add_box(*root, "{}");
    auto hidden = add_box(*root, R"({"display": 0})");
    auto c = add_box(*root, "{}");
    auto stranger = LayoutBox::create();

    EXPECT_EQ(root->get_previous_element(a.get()), nullptr);
    EXPECT_EQ(root->get_previous_element(hidden.get()), a.get());
    EXPECT_EQ(root->get_previous_element(c.get()), a.get());  // skips the hidden one
    EXPECT_EQ(root->get_previous_element(stranger.get()), nullptr);
    EXPECT_EQ(root->get_remaining_children_count(a.get()), 2);  // counts the hidden one
    EXPECT_EQ(root->get_remaining_children_count(c.get()), 0);
    EXPECT_EQ(root->get_remaining_children_count(stranger.get()), 0);
}

TEST(BoxDescription, KeysAndDefaults)
{
    auto box = LayoutBox::create();
    box->set_box(description(R"({"set_width": 12.5, "set_height": 7, "width_type": 1.9, "height_type": 2,
        "orientation": 1, "overflow": 1, "display": 0.5, "horizontal_alignment": 1, "vertical_alignment": 2,
        "set_rectangle": [1, "x", 3], "rectangle_type": [true, 0, 1], "rectangle_addition": [4],
        "rectangle_subtraction": [5], "string_content": "text"})"));
    EXPECT_EQ(box->set_width(), 12.5);
    EXPECT_EQ(box->set_height(), 7);
    EXPECT_EQ(box->width_type(), 1);
    EXPECT_EQ(box->height_type(), 2);
    EXPECT_FALSE(box->orientation());
    EXPECT_EQ(box->overflow(), 1);
    EXPECT_FALSE(box->display());
    EXPECT_EQ(box->horizontal_alignment(), 1);
    EXPECT_EQ(box->vertical_alignment(), 2);
    EXPECT_EQ(box->set_rectangle(), (std::vector<double> { 1, -1, 3 }));
    EXPECT_EQ(box->rectangle_type(), (std::vector<bool> { true, false, true }));
    EXPECT_EQ(box->string_content(), u"text");

    // Every call restores the defaults but keeps the rectangle lists and the
    // text; values of the wrong kind are left out.
    box->get_width(false);
    box->set_box(description(R"({"set_width": "100", "orientation": 0, "set_rectangle": null})"));
    EXPECT_EQ(box->set_width(), -1);
    EXPECT_EQ(box->width_type(), 0);
    EXPECT_TRUE(box->orientation());
    EXPECT_TRUE(box->display());
    EXPECT_EQ(box->overflow(), 0);
    EXPECT_EQ(box->calculated_width(), -1);
    EXPECT_EQ(box->set_rectangle(), (std::vector<double> { 1, -1, 3 }));
    EXPECT_EQ(box->rectangle_addition(), (std::vector<double> { 4 }));
    EXPECT_EQ(box->string_content(), u"text");

    // "true" is 1 too; a description that is not a map applies nothing.
    box->set_box(description(R"({"orientation": true})"));
    EXPECT_FALSE(box->orientation());
    box->set_box(BoxDescription::from_host_map(Value::number(3)));
    EXPECT_TRUE(box->orientation());
}

}
