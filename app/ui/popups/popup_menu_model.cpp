/*
 * Works out how a popup menu's levels look and turns pointer positions into row presses. A path of
 * opened rows becomes a chain of levels, the unfold progress gives each its look, and growth and
 * row band shape the visible card. Separately, MenuRowPress keeps one pressed index and one
 * pending hold, reaching rows, timer and clicks through its host's callbacks.
 */
#include "ui/popups/popup_menu_model.h"

#include <algorithm>
#include <utility>

namespace {

double menuLerp(double a, double b, double t) { return a + (b - a) * t; }

constexpr double kRootWidth = 160;
constexpr double kMaxWidth = 280;
constexpr double kLevelPadding = 8;

} // namespace

CommonPopupMenuItem::Trailing CommonPopupMenuItem::trailing() const
{
    if (hasItems())
        return Trailing::chevron;
    return checked.value_or(false) ? Trailing::check : Trailing::none;
}

MenuStep MenuStep::of(int row, std::optional<QRectF> rowRect)
{
    if (!rowRect || rowRect->isEmpty())
        return {row, 0, 0, kRootWidth};
    // The 16 adds 8 on either side, matching the band's inset in MenuCardShape::rect: a row 144
    // wide gives 160.
    return {row, rowRect->top(), rowRect->height(), rowRect->width() + 16};
}

namespace PopupMenuLevels {

// The levels point into root, which must outlive them unchanged. A step naming a missing row, or
// one without sub-items, ends the path there; the root level is always returned.
std::vector<MenuLevel> resolve(const std::vector<CommonPopupMenuItem> &root, const std::vector<MenuStep> &steps)
{
    std::vector<MenuLevel> levels{{&root, nullptr, std::nullopt, 0, kRootWidth, kRootWidth, kMaxWidth}};
    for (const MenuStep &step : steps) {
        const MenuLevel &last = levels.back();
        if (step.row < 0 || step.row >= int(last.items->size()))
            break;
        const CommonPopupMenuItem &item = (*last.items)[size_t(step.row)];
        if (!item.hasItems())
            break;
        const double w = std::max(step.width, last.minWidth);
        // A root row 144 wide at top 50 gives top 42, start width 160, minimum 179.2 and maximum
        // 280.
        levels.push_back({&item.items, &item, step, std::max(step.top - kLevelPadding, 0.0), w, w * 1.12,
                          std::max(w * 1.12, kMaxWidth)});
    }
    return levels;
}

double rowExtent(double textScale) { return 24 + textScale * 18.666666666666664; }

double maxHeight(double textScale) { return rowExtent(textScale) * 7.5 + 2 * kLevelPadding; }

} // namespace PopupMenuLevels

MenuLevelLook MenuLevelLook::of(const MenuLevel &level, int depth, double unfold, double originY)
{
    MenuLevelLook look;
    const double u = std::clamp(unfold, 0.0, 1.0);
    const bool covered = depth > 0;
    const bool opening = !covered && level.step.has_value();
    const double t = opening ? std::min(u / 0.3, 1.0) : 1.0;
    // Counts the covering levels, the front one by its unfolded part: depth 2 at unfold 0.5 gives
    // 1.5, hence scale 0.925, shadow 0.5 and dim 0.3.
    const double c = covered ? depth - 1 + u : 0.0;
    look.scale = std::max(1 - 0.05 * c, 0.0);
    look.pivotY = covered ? originY : 0;
    look.shadowStrength = covered ? std::max(1 - c / 3, 1.0 / 6) : opening ? u : 1.0;
    // Takes the raw unfold, not the clamped u, so an overshoot past 1 carries into the card's
    // shape.
    look.grow = opening ? unfold : 1.0;
    if (opening)
        look.rowBand = std::pair{level.step->height, level.step->top - level.top};
    look.dimAlpha = std::min(0.2 * c, 0.4);
    look.glassStrength = opening ? std::clamp(unfold / 0.35, 0.0, 1.0) : 1.0;
    look.minWidth = menuLerp(level.startWidth, level.minWidth, t);
    look.maxWidth = menuLerp(level.startWidth, level.maxWidth, t);
    return look;
}

QList<BoxShadow> cardShadows(const ColorScheme &scheme, double strength)
{
    const double k = scheme.isDark() ? 3 * strength : strength;
    const QRgb shadow = scheme.get(ColorRole::shadow);
    return {{ColorExtension::withOpacity(shadow, 0.05 * k), QPointF(0, 2), 10, 0},
            {ColorExtension::withOpacity(shadow, 0.04 * k), QPointF(0, 4), 30, 0}};
}

QRectF MenuCardShape::rect() const
{
    const QRectF full(QPointF(0, 0), box);
    if (!rowBand)
        return full;
    // With a 200 by 300 box and a band 40 high at top 8, grow 0.5 spans x 4 to 196 and y 4 to 174.
    const auto [height, top] = *rowBand;
    const double left = menuLerp(8, full.left(), grow);
    const double right = menuLerp(box.width() - 8, full.right(), grow);
    const double t = menuLerp(top, full.top(), grow);
    const double b = menuLerp(top + height, full.bottom(), grow);
    return QRectF(QPointF(left, t), QPointF(right, b));
}

double MenuCardShape::radius() const { return rowBand ? std::max(menuLerp(16, 24, grow), 0.0) : 24.0; }

bool MenuCardShape::isEmpty() const
{
    const QRectF r = rect();
    // The negated comparisons count NaN edges as empty too.
    return !(r.left() < r.right()) || !(r.top() < r.bottom());
}

namespace MenuRows {

// Maps a point on the scaled painting back to the unscaled box: painted from -10 to 210 for a
// width of 200, x 210 becomes 200.
std::optional<QPointF> unpress(QPointF local, const QRectF &paintBounds, QSizeF size)
{
    if (!(size.width() > 0) || !(size.height() > 0) || !(paintBounds.width() > 0) || !(paintBounds.height() > 0))
        return std::nullopt;
    return QPointF((local.x() - paintBounds.left()) * size.width() / paintBounds.width(),
                   (local.y() - paintBounds.top()) * size.height() / paintBounds.height());
}

} // namespace MenuRows

bool MenuRowPress::start(QPointF p)
{
    const MenuRow *row = _host.rowAt(p);
    if (!row)
        return false;
    hold(row);
    return true;
}

void MenuRowPress::hold(const MenuRow *row)
{
    _host.stopHold();
    _holdHandler = nullptr;
    _holdFired = false;
    _pressed = row && row->handler ? std::optional<int>(row->index) : std::nullopt;
    if (row && row->handler && row->holdable) {
        _holdHandler = row->handler;
        _host.startHold(row->index);
    }
}

void MenuRowPress::holdElapsed(int index)
{
    if (_pressed != index || !_holdHandler)
        return;
    // Emptied before the call, so the hold fires once even if the handler re-enters this press.
    auto handler = std::exchange(_holdHandler, nullptr);
    handler();
    _host.click();
    // The highlight moves to the opened level's header, index -1; a slide still over it changes
    // nothing, so _holdFired stays set and the release fires nothing.
    _pressed = -1;
    _holdFired = true;
}

void MenuRowPress::slide(QPointF p)
{
    const MenuRow *row = _host.rowAt(p);
    const std::optional<int> target = row && row->handler ? std::optional<int>(row->index) : std::nullopt;
    if (target == _pressed)
        return;
    if (target)
        _host.click();
    // Restarts the hold for the new row and clears _holdFired, so a release there fires again.
    hold(row);
}

void MenuRowPress::end(QPointF p)
{
    std::function<void()> handler;
    if (!_holdFired) {
        if (const MenuRow *row = _host.rowAt(p))
            handler = row->handler;
    }
    // Resets the press before the handler runs, since the handler may change the menu; the copy
    // above keeps it callable.
    cancel();
    if (handler)
        handler();
}

void MenuRowPress::cancel()
{
    _host.stopHold();
    _holdHandler = nullptr;
    _holdFired = false;
    _pressed.reset();
}

void MenuRowPress::foldEnded(int openingRow)
{
    // The header is gone after folding, so the highlight returns to the row that opened the level.
    if (_pressed == -1)
        _pressed = openingRow;
}

void MenuRowPress::slideCarried(QPointF p)
{
    // Swells once per carried press, held back while the platter is up; rows are tracked
    // meanwhile.
    if (!_swelled && !(_host.platter && _host.platter())) {
        _swelled = true;
        if (_host.swellPress)
            _host.swellPress(p);
    }
    if (_swelled && _host.swellDrag)
        _host.swellDrag(p);
    slide(p);
}

void MenuRowPress::releaseCarried(QPointF p)
{
    _swelled = false;
    if (_host.swellRelease)
        _host.swellRelease();
    end(p);
}

void MenuRowPress::cancelCarried()
{
    _swelled = false;
    if (_host.swellRelease)
        _host.swellRelease();
    cancel();
}
