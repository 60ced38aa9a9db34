#pragma once
// The kit's popup menu without a window: its items, the levels that
// unfold from rows (resolved afresh from the recorded steps), the look of
// each level for a given unfold progress, the menu card's visible shape
// and shadows, the row under a finger (undoing the elastic press), and the
// row press with its slide, hold and carried press.
//
//   auto levels = PopupMenuLevels::resolve(items, steps);
//   MenuRowPress press(host);   // host finds rows and runs handlers
//   press.start(p); press.slide(q); press.end(q);

#include "color/color_scheme.h"
#include "ui/theme/context_metrics.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct CommonPopupMenuItem {
    QString label; // plain text, one line
    QString icon;  // glyph name, empty for none
    std::function<void()> onPressed;
    bool isDestructive = false;
    std::optional<bool> checked;
    std::vector<CommonPopupMenuItem> items;

    bool hasItems() const { return !items.empty(); }
    // A row without a handler is disabled, unless it opens a level.
    bool enabled() const { return hasItems() || bool(onPressed); }
    // Sub-items win over the check mark.
    enum class Trailing { none, chevron, check };
    Trailing trailing() const;
};

// One opened level, recorded when it opens.
struct MenuStep {
    int row = 0;        // index of the opening row in its level
    double top = 0;     // that row's top in the menu's box
    double height = 0;  // that row's height
    double width = 160; // the row's width + 16, or 160 without a layout

    // The step of a row at `rowRect` (menu coordinates); none when the row
    // or the menu has no laid-out size.
    static MenuStep of(int row, std::optional<QRectF> rowRect);
};

struct MenuLevel {
    const std::vector<CommonPopupMenuItem> *items = nullptr;
    const CommonPopupMenuItem *parent = nullptr;
    std::optional<MenuStep> step;
    double top = 0;
    double startWidth = 160, minWidth = 160, maxWidth = 280;
};

namespace PopupMenuLevels {
// The root level, then one level per step while the chain holds.
std::vector<MenuLevel> resolve(const std::vector<CommonPopupMenuItem> &root, const std::vector<MenuStep> &steps);
double rowExtent(double textScale);
// The root level's height limit; sub-levels have none.
double maxHeight(double textScale);
} // namespace PopupMenuLevels

// One level's card values at unfold progress `unfold` (raw, may overshoot).
struct MenuLevelLook {
    double scale = 1;
    double shadowStrength = 1;
    double grow = 1;
    std::optional<std::pair<double, double>> rowBand; // height, top
    double dimAlpha = 0;
    double glassStrength = 1;
    double minWidth = 160, maxWidth = 280;
    double pivotY = 0; // the scale's pivot on the card's right edge

    // `depth`: levels above this one (0 for the top level); `originY`: for a
    // covered level, the opening step's top minus this level's top.
    static MenuLevelLook of(const MenuLevel &level, int depth, double unfold, double originY = 0);
};

// Shadows of a flat popup card.
QList<BoxShadow> cardShadows(const ColorScheme &scheme, double strength = 1.0);

// The visible part of a menu card.
struct MenuCardShape {
    QSizeF box;
    std::optional<std::pair<double, double>> rowBand; // height, top
    double grow = 1;

    QRectF rect() const;
    double radius() const;
    bool isEmpty() const;
    bool hits(QPointF p) const { return !isEmpty() && rect().contains(p); }
};

// The hit tag of one row.
struct MenuRow {
    int index = 0; // -1 for a level's header
    std::function<void()> handler;
    bool holdable = false;
};

namespace MenuRows {
// A position in the rows' box whose drawing is scaled into `paintBounds`,
// moved back to where the unpressed box has it; none without a size.
std::optional<QPointF> unpress(QPointF local, const QRectF &paintBounds, QSizeF size);
} // namespace MenuRows

// The row press of one menu. The host answers the row under a global
// position and owns the hold timer and the haptic.
class MenuRowPress {
public:
    struct Host {
        std::function<const MenuRow *(QPointF)> rowAt;
        std::function<void(int)> startHold; // start the 400 ms hold timer
        std::function<void()> stopHold;
        std::function<void()> click;        // the selection click
        // The elastic press above the rows, or nothing.
        std::function<void(QPointF)> swellPress, swellDrag;
        std::function<void()> swellRelease;
        std::function<bool()> platter;
    };
    static constexpr int holdMs = 400;

    explicit MenuRowPress(Host host) : _host(std::move(host)) {}

    std::optional<int> pressed() const { return _pressed; }
    bool holdFired() const { return _holdFired; }

    bool start(QPointF p);
    void slide(QPointF p);
    void end(QPointF p);
    void cancel();
    // The hold timer of the row at `index` fired.
    void holdElapsed(int index);
    // After a fold: the header's highlight moves to the row that opened it.
    void foldEnded(int openingRow);
    void setPressed(std::optional<int> index) { _pressed = index; }

    // The press that opened the popup, carried into the menu.
    void slideCarried(QPointF p);
    void releaseCarried(QPointF p);
    void cancelCarried();

private:
    void hold(const MenuRow *row);

    Host _host;
    std::optional<int> _pressed;
    bool _holdFired = false;
    bool _swelled = false;
    std::function<void()> _holdHandler;
};
