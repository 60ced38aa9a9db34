/*
 * Stateless calculations for the page scaffold: results depend on the arguments alone. The scrim
 * and reveal functions guard against degenerate sizes and return an empty list or no value when
 * there is nothing to paint or scroll, which callers must check for.
 */
#include "ui/scaffold/scaffold_geometry.h"

#include "ui/motion/curves.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ScaffoldGeometry {

bool isCompactBar(bool mobile, bool inNonPageSheet) { return mobile || inNonPageSheet; }

double edgeSpace(bool compact) { return compact ? 16 : 20; }

// Compact gives 44 + 2 * 16 = 76, otherwise 84.
double appBarLeadingWidth(bool compact) { return barButtonSide + 2 * edgeSpace(compact); }

QList<ScrimStop> scrimOf(double height, const QColor &color, double opacity, double solidFraction, double fadeExtent)
{
    // The negated comparison rejects NaN as well as zero and negative heights.
    if (!(height > 0) || !std::isfinite(height))
        return {};
    // Height 88 with a fade of 16 gives 72 / 88, about 0.82. Height 10 gives -0.6, which is
    // clamped to 0 below.
    const double d = (height - fadeExtent) * solidFraction / height;
    if (!std::isfinite(d))
        return {};
    // A scrim shorter than its fade starts fading at its top.
    const double solid = std::clamp(d, 0.0, 1.0);
    // Replaces the colour's own alpha instead of multiplying it.
    auto at = [&color](double alpha) {
        QColor c = color;
        c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
        return c;
    };
    QList<ScrimStop> stops{{0, at(opacity)}};
    for (int i = 0; i <= 8; ++i) {
        const double t = i / 8.0;
        // The ends bypass the curve so that the fade starts at exactly the full opacity and
        // finishes at exactly 0.
        const double e = (i == 0 || i == 8) ? t : Curves::easeInOut(t);
        stops << ScrimStop{solid + (1 - solid) * t, at((1 - e) * opacity)};
    }
    return stops;
}

std::optional<double> revealOffset(const RevealFacts &f)
{
    const double limit = f.revealTop + f.barHeight;
    // With the bar's bottom at 72 and the control's top at 50, the overlap is 22 and an offset of
    // 100 becomes 78. A list that starts at or below the bar's bottom skips this case.
    const double overlap = limit - f.controlTop;
    const double low = std::min(f.minOffset, f.maxOffset), high = std::max(f.minOffset, f.maxOffset);
    if (overlap > 0 && f.scrollableTop < limit)
        return std::clamp(f.offset - overlap, low, high);
    // Beyond the list's end: what the keyboard's traversal shows of any
    // focused control in a list.
    if (!f.controlBottom || !f.scrollableBottom)
        return std::nullopt;
    const double beyond = *f.controlBottom - *f.scrollableBottom;
    if (!(beyond > 0))
        return std::nullopt;
    // The space the control can rise before it meets the bar or the list's top: 30 beyond the end
    // with 12 of room scrolls by 12.
    const double room = f.controlTop - std::max(limit, f.scrollableTop);
    const double by = std::min(beyond, std::max(0.0, room));
    if (!(by > 0))
        return std::nullopt;
    return std::clamp(f.offset + by, low, high);
}

bool isTouchPlatform(const QString &platform)
{
    const QString p = platform.toLower();
    return p == QLatin1String("android") || p == QLatin1String("ios") || p == QLatin1String("fuchsia");
}

double barClearance(std::optional<double> floatingBarHeight, double topInset)
{
    return std::max(0.0, floatingBarHeight.value_or(0) - topInset);
}

double scrubRateFor(double distance, bool touchPlatform)
{
    if (!touchPlatform)
        return 1;
    static constexpr std::array<double, 4> rates{1.0, 0.5, 0.25, 0.125};
    // Each 48 across moves one rate down: a distance of 100 gives step 2, rate 0.25. A distance
    // that is not finite takes the slowest rate.
    const double steps = std::isfinite(distance) ? std::floor(std::abs(distance) / 48) : 3;
    return rates[size_t(std::clamp(steps, 0.0, 3.0))];
}

ThumbLook thumbLook(const QColor &onSurface, bool dark, double e, double p)
{
    e = std::clamp(e, 0.0, 1.0);
    const double rest = dark ? 0.35 : 0.25, emphasised = dark ? 0.65 : 0.5;
    QColor color = onSurface;
    // In the light theme an emphasis of 0.5 at full presence gives alpha 0.375 and a thickness of
    // 8.
    color.setAlphaF(float((rest + (emphasised - rest) * e) * std::clamp(p, 0.0, 1.0)));
    return {color, 6 + 4 * e};
}

} // namespace ScaffoldGeometry
