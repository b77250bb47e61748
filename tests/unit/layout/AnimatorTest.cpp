#include "layout/Animator.h"
#include "layout/BoxView.h"
#include "layout/FrameClock.h"

#include <gtest/gtest.h>

using namespace zentu;

namespace {

TEST(Animator, OnlyThePairsPresentMove)
{
    ManualFrameClock clock;
    Animator animator(clock);
    auto a = std::make_shared<RecordingBoxView>(Rect { 0, 0, 10, 10 });
    auto b = std::make_shared<RecordingBoxView>(Rect { 0, 0, 10, 10 });
    int done = 0;
    animator.run({ a, nullptr, b }, { { 5, 5, 5, 5 }, { 1, 1, 1, 1 } }, 1, CubicBezier::linear(), [&] { ++done; });
    clock.tick(1);
    EXPECT_EQ(a->frame(), (Rect { 5, 5, 5, 5 }));
    EXPECT_TRUE(b->history().empty());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(animator.running_count(), 0u);
}

// A newer transition drives only the views it was given; the older one
// keeps moving the rest and completes at its own end.
TEST(Animator, OverlappingTransitionsShareTheViews)
{
    ManualFrameClock clock;
    auto animator = std::make_unique<Animator>(clock);
    auto a = std::make_shared<RecordingBoxView>(Rect { 0, 0, 10, 10 });
    auto b = std::make_shared<RecordingBoxView>(Rect { 0, 0, 10, 10 });
    int first = 0, second = 0;
    animator->run({ a, b }, { { 100, 0, 10, 10 }, { 100, 0, 10, 10 } }, 1, CubicBezier::linear(), [&] { ++first; });
    clock.tick(0.5);
    EXPECT_EQ(b->frame(), (Rect { 50, 0, 10, 10 }));

    animator->run({ b }, { { 0, 100, 10, 10 } }, 1, CubicBezier::linear(), [&] { ++second; });
    clock.tick(1.0);
    EXPECT_EQ(a->frame(), (Rect { 100, 0, 10, 10 }));
    EXPECT_EQ(b->frame(), (Rect { 25, 50, 10, 10 }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(animator->running_count(), 1u);

    // The clock may outlive the animator: its ticks then do nothing.
    animator.reset();
    clock.tick(1.5);
    EXPECT_EQ(b->frame(), (Rect { 25, 50, 10, 10 }));
    EXPECT_EQ(second, 0);
    EXPECT_EQ(clock.tick_callback_count(), 0u);
}

}
