#include "layout/CubicBezier.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zentu;

namespace {

struct Curve {
    char const* name;
    float x1, y1, x2, y2;
};

// The eased value straight from the Bernstein form, by bisection on t in
// long double: slow and sure.
double reference(Curve const& c, double progress)
{
    auto bezier = [](long double p1, long double p2, long double t) {
        long double const u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    long double low = 0, high = 1;
    for (int i = 0; i < 200; ++i) {
        long double const middle = (low + high) / 2;
        if (bezier(c.x1, c.x2, middle) < progress)
            low = middle;
        else
            high = middle;
    }
    return double(bezier(c.y1, c.y2, (low + high) / 2));
}

Curve const k_curves[] = {
    { "linear", 0, 0, 1, 1 },
    { "ease", 0.25f, 0.1f, 0.25f, 1 },
    { "ease-in", 0.42f, 0, 1, 1 },
    { "ease-out", 0, 0, 0.58f, 1 },
    { "ease-in-out", 0.42f, 0, 0.58f, 1 },
    { "expo in", 0.95f, 0.05f, 0.795f, 0.035f },
    { "expo out", 0.19f, 1, 0.22f, 1 },
    { "back in-out (overshoots)", 0.68f, -0.55f, 0.265f, 1.55f },
    { "vertical at the start", 0, 1, 0, 1 },
    // x(t) is flat at t = 1/2: Newton's method has no slope to follow there.
    { "flat in the middle", 1, 0, 0, 1 },
    { "flat at both ends", 1, 0, 1, 1 },
};

TEST(CubicBezier, MatchesTheCurveWithinAMillionth)
{
    for (auto const& c : k_curves) {
        CubicBezier const curve(c.x1, c.y1, c.x2, c.y2);
        for (int i = 0; i <= 1000; ++i) {
            double const p = i / 1000.0;
            ASSERT_NEAR(curve.solve(p), reference(c, p), 1e-6) << c.name << " at " << p;
        }
    }
}

TEST(CubicBezier, KnownValues)
{
    EXPECT_NEAR(CubicBezier::ease().solve(0.5), 0.8024033877399112, 1e-6);
    EXPECT_NEAR(CubicBezier::ease_in_out().solve(0.5), 0.5, 1e-6);
    for (double p : { 0.1, 0.37, 0.5, 0.9 }) {
        EXPECT_NEAR(CubicBezier::linear().solve(p), p, 1e-9);
        // ease-in and ease-out mirror each other; ease-in-out mirrors itself.
        EXPECT_NEAR(CubicBezier::ease_in().solve(p), 1 - CubicBezier::ease_out().solve(1 - p), 1e-6);
        EXPECT_NEAR(CubicBezier::ease_in_out().solve(p), 1 - CubicBezier::ease_in_out().solve(1 - p), 1e-6);
    }
}

TEST(CubicBezier, EndsAndOddInput)
{
    auto const back = CubicBezier(0.68f, -0.55f, 0.265f, 1.55f);
    EXPECT_EQ(back.solve(0), 0);
    EXPECT_EQ(back.solve(1), 1);
    EXPECT_EQ(back.solve(-0.5), 0);
    EXPECT_EQ(back.solve(2), 1);
    EXPECT_EQ(back.solve(NAN), 0);
    EXPECT_LT(back.solve(0.1), 0);  // overshoots below the start

    // x control values are held to [0, 1]; a value that is not finite takes
    // the straight line's in its place.
    CubicBezier const held(1.5f, 0, -0.5f, 1);
    CubicBezier const flat(1, 0, 0, 1);
    CubicBezier const broken(NAN, INFINITY, NAN, -INFINITY);
    for (double p : { 0.2, 0.45, 0.7 }) {
        EXPECT_DOUBLE_EQ(held.solve(p), flat.solve(p));
        EXPECT_NEAR(broken.solve(p), p, 1e-9);
    }
}

}
