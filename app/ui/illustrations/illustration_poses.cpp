/*
 * Computes the complete pose of an illustration from an entrance and one animation value, without
 * keeping any state between calls except the cached curves. Each entrance cuts the value into
 * overlapping windows, eases the progress inside each one and blends from a start value to the
 * resting value. Turns and offsets are multiplied by one minus the progress, so they vanish as
 * their window ends.
 */
#include "ui/illustrations/illustration_poses.h"

#include "ui/motion/curves.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace IllustrationPoses {

namespace {

const Curve &backCurve()
{
    // The 1.275 control point carries the curve above 1 before it settles, which gives the
    // overshoot.
    static const Curve c = Curves::cubic(0.175, 0.885, 0.32, 1.275);
    return c;
}
const Curve &outCubicCurve()
{
    static const Curve c = Curves::cubic(0.215, 0.61, 0.355, 1);
    return c;
}

// k is not clamped, so an overshooting ease passes the target: from 0.6 to 1 with k = 1.1 gives
// 1.04.
double lerp(double u, double v, double k) { return u + (v - u) * k; }

// curve((t - a) / (b - a)) with the argument clamped to 0..1.
double phase(double t, double a, double b, const std::function<double(double)> &curve = {})
{
    // Outside its window a part holds its start or end value. For t = 0.3 in the window 0.1 to
    // 0.55, k is 0.44. b must be greater than a.
    const double k = std::clamp((t - a) / (b - a), 0.0, 1.0);
    return curve ? curve(k) : k;
}

IllustrationPose spin(double t)
{
    IllustrationPose pose;
    const double b = phase(t, 0.08, 0.75, easeOutBack);
    pose.back = {1, 1, lerp(0.6, 1, b), -(M_PI / 3) * (1 - b)};
    const double f = phase(t, 0, 0.65, easeOutBack);
    pose.front = {1, 1, lerp(0.6, 1, f), -(M_PI / 3) * (1 - f)};
    // Once the glyph has reached full size at 0.55, the sine adds a pulse that peaks at 1.08 at t
    // = 0.7 and is gone by 0.85.
    pose.glyph.scale = lerp(0.5, 1, phase(t, 0.1, 0.55, easeOutBack)) + 0.08 * std::sin(M_PI * phase(t, 0.55, 0.85));
    pose.glyph.fill = phase(t, 0.2, 0.6, easeInOutCubic);
    pose.glyph.opacity = phase(t, 0.1, 0.3);
    pose.glyph.offset = 0;
    for (int i = 0; i < 3; ++i) {
        // Each accent starts 0.08 after the one before, and the ring ends last, at 0.91.
        const double s = phase(t, 0.4 + 0.08 * i, 0.75 + 0.08 * i, easeOutBack);
        pose.accents[i] = {lerp(0.7, 1, s), 0, s, -(M_PI / 4) * (1 - s)};
    }
    return pose;
}

IllustrationPose morph(double t)
{
    IllustrationPose pose;
    const double mb = phase(t, 0.15, 0.8, easeInOutCubic);
    // One progress drives both the morph and the quarter turn, so the shape is complete just as it
    // stops turning.
    pose.back = {1, mb, lerp(0.5, 1, phase(t, 0.15, 0.65, easeOutBack)), (M_PI / 2) * (1 - mb)};
    const double mf = phase(t, 0.05, 0.65, easeInOutCubic);
    pose.front = {1, mf, lerp(0.5, 1, phase(t, 0.05, 0.55, easeOutBack)), (M_PI / 2) * (1 - mf)};
    const double q = phase(t, 0.2, 0.6, easeOutBack);
    pose.glyph.scale = lerp(0.8, 1, q);
    // The glyph rises from below, and the overshoot of q lifts it slightly past its place before
    // it settles.
    pose.glyph.offset = 0.14 * (1 - q);
    pose.glyph.fill = phase(t, 0.3, 0.7, easeInOutCubic);
    pose.glyph.opacity = phase(t, 0.2, 0.35);
    for (int i = 0; i < 3; ++i) {
        // The order is reversed here: the ring starts at 0.45 and the blob last, at 0.59.
        const double a = 0.45 + 0.07 * (2 - i);
        const double s = phase(t, a, a + 0.3, easeOutBack);
        pose.accents[i] = {1, 0, s, -(M_PI / 2) * (1 - s)};
    }
    return pose;
}

IllustrationPose orbit(double t)
{
    IllustrationPose pose;
    const double d = phase(t, 0.2, 0.75, easeOutCubic);
    // 0.84 * 6/7 = 0.72, so the back shape starts at the front's resting size and spreads out from
    // behind it.
    pose.back = {d, 1, lerp(6.0 / 7.0, 1, d), 0};
    const double e = phase(t, 0, 0.6, [](double k) { return elasticOut(k, 0.6); });
    pose.front = {1, 1, lerp(0.3, 1, e), 0};
    pose.glyph.scale = phase(t, 0.15, 0.7, [](double k) { return elasticOut(k, 0.5); });
    pose.glyph.fill = phase(t, 0.3, 0.7, easeInOutCubic);
    pose.glyph.opacity = phase(t, 0.15, 0.25);
    pose.glyph.offset = 0;
    for (int i = 0; i < 3; ++i) {
        const double a = 0.3 + 0.1 * i;
        const double p = phase(t, a, a + 0.4, easeOutCubic);
        // Accents swing in through 126 degrees while moving outwards, and reach full size before
        // they stop.
        pose.accents[i] = {lerp(0.55, 1, p), -0.7 * M_PI * (1 - p), phase(t, a, a + 0.3, easeOutBack),
                           -(M_PI / 2) * (1 - p)};
    }
    return pose;
}

} // namespace

double easeOutBack(double t) { return backCurve()(t); }
double easeOutCubic(double t) { return outCubicCurve()(t); }
double easeInOutCubic(double t) { return Curves::easeInOutCubic(t); }

double elasticOut(double t, double period)
{
    // The formula does not land exactly on 1 (period 0.6 gives about 1.0005 at t = 1), so the ends
    // are pinned to keep the resting pose exact.
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    return std::pow(2.0, -10 * t) * std::sin((t - period / 4) * 2 * M_PI / period) + 1;
}

IllustrationPose at(IllustrationEntrance entrance, double t)
{
    switch (entrance) {
    case IllustrationEntrance::spin:
        return spin(t);
    case IllustrationEntrance::morph:
        return morph(t);
    case IllustrationEntrance::orbit:
        return orbit(t);
    }
    // A value outside the enum gets the default pose, which is the resting one.
    return {};
}

} // namespace IllustrationPoses
