/*
 * Fades a subtree through the item's own opacity and visibility, reads an inherited glass flag
 * from the nearest scope, and dresses a pane as a button background.
 */
#include "ui/glass/liquid_glass_fade.h"

#include "ui/glass/liquid_glass_items.h"
#include "ui/inherited_scope.h"

#include <algorithm>
#include <cmath>

LiquidGlassFade::LiquidGlassFade(QQuickItem *parent) : QQuickItem(parent) {}

int LiquidGlassFade::alphaOf(double value)
{
    // std::clamp lets NaN through and rounding it gives no defined number, so it leaves here.
    if (std::isnan(value))
        return 0;
    return int(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

void LiquidGlassFade::setValue(double value)
{
    if (value == _value)
        return;
    _value = value;
    _alpha = alphaOf(value);
    // The rounded alpha decides: 0.001 becomes 0 and hides the item too.
    setOpacity(_alpha / 255.0);
    setVisible(_alpha != 0);
    Q_EMIT valueChanged();
}

void GlassButtons::setGlass(bool glass)
{
    if (glass == _glass)
        return;
    _glass = glass;
    Q_EMIT glassChanged();
}

bool GlassButtons::glassOf(const QQuickItem *item)
{
    const auto *scope = nearestScope<GlassButtons>(item);
    return scope && scope->glass();
}

void GlassButtonStyle::applyTo(LiquidGlass &background, ButtonStates states) const
{
    if (styleFor)
        background.setStyle(styleFor(states));
    background.setShadows(QList<BoxShadow>{});
    background.setPressed(states.testFlag(ButtonState::pressed));
}
