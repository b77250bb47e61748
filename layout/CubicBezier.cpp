#include "layout/CubicBezier.h"

#include <algorithm>
#include <cmath>

namespace zentu {

namespace {

double finite_or(float value, double fallback)
{
    return std::isfinite(value) ? double(value) : fallback;
}

// How close x(t) must come to the requested x. A steep curve multiplies the
// error in x by its slope dy/dx, so this sits far below the 1e-6 that the
// eased value must meet.
constexpr double k_x_epsilon = 1e-12;

}

CubicBezier::CubicBezier(float x1, float y1, float x2, float y2)
{
    double const px1 = std::clamp(finite_or(x1, 0.0), 0.0, 1.0);
    double const py1 = finite_or(y1, 0.0);
    double const px2 = std::clamp(finite_or(x2, 1.0), 0.0, 1.0);
    double const py2 = finite_or(y2, 1.0);

    // B(t) = 3(1-t)^2 t P1 + 3(1-t) t^2 P2 + t^3, written as a polynomial in t.
    m_cx = 3.0 * px1;
    m_bx = 3.0 * (px2 - px1) - m_cx;
    m_ax = 1.0 - m_cx - m_bx;
    m_cy = 3.0 * py1;
    m_by = 3.0 * (py2 - py1) - m_cy;
    m_ay = 1.0 - m_cy - m_by;
}

double CubicBezier::solve_curve_x(double x) const
{
    // Newton's method converges in a few steps where the curve is not flat
    // in x; it may stall on a flat stretch (x1 = 1 or x2 = 0 put one inside)
    // or leave [0, 1], and then bisection, which cannot fail on a rising
    // x(t), takes over.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        double const error = sample_x(t) - x;
        if (std::fabs(error) < k_x_epsilon)
            return t;
        double const slope = sample_x_derivative(t);
        if (std::fabs(slope) < 1e-9)
            break;
        t -= error / slope;
        if (!(t >= 0.0 && t <= 1.0))
            break;
    }

    double low = 0.0;
    double high = 1.0;
    t = x;
    for (int i = 0; i < 100 && low < high; ++i) {
        double const error = sample_x(t) - x;
        if (std::fabs(error) < k_x_epsilon)
            return t;
        if (error > 0)
            high = t;
        else
            low = t;
        double const middle = low + (high - low) / 2;
        if (middle == t)
            break;
        t = middle;
    }
    return t;
}

double CubicBezier::solve(double progress) const
{
    if (!(progress > 0.0))
        return 0.0;
    if (progress >= 1.0)
        return 1.0;
    return sample_y(solve_curve_x(progress));
}

}
