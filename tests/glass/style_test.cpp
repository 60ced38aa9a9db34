// Glass styles: the preset table, fading, interpolation and equality.
#include "ui/glass/liquid_glass_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The function-local static builds the scheme on first use and hands the same object to every
// test. Both schemes grow from one seed, so they differ only in brightness.
const ColorScheme &light() { static const ColorScheme s = seededColorScheme(Brightness::light, 0xFF2196F3); return s; }
const ColorScheme &dark() { static const ColorScheme s = seededColorScheme(Brightness::dark, 0xFF2196F3); return s; }

// Lets an expected tint be stated as a colour and an opacity such as 0.62; the alpha byte then
// takes its rounding from withOpacity.
QRgb at(QRgb color, double alpha) { return ColorExtension::withOpacity(color, alpha); }

// One expected preset. The twelve numbers carry no field names, so their order must match the
// array gathered in the loop below; a swapped pair still compiles and shows up only as a wrong
// value.
struct PresetRow {
    const char *name;
    LiquidGlassStyle style;
    QRgb tint;
    // toneShift, blur, secondaryMix, secondaryBlur, saturation, brightness,
    // edgeLight, edgeWidth, sheen, sheenSpread, sheenFalloff, outline
    std::array<double, 12> numbers;
    // Empty means the preset must have no outline end at all, which is a different expectation
    // from an end of 0.
    std::optional<double> outlineEnd;
};

TEST(GlassStyle, PresetsHoldTheTableValues)
{
    const QRgb accent = 0xFF4CAF50;
    const QRgb highestDark = dark().get(ColorRole::surfaceContainerHighest);
    const PresetRow rows[] = {
        {"regular light", LiquidGlassStyle::regular(light()), 0x8AFDFDFD,
         {0.4, 2.5, 0, 0, 2.08, 1.0, 0.28, 1.2, 0.17, 1.0, 0.38, 0.25}, 0.75},
        {"regular dark", LiquidGlassStyle::regular(dark()), at(highestDark, 0.62),
         {-0.4, 2.5, 0, 0, 2.84, 1.0, 0.28, 1.2, 0.17, 1.0, 0.38, 0}, 0.75},
        {"menu light", LiquidGlassStyle::menu(light()), at(light().get(ColorRole::surfaceBright), 0.55),
         {0, 12, 0, 0, 2.0, 1.1, 0, 1.3, 0, 0, 0, 0}, std::nullopt},
        {"menu dark", LiquidGlassStyle::menu(dark()), at(highestDark, 0.63),
         {-0.53, 12, 0, 0, 1.75, 1.8, 0, 1.3, 0, 0, 0, 0}, std::nullopt},
        {"pill light", LiquidGlassStyle::pill(light()), 0x93F4F4F4,
         {0.4, 0, 0.72, 15.6, 2.1, 1.0, 0.6, 1.3, 0, 0, 0, 0.35}, std::nullopt},
        {"pill dark", LiquidGlassStyle::pill(dark()), at(highestDark, 0.48),
         {-0.4, 0, 0.72, 15.6, 1.925, 1.0, 0.35, 1.3, 0, 0, 0, 0}, std::nullopt},
        {"tinted light", LiquidGlassStyle::tinted(light(), accent), at(accent, 0.82),
         {0, 2.5, 0, 0, 1.2, 1.0, 0.2, 1.2, 0.17, 1.0, 0.38, 0.34}, 0.5},
        {"tinted dark", LiquidGlassStyle::tinted(dark(), accent), at(accent, 0.82),
         {0, 2.5, 0, 0, 1.2, 1.0, 0.14, 1.2, 0.17, 1.0, 0.38, 0}, 0.73},
    };
    for (const PresetRow &row : rows) {
        const LiquidGlassStyle &s = row.style;
        SCOPED_TRACE(row.name);
        EXPECT_EQ(s.tint, row.tint);
        // The order here mirrors PresetRow::numbers. The arrays are compared with exact double
        // equality, so a preset that reached 1.925 by arithmetic could miss in the last bit.
        const std::array<double, 12> got = {s.toneShift, s.blur, s.secondaryMix, s.secondaryBlur, s.saturation,
                                            s.brightness, s.edgeLight, s.edgeWidth, s.sheen, s.sheenSpread,
                                            s.sheenFalloff, s.outline};
        EXPECT_EQ(got, row.numbers);
        EXPECT_EQ(s.outlineEnd, row.outlineEnd);
        EXPECT_EQ(s.refraction, 60);
        EXPECT_EQ(s.thickness, 20);
        EXPECT_EQ(s.edgeShade + s.reach + s.spread, 0);
    }
    // Light regular is one constant; dark ones are rebuilt, equal by value.
    EXPECT_EQ(LiquidGlassStyle::regular(light()), LiquidGlassStyle::regular(seededColorScheme(Brightness::light, 0xFFE91E63)));
    // Two separate calls must give equal styles, or code that compares an old style with a new one
    // would see a change on every rebuild.
    EXPECT_EQ(LiquidGlassStyle::regular(dark()), LiquidGlassStyle::regular(dark()));
    // Alert: the menu with blur 16 and nothing else changed.
    for (const ColorScheme *scheme : {&light(), &dark()}) {
        const LiquidGlassStyle alert = LiquidGlassStyle::alert(*scheme);
        EXPECT_EQ(alert.blur, 16);
        // The argument of copyWith replaces blur. Putting the menu's 12 back makes the two styles
        // equal only if every other compared field already matched.
        EXPECT_EQ(alert.copyWith(12), LiquidGlassStyle::menu(*scheme));
    }
}

TEST(GlassStyle, ScaleFadesTowardsAClearSurfaceAndClamps)
{
    const LiquidGlassStyle s = LiquidGlassStyle::regular(light());
    EXPECT_EQ(s.scale(-3), s.scale(0));
    EXPECT_EQ(s.scale(7), s.scale(1));
    // Full scale must return the style bit for bit, since equality is exact and not within a
    // tolerance.
    EXPECT_EQ(s.scale(1), s);

    const LiquidGlassStyle clear = s.scale(0);
    EXPECT_EQ(qAlpha(clear.tint), 0);
    // Only the alpha of the tint fades. Its channels stay at 0xFD, so a surface fading in or out
    // does not drift towards black.
    EXPECT_EQ(qRgb(qRed(clear.tint), qGreen(clear.tint), qBlue(clear.tint)), qRgb(0xFD, 0xFD, 0xFD));
    EXPECT_EQ(clear.blur, 0);
    EXPECT_EQ(clear.refraction, 0);
    // Saturation and brightness fade to 1, where a multiplier has no effect; fading them to 0
    // would turn the backdrop grey and black.
    EXPECT_EQ(clear.saturation, 1);
    EXPECT_EQ(clear.brightness, 1);
    // An outline end that was present stays present and becomes 0.0; it does not turn into an
    // empty optional.
    EXPECT_EQ(clear.outlineEnd, 0.0);
    // Shape numbers stay.
    EXPECT_EQ(clear.thickness, 20);
    EXPECT_EQ(clear.edgeWidth, 1.2);
    EXPECT_EQ(clear.sheen, 0.17);

    const LiquidGlassStyle half = s.scale(0.5);
    // Saturation moves along the line from 1 to 2.08, so half way gives 1.54, not 1.04.
    EXPECT_DOUBLE_EQ(half.saturation, 1 + (2.08 - 1) * 0.5);
    // 0x8A is 138, so half the opacity leaves an alpha of 69.
    EXPECT_EQ(qAlpha(half.tint), int(std::lround(0x8A * 0.5)));
    // The menu has no outline end, and scaling must not invent one.
    EXPECT_FALSE(LiquidGlassStyle::menu(light()).scale(0.5).outlineEnd.has_value());
}

TEST(GlassStyle, LerpInterpolatesEveryNumberAndAlwaysHasAnOutlineEnd)
{
    const LiquidGlassStyle a = LiquidGlassStyle::menu(light());   // no outline end
    const LiquidGlassStyle b = LiquidGlassStyle::regular(light()); // outline end 0.75

    // Even at t = 0 the result is not quite a: the missing outline end is filled from a.outline,
    // which is 0 here. Once that field is reset, everything else must equal a.
    LiquidGlassStyle start = LiquidGlassStyle::lerp(a, b, 0);
    ASSERT_TRUE(start.outlineEnd.has_value());
    EXPECT_EQ(*start.outlineEnd, a.outline);
    start.outlineEnd.reset();
    EXPECT_EQ(start, a);

    // Half way between menu and regular the blur is 7.25. The absent end counts as the menu's
    // outline of 0, giving 0.375.
    const LiquidGlassStyle mid = LiquidGlassStyle::lerp(a, b, 0.5);
    EXPECT_DOUBLE_EQ(mid.blur, (12 + 2.5) / 2);
    EXPECT_DOUBLE_EQ(*mid.outlineEnd, (0 + 0.75) / 2);
    EXPECT_EQ(mid.tint, lerpColor(a.tint, b.tint, 0.5));
    // t is not clamped.
    EXPECT_DOUBLE_EQ(LiquidGlassStyle::lerp(a, b, 2).blur, 12 + (2.5 - 12) * 2);
    // A morph keeps the target's blur.
    EXPECT_EQ(LiquidGlassStyle::lerp(a, b, 0.3).copyWith(b.blur).blur, 2.5);
}

TEST(GlassStyle, EqualityIsNumericAndTellsAbsentFromPresent)
{
    LiquidGlassStyle a = LiquidGlassStyle::menu(light());
    LiquidGlassStyle b = a;
    b.outlineEnd = b.outline; // same value, but present
    EXPECT_NE(a, b);
    EXPECT_EQ(a, LiquidGlassStyle::menu(light()));
    // The two styles are built separately, so this checks that equal values give equal hashes, as
    // Qt's hash containers require.
    EXPECT_EQ(qHash(a), qHash(LiquidGlassStyle::menu(light())));

    LiquidGlassStyle nan = a;
    // NaN is unequal to itself, so a style holding one differs even from the same object. A
    // shortcut that compared addresses first would break this.
    nan.sheen = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(nan, nan); // every comparison reports a change

    EXPECT_EQ(LiquidGlassStyle::starting().tint, 0u);
    EXPECT_EQ(LiquidGlassStyle::starting().saturation, 1.5);
    EXPECT_EQ(LiquidGlassStyle::starting().edgeLight, 0.6);
}

TEST(GlassStyle, FillShadowsAndQualityText)
{
    // The fill is white over dark and black over light, at the same alpha of 33.
    EXPECT_EQ(glassFillOf(dark()), qRgba(255, 255, 255, 33));
    EXPECT_EQ(glassFillOf(light()), qRgba(0, 0, 0, 33));

    // Without a second argument the dark shadows use a factor of 1.5: 0.09 * 1.5 * 255 rounds to
    // 34 and 0.045 * 1.5 * 255 to 17. Passing 2 for the light scheme below doubles 0.09 to 0.18,
    // an alpha of 46.
    const QList<BoxShadow> d = glassMenuShadows(dark());
    ASSERT_EQ(d.size(), 2);
    EXPECT_EQ(qAlpha(d[0].color), int(std::lround(0.09 * 1.5 * 255)));
    EXPECT_EQ(qAlpha(d[1].color), int(std::lround(0.045 * 1.5 * 255)));
    EXPECT_EQ(d[0].offset, QPointF(0, 4));
    EXPECT_EQ(d[0].blur, 16.5);
    EXPECT_EQ(d[1].offset, QPointF(0, 8));
    EXPECT_EQ(d[1].blur, 42);
    EXPECT_EQ(qAlpha(glassMenuShadows(light(), 2)[0].color), int(std::lround(0.18 * 255)));

    EXPECT_EQ(toString(LiquidGlassQuality::standard), QStringLiteral("LiquidGlassQuality.standard"));
    EXPECT_EQ(toString(LiquidGlassQuality::ultra), QStringLiteral("LiquidGlassQuality.ultra"));
}

} // namespace
