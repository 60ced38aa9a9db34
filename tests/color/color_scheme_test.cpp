/*
 * Checks colour conversion between ARGB and hue, chroma and tone, and the colour schemes built on
 * it. Most tests make or pick a seed colour, pass it to seededColorScheme with a brightness and
 * often a style, then read roles back and measure their hue, chroma or tone. Exact comparisons are
 * used where a colour is fixed, and tolerances where a measured value has passed through 8-bit
 * channels, which cannot hold each tone or hue precisely. The last tests cover the helpers that
 * derive scrims, status colours, pure black surfaces and shifted tones.
 */
#include "color/color_scheme.h"
#include "color/dynamic_scheme.h"
#include "color/hct.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using CR = ColorRole;

// The colour returned can differ slightly from the request through rounding, and its chroma is
// lower if sRGB cannot show it. Tests that need precise values therefore measure the seed again.
std::uint32_t seedOfTone(double hue, double chroma, double tone) { return Hct::from(hue, chroma, tone).toArgb(); }

TEST(Hct, RoundTripsAndKeepsHueChromaTone)
{
    // Four saturated colours plus black and white, the two ends where there is no chroma to
    // preserve. One step per channel is allowed for rounding.
    for (std::uint32_t c : {0xFF2196F3u, 0xFFFF9800u, 0xFF4CAF50u, 0xFF9C27B0u, 0xFF000000u, 0xFFFFFFFFu}) {
        const Hct h = Hct::fromArgb(c);
        const Hct back = Hct::from(h.hue(), h.chroma(), h.tone());
        EXPECT_NEAR(Argb::red(back.toArgb()), Argb::red(c), 1) << std::hex << c;
        EXPECT_NEAR(Argb::green(back.toArgb()), Argb::green(c), 1) << std::hex << c;
        EXPECT_NEAR(Argb::blue(back.toArgb()), Argb::blue(c), 1) << std::hex << c;
    }
    // Out-of-gamut requests keep hue and tone and lower the chroma.
    const Hct clipped = Hct::from(120, 200, 50);
    EXPECT_NEAR(clipped.tone(), 50, 0.5);
    EXPECT_NEAR(clipped.hue(), 120, 2.0);
    EXPECT_LT(clipped.chroma(), 200);
    // The lower bound rejects a solver that answers an impossible chroma by dropping to grey,
    // which would still satisfy the upper bound.
    EXPECT_GT(clipped.chroma(), 40);
    // Known anchor: pure blue has CAM16 hue ~282.8, chroma ~87.2, tone ~32.3.
    const Hct blue = Hct::fromArgb(0xFF0000FF);
    EXPECT_NEAR(blue.hue(), 282.79, 0.1);
    EXPECT_NEAR(blue.chroma(), 87.23, 0.1);
    EXPECT_NEAR(blue.tone(), 32.30, 0.1);
}

TEST(Hct, TonalPaletteTonesMatchTone)
{
    const TonalPalette p(260, 36);
    for (double tone : {0.0, 10.0, 40.0, 90.0, 100.0})
        EXPECT_NEAR(ColorMath::lstarFromArgb(p.tone(tone)), tone, 0.6) << tone;
    // At tones 100 and 0 sRGB has just white and black, so the palette's chroma of 36 must vanish
    // and the result can be compared exactly.
    EXPECT_EQ(p.tone(100), 0xFFFFFFFFu);
    EXPECT_EQ(p.tone(0), 0xFF000000u);
}

// Exact colours across the regions the solver searches differently: in and
// out of sRGB, very dark saturated requests (where luminance does not rise
// steadily with J), and next to white.
TEST(Hct, SolvesToTheExactColour)
{
    struct Case {
        double hue, chroma, tone;
        std::uint32_t argb;
    };
    // Each row is a request and its exact answer. {300, 8, 40} asks for a faint colour, while {0,
    // 200, 100} asks for a chroma that cannot exist at tone 100 and gets white.
    const Case cases[] = {
        {300, 8, 40, 0xFF615D66},    {180, 48, 70, 0xFF35BFA6},   {90, 60, 90, 0xFFFFDF92},
        {30, 120, 50, 0xFFE72600},   {282, 84, 32, 0xFF0016F4},   {150, 36, 10, 0xFF002108},
        {267, 16, 1, 0xFF000311},    {267, 200, 5, 0xFF00102E},   {114, 24, 99, 0xFFFCFCFC},
        {228, 200, 99, 0xFFFAFCFF},  {0, 200, 100, 0xFFFFFFFF},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Hct::from(c.hue, c.chroma, c.tone).toArgb(), c.argb) << c.hue << " " << c.chroma << " " << c.tone;
    // The Content variant's tertiary comes from the analogous colours of the seed.
    const ColorScheme light = seededColorScheme(Brightness::light, 0xFF2196F3, ColorStyle::vivid);
    const ColorScheme dark = seededColorScheme(Brightness::dark, 0xFF2196F3, ColorStyle::vivid);
    // Exact values, so even a one-step change in solver rounding or in how these roles are derived
    // shows up here.
    EXPECT_EQ(light.get(CR::tertiary), 0xFF873EA4u);
    EXPECT_EQ(light.get(CR::tertiaryContainer), 0xFFC073DDu);
    EXPECT_EQ(light.get(CR::secondaryContainer), 0xFFB4D4FEu);
    EXPECT_EQ(dark.get(CR::tertiary), 0xFFECB1FFu);
    EXPECT_EQ(dark.get(CR::secondaryContainer), 0xFF2B4B6Eu);
}

// A seed tone with the accent expected from it: onPrimaryWhite selects white content on the
// accent, otherwise a dark tone from the seed's own palette.
struct AccentCase {
    Brightness brightness;
    ColorStyle style;
    double seedTone;
    double primaryTone;  // -1: exactly the seed
    bool onPrimaryWhite;
};

TEST(SeededColorScheme, AccentFollowsTheSeedByBrightness)
{
    // On light, a seed at tone 20 is lifted to 35 while one at 45 is kept exactly. On dark, 40 is
    // lifted to 50 and still carries white, 70 goes to 73 and switches to dark content, and 75
    // stays where it is.
    const AccentCase cases[] = {
        {Brightness::light, ColorStyle::vivid, 20, 35, true},
        {Brightness::light, ColorStyle::vivid, 45, -1, true},
        {Brightness::dark, ColorStyle::tinted, 40, 50, true},
        {Brightness::dark, ColorStyle::tinted, 70, 73, false},
        {Brightness::dark, ColorStyle::tinted, 75, 75, false},
    };
    for (const AccentCase &c : cases) {
        const std::uint32_t seed = seedOfTone(250, 40, c.seedTone);
        const ColorScheme s = seededColorScheme(c.brightness, seed, c.style);
        const std::uint32_t primary = s.get(CR::primary);
        if (c.primaryTone < 0) {
            EXPECT_EQ(primary, seed);
        } else {
            EXPECT_NEAR(ColorExtension::tone(primary), c.primaryTone, 0.7) << c.seedTone;
            // Changing the tone must not change the colour family. The hue is compared with that
            // of the actual seed, because rounding may have moved it away from 250.
            EXPECT_NEAR(Hct::fromArgb(primary).hue(), Hct::fromArgb(seed).hue(), 3.0);
        }
        if (c.onPrimaryWhite) {
            EXPECT_EQ(s.get(CR::onPrimary), 0xFFFFFFFFu) << c.seedTone;
        } else {
            const Hct seedHct = Hct::fromArgb(seed);
            // The palette uses the measured hue and chroma, so this exact match does not depend on
            // how closely the seed met the request.
            EXPECT_EQ(s.get(CR::onPrimary), TonalPalette(seedHct.hue(), seedHct.chroma()).tone(10)) << c.seedTone;
        }
        // The tint must follow the adjusted accent and not the raw seed; the two differ in the
        // rows where the tone is lifted.
        EXPECT_EQ(s.get(CR::surfaceTint), primary);
    }
}

TEST(SeededColorScheme, SoftAndMonochromeUseTheStandardPrimary)
{
    const std::uint32_t seed = 0xFF3F51B5;
    const Hct h = Hct::fromArgb(seed);
    const ColorScheme soft = seededColorScheme(Brightness::light, seed, ColorStyle::soft);
    // Ties the soft style to the tonalSpot variant exactly; the tone check after it holds even if
    // both sides were to change together.
    EXPECT_EQ(soft.get(CR::primary), DynamicScheme(h, SchemeVariant::tonalSpot, false).color(DynamicRole::primary));
    EXPECT_NEAR(ColorExtension::tone(soft.get(CR::primary)), 40, 0.7);
    const ColorScheme mono = seededColorScheme(Brightness::dark, seed, ColorStyle::monochrome);
    EXPECT_EQ(mono.get(CR::primary), 0xFFFFFFFFu); // tone 100 of a grey palette
    const std::uint32_t secondary = mono.get(CR::secondary);
    // Equal red, green and blue mean a pure grey.
    EXPECT_TRUE(Argb::red(secondary) == Argb::green(secondary) && Argb::green(secondary) == Argb::blue(secondary));
}

TEST(SeededColorScheme, NeutralRolesAreGreyExceptTinted)
{
    // A strong pink, so any trace of the seed in a neutral role makes its channels unequal.
    const std::uint32_t seed = 0xFFE91E63;
    const CR neutral[] = {CR::surface, CR::surfaceDim, CR::surfaceContainerLowest, CR::surfaceContainerLow,
                          CR::surfaceContainer, CR::surfaceContainerHigh, CR::surfaceContainerHighest,
                          CR::outlineVariant};
    for (ColorStyle style : {ColorStyle::vivid, ColorStyle::soft, ColorStyle::monochrome}) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const ColorScheme s = seededColorScheme(b, seed, style);
            for (CR role : neutral) {
                const std::uint32_t c = s.get(role);
                EXPECT_TRUE(Argb::red(c) == Argb::green(c) && Argb::green(c) == Argb::blue(c)) << colorRoleName(role);
            }
            if (b == Brightness::light) {
                // Checked only for light, where this role is pure white; it is left out of the
                // list above.
                EXPECT_EQ(s.get(CR::surfaceBright), 0xFFFFFFFFu);
            }
        }
    }
    // Dark surface at the standard tone 6, light container at 94.
    EXPECT_NEAR(ColorExtension::tone(seededColorScheme(Brightness::dark, seed).get(CR::surface)), 6, 0.6);
    EXPECT_NEAR(ColorExtension::tone(seededColorScheme(Brightness::light, seed).get(CR::surfaceContainer)), 94, 0.6);

    // Tinted: the seed's hue at chroma min(chroma / 6, 10).
    const Hct vividSeed = Hct::from(20, 90, 50);
    const ColorScheme high = seededColorScheme(Brightness::light, vividSeed.toArgb(), ColorStyle::tinted);
    // (outlineVariant sits at tone 80, where sRGB can show chroma 10 at this hue.)
    const Hct outlineVariant = Hct::fromArgb(high.get(CR::outlineVariant));
    EXPECT_NEAR(outlineVariant.chroma(), std::min(vividSeed.chroma() / 6, 10.0), 1.0);
    // The tolerance is wide because at such low chroma a single channel step turns the hue by
    // several degrees.
    EXPECT_NEAR(outlineVariant.hue(), vividSeed.hue(), 8);
    const Hct mildSeed = Hct::from(20, 30, 50);
    const ColorScheme mild = seededColorScheme(Brightness::light, mildSeed.toArgb(), ColorStyle::tinted);
    EXPECT_NEAR(Hct::fromArgb(mild.get(CR::outlineVariant)).chroma(), mildSeed.chroma() / 6, 1.0);
}

TEST(SeededColorScheme, ContainerChromaIsCapped)
{
    const std::uint32_t seed = Hct::from(300, 100, 50).toArgb();
    // Makes sure the seed is really more colourful than the limit below; otherwise the test could
    // pass with no capping at all.
    ASSERT_GT(Hct::fromArgb(seed).chroma(), 60);
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const ColorScheme s = seededColorScheme(b, seed);
        EXPECT_LE(Hct::fromArgb(s.get(CR::primaryContainer)).chroma(), 48.5);
        // Container and content swap tones with brightness, 90 against 30 on light and 30 against
        // 90 on dark, which keeps 60 tones between them.
        EXPECT_NEAR(ColorExtension::tone(s.get(CR::primaryContainer)), b == Brightness::dark ? 30 : 90, 0.7);
        EXPECT_NEAR(ColorExtension::tone(s.get(CR::onPrimaryContainer)), b == Brightness::dark ? 90 : 30, 0.7);
    }
}

TEST(SeededColorScheme, SameInputsGiveEqualSchemesAcrossCacheReuse)
{
    const std::uint32_t seed = 0xFF009688;
    const ColorScheme light1 = seededColorScheme(Brightness::light, seed, ColorStyle::vivid);
    const ColorScheme dark = seededColorScheme(Brightness::dark, seed, ColorStyle::vivid);
    const ColorScheme tinted = seededColorScheme(Brightness::light, seed, ColorStyle::tinted);
    // Repeats the first request after one with another brightness and one with another style. A
    // cache keyed on the seed alone, or one that let a later call alter a stored result, would
    // fail the comparisons below.
    const ColorScheme light2 = seededColorScheme(Brightness::light, seed, ColorStyle::vivid);
    EXPECT_EQ(light1, light2);
    EXPECT_NE(light1, dark);
    EXPECT_NE(light1.get(CR::surface), tinted.get(CR::surface));
    // Standard roles stay at their standard tones.
    EXPECT_NEAR(ColorExtension::tone(dark.get(CR::onSurface)), 90, 0.7);
    EXPECT_NEAR(ColorExtension::tone(light1.get(CR::outline)), 50, 0.7);
    EXPECT_NEAR(ColorExtension::tone(light1.get(CR::error)), 40, 0.7);
}

TEST(ColorSchemeExtension, ScrimsAndExtraColours)
{
    const ColorScheme dark = seededColorScheme(Brightness::dark, 0xFF2196F3);
    const ColorScheme light = seededColorScheme(Brightness::light, 0xFF2196F3);
    // The alert scrim depends on brightness, 122 on dark against 51 on light, while the modal
    // scrim is 82 on both.
    EXPECT_EQ(ColorSchemeExtension::alertScrim(dark), Argb::of(0, 0, 0, 122));
    EXPECT_EQ(ColorSchemeExtension::alertScrim(light), Argb::of(0, 0, 0, 51));
    EXPECT_EQ(ColorSchemeExtension::modalScrim(dark), Argb::of(0, 0, 0, 82));
    EXPECT_EQ(ColorSchemeExtension::modalScrim(light), Argb::of(0, 0, 0, 82));
    EXPECT_EQ(ColorSchemeExtension::destructive(light), 0xFFFF383Cu);
    EXPECT_EQ(ColorSchemeExtension::destructive(dark), 0xFFFF4245u);
    // Expected values come from a palette of the base colour, tone 40 on light and tone 80 on
    // dark, so they follow the solver and do not pin a literal.
    EXPECT_EQ(ColorSchemeExtension::warning(light), TonalPalette::fromArgb(0xFFFF9800).tone(40));
    EXPECT_EQ(ColorSchemeExtension::success(dark), TonalPalette::fromArgb(0xFF4CAF50).tone(80));
    // Only the brightness is set here, so the scrim has to be chosen from that field and not from
    // any colour role.
    ColorScheme bare;
    bare.brightness = Brightness::dark;
    EXPECT_EQ(ColorSchemeExtension::alertScrim(bare), Argb::of(0, 0, 0, 122));
}

TEST(ColorSchemeExtension, PureBlackMovesTheSurfaceLadderDown)
{
    const ColorScheme light = seededColorScheme(Brightness::light, 0xFF2196F3);
    // The flag alone is not enough: a light scheme comes back equal even when it is true, and a
    // dark one when it is false.
    EXPECT_EQ(ColorSchemeExtension::toPureBlack(light, true), light);
    const ColorScheme dark = seededColorScheme(Brightness::dark, 0xFF2196F3);
    EXPECT_EQ(ColorSchemeExtension::toPureBlack(dark, false), dark);
    const ColorScheme black = ColorSchemeExtension::toPureBlack(dark, true);
    EXPECT_EQ(black.get(CR::surface), 0xFF000000u);
    EXPECT_EQ(black.get(CR::surfaceDim), 0xFF000000u);
    EXPECT_EQ(black.get(CR::surfaceContainerLowest), 0xFF000000u);
    // The dark surface's own tone, near 6, is the distance the ladder moves. A container at tone
    // 12 would land near 6, keeping its step above the surface, and what would fall below 0 ends
    // at black.
    const double d = ColorExtension::tone(dark.get(CR::surface));
    EXPECT_NEAR(ColorExtension::tone(black.get(CR::surfaceContainer)),
                ColorExtension::tone(dark.get(CR::surfaceContainer)) - d, 0.7);
    // Accents are not part of the ladder and must stay as they were.
    EXPECT_EQ(black.get(CR::primary), dark.get(CR::primary));
}

TEST(ColorExtension, ShiftToneClampsAndIsOpaque)
{
    // 95 + 10 would be 105 and 3 - 10 would be -7, so both ends of the clamp are reached. The
    // tolerance is tight because white and black are exact in sRGB.
    const std::uint32_t light = Hct::from(200, 10, 95).toArgb();
    EXPECT_NEAR(ColorExtension::tone(ColorExtension::shiftTone(light, 10)), 100, 0.01);
    const std::uint32_t dark = Hct::from(200, 10, 3).toArgb();
    EXPECT_NEAR(ColorExtension::tone(ColorExtension::shiftTone(dark, -10)), 0, 0.01);
    // The input is partly transparent, yet the shifted colour must be fully opaque.
    EXPECT_EQ(Argb::alpha(ColorExtension::shiftTone(Argb::of(10, 80, 200, 100), 5)), 255);
    // 0.12 * 255 is 30.6, so 31 shows that the alpha is rounded and not cut off.
    EXPECT_EQ(Argb::alpha(ColorExtension::opacity12(0xFF112233)), 31);
    EXPECT_EQ(Argb::alpha(ColorExtension::opacity0(0xFF112233)), 0);
}

} // namespace
