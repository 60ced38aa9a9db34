#pragma once
// The app's colour scheme: the standard colour roles derived from one seed
// colour, plus the app's extra colours (warning, success, destructive,
// scrims), the pure-black dark variant and tone operations on colours.
//
//   ColorScheme scheme = seededColorScheme(Brightness::dark, 0xFF2196F3, ColorStyle::vivid);
//   QRgb page = scheme.get(ColorRole::surface);

#include "enum/enums.h"

#include <QtGui/QRgb>

#include <array>
#include <optional>

// Brightness and ColorStyle (enum/enums.h): light or dark, and how the scheme
// follows the seed.

enum class ColorRole {
    primary, onPrimary, primaryContainer, onPrimaryContainer,
    primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant,
    secondary, onSecondary, secondaryContainer, onSecondaryContainer,
    secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant,
    tertiary, onTertiary, tertiaryContainer, onTertiaryContainer,
    tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant,
    error, onError, errorContainer, onErrorContainer,
    surface, onSurface, surfaceDim, surfaceBright,
    surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest,
    onSurfaceVariant, outline, outlineVariant, shadow, scrim,
    inverseSurface, onInverseSurface, inversePrimary, surfaceTint,
    count_
};
constexpr int kColorRoleCount = static_cast<int>(ColorRole::count_);

const char *colorRoleName(ColorRole role);

struct ColorScheme {
    Brightness brightness = Brightness::light;
    std::array<std::optional<QRgb>, kColorRoleCount> roles{};

    bool isDark() const { return brightness == Brightness::dark; }
    bool has(ColorRole role) const { return roles[static_cast<int>(role)].has_value(); }
    // The role's colour; an unset role reads as the fallback the toolkit
    // uses (surface roles fall back to surface, on-roles to onSurface,
    // shadow and scrim to black).
    QRgb get(ColorRole role) const;
    void set(ColorRole role, QRgb color) { roles[static_cast<int>(role)] = color; }

    bool operator==(const ColorScheme &other) const = default;
};

ColorScheme seededColorScheme(Brightness brightness, QRgb seed, ColorStyle style = ColorStyle::vivid);

// The app's colours beyond the standard roles.
namespace ColorSchemeExtension {
QRgb alertScrim(const ColorScheme &scheme);
QRgb modalScrim(const ColorScheme &scheme);
QRgb warning(const ColorScheme &scheme);
QRgb success(const ColorScheme &scheme);
QRgb destructive(const ColorScheme &scheme);
ColorScheme toPureBlack(const ColorScheme &scheme, bool pureBlack);
} // namespace ColorSchemeExtension

namespace ColorExtension {
double tone(QRgb color);
QRgb shiftTone(QRgb color, double delta); // opaque result
QRgb withOpacity(QRgb color, double opacity);
inline QRgb opacity0(QRgb c) { return withOpacity(c, 0.0); }
inline QRgb opacity10(QRgb c) { return withOpacity(c, 0.1); }
inline QRgb opacity12(QRgb c) { return withOpacity(c, 0.12); }
inline QRgb opacity30(QRgb c) { return withOpacity(c, 0.3); }
inline QRgb opacity60(QRgb c) { return withOpacity(c, 0.6); }
} // namespace ColorExtension
