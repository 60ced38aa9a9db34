#pragma once
// The geometry of a popup growing out of its anchor: the springs of the
// popup route, one frame of the morph (grow, moveX, moveY, platter,
// content) and what a frame paints: the travelling shape, its corner
// radius and the transform that lays the content over it. Also the frame
// the popup returns along when it is dismissed.
//
//   PopupMorphGeometry g{localAnchor, boxSize};
//   auto frame = PopupMotion::frameAt(route.value(), platter);
//   QRectF shape = g.shapeRect(*frame);

#include "ui/motion/animation_controller.h"
#include "ui/theme/context_metrics.h"

#include <QRectF>
#include <QTransform>

#include <optional>

struct PopupMorphFrame {
    double grow = 1, moveX = 1, moveY = 1;
    bool platter = true;
    double content = 1;
    bool operator==(const PopupMorphFrame &) const = default;
};

namespace PopupMotion {
inline constexpr double openSeconds = 0.75;
inline constexpr double dismissSeconds = 0.3;
inline constexpr int forwardMs = 750;
// Reverse: 300 ms when the popup returns into an anchor snapshot, else 200.
int reverseMs(bool hasSnapshot);

// The route's curved views of its linear animation value.
double grow(double t);
double moveX(double t);
double moveY(double t);
double content(double t); // 0.04..0.45, ease-out cubic
// The return springs, 0..1 over the dismissal.
double returnGrow(double v);
double returnX(double v);
double returnY(double v);

// The frame at animation value `t`; none once the popup is fully open.
std::optional<PopupMorphFrame> frameAt(double t, bool platter);

// Whether the morph draws the popup's surface: off once opened or once
// the content has come in, or while a sub-level unfolds; on again while
// returning into a snapshot; a context menu's closing keeps its value.
bool platter(AnimationController::Status status, double t, bool unfolded, bool hasSnapshot, bool current);
} // namespace PopupMotion

struct PopupMorphGeometry {
    QRectF anchor; // in the morph's own coordinates
    QSizeF box;    // the popup content's size

    QRectF boxRect() const { return {QPointF(0, 0), box}; }
    // The travelling shape: the anchor's size grown towards the box's by
    // grow (extrapolated beyond 1), centred by moveX / moveY.
    QRectF shapeRect(const PopupMorphFrame &frame) const;
    // Half the anchor's shortest side towards 24.
    double radius(const PopupMorphFrame &frame) const;
    // Lays the content's box over `shape`: covering it while opening,
    // fitting inside it (`fit`) while returning.
    QTransform contentTransform(const QRectF &shape, bool fit) const;
    // The anchor snapshot keeps its size, centred on the shape.
    QRectF snapshotRect(const QRectF &shape) const;
    // A context menu's closing: scale about the anchor centre (clamped into
    // the box) and the fade alpha (0..255), at closing progress `v`.
    QPointF closePivot() const;
};

namespace PopupMorphPaint {
// Progress of a dismissal that started at value `start`, now at `value`.
double reverseProgress(double value, double start);
// The frame of a popup returning into its snapshot, from `start`.
PopupMorphFrame returning(const std::optional<PopupMorphFrame> &start, double v);
// Scale and alpha (0..255) of a context menu closing without a snapshot.
double closingScale(double v);
int closingAlpha(double v);
// How far the shadows may reach outside the shape.
double shadowExtent(const QList<BoxShadow> &shadows);
} // namespace PopupMorphPaint

// What the morph keeps across frames: the value and frame captured when
// the dismissal starts, so a dismissal mid-opening returns from there.
class PopupMorphReverse {
public:
    void statusChanged(AnimationController::Status status, double value, const std::optional<PopupMorphFrame> &frame);
    double startValue() const { return _startValue; }
    const std::optional<PopupMorphFrame> &startFrame() const { return _startFrame; }
    double progress(double value) const { return PopupMorphPaint::reverseProgress(value, _startValue); }

private:
    double _startValue = 1;
    std::optional<PopupMorphFrame> _startFrame;
};
