#pragma once

namespace zentu {

// A timing curve from (0, 0) to (1, 1) with the control points (x1, y1) and
// (x2, y2): the curve of the CSS cubic-bezier() timing function. The control
// values arrive in single precision, as the animation takes them.
//
// For a progress p in [0, 1] the eased value is y(t) where x(t) = p. The x
// control values are held to [0, 1] (CSS refuses others), which keeps x(t)
// rising so that t is unique; the y values are free, so a curve may
// overshoot. A value that is not a finite number takes the value of the
// straight line's control point in its place.
class CubicBezier {
public:
    CubicBezier(float x1, float y1, float x2, float y2);

    static CubicBezier linear() { return { 0.0f, 0.0f, 1.0f, 1.0f }; }
    static CubicBezier ease() { return { 0.25f, 0.1f, 0.25f, 1.0f }; }
    static CubicBezier ease_in() { return { 0.42f, 0.0f, 1.0f, 1.0f }; }
    static CubicBezier ease_out() { return { 0.0f, 0.0f, 0.58f, 1.0f }; }
    static CubicBezier ease_in_out() { return { 0.42f, 0.0f, 0.58f, 1.0f }; }

    // The eased value at progress p; 0 at or below 0, 1 at or above 1.
    double solve(double progress) const;
    // The curve parameter t with x(t) = x, for x in [0, 1].
    double solve_curve_x(double x) const;

    double sample_x(double t) const { return ((m_ax * t + m_bx) * t + m_cx) * t; }
    double sample_y(double t) const { return ((m_ay * t + m_by) * t + m_cy) * t; }

private:
    double sample_x_derivative(double t) const { return (3.0 * m_ax * t + 2.0 * m_bx) * t + m_cx; }

    // The polynomial coefficients: x(t) = ax t^3 + bx t^2 + cx t, and so for y.
    double m_ax, m_bx, m_cx;
    double m_ay, m_by, m_cy;
};

}
