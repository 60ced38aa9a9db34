/*
 * Computes page insets, list text styles and dock shadows purely from the caller's arguments, and
 * passes a text Measure down the item tree. MeasureScope holds the one piece of state, a shared
 * Measure that setMeasure replaces and that items look up through of.
 */
#include "ui/theme/context_metrics.h"

namespace ContextMetrics {

double appBarInset(std::optional<double> floatingBarHeight, bool inCompactSheet, double topSafeInset)
{
    if (floatingBarHeight)
        return *floatingBarHeight;
    if (inCompactSheet)
        return 68;
    return topSafeInset + 72;
}

double contentTopPadding(std::optional<double> topInset, std::optional<double> floatingBarHeight,
                         bool inCompactSheet, double topSafeInset)
{
    if (topInset)
        return *topInset;
    // Tested before the floating bar, the reverse of appBarInset, so a bar inside a compact sheet
    // still gives 68 here.
    if (inCompactSheet)
        return 68;
    // With a safe inset of 24 and no bar this is 24 + 72 + 12 = 108.
    return appBarInset(floatingBarHeight, inCompactSheet, topSafeInset) + 12;
}

namespace {
TextStyle colored(TextStyle style, QRgb color)
{
    style.color = color;
    return style;
}
} // namespace

TextStyle listTitleStyle(const TextTheme &theme, const ColorScheme &scheme)
{
    return colored(AppTextStyle::of(theme, AppTextStyle::body), scheme.get(ColorRole::onSurface));
}

TextStyle listSubtitleStyle(const TextTheme &theme, const ColorScheme &scheme)
{
    return colored(AppTextStyle::of(theme, AppTextStyle::subheadline), scheme.get(ColorRole::onSurfaceVariant));
}

TextStyle listCaptionStyle(const TextTheme &theme, const ColorScheme &scheme)
{
    return colored(AppTextStyle::of(theme, AppTextStyle::footnote), scheme.get(ColorRole::onSurfaceVariant));
}

} // namespace ContextMetrics

QList<BoxShadow> dockShadows(const ColorScheme &scheme)
{
    // A dark scheme triples the opacities, from 0.08 and 0.04 to 0.24 and 0.12.
    const double m = scheme.isDark() ? 3 : 1;
    const QRgb shadow = scheme.get(ColorRole::shadow);
    return {{ColorExtension::withOpacity(shadow, 0.08 * m), QPointF(0, 8), 24},
            {ColorExtension::withOpacity(shadow, 0.04 * m), QPointF(0, 1), 3}};
}

QList<BoxShadow> dockGlassShadows(const ColorScheme &scheme)
{
    return {{ColorExtension::withOpacity(scheme.get(ColorRole::shadow), 0.013), QPointF(0, 6.5), 3.8}};
}

void MeasureScope::setMeasure(std::shared_ptr<Measure> measure)
{
    // Compares pointers, so a new Measure object with equal contents still emits the signal.
    if (measure == _measure)
        return;
    _measure = std::move(measure);
    Q_EMIT measureChanged();
}

std::shared_ptr<Measure> MeasureScope::of(const QQuickItem *item)
{
    // No connection is made here; a caller that must track later changes has to connect to
    // measureChanged itself.
    const MeasureScope *scope = nearestScope<MeasureScope>(item);
    return scope ? scope->measure() : nullptr;
}
