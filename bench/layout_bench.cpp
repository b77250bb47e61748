// Layout over a window-like tree of 1,000 boxes: a toolbar row of buttons
// and a body row of three columns (the middle one scrolling) filled with a
// mix of fixed and percentage sizes, centring, insets, boxes out of the
// flow and labels.
//
//   layout_pass       the plain pass from the root: every frame computed
//                     and set on its view
//   animated_collect  the animated pass with duration -1: every frame
//                     computed and collected, nothing moved
//   animation_frame   one frame of a transition that moves all the views
//
//   layout_bench [benchmark flags]

#include "layout/Animator.h"
#include "layout/BoxDescription.h"
#include "layout/BoxView.h"
#include "layout/FrameClock.h"
#include "layout/LayoutBox.h"
#include "objects/JsonForms.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace zentu;

constexpr int k_boxes = 1000;

// A view that keeps its frame and nothing else: the pass alone is measured.
class FrameView final : public BoxView {
public:
    Kind kind() const override { return Kind::Box; }
    Rect frame() const override { return m_frame; }
    void set_frame(Rect const& frame) override { m_frame = frame; }
    void add_subview(std::shared_ptr<BoxView> const&) override { }
    void remove_from_superview() override { }
    void bring_subview_to_front(BoxView const&) override { }
    std::vector<std::shared_ptr<BoxView>> subviews() const override { return {}; }
    BoxView* superview() const override { return nullptr; }

private:
    Rect m_frame;
};

char const* const k_leaves[] = {
    R"({"set_width": 100, "width_type": 1, "set_height": 24})",
    R"({"set_width": 80, "width_type": 1, "set_height": 30, "horizontal_alignment": 1})",
    R"({"set_width": 50, "width_type": 1, "set_height": 20, "vertical_alignment": 1})",
    R"({"display": 0, "set_rectangle": [4, 4, 4, -1], "set_height": 10})",
    R"({"set_rectangle": [10, -1, 10, -1], "rectangle_type": [true, false, true, false], "set_height": 18})",
    R"({"set_width": 120, "set_height": 16, "string_content": "label"})",
};

struct Window {
    std::shared_ptr<RootLayoutBox> root;
    int boxes { 0 };

    std::shared_ptr<LayoutBox> add(LayoutBox& parent, char const* json)
    {
        auto box = LayoutBox::create();
        box->set_box(BoxDescription::from_host_map(parse_json_text(json).value_or(Value())));
        box->set_main_view(std::make_shared<FrameView>());
        if (box->overflow() == 1)
            box->set_scroll_view(std::make_shared<FrameView>());
        if (box->string_content())
            box->set_text_field(std::make_shared<FrameView>());
        parent.add_children({ box });
        ++boxes;
        return box;
    }

    Window()
    {
        root = RootLayoutBox::create();
        root->set_box({});
        root->set_root_container(std::make_shared<FrameView>());
        root->root_container()->set_frame({ 0, 0, 1280, 800 });
        root->set_box(BoxDescription::from_host_map(parse_json_text(R"({"display": 1})").value_or(Value())));
        root->set_main_view(std::make_shared<FrameView>());
        boxes = 1;

        auto toolbar = add(*root, R"({"set_width": 100, "width_type": 1, "set_height": 40, "orientation": 1})");
        for (int i = 0; i < 20; ++i)
            add(*toolbar, i % 4 == 3 ? R"({"set_width": 60, "set_height": 32, "horizontal_alignment": 1})"
                                     : R"({"set_width": 60, "set_height": 32})");
        auto body = add(*root, R"({"set_width": 100, "width_type": 1, "height_type": 2, "orientation": 1})");
        std::shared_ptr<LayoutBox> columns[] = {
            add(*body, R"({"set_width": 25, "width_type": 1, "set_height": 100, "height_type": 1})"),
            add(*body, R"({"set_width": 50, "width_type": 1, "set_height": 100, "height_type": 1, "overflow": 1})"),
            add(*body, R"({"set_width": 25, "width_type": 1, "set_height": 100, "height_type": 1})"),
        };
        for (int i = 0; boxes < k_boxes; ++i)
            add(*columns[i % 3], k_leaves[i % std::size(k_leaves)]);
    }
};

void layout_pass(benchmark::State& state)
{
    Window window;
    for (auto _ : state)
        window.root->recalculate_layout();
    state.counters["boxes"] = window.boxes;
}

void animated_collect(benchmark::State& state)
{
    Window window;
    for (auto _ : state)
        window.root->recalculate_layout(true, -1, 0, 0, 1, 1, {});
    state.counters["boxes"] = window.boxes;
}

void animation_frame(benchmark::State& state)
{
    Window window;
    ManualFrameClock clock;
    window.root->set_animator(std::make_shared<Animator>(clock));
    window.root->recalculate_layout();
    window.root->root_container()->set_frame({ 0, 0, 1024, 700 });
    // A transition long enough never to end while it is measured.
    window.root->recalculate_layout(true, 1e9, 0.25f, 0.1f, 0.25f, 1.0f, {});
    double time = 0;
    for (auto _ : state)
        clock.tick(time += 0.016);
}

}

BENCHMARK(layout_pass)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(animated_collect)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(animation_frame)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
