/*
 * Computes how a popup travels between its anchor and its final box, as plain functions of the
 * animation value. Size, horizontal and vertical movement each follow their own spring, and the
 * frame they form is turned into a rectangle, a corner radius and a content transform. A dismissal
 * captures the value and frame it starts from, then scales that frame down to nothing along the
 * return springs.
 */
#include "ui/popups/popup_morph.h"

#include "ui/motion/curves.h"

#include <algorithm>
#include <cmath>

namespace {

double morphLerp(double a, double b, double t) { return a + (b - a) * t; }

// Maps the stretch a..b of x to the curve's full run and holds the ends outside it; b must differ
// from a.
double spanOf(double a, double b, const Curve &curve, double x)
{
    return curve(std::clamp((x - a) / (b - a), 0.0, 1.0));
}

enum class PopupSpring { moveY, moveX, grow, returnY, returnX, returnGrow };

const SpringCurve &springOf(PopupSpring which)
{
    // Each made once, on first use.
    static const SpringCurve curves[] = {
        {SpringDescription::withDurationAndBounce(0.34, 0.12), PopupMotion::openSeconds},
        {SpringDescription::withDurationAndBounce(0.52, 0.2), PopupMotion::openSeconds},
        {SpringDescription::withDurationAndBounce(0.5, 0.3), PopupMotion::openSeconds},
        {SpringDescription::withDurationAndBounce(0.29, 0.0), PopupMotion::dismissSeconds},
        {SpringDescription::withDurationAndBounce(0.22, 0.0), PopupMotion::dismissSeconds},
        {SpringDescription::withDurationAndBounce(0.26, 0.0), PopupMotion::dismissSeconds},
    };
    // The enumerator is the index, so the table above must keep the order of PopupSpring.
    return curves[static_cast<int>(which)];
}

const Curve &morphEaseOutCubic()
{
    static const Curve curve = Curves::cubic(0.215, 0.61, 0.355, 1);
    return curve;
}

} // namespace

namespace PopupMotion {

int reverseMs(bool hasSnapshot) { return hasSnapshot ? 300 : 200; }

double moveY(double t) { return springOf(PopupSpring::moveY)(t); }
double moveX(double t) { return springOf(PopupSpring::moveX)(t); }
double grow(double t) { return springOf(PopupSpring::grow)(t); }
double returnY(double v) { return springOf(PopupSpring::returnY)(v); }
double returnX(double v) { return springOf(PopupSpring::returnX)(v); }
double returnGrow(double v) { return springOf(PopupSpring::returnGrow)(v); }
double content(double t) { return spanOf(0.04, 0.45, morphEaseOutCubic(), t); }

// The platter flag is passed through untouched; the other values are derived from t alone.
std::optional<PopupMorphFrame> frameAt(double t, bool platter)
{
    if (t >= 1)
        return std::nullopt;
    return PopupMorphFrame{grow(t), moveX(t), moveY(t), platter, content(t)};
}

bool platter(AnimationController::Status status, double t, bool unfolded, bool hasSnapshot, bool current)
{
    using Status = AnimationController::Status;
    if (status == Status::reverse)
        return hasSnapshot ? true : current;
    // Content reaches 1 at t = 0.45, so the surface is handed over well before the opening ends.
    if (status == Status::completed || content(t) >= 1)
        return false;
    return !unfolded;
}

} // namespace PopupMotion

QRectF PopupMorphGeometry::shapeRect(const PopupMorphFrame &frame) const
{
    const QRectF b = boxRect();
    // Grow may overshoot: from an anchor 40 wide to a box 200 wide, 1.1 gives 216. An undershoot
    // could turn the size negative, hence the floor at 0 below.
    const double w = morphLerp(anchor.width(), b.width(), frame.grow);
    const double h = morphLerp(anchor.height(), b.height(), frame.grow);
    const double cx = morphLerp(anchor.center().x(), b.center().x(), frame.moveX);
    const double cy = morphLerp(anchor.center().y(), b.center().y(), frame.moveY);
    const double width = std::max(w, 0.0);
    const double height = std::max(h, 0.0);
    return {cx - width / 2, cy - height / 2, width, height};
}

double PopupMorphGeometry::radius(const PopupMorphFrame &frame) const
{
    // A 40 by 40 anchor starts as a circle of radius 20 and has 22 at half growth.
    const double start = std::min(anchor.width(), anchor.height()) / 2;
    return std::max(morphLerp(start, 24, frame.grow), 0.0);
}

// Needs a box with non-zero sides, since it divides by both. For a 200 by 300 box over a 100 by 60
// shape the ratios are 0.5 and 0.2: covering takes 0.5, fitting takes 0.2. The steps put the box's
// centre on the shape's centre.
QTransform PopupMorphGeometry::contentTransform(const QRectF &shape, bool fit) const
{
    const double sx = shape.width() / box.width();
    const double sy = shape.height() / box.height();
    const double s = fit ? std::min(sx, sy) : std::max(sx, sy);
    QTransform t;
    t.translate(shape.center().x(), shape.center().y());
    t.scale(s, s);
    t.translate(-box.width() / 2, -box.height() / 2);
    return t;
}

QRectF PopupMorphGeometry::snapshotRect(const QRectF &shape) const
{
    QRectF r(QPointF(0, 0), anchor.size());
    r.moveCenter(shape.center());
    return r;
}

QPointF PopupMorphGeometry::closePivot() const
{
    return {std::clamp(anchor.center().x(), 0.0, box.width()), std::clamp(anchor.center().y(), 0.0, box.height())};
}

namespace PopupMorphPaint {

double reverseProgress(double value, double start)
{
    // Measured against the starting value, so a dismissal begun at 0.6 is half done at 0.3. A
    // start of 0 counts as finished and avoids the division.
    return start > 0 ? std::clamp(1 - value / start, 0.0, 1.0) : 1.0;
}

PopupMorphFrame returning(const std::optional<PopupMorphFrame> &start, double v)
{
    // Without a captured frame the popup was fully open, which equals a frame with every value at
    // 1.
    const PopupMorphFrame s = start.value_or(PopupMorphFrame{1, 1, 1, true, 1});
    // Each value shrinks from where it stood towards 0, the anchor's own place and size. The
    // content is gone by v = 0.5, halfway through the return.
    return {s.grow * (1 - PopupMotion::returnGrow(v)), s.moveX * (1 - PopupMotion::returnX(v)),
            s.moveY * (1 - PopupMotion::returnY(v)), true,
            s.content * (1 - spanOf(0, 0.5, Curves::easeOut, v))};
}

double closingScale(double v) { return morphLerp(1, 0.8, Curves::easeOut(v)); }
int closingAlpha(double v) { return int(std::lround(255 * (1 - Curves::easeOut(v)))); }

double shadowExtent(const QList<BoxShadow> &shadows)
{
    double extent = 0;
    // Three sigmas cover practically all of a Gaussian blur; the offset's length is added whatever
    // its direction, so one extent serves all four sides.
    for (const BoxShadow &s : shadows)
        extent = std::max(extent, 3 * BoxShadows::sigmaOf(s.blur) + std::hypot(s.offset.x(), s.offset.y()));
    return extent;
}

} // namespace PopupMorphPaint

void PopupMorphReverse::statusChanged(AnimationController::Status status, double value,
                                      const std::optional<PopupMorphFrame> &frame)
{
    if (status != AnimationController::Status::reverse)
        return;
    // Captured only on entering reverse; other status changes leave the last capture in place.
    _startValue = value;
    _startFrame = frame;
}
