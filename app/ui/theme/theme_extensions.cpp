/*
 * Computes component colours, the focus ring and the elevated scheme from a ColorScheme passed in,
 * keeping no state between calls. Surface colours go through SurfaceLevels, so a change to its
 * role table also moves overlays and the tone step that elevated applies.
 */
#include "ui/theme/theme_extensions.h"

namespace AppShapes {

QRgb tooltipColor(const ColorScheme &scheme)
{
    return scheme.isDark() ? qRgba(255, 255, 255, 230) : qRgba(0x61, 0x61, 0x61, 230);
}

QRgb tooltipTextColor(const ColorScheme &scheme) { return scheme.isDark() ? qRgb(0, 0, 0) : qRgb(255, 255, 255); }

} // namespace AppShapes

AppSurfaces AppSurfaces::of(const ColorScheme &scheme)
{
    AppSurfaces s{};
    s.page = SurfaceLevels::colorOf(SurfaceLevel::page, scheme);
    s.card = SurfaceLevels::colorOf(SurfaceLevel::card, scheme);
    // In a dark scheme the overlay is block and raised gives inset; in a light one the overlay is
    // card and raised gives block.
    s.overlayLevel = scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card;
    s.overlay = SurfaceLevels::colorOf(s.overlayLevel, scheme);
    s.raised = SurfaceLevels::colorOf(SurfaceLevels::raised(s.overlayLevel), scheme);
    s.divider = ColorExtension::withOpacity(scheme.get(ColorRole::onSurface), 0.14);
    s.highlight = ColorExtension::withOpacity(scheme.get(ColorRole::onSurface), 0.08);
    s.hover = ColorExtension::withOpacity(scheme.get(ColorRole::onSurface), 0.04);
    return s;
}

BorderSide focusRingSide(const ColorScheme &scheme, bool standsOff)
{
    return {scheme.get(ColorRole::primary), 2.0, standsOff ? 2.0 : -1.0};
}

QRgb chromeSurface(const ColorScheme &scheme)
{
    const ColorRole role = scheme.isDark() ? ColorRole::surfaceContainerLow : ColorRole::surfaceContainerHighest;
    return scheme.has(role) ? scheme.get(role) : scheme.get(ColorRole::surface);
}

ColorScheme elevated(const ColorScheme &scheme)
{
    if (!scheme.isDark())
        return scheme;
    // The step is measured from this scheme: with a page of tone 6 and a card of tone 12, d is 6,
    // and each role below moves up by 6.
    const double d = ColorExtension::tone(SurfaceLevels::colorOf(SurfaceLevel::card, scheme))
                     - ColorExtension::tone(SurfaceLevels::colorOf(SurfaceLevel::page, scheme));
    ColorScheme out = scheme;
    for (ColorRole role : {ColorRole::surface, ColorRole::surfaceDim, ColorRole::surfaceBright,
                           ColorRole::surfaceContainerLowest, ColorRole::surfaceContainerLow,
                           ColorRole::surfaceContainer, ColorRole::surfaceContainerHigh,
                           ColorRole::surfaceContainerHighest}) {
        // Reads from the original scheme, not from out: surface is shifted first in the loop, so
        // an unset role falling back to out's surface would be shifted twice.
        const QRgb from = scheme.has(role) ? scheme.get(role) : scheme.get(ColorRole::surface);
        out.set(role, ColorExtension::shiftTone(from, d));
    }
    return out;
}

ColorScheme elevatedSchemeFor(const ColorScheme &darkSchemeWithoutPureBlack, bool pureBlack)
{
    return pureBlack ? darkSchemeWithoutPureBlack : elevated(darkSchemeWithoutPureBlack);
}
