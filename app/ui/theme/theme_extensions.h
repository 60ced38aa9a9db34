#pragma once
// The kit's reshaping of the standard component theme: corner radii and
// continuous-corner shapes per component, the surface colours components
// sit on, the focus ring, the elevated scheme of raised layers (sheets,
// popups) and the colour of the window chrome.

#include "color/color_scheme.h"
#include "ui/theme/surface_level.h"

#include <QRgb>

struct CornerRadii {
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    bool operator==(const CornerRadii &other) const = default;
};

namespace AppRadius {
inline CornerRadii all(double r) { return {r, r, r, r}; }
inline CornerRadii top() { return {28, 28, 0, 0}; }
inline CornerRadii vertical(double top, double bottom) { return {top, top, bottom, bottom}; }
} // namespace AppRadius

// Continuous-corner radii of the kit's components (the shapes pass).
namespace AppShapes {
inline constexpr double card = 16, dialog = 34, snackBar = 4, tooltip = 4, chip = 8, popupMenu = 16, menu = 16,
                        floatingActionButton = 16, navigationIndicator = 1000, progressIndicator = 1000,
                        button = 1000, inputBorderRadius = 16, inputLabelGap = 4;
inline CornerRadii bottomSheet() { return AppRadius::top(); }
// Tooltip fill: #616161 at alpha 230 in a light theme, white at alpha 230 in a dark one.
QRgb tooltipColor(const ColorScheme &scheme);
// Tooltip text: white on the light theme's grey, black on the dark theme's white.
QRgb tooltipTextColor(const ColorScheme &scheme);
} // namespace AppShapes

// Where components sit (the surfaces pass).
struct AppSurfaces {
    QRgb page, card, overlay, raised, divider;
    // The theme's ink colours: the fill of a highlighted (pressed or
    // keyboard-focused) row, and of a row under the pointer.
    QRgb highlight, hover;
    static AppSurfaces of(const ColorScheme &scheme);
    SurfaceLevel overlayLevel;
};

struct BorderSide {
    QRgb color = 0;
    double width = 0;
    double strokeAlign = -1; // -1 inside the edge; 2: standing off outside with a 1-pixel gap
    bool operator==(const BorderSide &other) const = default;
};

// Primary, width 2, inside the edge or standing off it.
BorderSide focusRingSide(const ColorScheme &scheme, bool standsOff = false);

// The window's title bar: surfaceContainerLow in a dark scheme,
// surfaceContainerHighest in a light one (surface when unset).
QRgb chromeSurface(const ColorScheme &scheme);

// Raised layers of a dark scheme: every surface role one card step lighter.
// Light schemes are returned unchanged.
ColorScheme elevated(const ColorScheme &scheme);

// The scheme the application root gives raised layers: the elevated dark
// scheme, or with pure black on, the dark scheme without pure black.
ColorScheme elevatedSchemeFor(const ColorScheme &darkSchemeWithoutPureBlack, bool pureBlack);
