/*
 * Checks the colours, radii, insets and shadows that the theme helpers derive, using light and
 * dark schemes built from one seed colour. Most colour expectations name the role a helper must
 * pick, not a literal value, so they do not depend on what the seeding produces. Literal numbers
 * are kept for alphas, insets and sizes. The tests share no state: each builds the schemes it
 * needs.
 */
#include "ui/theme/surface_level.h"
#include "ui/theme/theme_extensions.h"

#include <gtest/gtest.h>

namespace {

using CR = ColorRole;

TEST(ThemeExtensions, SurfacesPerBrightness)
{
    const ColorScheme light = seededColorScheme(Brightness::light, 0xFF2196F3);
    const ColorScheme dark = seededColorScheme(Brightness::dark, 0xFF2196F3);
    const AppSurfaces l = AppSurfaces::of(light), d = AppSurfaces::of(dark);
    EXPECT_EQ(l.overlay, light.get(CR::surfaceBright));
    EXPECT_EQ(l.raised, light.get(CR::surfaceContainer));
    EXPECT_EQ(d.overlay, dark.get(CR::surfaceContainerHigh));
    EXPECT_EQ(d.raised, dark.get(CR::surfaceContainerHighest));
    // An alpha of 36 is 14 % of 255, which is 35.7, rounded.
    EXPECT_EQ(qAlpha(l.divider), 36);
    EXPECT_EQ(AppShapes::tooltipColor(dark), qRgba(255, 255, 255, 230));
    EXPECT_EQ(AppShapes::tooltipColor(light), qRgba(0x61, 0x61, 0x61, 230));
}

TEST(ThemeExtensions, RadiiRingsAndChrome)
{
    EXPECT_EQ(AppRadius::vertical(24, 0), (CornerRadii{24, 24, 0, 0}));
    EXPECT_EQ(AppShapes::bottomSheet(), (CornerRadii{28, 28, 0, 0}));
    const ColorScheme dark = seededColorScheme(Brightness::dark, 0xFF2196F3);
    EXPECT_EQ(focusRingSide(dark), (BorderSide{dark.get(CR::primary), 2, -1}));
    // The second argument moves the ring from strokeAlign -1 to 2.
    EXPECT_EQ(focusRingSide(dark, true).strokeAlign, 2);
    EXPECT_EQ(chromeSurface(dark), dark.get(CR::surfaceContainerLow));
    const ColorScheme black = ColorSchemeExtension::toPureBlack(dark, true);
    EXPECT_EQ(chromeSurface(black), black.get(CR::surfaceContainerLow));
    // In the pure black scheme the chrome still follows surfaceContainerLow, which must stay
    // distinct from plain black, or the bar would merge with a black page.
    EXPECT_NE(chromeSurface(black), 0xFF000000u);
    const ColorScheme light = seededColorScheme(Brightness::light, 0xFF2196F3);
    EXPECT_EQ(chromeSurface(light), light.get(CR::surfaceContainerHighest));
}

TEST(ThemeExtensions, ElevatedSchemeMovesOneCardStepUp)
{
    const ColorScheme light = seededColorScheme(Brightness::light, 0xFF2196F3);
    // Elevation changes dark schemes only; a light one comes back equal in every role.
    EXPECT_EQ(elevated(light), light);
    const ColorScheme dark = seededColorScheme(Brightness::dark, 0xFF2196F3);
    const ColorScheme up = elevated(dark);
    // The raised page equals the card below it.
    EXPECT_LE(std::abs(ColorExtension::tone(up.get(CR::surface)) - ColorExtension::tone(dark.get(CR::surfaceContainer))),
              0.6);
    EXPECT_GT(ColorExtension::tone(up.get(CR::surfaceContainerHighest)),
              ColorExtension::tone(dark.get(CR::surfaceContainerHighest)));
    // Only the surfaces shift; the accent colour is carried over unchanged.
    EXPECT_EQ(up.get(CR::primary), dark.get(CR::primary));
    // With true the dark scheme is returned as it is, with false it is the elevated one.
    EXPECT_EQ(elevatedSchemeFor(dark, true), dark);
    EXPECT_EQ(elevatedSchemeFor(dark, false), up);
}

} // namespace

#include "ui/theme/context_metrics.h"

namespace {

TEST(ContextMetrics, TopInsetsAndDockShadows)
{
    // In a bottom sheet without scopes: 68 and 68; on a page with no safe inset: 72 and 84.
    EXPECT_EQ(ContextMetrics::appBarInset(std::nullopt, true, 0), 68);
    EXPECT_EQ(ContextMetrics::contentTopPadding(std::nullopt, std::nullopt, true, 0), 68);
    EXPECT_EQ(ContextMetrics::appBarInset(std::nullopt, false, 0), 72);
    EXPECT_EQ(ContextMetrics::contentTopPadding(std::nullopt, std::nullopt, false, 0), 84);
    // A value that is present wins over the sheet's default of 68.
    EXPECT_EQ(ContextMetrics::appBarInset(90, true, 0), 90);
    // A present 0 is not the same as an absent value: it is returned as it is, and neither the 90
    // nor the safe inset of 24 is added.
    EXPECT_EQ(ContextMetrics::contentTopPadding(0, 90, false, 24), 0);

    const ColorScheme dark = seededColorScheme(Brightness::dark, 0xFF2196F3);
    const QList<BoxShadow> shadows = dockShadows(dark);
    ASSERT_EQ(shadows.size(), 2);
    EXPECT_EQ(qAlpha(shadows[0].color), 61); // 0.24
    EXPECT_EQ(qAlpha(shadows[1].color), 31); // 0.12
    EXPECT_EQ(shadows[0].offset, QPointF(0, 8));
    // The light scheme's first shadow is far fainter: 20 of 255 is about 8 %, against 24 % on
    // dark.
    EXPECT_EQ(qAlpha(dockShadows(seededColorScheme(Brightness::light, 0xFF2196F3))[0].color), 20);

    const TextTheme theme = TextTheme::uniform({}, {}, 0);
    EXPECT_EQ(ContextMetrics::listSubtitleStyle(theme, dark).color, dark.get(ColorRole::onSurfaceVariant));
    EXPECT_EQ(ContextMetrics::listTitleStyle(theme, dark).size, 15);
}

TEST(SurfaceLevels, ColourPerLevelAndRaise)
{
    const ColorScheme dark = seededColorScheme(Brightness::dark, 0xFF2196F3);
    const ColorScheme light = seededColorScheme(Brightness::light, 0xFF2196F3);
    EXPECT_EQ(SurfaceLevels::colorOf(SurfaceLevel::card, light), light.get(CR::surfaceBright));
    EXPECT_EQ(SurfaceLevels::colorOf(SurfaceLevel::card, dark), dark.get(CR::surfaceContainer));
    EXPECT_EQ(SurfaceLevels::colorOf(SurfaceLevel::page, light), light.get(CR::surfaceContainer));
    EXPECT_EQ(SurfaceLevels::colorOf(SurfaceLevel::block, dark), dark.get(CR::surfaceContainerHigh));
    // Only surface is set, so the role a card would normally use is missing and the lookup falls
    // back to surface.
    ColorScheme partial;
    partial.set(CR::surface, 0xFF101010);
    EXPECT_EQ(SurfaceLevels::colorOf(SurfaceLevel::card, partial), 0xFF101010u);
    EXPECT_EQ(SurfaceLevels::raised(SurfaceLevel::page), SurfaceLevel::card);
    EXPECT_EQ(SurfaceLevels::raised(SurfaceLevel::block), SurfaceLevel::inset);
    // Inset is the last step, so raising it again stays there and callers can nest without a
    // bounds check.
    EXPECT_EQ(SurfaceLevels::raised(SurfaceLevel::inset), SurfaceLevel::inset);
}

} // namespace
