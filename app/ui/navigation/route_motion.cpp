/*
 * Turns animation values, statuses and sizes into slides, opacities, rectangles, positions and
 * yes-or-no decisions. No state survives a call apart from constant curves, so callers carry the
 * memory: effectiveStatus is given the last status and nextHeld the held pair. For pages, frameOf
 * picks arrival or departure from the effective statuses and builds one Frame from slide() and the
 * fade functions. ThreePointCubic serves both that slide and the drag's settle curve; the
 * container, keyboard, alert and border namespaces do not depend on each other.
 */
#include "ui/navigation/route_motion.h"

#include "ui/motion/curves.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// span(a, b, curve): the curve over (t - a) / (b - a), limited to 0..1.
double interval(double t, double a, double b, const Curve &curve)
{
    // The clamp holds the curve at its ends outside a..b. For t = 0.35 over 0.15..0.55 the curve
    // is read at 0.2 / 0.4 = 0.5.
    return curve(clamp01((t - a) / (b - a)));
}

const Curve &easeOutCubic()
{
    static const Curve curve = Curves::cubic(0.215, 0.61, 0.355, 1);
    return curve;
}

// A curve made of two cubic Béziers joined at `mid`.
struct ThreePointCubic {
    // Control points in the coordinates of the whole curve; its ends (0, 0) and (1, 1) are
    // implied.
    QPointF a1, b1, mid, a2, b2;
    double operator()(double t) const
    {
        const bool first = t < mid.x();
        const double scaleX = first ? mid.x() : 1.0 - mid.x();
        const double scaleY = first ? mid.y() : 1.0 - mid.y();
        // Each half is stretched to a unit square, evaluated there and scaled back. With mid.x
        // 0.166666, t = 0.083333 reads the first half at 0.5.
        const double scaledT = (t - (first ? 0.0 : mid.x())) / scaleX;
        if (first) {
            return Curves::cubic(a1.x() / scaleX, a1.y() / scaleY, b1.x() / scaleX, b1.y() / scaleY)(scaledT) * scaleY;
        }
        // The second half is also shifted by `mid`: b2 (0.25, 1) with mid (0.166666, 0.4) becomes
        // about (0.1, 1). At t = mid.x it gives mid.y, so the halves meet.
        return Curves::cubic((a2.x() - mid.x()) / scaleX, (a2.y() - mid.y()) / scaleY, (b2.x() - mid.x()) / scaleX,
                             (b2.y() - mid.y()) / scaleY)(scaledT) * scaleY
               + mid.y();
    }
};

} // namespace

namespace DragBack {

bool canDragBack(const Permission &p)
{
    return p.isCurrent && !p.isFirst && !p.hasLocalHistory && !p.popVetoed && p.animationCompleted
           && p.secondaryDismissed && !p.userGesture;
}

double updatedValue(double value, double delta)
{
    const double next = value - delta;
    // std::clamp would pass a NaN through, so it is caught first.
    if (std::isnan(next))
        return 0.999999;
    return std::clamp(next, 0.000001, 0.999999);
}

bool settlesBack(bool isCurrent, bool isActive, double velocity, double value)
{
    if (!isCurrent)
        return isActive;
    // At one page width per second or more the direction alone decides: 1.2 pops even at value
    // 0.9. Slower releases go by position, and exactly 0.5 pops.
    if (std::abs(velocity) >= 1.0)
        return velocity <= 0;
    return value > 0.5;
}

} // namespace DragBack

namespace SharedAxis {

// The curve starts at 0.15 but is hidden until 0.2, so opacity jumps there from 0 to the curve's
// value at 0.125.
double takeOver(double t) { return t < 0.2 ? 0.0 : interval(t, 0.15, 0.55, easeOutCubic()); }

double handBack(double t) { return t >= 0.2 ? 0.0 : 1.0 - clamp01(t / 0.3); }

double fadeIn(double t) { return interval(t, 0.15, 0.55, easeOutCubic()); }

double fadeOut(double t) { return 1.0 - clamp01(t / 0.3); }

double slide(double t)
{
    static const ThreePointCubic emphasized{{0.05, 0}, {0.133333, 0.06}, {0.166666, 0.4}, {0.208333, 0.82}, {0.25, 1}};
    // Gives exact ends and keeps inputs outside 0..1 off the curve.
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    return emphasized(t);
}

namespace {
bool running(Status s) { return s == Status::forward || s == Status::reverse; }
bool goingForward(Status s) { return s == Status::forward || s == Status::completed; }
} // namespace

Status effectiveStatus(Status last, Status current)
{
    // The caller must pass the previous result as `last`. A push turned back reports forward,
    // reverse, dismissed and yields forward, forward, dismissed.
    if (running(current) && running(last) && current != last)
        return last;
    return current;
}

Frame frameOf(const Input &in)
{
    Frame f;
    const double p = clamp01(in.primary);
    if (in.dragging) {
        // The page follows the finger; its own transition stands still.
        f.dragDx = 1.0 - p;
    } else if (goingForward(in.primaryEffective.value_or(in.primaryStatus))) {
        // Arrival: from a quarter width aside and invisible at p = 0 to in place and opaque at 1.
        // A turned push comes through here with p falling.
        f.outerDx = 0.25 * (1.0 - slide(p));
        f.outerOpacity = takeOver(p);
        // The fill hides a page below that does not fade itself: at p = 0.15 fadeOut gives 0.5, so
        // the fill is half opaque. At rest it is 0.
        const double v = in.settledBelow || !running(in.primaryStatus) ? 1.0 : fadeOut(p);
        f.fillBelow = 1.0 - v;
    } else {
        // Departure: r counts up as the primary animation falls. The fill starts full and clears
        // between r = 0.15 and 0.55.
        const double r = 1.0 - p;
        f.outerDx = 0.25 * slide(r);
        f.outerOpacity = handBack(r);
        const double v = in.settledBelow || !running(in.primaryStatus) ? 1.0 : fadeIn(r);
        f.fillBelow = 1.0 - v;
    }
    f.middleFill = running(in.secondaryStatus);
    const double q = clamp01(in.secondary);
    // The reverse of the secondary animation runs forward while the page
    // above leaves, and in reverse while a page is pushed over this one.
    const Status secondary = in.secondaryEffective.value_or(in.secondaryStatus);
    if (secondary == Status::reverse || secondary == Status::dismissed) {
        const double b = 1.0 - q;
        // At rest q = 0, so b = 1 gives no offset and full opacity. During a gesture the motion is
        // linear: q = 0.4 gives -0.1 and 0.6, the same as the other branch, so changing branches
        // then causes no jump.
        f.innerDx = -0.25 * (1.0 - (in.gesture ? b : slide(b)));
        f.innerOpacity = in.gesture ? b : fadeIn(b);
    } else {
        const double c = q;
        f.innerDx = -0.25 * (in.gesture ? c : slide(c));
        f.innerOpacity = in.gesture ? 1.0 - c : fadeOut(c);
    }
    return f;
}

} // namespace SharedAxis

namespace ContainerMotion {

double fade(double v, bool settled, bool closing)
{
    if (settled || std::isnan(v))
        return 1.0;
    // Opening fades in over v 0.2..0.4; closing, with v falling, fades out from 0.8 to 0.6, so v =
    // 0.7 gives 0.5.
    const double s = closing ? 0.6 : 0.2;
    return clamp01((v - s) / 0.2);
}

double progress(double v, bool closing)
{
    if (v <= 0.0 || v >= 1.0)
        return v;
    // Closing applies the curve to the distance already covered, 1 - v, so it eases in time just
    // as opening does.
    return closing ? 1.0 - Curves::fastOutSlowIn(1.0 - v) : Curves::fastOutSlowIn(v);
}

QRectF rectAt(std::optional<QRectF> closed, const QRectF &full, double t)
{
    // Without a closed rectangle both ends are the full area, and the result stays there for any
    // t.
    const QRectF from = closed.value_or(full);
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    return QRectF(QPointF(lerp(from.left(), full.left()), lerp(from.top(), full.top())),
                  QPointF(lerp(from.right(), full.right()), lerp(from.bottom(), full.bottom())));
}

std::optional<double> closedScale(std::optional<QRectF> closed, const QRectF &current)
{
    if (!closed || closed->width() == 0)
        return std::nullopt;
    return current.width() / closed->width();
}

} // namespace ContainerMotion

namespace KeyboardInset {

std::optional<Pair> nextHeld(Pair live, std::optional<Pair> held, Pair last, bool focusInside, bool active)
{
    // With focus inside, the page needs the live keyboard inset, so any hold is dropped.
    if (focusInside)
        return std::nullopt;
    std::optional<Pair> base = held;
    // A page that has just become inactive starts from the last pair it used.
    if (!base && !active)
        base = last;
    // A keyboard above the base is ignored, even once the page is active again: base inset 0 and
    // live 300 keep 0 until the live inset is back to 0.
    if (base && live.inset > base->inset)
        return base;
    // While covered, a live inset at or below the base becomes the new hold, so the hold can
    // shrink but not grow.
    if (!active)
        return live;
    return std::nullopt;
}

} // namespace KeyboardInset

namespace AlertMotion {

namespace {
// Position of the critically damped spring (275 ms) after s seconds.
double position(double s)
{
    const double w = 2 * std::numbers::pi / 0.275;
    return 1.0 - (1.0 + w * s) * std::exp(-w * s);
}
} // namespace

double spring(double t)
{
    constexpr double span = 0.404;
    // The spring reaches only about 0.999 at the end of the span; the linear term spreads the
    // remainder so that spring(1) is 1.
    return position(span * t) + (1.0 - position(span)) * t;
}

double springReverse(double t) { return 1.0 - spring(1.0 - t); }

double scaleAt(double value) { return 1.2 + (1.0 - 1.2) * value; }

} // namespace AlertMotion

namespace AlertLayout {

double widthFor(double maxWidth, const std::vector<double> &widths)
{
    if (std::isfinite(maxWidth))
        return maxWidth;
    double widest = 0;
    for (double w : widths)
        widest = std::max(widest, w);
    return widest;
}

bool sideBySide(double width, const std::vector<double> &widths)
{
    if (widths.size() != 2)
        return false;
    // Both children must fit an equal half: width 280 gives 136 each, and one child of 137 makes
    // them stack.
    const double half = (width - gap) / 2;
    return widths[0] <= half && widths[1] <= half;
}

double childWidth(double width, bool sideBySide) { return sideBySide ? (width - gap) / 2 : width; }

Placement place(double width, const std::vector<QSizeF> &sizes, bool sideBySide, bool rightToLeft)
{
    Placement out;
    out.positions.resize(sizes.size());
    if (sizes.empty()) {
        out.size = QSizeF(width, 0);
        return out;
    }
    // Reads sizes[0] and sizes[1], so the flag may be true only with at least two children; the
    // sideBySide function requires exactly two.
    if (sideBySide) {
        const double height = std::max(sizes[0].height(), sizes[1].height());
        const double startX = 0, endX = width - sizes[1].width();
        const double x0 = rightToLeft ? width - sizes[0].width() : startX;
        const double x1 = rightToLeft ? 0 : endX;
        out.positions[0] = QPointF(x0, (height - sizes[0].height()) / 2);
        out.positions[1] = QPointF(x1, (height - sizes[1].height()) / 2);
        out.size = QSizeF(width, height);
        return out;
    }
    double y = 0;
    // Three children 40 high: the second lies at 0, the third at 48 and the first at 96, for a
    // total height of 136.
    for (size_t i = 1; i < sizes.size(); ++i) {
        out.positions[i] = QPointF(0, y);
        y += sizes[i].height() + gap;
    }
    out.positions[0] = QPointF(0, y);
    y += sizes[0].height();
    out.size = QSizeF(width, y);
    return out;
}

} // namespace AlertLayout

namespace InputBorderGeometry {

std::optional<QRectF> gapRect(const QRectF &rect, double sideWidth, double topRadius, double gapInset,
                              std::optional<double> gapStart, double gapExtent, double gapPercentage,
                              bool rightToLeft)
{
    if (!gapStart || gapExtent <= 0 || gapPercentage == 0)
        return std::nullopt;
    // Half the stroke width inward is the middle of the border line.
    const QRectF inner = rect.adjusted(sideWidth / 2, sideWidth / 2, -sideWidth / 2, -sideWidth / 2);
    // The gap opens with the percentage: extent 50 with inset 4 at 0.5 gives 29.
    const double e = (gapExtent + 2 * gapInset) * gapPercentage;
    // In right-to-left text gapStart is the label's right edge, so the gap grows leftward from it;
    // the limit keeps it from starting left of the inner rectangle.
    const double f = std::max(0.0, rightToLeft ? *gapStart + gapInset - e : *gapStart - gapInset);
    return QRectF(QPointF(inner.left() + f, inner.top() - sideWidth),
                  QPointF(inner.left() + f + e, inner.top() + topRadius + sideWidth));
}

} // namespace InputBorderGeometry

namespace DragBackCurve {
double fastEaseInToSlowEaseOut(double t)
{
    // The halves join at (0.198, 0.541): over 350 ms, more than half the way is covered in about
    // 69 ms.
    static const ThreePointCubic curve{{0.056, 0.024}, {0.108, 0.3085}, {0.198, 0.541}, {0.3655, 1.0}, {0.5465, 0.989}};
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    return curve(t);
}
} // namespace DragBackCurve
