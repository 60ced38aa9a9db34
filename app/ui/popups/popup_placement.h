#pragma once
// Where a popup stands: laid out once at its own size, then placed over
// its anchor's end edge or at a point, inside the view's safe area with a
// 16 margin. The pin keeps the chosen top-right corner while the popup's
// content changes size, until the anchor, the insets or the layout size
// change.
//
//   PopupPin pin;
//   PopupLayout layout{anchor, insets, PopupPlacement::overAnchorEnd};
//   QPointF topLeft = layout.position(viewSize, popupSize, pin);

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

enum class PopupPlacement {
    overAnchorEnd, // over the anchor, aligned to its end edge
    belowPoint,    // below a point, or beside a rectangle to keep clear of
};

struct PopupPin;

struct PopupLayout {
    QRectF anchor;     // in the coordinates of the popup's layout
    QMarginsF insets;  // the view's padding plus its insets
    PopupPlacement placement = PopupPlacement::overAnchorEnd;
    std::optional<QRectF> avoid;

    // The insets plus the 16 margin on every side.
    QMarginsF margins() const;
    bool placesLike(const PopupLayout &other) const;
    // The largest popup the layout of size `available` lets in.
    QSizeF maxChildSize(QSizeF available) const;
    // The popup's top-left corner in a layout of size `size` for a popup of
    // size `child`; holds the result in `pin` unless the pin decided it.
    QPointF position(QSizeF size, QSizeF child, PopupPin &pin) const;
};

// One per popup for its whole life.
struct PopupPin {
    std::optional<PopupLayout> held;
    QSizeF heldSize{0, 0};
    QPointF topRight{0, 0};

    void hold(const PopupLayout &layout, QSizeF size, QPointF corner);
    // The held corner when `layout` places like the held one in a layout of
    // exactly `size`.
    std::optional<QPointF> topRightFor(const PopupLayout &layout, QSizeF size) const;
};
