#pragma once
// The page scaffold's numbers without a window: the bar's sizes by its
// form, the floating header's scrim (solid over the bar, eased to nothing
// below it), the scroll that brings a keyboard-focused control out from
// under the floating bar, and the scroll bar's clearance, scrub rate and
// thumb look.
//
//   QList<ScrimStop> stops = ScaffoldGeometry::scrimOf(88, Qt::white, 1, 1, 16);
//   std::optional<double> y = ScaffoldGeometry::revealOffset(facts);

#include <QColor>
#include <QList>

#include <optional>

struct ScrimStop {
    double position = 0; // 0 top .. 1 bottom
    QColor color;
    bool operator==(const ScrimStop &) const = default;
};

namespace ScaffoldGeometry {
inline constexpr double pageBarHeight = 72;
inline constexpr double compactBarHeight = 48;
// The compact bar with its tool bar's gaps: what the body keeps clear of.
inline constexpr double compactToolBarHeight = 68;
inline constexpr double pageFadeExtent = 16;
// The docked search pill (48) with its bottom margin (16).
inline constexpr double dockedSearchInset = 64;
inline constexpr int searchMaxLength = 256;
inline constexpr double barButtonSide = 44; // the bar size of the tonal buttons

// The bar is compact in the mobile layout and inside any sheet that is not a page.
bool isCompactBar(bool mobile, bool inNonPageSheet);
// The space at the bar's ends: 16 compact, else 20.
double edgeSpace(bool compact);
// The bar's leading slot: the bar button with the edge space on both sides.
double appBarLeadingWidth(bool compact);

// The scrim's gradient for a scrim `height` tall: solid `color` at `opacity`
// over (height - fadeExtent) * solidFraction, then nine eased stops to
// transparent. Empty (no scrim) when the height leaves no room for stops.
QList<ScrimStop> scrimOf(double height, const QColor &color, double opacity, double solidFraction,
                         double fadeExtent);

// What the focus reveal knows, in window coordinates.
struct RevealFacts {
    double revealTop = 0; // the reveal's own top
    double barHeight = 0;
    double controlTop = 0;    // the focused control's top
    double scrollableTop = 0; // the list's top
    // The control's and the list's bottom; a control reached by the keyboard
    // beyond the list's end is brought into view too.
    std::optional<double> controlBottom, scrollableBottom;
    double offset = 0;        // the list's content position
    double minOffset = 0, maxOffset = 0;
};
// The list's new content position, or none when the control shows already:
// a control under the bar comes out just below it; one beyond the list's end
// comes up until its bottom meets that end (its top never going under the
// bar or above the list).
std::optional<double> revealOffset(const RevealFacts &facts);

// Android, iOS and Fuchsia ("android", "ios", "fuchsia"; Qt's names as well).
bool isTouchPlatform(const QString &platform);
// How far a scroll bar's track keeps clear of a floating bar, beyond the top inset.
double barClearance(std::optional<double> floatingBarHeight, double topInset);
// The thumb's speed while its finger is `distance` across the bar from the press point.
double scrubRateFor(double distance, bool touchPlatform);

struct ThumbLook {
    QColor color;
    double thickness = 6;
};
// The thumb at emphasis `e` (0 at rest, 1 hovered or dragged) and presence `p`.
ThumbLook thumbLook(const QColor &onSurface, bool dark, double e, double p);
} // namespace ScaffoldGeometry
