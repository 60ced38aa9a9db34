#pragma once
// The decisions and geometry of navigation, as plain functions of numbers:
// when a page may be dragged back and how a drag ends, the shared-axis page
// transition's slides and veils at a given progress, the open container's
// fade, progress and rectangles, the keyboard inset a covered page holds,
// the alert dialog's spring and scale, the layout of alert actions and the
// gap an input border cuts for a floating label. The items in this folder
// only apply what these give, so every rule is tested without a window.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace DragBack {

// What decides whether a pointer that goes down may start a drag back.
struct Permission {
    bool isCurrent = false;          // the route is its navigator's top route
    bool isFirst = false;            // the navigator's first route
    bool hasLocalHistory = false;    // back layers are open on it
    bool popVetoed = false;          // a pop scope refuses the pop
    bool animationCompleted = false; // its own entrance has finished
    bool secondaryDismissed = true;  // nothing is pushed over it or popped off it
    bool userGesture = false;        // the navigator reports a gesture in progress
};
bool canDragBack(const Permission &permission);

// The route's animation value after a drag by `delta` page widths (positive:
// toward dismissal); kept inside (0, 1), a NaN gives the upper limit.
double updatedValue(double value, double delta);

// Whether a drag released with `velocity` page widths per second settles
// back (true) or pops (false).
bool settlesBack(bool isCurrent, bool isActive, double velocity, double value);

// Settle and pop run this long, along fastEaseInToSlowEaseOut.
inline constexpr int settleMs = 350;

} // namespace DragBack

namespace DragBackCurve {
// The fast-ease-in, slow-ease-out curve of the drag's settle and pop.
double fastEaseInToSlowEaseOut(double t);
} // namespace DragBackCurve

namespace SharedAxis {

// 0 until 0.2, then ease-out cubic over 0.15..0.55: the arriving page's opacity.
double takeOver(double t);
// Linear 1 to 0 over 0..0.3, 0 from 0.2 on: the leaving page's opacity.
double handBack(double t);
// Ease-out cubic over 0.15..0.55.
double fadeIn(double t);
// Linear 1 to 0 over 0..0.3.
double fadeOut(double t);
// The emphasized slide curve.
double slide(double t);

enum class Status { dismissed, forward, reverse, completed };

// The status a dual transition follows: the animation's own, except that a
// turn from forward to reverse (or back) in mid-flight keeps the previous
// one, so an interrupted transition plays back through the same builder (a
// Back during a push plays the arrival backwards instead of the departure).
Status effectiveStatus(Status last, Status current);

// How one page route draws itself at a moment.
struct Frame {
    // Horizontal offsets in page widths (positive: to the right in
    // left-to-right text): the outer slide (the page's own arrival or
    // departure) and, inside it, the inner slide (pages over it).
    double outerDx = 0, innerDx = 0;
    // Opacities of the two page fades; 0 paints nothing of what they hold.
    double outerOpacity = 1, innerOpacity = 1;
    // Alpha factor (0..1) of the page colour under the moving page, over
    // what lies below it.
    double fillBelow = 0;
    // The page colour between the fades while a page above moves.
    bool middleFill = false;
    // Drag back moves the page by this much (page widths) instead.
    double dragDx = 0;
};

struct Input {
    double primary = 1;                  // the route's own animation
    Status primaryStatus = Status::completed;
    double secondary = 0;                // the animation of the page over it
    Status secondaryStatus = Status::dismissed;
    // The effective statuses of the two (effectiveStatus); none: the
    // animation's own status, as for a transition never turned in flight.
    std::optional<Status> primaryEffective, secondaryEffective;
    bool settledBelow = false;           // the page below is a settled page route
    bool gesture = false;                // the navigator reports a user gesture
    bool dragging = false;               // this route is being dragged back
};
Frame frameOf(const Input &input);

// The pages' transition duration.
inline constexpr int durationMs = 450;

} // namespace SharedAxis

namespace ContainerMotion {

// The page's opacity: 1 when settled; else (v - s) / 0.2 clamped, s = 0.6
// while closing and 0.2 otherwise (NaN gives 1).
double fade(double v, bool settled, bool closing);
// Progress of the rectangle: v at 0 and 1, else fast-out slow-in of v (flipped while closing).
double progress(double v, bool closing);
// The rectangle at `progress` from `closed` (the full area when none) to `full`.
QRectF rectAt(std::optional<QRectF> closed, const QRectF &full, double progress);
// The uniform scale of the closed content inside `current`; none when `closed` has no width.
std::optional<double> closedScale(std::optional<QRectF> closed, const QRectF &current);

inline constexpr int durationMs = 300;

} // namespace ContainerMotion

namespace KeyboardInset {

struct Pair {
    double padding = 0; // bottom view padding
    double inset = 0;   // bottom view inset (the keyboard)
    bool operator==(const Pair &) const = default;
};

// The pair a page holds next, given the live pair; none: follow the live media.
std::optional<Pair> nextHeld(Pair live, std::optional<Pair> held, Pair last, bool focusInside, bool active);

} // namespace KeyboardInset

namespace AlertMotion {

// The alert spring curve (275 ms, no bounce, over 0.404 s of spring time).
double spring(double t);
// The reverse curve: 1 - spring(1 - t).
double springReverse(double t);
// 1.2 at the start of the entry, 1.0 at rest.
double scaleAt(double value);

inline constexpr int durationMs = 404;

} // namespace AlertMotion

namespace AlertLayout {

inline constexpr double gap = 8;

// Children's maximum intrinsic widths (at unbounded height); an unbounded
// `maxWidth` (infinity) takes the widest child.
double widthFor(double maxWidth, const std::vector<double> &intrinsicWidths);
bool sideBySide(double width, const std::vector<double> &intrinsicWidths);
// The width each child is laid out at.
double childWidth(double width, bool sideBySide);

// Positions of children of the given sizes laid out at `width`: side by
// side the first at the start edge and the second at the end edge; stacked
// the children from the second one down, the first at the bottom.
struct Placement {
    std::vector<QPointF> positions;
    QSizeF size;
};
Placement place(double width, const std::vector<QSizeF> &childSizes, bool sideBySide, bool rightToLeft);

} // namespace AlertLayout

namespace InputBorderGeometry {

// The rectangle the border's gap clips out for a floating label; none when
// no gap is cut. `rect` is the border's rectangle, `topRadius` the larger
// vertical radius of its two top corners.
std::optional<QRectF> gapRect(const QRectF &rect, double sideWidth, double topRadius, double gapInset,
                              std::optional<double> gapStart, double gapExtent, double gapPercentage,
                              bool rightToLeft);

} // namespace InputBorderGeometry
