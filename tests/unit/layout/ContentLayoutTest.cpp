/*
 * Runs a PHP program against a content layout and checks the view tree, text, scrolling, ordering,
 * animation and detach behaviour that the layout builds from the program's boxes. LayoutRun parses
 * the source as one module and starts the run with a prepare hook that builds the ContentLayout on
 * the shared window. It then pumps the GLib main context and the executor until both fall quiet.
 * Every log line is copied into a mutex-guarded list that the tests search afterwards. Teardown
 * drops the layout, then the interpretation, then the log sink.
 */
#include "frontend/JSParse.h"
#include "interpreter/Interpretation.h"
#include "interpreter/ProgramHost.h"
#include "layout/BoxView.h"
#include "layout/ContentLayout.h"
#include "layout/PHPLayoutItem.h"
#include "objects/Log.h"
#include "services/RunSettings.h"
#include "TestValues.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

using namespace zentu;
using zentu::test::u16;

namespace {

// A program run against a content layout of recording views in a 400 x 300
// window, as the shell sets it up: the root's item is the run's main layout
// item. This thread is the main thread.
struct LayoutRun {
    explicit LayoutRun(std::string const& source)
    {
        // Appends take the mutex because the sink is called from whichever thread logs.
        set_log_sink([this](std::string const& line) {
            std::lock_guard guard(mutex);
            lines.push_back(line);
        });
        // A parse failure only fails the expectation and prints the diagnostic; construction still
        // goes on to start the run.
        EXPECT_TRUE(parser.parse(join_module_texts({ { "test.php", u16(source) } }))) << parser.diagnostic();
        RunSettings run;
        // The layout keeps a raw pointer to this interpretation, and its main layout item is what
        // the program's get_layout() returns.
        run.prepare = [this](Interpretation& interpretation) {
            layout = std::make_unique<ContentLayout>(std::make_shared<RecordingViewFactory>(), window, &interpretation);
            layout->start();
            interpretation.host().set_main_layout_item(layout->main_layout_item());
        };
        // Pumping here lets every test inspect the finished tree right after construction.
        interpretation = start_run(*parser.parse_results(), executor, std::move(run));
        pump();
    }
    ~LayoutRun()
    {
        // The layout goes first while the interpretation it points to is still alive; the sink is
        // cleared last so teardown logging is still captured and no later line reaches a destroyed
        // object.
        layout.reset();
        interpretation.reset();
        set_log_sink({});
    }

    // Runs main-thread work until the program and what it posted are done.
    void pump()
    {
        // Stops after 20 quiet rounds in a row, about 20 ms at 1 ms each, or after 20 seconds. Any
        // dispatched event or busy executor resets the count, so work seen in round 5 means at
        // least 25 rounds.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int quiet = 0;
        while (quiet < 20 && std::chrono::steady_clock::now() < deadline) {
            if (g_main_context_iteration(nullptr, FALSE) || !executor.is_idle())
                quiet = 0;
            else
                ++quiet;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Both look for an exact whole-line match, prefix included, such as "output: ".
    bool logged(std::string const& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    long count(std::string const& line) const { return std::count(lines.begin(), lines.end(), line); }
    std::string all_lines() const
    {
        std::string all;
        for (auto const& line : lines)
            all += line + "\n";
        return all;
    }
    // Valid only once the prepare hook has built the layout.
    LayoutBox& root() { return *layout->root_layout_box(); }
    // The cast holds because the layout was built with a RecordingViewFactory.
    RecordingBoxView& view(LayoutBox const& box) { return static_cast<RecordingBoxView&>(*box.main_view()); }

    // The root box fills this 400 x 300 frame, as the first test checks.
    std::shared_ptr<RecordingBoxView> window = std::make_shared<RecordingBoxView>(Rect { 0, 0, 400, 300 });
    JSParse parser;
    Executor executor;
    std::unique_ptr<Interpretation> interpretation;
    std::unique_ptr<ContentLayout> layout;
    std::mutex mutex;
    std::vector<std::string> lines;
};

}

TEST(ContentLayout, TheRootFillsTheWindowAndItsViewsNestAsTheBoxesDo)
{
    LayoutRun run(R"(
$layout = $object->get_layout();
$row = $layout->make(0, ['set_width' => 100, 'width_type' => 1, 'set_height' => 50, 'orientation' => 1]);
$row->make(0, ['set_width' => 100, 'set_height' => 20]);
$row->make(0, ['set_width' => 100, 'set_height' => 20, 'display' => 0, 'set_rectangle' => [0, 0, 0, 0]]);
$row->make(0, ['set_width' => 100, 'set_height' => 20, 'string_content' => 'label']);
$layout->calculate_layout();
$r = $row->children()[2]->get_result();
$object->log('third at ' . $r['position']['x'] . ',' . $r['position']['y'] . ' size ' . $r['size']['width'] . 'x' . $r['size']['height']);
)");
    // The first child spans x 0 to 100, and the hidden second child takes no room, so the third
    // starts at x 100.
    EXPECT_TRUE(run.logged("output: third at 100,0 size 100x20")) << run.all_lines();

    // window > root click view > root view > row view > the children's views.
    ASSERT_EQ(run.window->subviews().size(), 1u);
    auto root_click_view = run.window->subviews()[0];
    EXPECT_EQ(root_click_view->frame(), (Rect { 0, 0, 400, 300 }));
    ASSERT_EQ(root_click_view->subviews().size(), 1u);
    EXPECT_EQ(root_click_view->subviews()[0], run.root().main_view());
    auto& row = *run.root().children().at(0);
    EXPECT_EQ(run.view(run.root()).subviews(), std::vector { row.main_view() });
    ASSERT_EQ(row.children().size(), 3u);
    auto& label = *row.children()[2];
    EXPECT_EQ(run.view(row).subviews(), (std::vector { row.children()[0]->main_view(), row.children()[1]->main_view(), label.main_view() }));
    EXPECT_EQ(run.view(row).frame(), (Rect { 0, 0, 400, 50 }));
    // The hidden child's view carries the row's frame, not its zero rectangle.
    EXPECT_EQ(run.view(*row.children()[1]).frame(), (Rect { 0, 0, 400, 50 }));
    // The text sits in its box's view and takes the box's frame.
    ASSERT_TRUE(label.text_field());
    EXPECT_EQ(run.view(label).subviews(), std::vector { label.text_field() });
    // The text field takes the label box's own frame, 100,0,100,20.
    EXPECT_EQ(label.text_field()->frame(), (Rect { 100, 0, 100, 20 }));
    EXPECT_EQ(static_cast<RecordingBoxView&>(*label.text_field()).text(), std::optional<Text>(u"label"));
    EXPECT_EQ(run.count("add make"), 5) << run.all_lines();
}

TEST(ContentLayout, AVideoBoxHasAVideoViewAndNoWebView)
{
    LayoutRun run(R"(
$video = $object->get_layout()->make(0, ['set_width' => 200, 'set_height' => 100], 'video');
$object->log($video->assign_web_view(0));
$plain = $object->get_layout()->make(0, ['set_width' => 200, 'set_height' => 100]);
$object->log($plain->assign_web_view(0));
)");
    auto& video = *run.root().children().at(0);
    EXPECT_TRUE(video.is_video_view());
    EXPECT_EQ(video.main_view()->kind(), BoxView::Kind::Video);
    EXPECT_EQ(run.root().children().at(1)->main_view()->kind(), BoxView::Kind::Box);
    // Neither gets a web view without a display; the video box never does.
    EXPECT_EQ(run.count("output: <null>"), 2) << run.all_lines();
}

TEST(ContentLayout, AScrollingBoxHoldsItsContentHeightInsideItsOwnHeight)
{
    LayoutRun run(R"(
$panel = $object->get_layout()->make(0, ['set_width' => 300, 'set_height' => 200, 'overflow' => 1]);
$panel->make(0, ['set_width' => 300, 'set_height' => 150]);
$panel->make(0, ['set_width' => 300, 'set_height' => 150]);
$panel->calculate_layout();
)");
    auto& panel = *run.root().children().at(0);
    ASSERT_TRUE(panel.scroll_view());
    EXPECT_EQ(panel.scroll_view()->kind(), BoxView::Kind::Scroll);
    // The scroll view stands in the parent's view, the content in it.
    EXPECT_EQ(run.view(run.root()).subviews(), std::vector { panel.scroll_view() });
    EXPECT_EQ(panel.scroll_view()->subviews(), std::vector { panel.main_view() });
    // The content height is 300, the sum of the two 150-high children, while the scroll view keeps
    // the box's 200.
    EXPECT_EQ(panel.main_view()->frame().height, 300);
    EXPECT_EQ(panel.scroll_view()->frame().height, 200);
}

TEST(ContentLayout, RaiseChildBringsTheViewToTheFrontAndLeavesAnOnlyChildAlone)
{
    LayoutRun run(R"(
$layout = $object->get_layout();
$a = $layout->make(0, ['set_width' => 10, 'set_height' => 10]);
$b = $layout->make(0, ['set_width' => 10, 'set_height' => 10]);
$a->raise_child();
$only = $b->make(0, ['set_width' => 5, 'set_height' => 5]);
$only->raise_child();
)");
    auto& root = run.root();
    auto const& a = root.children().at(0);
    auto const& b = root.children().at(1);
    // Raising a moves its view after b's, to the front; raising b's only child leaves that list
    // unchanged.
    EXPECT_EQ(run.view(root).subviews(), (std::vector { b->main_view(), a->main_view() }));
    EXPECT_EQ(run.view(*b).subviews(), std::vector { b->children().at(0)->main_view() });
}

TEST(ContentLayout, AnimateMovesTheWholeTreeAndCallsTheCompletionOnce)
{
    // Without a display the views take their frames at once; the timing
    // along the curve has tests of its own.
    LayoutRun run(R"(
$layout = $object->get_layout();
$box = $layout->make(0, ['set_width' => 50, 'width_type' => 1, 'set_height' => 40]);
$box->set_box(['set_width' => 25, 'width_type' => 1, 'set_height' => 40]);
$box->animate(1/2, [1/4, 1/10, 1/4, 1], [], function() { $object->log('animation done'); });
$box->animate(-1, [1/4, 1/10, 1/4, 1], [], function() { $object->log('never'); });
)");
    EXPECT_EQ(run.count("output: animation done"), 1) << run.all_lines();
    EXPECT_FALSE(run.logged("output: never"));
    // The fractions 1/4 and 1/10 reach the layout as 0.25 and 0.1.
    EXPECT_TRUE(run.logged("root: <ContentLayout> - [0.25,0.1,0.25,1]")) << run.all_lines();
    auto& box = *run.root().children().at(0);
    // Width type 1 gives 25 of the 400-wide window, which is 100; before set_box the 50 gave 200.
    EXPECT_EQ(box.main_view()->frame(), (Rect { 0, 0, 100, 40 }));
}

TEST(ContentLayout, ADescriptionThatIsNotADictionaryLeavesTheDefaults)
{
    LayoutRun run(R"(
$box = $object->get_layout()->make(0, 'not a description');
$box->set_box(7);
$r = $box->get_result();
$object->log('size ' . $r['size']['width'] . 'x' . $r['size']['height']);
)");
    // Neither the string nor the 7 changes the defaults, which report a size of -1 x -1.
    EXPECT_TRUE(run.logged("output: size -1x-1")) << run.all_lines();
}

TEST(ContentLayout, ItemsOfARunLetGoAnswerNothingAndAWindowWithoutARunMakesItemsWithoutFunctions)
{
    LayoutRun run("$layout = $object->get_layout();");
    ASSERT_TRUE(run.root().layout_item());
    Value set_box = run.root().layout_item()->get_dictionary_value(Value::string(u"set_box"), false, false);
    EXPECT_TRUE(set_box.is_function());
    // After this the layout holds no interpretation, so later items cannot be bound to the run.
    run.layout->detach_interpretation();
    EXPECT_EQ(run.layout->interpretation(), nullptr);

    // A box made after that has an item without functions, and says so.
    auto box = LayoutBox::create();
    box->set_box({});
    run.root().add_children({ box });
    run.layout->make_layout(*box);
    ASSERT_TRUE(box->layout_item());
    EXPECT_FALSE(box->layout_item()->get_dictionary_value(Value::string(u"set_box"), false, false).is_function());
    // make_layout still gives the box an item, and it logs this line in place of binding
    // functions.
    EXPECT_TRUE(run.logged("layout PHP item has no interpretation <ContentLayout> - (null) - (null)")) << run.all_lines();
}
