#pragma once
// Dynamic colour schemes: five tonal palettes from a source colour (per
// variant) and the standard colour roles read from them at contrast level 0.

#include "color/hct.h"

#include <cstdint>

enum class SchemeVariant { tonalSpot, content, monochrome };

// The standard roles a dynamic scheme defines.
enum class DynamicRole {
    background, surface, surfaceDim, surfaceBright,
    surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest,
    onSurface, surfaceVariant, onSurfaceVariant, inverseSurface, inverseOnSurface,
    outline, outlineVariant, shadow, scrim, surfaceTint,
    primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary,
    secondary, onSecondary, secondaryContainer, onSecondaryContainer,
    tertiary, onTertiary, tertiaryContainer, onTertiaryContainer,
    error, onError, errorContainer, onErrorContainer,
    primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant,
    secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant,
    tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant,
};

struct SchemePalettes {
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant;
};

class DynamicScheme {
public:
    DynamicScheme(const Hct &source, SchemeVariant variant, bool isDark);
    DynamicScheme(const Hct &source, SchemeVariant variant, bool isDark, const SchemePalettes &palettes);

    static SchemePalettes palettesFor(const Hct &source, SchemeVariant variant);

    const Hct &source() const { return _source; }
    SchemeVariant variant() const { return _variant; }
    bool isDark() const { return _isDark; }
    const SchemePalettes &palettes() const { return _palettes; }
    const TonalPalette &errorPalette() const { return _error; }

    // The palette a role reads from, its tone in this scheme, and its colour.
    const TonalPalette &paletteOf(DynamicRole role) const;
    double toneOf(DynamicRole role) const;
    std::uint32_t color(DynamicRole role) const;

private:
    Hct _source;
    SchemeVariant _variant;
    bool _isDark;
    SchemePalettes _palettes;
    TonalPalette _error{25.0, 84.0};
};
