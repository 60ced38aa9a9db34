/*
 * Turns a surface depth into a colour of the scheme and gives the next depth down. Callers that
 * want the layer on top of another pass the result of raised back into colorOf, as AppSurfaces::of
 * does.
 */
#include "ui/theme/surface_level.h"

namespace SurfaceLevels {

QRgb colorOf(SurfaceLevel level, const ColorScheme &scheme)
{
    const bool dark = scheme.isDark();
    ColorRole role = ColorRole::surface;
    switch (level) {
    case SurfaceLevel::page: role = dark ? ColorRole::surface : ColorRole::surfaceContainer; break;
    case SurfaceLevel::card: role = dark ? ColorRole::surfaceContainer : ColorRole::surfaceBright; break;
    case SurfaceLevel::block: role = dark ? ColorRole::surfaceContainerHigh : ColorRole::surfaceContainer; break;
    case SurfaceLevel::inset: role = ColorRole::surfaceContainerHighest; break;
    }
    return scheme.has(role) ? scheme.get(role) : scheme.get(ColorRole::surface);
}

SurfaceLevel raised(SurfaceLevel level)
{
    switch (level) {
    case SurfaceLevel::page: return SurfaceLevel::card;
    case SurfaceLevel::card: return SurfaceLevel::block;
    case SurfaceLevel::block:
    case SurfaceLevel::inset: return SurfaceLevel::inset;
    }
    // Reached only by a value outside the enum, such as a cast integer, which counts as the
    // deepest level.
    return SurfaceLevel::inset;
}

} // namespace SurfaceLevels
