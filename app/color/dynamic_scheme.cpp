/*
 * Works out the colour of a role by taking a tone from a palette. specOf describes how a role
 * relates to others: its palette, the background it must stand out from, and a partner to keep
 * apart from. baseTone gives the starting tone, and toneOf corrects it until contrast and distance
 * hold, calling itself for the backgrounds. The two also meet the other way, as some starting
 * tones in the content variant depend on a container's final tone. Nothing here stores a tone, so
 * each request works it out anew.
 */
#include "color/dynamic_scheme.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using R = DynamicRole;

// Says which of the scheme's palettes a role draws from; paletteOf turns it into the palette
// itself.
enum class PaletteKind { primary, secondary, tertiary, neutral, neutralVariant, error };
// Where the first role of a pair stands against the second: nearer to or farther from the
// background, or lighter or darker whatever the brightness. toneOf reduces all four to nearer and
// farther.
enum class Polarity { nearer, farther, lighter, darker };

struct Curve {
    double normal = 0; // value at contrast level 0
};

// Two roles whose tones should lie at least delta apart. With stayTogether, both leave the avoided
// tones 50..59 when either falls there; without it, a farther role that falls there moves alone.
struct DeltaPair {
    R roleA, roleB;
    double delta;
    Polarity polarity;
    bool stayTogether;
};

// The rules for one role. A role with a pair must also have a background, because toneOf reads it
// without checking; the helpers in specOf ensure this by starting from fg. Without a background,
// the starting tone is final.
struct RoleSpec {
    PaletteKind palette = PaletteKind::neutral;
    bool isBackground = false;
    std::optional<R> background;
    std::optional<R> secondBackground;
    double contrast = 0; // desired ratio at contrast level 0 (0: none)
    std::optional<DeltaPair> pair;
};

RoleSpec withPalette(PaletteKind p)
{
    RoleSpec r;
    r.palette = p;
    return r;
}

// The content variant follows the seed closely: its containers take tones from the seed or its
// palettes instead of fixed ones.
bool isFidelity(const DynamicScheme &s) { return s.variant() == SchemeVariant::content; }
bool isMonochrome(const DynamicScheme &s) { return s.variant() == SchemeVariant::monochrome; }

// The neutral surface that is hardest to stand out from: the lightest in dark mode (tone 24) and
// the darkest in light mode (87). Text that is readable on it has at least as much contrast on the
// other neutral surfaces.
R highestSurface(const DynamicScheme &s) { return s.isDark() ? R::surfaceBright : R::surfaceDim; }

// The tone is rounded first, so 59.4 still asks for a light foreground and 59.6 does not.
bool tonePrefersLightForeground(double tone) { return std::lround(tone) < 60; }

// Finds a tone that reaches the ratio against bgTone, trying a lighter and a darker candidate. The
// side that suits the background is taken if it reaches the ratio or does no worse than the other.
// For a background of 30 and a ratio of 4.5, the lighter candidate in the low seventies wins.
double foregroundTone(double bgTone, double ratio)
{
    const double lighterTone = Contrast::lighterUnsafe(bgTone, ratio);
    const double darkerTone = Contrast::darkerUnsafe(bgTone, ratio);
    // Measured again because a candidate may fall short of the ratio when the tone range ends
    // first.
    const double lighterRatio = Contrast::ratioOfTones(lighterTone, bgTone);
    const double darkerRatio = Contrast::ratioOfTones(darkerTone, bgTone);
    if (tonePrefersLightForeground(bgTone)) {
        // When both sides miss the ratio by nearly the same amount, the light one is kept, so that
        // tiny differences do not flip the text from light to dark.
        const bool negligible = std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighterTone : darkerTone;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

// Looks for a tone at which the hue can show the wanted chroma. Hct::from returns a lower chroma
// where the wanted one cannot be displayed, so the tone moves one step at a time in the given
// direction. If the starting tone already reaches the chroma, it is returned as is. Otherwise the
// result is the last tone tried, which may be one step past the peak.
double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone)
{
    double answer = tone;
    Hct closest = Hct::from(hue, chroma, tone);
    if (closest.chroma() < chroma) {
        double chromaPeak = closest.chroma();
        while (closest.chroma() < chroma) {
            answer += byDecreasingTone ? -1.0 : 1.0;
            const Hct potential = Hct::from(hue, chroma, answer);
            // Chroma has begun to fall, so going on in this direction would only lead further from
            // the goal.
            if (chromaPeak > potential.chroma())
                break;
            // Within 0.4 counts as reached; an exact match is unlikely after the conversion to
            // displayable colours.
            if (std::abs(potential.chroma() - chroma) < 0.4)
                break;
            if (std::abs(potential.chroma() - chroma) < std::abs(closest.chroma() - chroma))
                closest = potential;
            chromaPeak = std::max(chromaPeak, potential.chroma());
            // Ends the walk at black or white, where there is no further tone to try.
            if (answer <= 0 || answer >= 100)
                break;
        }
    }
    return answer;
}

// The table of relations between roles. The scheme matters only through highestSurface, which
// depends on brightness. Backgrounds must not lead back to the role itself, or toneOf would never
// return: onPrimary leads to primary, that to a surface, and a surface has no background.
RoleSpec specOf(R role, const DynamicScheme &s)
{
    const R hs = highestSurface(s);
    auto bgRole = [](PaletteKind p) { RoleSpec r; r.palette = p; r.isBackground = true; return r; };
    auto fg = [](PaletteKind p, R bg, double contrast) { RoleSpec r; r.palette = p; r.background = bg; r.contrast = contrast; return r; };
    // An accent such as primary needs 4.5 against the surface, and its container is named as the
    // one nearer to that surface.
    auto accent = [&](PaletteKind p, R container, R self) {
        RoleSpec r = fg(p, hs, 4.5);
        r.isBackground = true;
        r.pair = DeltaPair{container, self, 10, Polarity::nearer, false};
        return r;
    };
    // A ratio of 1.0 is met by any tone, so the surface does not limit a container; only its pair
    // does. The pair is the same one that accent builds, in the same order, so toneOf reaches
    // matching tones whichever of the two roles is asked for.
    auto container = [&](PaletteKind p, R self, R accentRole) {
        RoleSpec r = fg(p, hs, 1.0);
        r.isBackground = true;
        r.pair = DeltaPair{self, accentRole, 10, Polarity::nearer, false};
        return r;
    };
    // Both roles of a fixed pair get the same rules. The first is to be the lighter one in either
    // brightness, so which of them is nearer to the background changes with the mode.
    auto fixed = [&](PaletteKind p, R fixedRole, R dimRole) {
        RoleSpec r = fg(p, hs, 1.0);
        r.isBackground = true;
        r.pair = DeltaPair{fixedRole, dimRole, 10, Polarity::lighter, true};
        return r;
    };
    // Text here may lie on the fixed colour or on its dim form, so it has to reach the contrast
    // against both.
    auto onFixed = [&](PaletteKind p, R dimRole, R fixedRole, double contrast) {
        RoleSpec r = fg(p, dimRole, contrast);
        r.secondBackground = fixedRole;
        return r;
    };
    using P = PaletteKind;
    switch (role) {
    case R::background: case R::surface: case R::surfaceDim: case R::surfaceBright:
    case R::surfaceContainerLowest: case R::surfaceContainerLow: case R::surfaceContainer:
    case R::surfaceContainerHigh: case R::surfaceContainerHighest:
        return bgRole(P::neutral);
    case R::onSurface: return fg(P::neutral, hs, 4.5);
    case R::surfaceVariant: return bgRole(P::neutralVariant);
    case R::onSurfaceVariant: return fg(P::neutralVariant, hs, 3.0);
    // Has no background of its own, so the chain from inverseOnSurface and inversePrimary ends
    // here.
    case R::inverseSurface: return withPalette(P::neutral);
    case R::inverseOnSurface: return fg(P::neutral, R::inverseSurface, 4.5);
    case R::outline: return fg(P::neutralVariant, hs, 1.5);
    case R::outlineVariant: return fg(P::neutralVariant, hs, 1.0);
    case R::shadow: case R::scrim: return withPalette(P::neutral);
    case R::surfaceTint: return bgRole(P::primary);
    case R::primary: return accent(P::primary, R::primaryContainer, R::primary);
    case R::onPrimary: return fg(P::primary, R::primary, 4.5);
    case R::primaryContainer: return container(P::primary, R::primaryContainer, R::primary);
    case R::onPrimaryContainer: return fg(P::primary, R::primaryContainer, 4.5);
    case R::inversePrimary: return fg(P::primary, R::inverseSurface, 4.5);
    case R::secondary: return accent(P::secondary, R::secondaryContainer, R::secondary);
    case R::onSecondary: return fg(P::secondary, R::secondary, 4.5);
    case R::secondaryContainer: return container(P::secondary, R::secondaryContainer, R::secondary);
    case R::onSecondaryContainer: return fg(P::secondary, R::secondaryContainer, 4.5);
    case R::tertiary: return accent(P::tertiary, R::tertiaryContainer, R::tertiary);
    case R::onTertiary: return fg(P::tertiary, R::tertiary, 4.5);
    case R::tertiaryContainer: return container(P::tertiary, R::tertiaryContainer, R::tertiary);
    case R::onTertiaryContainer: return fg(P::tertiary, R::tertiaryContainer, 4.5);
    case R::error: return accent(P::error, R::errorContainer, R::error);
    case R::onError: return fg(P::error, R::error, 4.5);
    case R::errorContainer: return container(P::error, R::errorContainer, R::error);
    case R::onErrorContainer: return fg(P::error, R::errorContainer, 4.5);
    case R::primaryFixed: case R::primaryFixedDim: return fixed(P::primary, R::primaryFixed, R::primaryFixedDim);
    case R::onPrimaryFixed: return onFixed(P::primary, R::primaryFixedDim, R::primaryFixed, 4.5);
    case R::onPrimaryFixedVariant: return onFixed(P::primary, R::primaryFixedDim, R::primaryFixed, 3.0);
    case R::secondaryFixed: case R::secondaryFixedDim: return fixed(P::secondary, R::secondaryFixed, R::secondaryFixedDim);
    case R::onSecondaryFixed: return onFixed(P::secondary, R::secondaryFixedDim, R::secondaryFixed, 4.5);
    case R::onSecondaryFixedVariant: return onFixed(P::secondary, R::secondaryFixedDim, R::secondaryFixed, 3.0);
    case R::tertiaryFixed: case R::tertiaryFixedDim: return fixed(P::tertiary, R::tertiaryFixed, R::tertiaryFixedDim);
    case R::onTertiaryFixed: return onFixed(P::tertiary, R::tertiaryFixedDim, R::tertiaryFixed, 4.5);
    case R::onTertiaryFixedVariant: return onFixed(P::tertiary, R::tertiaryFixedDim, R::tertiaryFixed, 3.0);
    }
    return withPalette(P::neutral);
}

// The role's own tone before contrast adjustments.
double baseTone(R role, const DynamicScheme &s)
{
    const bool dark = s.isDark(), mono = isMonochrome(s), fidelity = isFidelity(s);
    // The dark value comes first: dl(6, 98) is 6 in dark mode and 98 in light.
    auto dl = [dark](double d, double l) { return dark ? d : l; };
    switch (role) {
    case R::background: case R::surface: return dl(6, 98);
    case R::surfaceDim: return dl(6, 87);
    case R::surfaceBright: return dl(24, 98);
    case R::surfaceContainerLowest: return dl(4, 100);
    case R::surfaceContainerLow: return dl(10, 96);
    case R::surfaceContainer: return dl(12, 94);
    case R::surfaceContainerHigh: return dl(17, 92);
    case R::surfaceContainerHighest: return dl(22, 90);
    case R::onSurface: return dl(90, 10);
    case R::surfaceVariant: return dl(30, 90);
    case R::onSurfaceVariant: return dl(80, 30);
    case R::inverseSurface: return dl(90, 20);
    case R::inverseOnSurface: return dl(20, 95);
    case R::outline: return dl(60, 50);
    case R::outlineVariant: return dl(30, 80);
    case R::shadow: case R::scrim: return 0;
    case R::surfaceTint: return dl(80, 40);
    case R::primary: return mono ? dl(100, 0) : dl(80, 40);
    case R::onPrimary: return mono ? dl(10, 90) : dl(20, 100);
    case R::primaryContainer:
        // The content variant gives the container the seed's own tone, so the chosen colour shows
        // there as it is.
        if (fidelity)
            return s.source().tone();
        return mono ? dl(85, 25) : dl(30, 90);
    case R::onPrimaryContainer:
        // Starts from the container's final tone, as the pair rule may have moved it away from its
        // starting tone. This cannot loop, because a container's tone does not depend on the text
        // upon it.
        if (fidelity)
            return foregroundTone(s.toneOf(R::primaryContainer), 4.5);
        return mono ? dl(0, 100) : dl(90, 10);
    case R::inversePrimary: return dl(40, 80);
    case R::secondary: return dl(80, 40);
    case R::onSecondary: return mono ? dl(10, 100) : dl(20, 100);
    case R::secondaryContainer: {
        const double initial = dl(30, 90);
        if (mono)
            return dl(30, 85);
        if (!fidelity)
            return initial;
        const TonalPalette &p = s.palettes().secondary;
        // The walk goes towards the middle tones, where more chroma can be shown: down from 90 in
        // light mode, up from 30 in dark.
        return findDesiredChromaByTone(p.hue(), p.chroma(), initial, !dark);
    }
    case R::onSecondaryContainer:
        if (fidelity)
            return foregroundTone(s.toneOf(R::secondaryContainer), 4.5);
        return dl(90, 10);
    case R::tertiary: return mono ? dl(90, 25) : dl(80, 40);
    case R::onTertiary: return mono ? dl(10, 90) : dl(20, 100);
    case R::tertiaryContainer:
        if (mono)
            return dl(60, 49);
        if (!fidelity)
            return dl(30, 90);
        // The check may change the colour, so the tone is read from its result and not taken
        // straight from the source.
        return DislikeAnalyzer::fixIfDisliked(s.palettes().tertiary.hct(s.source().tone())).tone();
    case R::onTertiaryContainer:
        if (mono)
            return dl(0, 100);
        if (fidelity)
            return foregroundTone(s.toneOf(R::tertiaryContainer), 4.5);
        return dl(90, 10);
    case R::error: return dl(80, 40);
    case R::onError: return dl(20, 100);
    case R::errorContainer: return dl(30, 90);
    case R::onErrorContainer: return dl(90, 10);
    // The fixed roles and the text on them start from the same tone in light and dark; only the
    // monochrome variant differs.
    case R::primaryFixed: return mono ? 40 : 90;
    case R::primaryFixedDim: return mono ? 30 : 80;
    case R::onPrimaryFixed: return mono ? 100 : 10;
    case R::onPrimaryFixedVariant: return mono ? 90 : 30;
    case R::secondaryFixed: return mono ? 80 : 90;
    case R::secondaryFixedDim: return mono ? 70 : 80;
    case R::onSecondaryFixed: return 10;
    case R::onSecondaryFixedVariant: return mono ? 25 : 30;
    case R::tertiaryFixed: return mono ? 40 : 90;
    case R::tertiaryFixedDim: return mono ? 30 : 80;
    case R::onTertiaryFixed: return mono ? 100 : 10;
    case R::onTertiaryFixedVariant: return mono ? 90 : 30;
    }
    return 0;
}

} // namespace

DynamicScheme::DynamicScheme(const Hct &source, SchemeVariant variant, bool isDark)
    : DynamicScheme(source, variant, isDark, palettesFor(source, variant))
{
}

// The palettes must come from the same source and variant. This is not checked, and a mismatch
// would give colours that do not belong to the seed.
DynamicScheme::DynamicScheme(const Hct &source, SchemeVariant variant, bool isDark, const SchemePalettes &palettes)
    : _source(source), _variant(variant), _isDark(isDark), _palettes(palettes)
{
}

SchemePalettes DynamicScheme::palettesFor(const Hct &source, SchemeVariant variant)
{
    const double hue = source.hue(), chroma = source.chroma();
    switch (variant) {
    case SchemeVariant::tonalSpot:
        // Only the hue comes from the seed; the chromas are constants, so a pale and a strong seed
        // of one hue share these palettes. The third hue is turned by 60 degrees and wrapped, so
        // 330 becomes 30.
        return {TonalPalette(hue, 36.0), TonalPalette(hue, 16.0),
                TonalPalette(ColorMath::sanitizeDegrees(hue + 60.0), 24.0), TonalPalette(hue, 6.0),
                TonalPalette(hue, 8.0)};
    case SchemeVariant::content: {
        const Hct tertiary = DislikeAnalyzer::fixIfDisliked(analogousColors(source, 3, 6)[2]);
        // The secondary chroma is the larger of chroma less 32 and half of it: 80 gives 48, while
        // 40 gives 20 instead of 8, so weak seeds keep some colour. The neutrals take an eighth:
        // 80 gives 10, and 14 for the variant.
        return {TonalPalette(hue, chroma), TonalPalette(hue, std::max(chroma - 32.0, chroma * 0.5)),
                TonalPalette(tertiary.hue(), tertiary.chroma()), TonalPalette(hue, chroma / 8.0),
                TonalPalette(hue, chroma / 8.0 + 4.0)};
    }
    case SchemeVariant::monochrome:
        return {TonalPalette(hue, 0.0), TonalPalette(hue, 0.0), TonalPalette(hue, 0.0), TonalPalette(hue, 0.0),
                TonalPalette(hue, 0.0)};
    }
    return {};
}

// The reference points into this scheme, so it must not outlive it. The error palette is held
// apart from the five that palettesFor derives.
const TonalPalette &DynamicScheme::paletteOf(DynamicRole role) const
{
    switch (specOf(role, *this).palette) {
    case PaletteKind::primary: return _palettes.primary;
    case PaletteKind::secondary: return _palettes.secondary;
    case PaletteKind::tertiary: return _palettes.tertiary;
    case PaletteKind::neutral: return _palettes.neutral;
    case PaletteKind::neutralVariant: return _palettes.neutralVariant;
    case PaletteKind::error: return _error;
    }
    return _palettes.neutral;
}

// Gives the final tone of a role. Paired roles are solved together and the one asked for is
// returned; the others are corrected against one background or two. Example: in the light content
// variant with a seed tone of 45, primaryContainer stays at 45 and primary moves from 40 to 35 to
// keep its distance of 10.
double DynamicScheme::toneOf(DynamicRole role) const
{
    const RoleSpec spec = specOf(role, *this);
    if (spec.pair) {
        const DeltaPair &p = *spec.pair;
        const double bgTone = toneOf(*spec.background);
        // In light mode the background is light, so the lighter role is the nearer one; in dark
        // mode it is the darker one.
        const bool aIsNearer = p.polarity == Polarity::nearer || (p.polarity == Polarity::lighter && !_isDark)
                               || (p.polarity == Polarity::darker && _isDark);
        const R nearer = aIsNearer ? p.roleA : p.roleB;
        const R farther = aIsNearer ? p.roleB : p.roleA;
        const bool amNearer = role == nearer;
        // The direction away from the background: up in dark mode, down in light. Multiplying a
        // difference by it makes the gap positive when the farther role lies on the proper side.
        const double expansionDir = _isDark ? 1.0 : -1.0;
        const double nContrast = specOf(nearer, *this).contrast;
        const double fContrast = specOf(farther, *this).contrast;
        const double nInitial = baseTone(nearer, *this);
        // The starting tone is kept if it already has enough contrast, so roles move only when
        // they must.
        double nTone = Contrast::ratioOfTones(bgTone, nInitial) >= nContrast ? nInitial : foregroundTone(bgTone, nContrast);
        const double fInitial = baseTone(farther, *this);
        double fTone = Contrast::ratioOfTones(bgTone, fInitial) >= fContrast ? fInitial : foregroundTone(bgTone, fContrast);
        if ((fTone - nTone) * expansionDir < p.delta) {
            // The farther role moves first. Only when it is stopped at 0 or 100 does the nearer
            // one give way: in light mode, with the nearer at 4, the farther stops at 0 and the
            // nearer moves to 10.
            fTone = std::clamp(nTone + p.delta * expansionDir, 0.0, 100.0);
            if ((fTone - nTone) * expansionDir < p.delta)
                nTone = std::clamp(fTone - p.delta * expansionDir, 0.0, 100.0);
        }
        // Tones 50..59 are avoided: the nearer role moves past them and the
        // farther one keeps its distance.
        auto leaveAwkwardZone = [&] {
            nTone = expansionDir > 0 ? 60 : 49;
            const double pushed = nTone + p.delta * expansionDir;
            fTone = expansionDir > 0 ? std::max(fTone, pushed) : std::min(fTone, pushed);
        };
        // In light mode with the nearer at 54 and the farther at 40, the nearer moves to 49 and
        // the farther to 39, keeping the gap of 10.
        if (50 <= nTone && nTone < 60) {
            leaveAwkwardZone();
        } else if (50 <= fTone && fTone < 60) {
            // Here the nearer role is already outside the range, so moving the farther one alone
            // away from the background only widens the gap.
            if (p.stayTogether)
                leaveAwkwardZone();
            else
                fTone = expansionDir > 0 ? 60 : 49;
        }
        return amNearer ? nTone : fTone;
    }

    double answer = baseTone(role, *this);
    if (!spec.background)
        return answer;
    // Uses the background's final tone, since contrast against its starting tone would mean
    // nothing once the background had moved.
    const double bgTone = toneOf(*spec.background);
    const double desired = spec.contrast;
    if (Contrast::ratioOfTones(bgTone, answer) < desired)
        answer = foregroundTone(bgTone, desired);
    if (spec.isBackground && 50 <= answer && answer < 60)
        answer = Contrast::ratioOfTones(49, bgTone) >= desired ? 49 : 60;
    if (spec.secondBackground) {
        const double bg1 = bgTone, bg2 = toneOf(*spec.secondBackground);
        // Contrast is checked at both ends, as the tone has to work on the lighter and the darker
        // background alike. Tone 10 on backgrounds of 80 and 90 passes and is returned unchanged.
        const double upper = std::max(bg1, bg2), lower = std::min(bg1, bg2);
        if (Contrast::ratioOfTones(upper, answer) >= desired && Contrast::ratioOfTones(lower, answer) >= desired)
            return answer;
        // A tone lighter than the lighter background, or darker than the darker one, by the full
        // ratio also has it against the other. The value -1 marks a side where the ratio cannot be
        // reached.
        const double lightOption = Contrast::lighter(upper, desired);
        const double darkOption = Contrast::darker(lower, desired);
        int available = 0;
        double only = 0;
        if (lightOption != -1) {
            ++available;
            only = lightOption;
        }
        if (darkOption != -1) {
            ++available;
            only = darkOption;
        }
        // If either background calls for light text, the light side is taken, with white when the
        // ratio is out of reach.
        if (tonePrefersLightForeground(bg1) || tonePrefersLightForeground(bg2))
            return lightOption < 0 ? 100 : lightOption;
        // With a single reachable side, that one is used. With both, or neither, the dark side is
        // taken, ending in black if it has no answer.
        if (available == 1)
            return only;
        return darkOption < 0 ? 0 : darkOption;
    }
    return answer;
}

// Hue and chroma come from the role's palette and lightness from toneOf, so a contrast correction
// changes how light the colour is without choosing another palette.
std::uint32_t DynamicScheme::color(DynamicRole role) const
{
    return paletteOf(role).tone(toneOf(role));
}
