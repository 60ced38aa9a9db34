/*
 * Evaluates easing curves and damped springs directly from the time asked for, with no running
 * state, so instants can be queried in any order. A cubic easing inverts its horizontal polynomial
 * by bisection. SpringSimulation chooses one of three solution forms in its constructor and
 * reduces the spring to rates and coefficients that x, dx and isDone share; SpringCurve fits such
 * a motion into a 0..1 curve.
 */
#include "ui/motion/curves.h"

#include <algorithm>
#include <cmath>

namespace Curves {

Curve cubic(double x1, double y1, double x2, double y2)
{
    return [=](double t) {
        if (t <= 0.0)
            return 0.0;
        if (t >= 1.0)
            return 1.0;
        auto bezier = [](double a, double b, double m) {
            return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
        };
        // Searches for the parameter whose horizontal coordinate is t. This needs x1 and x2 within
        // 0..1, where that coordinate never falls as the parameter grows.
        double low = 0.0, high = 1.0;
        for (int i = 0; i < 60; ++i) {
            const double mid = (low + high) / 2;
            if (bezier(x1, x2, mid) < t)
                low = mid;
            else
                high = mid;
        }
        return bezier(y1, y2, (low + high) / 2);
    };
}

double linear(double t) { return t; }

// These are built during program start-up, so initializers of globals in other source files must
// not rely on them.
const Curve easeInOut = cubic(0.42, 0.0, 0.58, 1.0);
const Curve easeOut = cubic(0.0, 0.0, 0.58, 1.0);
const Curve easeInOutCubic = cubic(0.645, 0.045, 0.355, 1.0);
const Curve emphasizedDecelerate = cubic(0.05, 0.7, 0.1, 1.0);
const Curve legacyDecelerate = cubic(0.0, 0.0, 0.2, 1.0);
const Curve fastOutSlowIn = cubic(0.4, 0.0, 0.2, 1.0);

} // namespace Curves

SpringDescription SpringDescription::withDurationAndBounce(double duration, double bounce)
{
    constexpr double pi = 3.14159265358979323846;
    SpringDescription s;
    s.mass = 1.0;
    // At unit mass, critical damping is 2 * sqrt(stiffness) = 4 * pi / duration, so the damping
    // ratio is 1 - bounce: bounce 0.25 gives 0.75. The duration must be above zero.
    s.stiffness = std::pow(2 * pi / duration, 2);
    s.damping = 4 * pi * (1 - bounce) / duration;
    return s;
}

double SpringDescription::dampingRatio() const { return damping / (2 * std::sqrt(mass * stiffness)); }

SpringSimulation::SpringSimulation(const SpringDescription &spring, double start, double end, double velocity,
                                   Tolerance tolerance)
    : _end(end), _tolerance(tolerance)
{
    const double m = spring.mass, c = spring.damping, k = spring.stiffness;
    const double distance = start - end;
    const double cmk = c * c - 4 * m * k;
    // Rounding seldom leaves an exact zero. Without the margin a critical spring could fall into a
    // branch below and divide by a nearly zero root.
    if (std::abs(cmk) <= 1e-9 * std::max(c * c, 1.0)) {
        _kind = Kind::critical;
        _r1 = -c / (2 * m);
        _c1 = distance;
        _c2 = velocity - _r1 * distance;
    } else if (cmk > 0) {
        _kind = Kind::over;
        _r1 = (-c - std::sqrt(cmk)) / (2 * m);
        _r2 = (-c + std::sqrt(cmk)) / (2 * m);
        // Solves the two start conditions: _c1 + _c2 is the distance, and _c1 * _r1 + _c2 * _r2
        // the velocity.
        _c2 = (velocity - _r1 * distance) / (_r2 - _r1);
        _c1 = distance - _c2;
    } else {
        _kind = Kind::under;
        _w = std::sqrt(4 * m * k - c * c) / (2 * m);
        _r1 = -c / (2 * m);
        _c1 = distance;
        _c2 = (velocity - _r1 * distance) / _w;
    }
}

double SpringSimulation::x(double t) const
{
    switch (_kind) {
    case Kind::critical: return _end + (_c1 + _c2 * t) * std::exp(_r1 * t);
    case Kind::over: return _end + _c1 * std::exp(_r1 * t) + _c2 * std::exp(_r2 * t);
    case Kind::under: return _end + std::exp(_r1 * t) * (_c1 * std::cos(_w * t) + _c2 * std::sin(_w * t));
    }
    return _end;
}

double SpringSimulation::dx(double t) const
{
    switch (_kind) {
    case Kind::critical: {
        const double e = std::exp(_r1 * t);
        return _c2 * e + _r1 * (_c1 + _c2 * t) * e;
    }
    case Kind::over: return _c1 * _r1 * std::exp(_r1 * t) + _c2 * _r2 * std::exp(_r2 * t);
    case Kind::under: {
        const double e = std::exp(_r1 * t);
        return e * ((_r1 * _c1 + _c2 * _w) * std::cos(_w * t) + (_r1 * _c2 - _c1 * _w) * std::sin(_w * t));
    }
    }
    return 0.0;
}

bool SpringSimulation::isDone(double t) const
{
    // Both tests are needed: a swinging spring passes its end at speed, and stands still for an
    // instant at its farthest point.
    return std::abs(x(t) - _end) < _tolerance.distance && std::abs(dx(t)) < _tolerance.velocity;
}

SpringCurve::SpringCurve(const SpringDescription &spring, double seconds)
    : _spring(spring), _seconds(seconds),
      _residual(1.0 - SpringSimulation(spring, 0.0, 1.0, 0.0).x(seconds))
{
}

double SpringCurve::transform(double t) const
{
    if (t <= 0.0)
        return 0.0;
    if (t >= 1.0)
        return 1.0;
    // The gap left at the end is spread in proportion to t, avoiding a final jump. If the spring
    // reaches 0.98, then 0.01 is added at t = 0.5 and 0.02 at the end.
    return SpringSimulation(_spring, 0.0, 1.0, 0.0).x(_seconds * t) + _residual * t;
}
