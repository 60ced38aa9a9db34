#pragma once
// The app's colour scheme: the standard colour roles derived from one seed
// colour, plus the app's extra colours (warning, success, destructive,
// scrims), the pure-black dark variant and tone operations on colours.
//
//   ColorScheme scheme = seededColorScheme(Brightness::dark, 0xFF2196F3, ColorStyle::vivid);
//   std::uint32_t page = scheme.get(ColorRole::surface); // ARGB, as QRgb

#include "color/argb.h"
#include "enum/enums.h"

#include <array>
#include <cstdint>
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
    std::array<std::optional<std::uint32_t>, kColorRoleCount> roles{};

    bool isDark() const { return brightness == Brightness::dark; }
    bool has(ColorRole role) const { return roles[static_cast<int>(role)].has_value(); }
    // The role's colour; an unset role reads as the fallback the toolkit
    // uses (surface roles fall back to surface, on-roles to onSurface,
    // shadow and scrim to black).
    std::uint32_t get(ColorRole role) const;
    void set(ColorRole role, std::uint32_t color) { roles[static_cast<int>(role)] = color; }

    bool operator==(const ColorScheme &other) const = default;
};

ColorScheme seededColorScheme(Brightness brightness, std::uint32_t seed, ColorStyle style = ColorStyle::vivid);
// Builds the schemes of `seed` for both brightnesses on a worker thread, so
// that the first theme of the window finds them built (a scheme takes tens
// of milliseconds or more); one asked for meanwhile waits for its build.
void prewarmSeededColorSchemes(std::uint32_t seed, ColorStyle style = ColorStyle::vivid);
// The seed of the kit's own light scheme, which items outside any theme
// scope show (and read while they are being made); prewarmed the same way.
inline constexpr std::uint32_t kitSeedColor = 0xFF2196F3;
void prewarmKitColorScheme();

// The app's colours beyond the standard roles.
namespace ColorSchemeExtension {
std::uint32_t alertScrim(const ColorScheme &scheme);
std::uint32_t modalScrim(const ColorScheme &scheme);
std::uint32_t warning(const ColorScheme &scheme);
std::uint32_t success(const ColorScheme &scheme);
std::uint32_t destructive(const ColorScheme &scheme);
ColorScheme toPureBlack(const ColorScheme &scheme, bool pureBlack);
} // namespace ColorSchemeExtension

namespace ColorExtension {
double tone(std::uint32_t color);
std::uint32_t shiftTone(std::uint32_t color, double delta); // opaque result
std::uint32_t withOpacity(std::uint32_t color, double opacity);
inline std::uint32_t opacity0(std::uint32_t c) { return withOpacity(c, 0.0); }
inline std::uint32_t opacity10(std::uint32_t c) { return withOpacity(c, 0.1); }
inline std::uint32_t opacity12(std::uint32_t c) { return withOpacity(c, 0.12); }
inline std::uint32_t opacity30(std::uint32_t c) { return withOpacity(c, 0.3); }
inline std::uint32_t opacity60(std::uint32_t c) { return withOpacity(c, 0.6); }
} // namespace ColorExtension
