/*
 * Chooses a popup's top-left corner: a corner held in the pin wins, then the placement rule, and
 * the result is clamped into the margins. A freshly chosen corner is stored after clamping, so
 * later layouts with the same inputs start from the place really shown.
 */
#include "ui/popups/popup_placement.h"

#include <algorithm>

namespace {
constexpr double kPopupMargin = 16;
constexpr double kPopupGap = 8;
} // namespace

QMarginsF PopupLayout::margins() const
{
    return insets + QMarginsF(kPopupMargin, kPopupMargin, kPopupMargin, kPopupMargin);
}

bool PopupLayout::placesLike(const PopupLayout &other) const
{
    return anchor == other.anchor && insets == other.insets && placement == other.placement && avoid == other.avoid;
}

QSizeF PopupLayout::maxChildSize(QSizeF available) const
{
    const QMarginsF m = margins();
    // Floored at 0, so a view smaller than its margins yields an empty size, not a negative one.
    return {std::max(available.width() - m.left() - m.right(), 0.0),
            std::max(available.height() - m.top() - m.bottom(), 0.0)};
}

QPointF PopupLayout::position(QSizeF size, QSizeF child, PopupPin &pin) const
{
    const QMarginsF p = margins();
    const double lowestTop = size.height() - p.bottom() - child.height();
    double x = 0;
    double y = 0;
    const std::optional<QPointF> pinned = pin.topRightFor(*this, size);
    if (pinned) {
        // The right edge is what stays put: with the corner at 380, a width of 200 gives x = 180
        // and a width of 250 gives 130.
        x = pinned->x() - child.width();
        y = pinned->y();
    } else if (placement == PopupPlacement::overAnchorEnd) {
        x = anchor.right() - child.width();
        y = anchor.top() - kPopupGap;
    } else {
        x = anchor.left();
        bool placed = false;
        if (avoid) {
            // Above the rectangle is tried first, then below, each with the 8 gap. A top at 300
            // and a height of 200 give y = 92, which fits under a top margin of 16.
            if (avoid->top() - kPopupGap - child.height() >= p.top()) {
                y = avoid->top() - kPopupGap - child.height();
                placed = true;
            } else if (avoid->bottom() + kPopupGap <= lowestTop) {
                y = avoid->bottom() + kPopupGap;
                placed = true;
            }
        }
        if (!placed) {
            // Directly below the anchor, flipping above only if it overflows below and fits above;
            // if neither fits, the clamp decides.
            y = anchor.bottom();
            if (y > lowestTop && anchor.top() - child.height() >= p.top())
                y = anchor.top() - child.height();
        }
    }
    // Over its anchor a popup may reach into the margin as far as its own
    // position puts it, never above the raw inset.
    const double highestTop =
        placement == PopupPlacement::belowPoint ? p.top() : std::max(insets.top(), std::min(p.top(), y));
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp does
    // not allow; an oversized popup then sticks to the left and top limits.
    x = std::clamp(x, p.left(), std::max(p.left(), size.width() - p.right() - child.width()));
    y = std::clamp(y, highestTop, std::max(highestTop, lowestTop));
    if (!pinned)
        pin.hold(*this, size, {x + child.width(), y});
    return {x, y};
}

void PopupPin::hold(const PopupLayout &layout, QSizeF size, QPointF corner)
{
    held = layout;
    heldSize = size;
    topRight = corner;
}

std::optional<QPointF> PopupPin::topRightFor(const PopupLayout &layout, QSizeF size) const
{
    // The popup's own size is left out of the comparison on purpose of the pin: a content change
    // alone keeps the corner.
    if (held && heldSize == size && held->placesLike(layout))
        return topRight;
    return std::nullopt;
}
