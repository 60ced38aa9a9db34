// The kit's controls without a window: the button style resolution
// (setting x kind x state -> colours and sizes), the group's pointer
// tracking, the illustration poses and shapes.
#include "color/hct.h"
#include "ui/controls/button_style.h"
#include "ui/controls/group_press.h"
#include "ui/illustrations/empty_illustration.h"
#include "ui/illustrations/illustration_poses.h"
#include "ui/illustrations/null_status_switcher.h"
#include "ui/illustrations/rounded_shapes.h"
#include "ui/motion/entrance_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

const ColorScheme &scheme()
{
    static const ColorScheme s = seededColorScheme(Brightness::light, 0xFF2196F3);
    return s;
}

QColor role(ColorRole r) { return QColor::fromRgba(scheme().get(r)); }

QColor alpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

constexpr QRgb kRaised = 0xFFEEEEEE;

ResolvedButtonStyle resolveTonal(ButtonSetting setting, ButtonKind kind, ButtonStates states,
                                 TonalButtonSize size = TonalButtonSize::section)
{
    const ButtonContext context{scheme(), kRaised, 1.0};
    return ButtonStyles::resolve(
        ButtonStyles::tonalTheme(kind, setting, size, context).merge(ButtonStyles::defaults(kind, context)), states);
}

TEST(ButtonStyle, TonalThemeColoursPerSettingKindAndState)
{
    const QColor onSurface = role(ColorRole::onSurface), clear = Qt::transparent;
    const QColor on38 = alpha(onSurface, 0.38), raised = QColor::fromRgba(kRaised);
    using S = ButtonState;
    struct Case {
        ButtonSetting setting;
        ButtonKind kind;
        ButtonStates states;
        QColor background, foreground, overlay;
        FocusRing ring;
        bool glass;
    };
    const Case cases[] = {
        // On a shared pane: transparent, onSurface, hover and focus overlays, ring inside.
        {ButtonSetting::sharedPane, ButtonKind::icon, {}, clear, onSurface, clear, FocusRing::inside, false},
        {ButtonSetting::sharedPane, ButtonKind::icon, S::hovered, clear, onSurface, alpha(onSurface, 0.08), FocusRing::inside, false},
        {ButtonSetting::sharedPane, ButtonKind::filled, S::focused, clear, onSurface, alpha(onSurface, 0.1), FocusRing::inside, false},
        {ButtonSetting::sharedPane, ButtonKind::filled, S::disabled, clear, on38, clear, FocusRing::inside, false},
        // Pressed: no overlay (the elastic press is the feedback).
        {ButtonSetting::sharedPane, ButtonKind::filled, S::pressed | S::hovered, clear, onSurface, clear, FocusRing::inside, false},
        // Plain: raised icon buttons; filled buttons keep the toolkit's colours, no overlays.
        {ButtonSetting::plain, ButtonKind::icon, {}, raised, onSurface, clear, FocusRing::inside, false},
        {ButtonSetting::plain, ButtonKind::icon, S::disabled, raised, on38, clear, FocusRing::inside, false},
        {ButtonSetting::plain, ButtonKind::filled, S::hovered, role(ColorRole::primary), role(ColorRole::onPrimary), clear,
         FocusRing::standingOff, false},
        {ButtonSetting::plain, ButtonKind::filled, S::disabled, alpha(onSurface, 0.12), on38, clear, FocusRing::standingOff, false},
        // Glass: transparent over a pane, ring standing off.
        {ButtonSetting::glass, ButtonKind::icon, S::focused, clear, onSurface, alpha(onSurface, 0.1), FocusRing::standingOff, true},
        {ButtonSetting::glass, ButtonKind::filled, S::hovered, clear, role(ColorRole::onPrimary), clear, FocusRing::standingOff, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << int(c.setting) << " kind " << int(c.kind) << " states "
                                        << int(c.states.toInt()));
        const ResolvedButtonStyle r = resolveTonal(c.setting, c.kind, c.states);
        EXPECT_EQ(r.background.rgba(), c.background.rgba());
        EXPECT_EQ(r.foreground.rgba(), c.foreground.rgba());
        EXPECT_EQ(r.overlay.rgba(), c.overlay.rgba());
        EXPECT_EQ(r.focusRing, c.ring);
        EXPECT_EQ(r.glass.has_value(), c.glass);
        EXPECT_FALSE(r.splash);
        EXPECT_EQ(r.iconFill, 1);
        EXPECT_EQ(r.focusRingColor.rgba(), role(ColorRole::primary).rgba());
    }
}

TEST(ButtonStyle, EveryKindOutsideATonalThemeHasTheFocusRing)
{
    // Standing off a filled button, inside the edge of the others; primary.
    const ButtonContext context{scheme(), kRaised, 1.0};
    for (const auto &[kind, ring] : {std::pair{ButtonKind::filled, FocusRing::standingOff},
                                     std::pair{ButtonKind::outlined, FocusRing::inside},
                                     std::pair{ButtonKind::text, FocusRing::inside},
                                     std::pair{ButtonKind::icon, FocusRing::inside}}) {
        const ResolvedButtonStyle r = ButtonStyles::resolve(ButtonStyles::defaults(kind, context), ButtonState::focused);
        EXPECT_EQ(r.focusRing, ring) << int(kind);
        EXPECT_EQ(r.focusRingColor.rgba(), role(ColorRole::primary).rgba()) << int(kind);
    }
}

TEST(ButtonStyle, AnInnerRingStandsOutFromTheFillItLiesOn)
{
    const auto ratio = [](const QColor &a, const QColor &b) {
        return Contrast::ratioOfTones(ColorMath::lstarFromArgb(a.rgba()), ColorMath::lstarFromArgb(b.rgba()));
    };
    struct Case {
        QColor ring, fill;
        bool kept;
    };
    for (const Case &c : {Case{QColor("#386aff"), QColor("#ffffff"), true},  // the light card: as it is
                          Case{QColor("#386aff"), QColor("#363636"), false}, // the dark card: lighter
                          Case{QColor("#386aff"), QColor("#3d7bff"), false}, // its own hue: darker or lighter
                          Case{QColor("#ffffff"), QColor("#49a6ff"), false}, // white on a light blue: darker
                          Case{QColor("#101010"), QColor("#000000"), false}}) {
        SCOPED_TRACE(c.ring.name().toStdString() + " on " + c.fill.name().toStdString());
        const QColor out = ButtonStyles::ringStandingOut(c.ring, c.fill);
        EXPECT_GE(ratio(out, c.fill), 3.0);
        EXPECT_EQ(out == c.ring, c.kept);
        if (!c.kept && Hct::fromArgb(c.ring.rgba()).chroma() > 10) {
            EXPECT_NEAR(Hct::fromArgb(out.rgba()).hue(), Hct::fromArgb(c.ring.rgba()).hue(), 8.0);
        }
    }
}

// A ring standing off a pill drawn under the button (the brand's blue run,
// by its ends) stands out from the page around it and from the pill beside
// it; where no tone can (a dark page beside a light blue), from the page
// first, then as far from the pill as it goes.
TEST(ButtonStyle, ARingStandingOffAPillStandsOutFromThePageAndThePill)
{
    const auto ratio = [](const QColor &a, const QColor &b) {
        return Contrast::ratioOfTones(ColorMath::lstarFromArgb(a.rgba()), ColorMath::lstarFromArgb(b.rgba()));
    };
    const QList<QColor> pill{QColor("#1f5eff"), QColor("#49a6ff")};
    const QColor ring("#386aff");
    struct Case {
        QColor around;
        bool allThree;
    };
    for (const Case &c : {Case{QColor("#ffffff"), true}, Case{QColor("#f5f5f7"), true}, Case{QColor("#121316"), false}}) {
        SCOPED_TRACE(c.around.name().toStdString());
        const QColor out = ButtonStyles::ringStandingOutOf(ring, c.around, pill);
        EXPECT_GE(ratio(out, c.around), 3.0);
        if (Hct::fromArgb(out.rgba()).chroma() > 10) {
            EXPECT_NEAR(Hct::fromArgb(out.rgba()).hue(), Hct::fromArgb(ring.rgba()).hue(), 8.0);
        }
        double least = 21;
        for (const QColor &fill : pill)
            least = std::min(least, ratio(out, fill));
        if (c.allThree) {
            EXPECT_GE(least, 3.0);
        } else {
            // No tone is 3:1 from both: the one that stands out the most from the pill.
            for (double tone = 0; tone <= 100; tone += 1) {
                if (Contrast::ratioOfTones(tone, ColorMath::lstarFromArgb(c.around.rgba())) < 3.1)
                    continue;
                double other = 21;
                for (const QColor &fill : pill)
                    other = std::min(other, Contrast::ratioOfTones(tone, ColorMath::lstarFromArgb(fill.rgba())));
                EXPECT_LE(other, least + 0.05) << tone;
            }
        }
    }
    // A ring that stands out from all already stays as it is.
    EXPECT_EQ(ButtonStyles::ringStandingOutOf(QColor("#101010"), QColor("#ffffff"), pill), QColor("#101010"));
}

TEST(ButtonStyle, GlassPanesFollowSelectionAndEnablement)
{
    const LiquidGlassStyle tinted = LiquidGlassStyle::tinted(scheme(), scheme().get(ColorRole::primary));
    const LiquidGlassStyle regular = LiquidGlassStyle::regular(scheme());
    using S = ButtonState;
    EXPECT_EQ(*resolveTonal(ButtonSetting::glass, ButtonKind::icon, {}).glass, regular);
    EXPECT_EQ(*resolveTonal(ButtonSetting::glass, ButtonKind::icon, S::selected).glass, tinted);
    EXPECT_EQ(*resolveTonal(ButtonSetting::glass, ButtonKind::filled, {}).glass, tinted);
    EXPECT_EQ(*resolveTonal(ButtonSetting::glass, ButtonKind::filled, S::disabled).glass, regular);
    // Outlined and text buttons are not themed.
    const ButtonContext context{scheme(), kRaised, 1.0};
    EXPECT_FALSE(ButtonStyles::tonalTheme(ButtonKind::outlined, ButtonSetting::glass, TonalButtonSize::bar, context).glass);
}

TEST(ButtonStyle, SizesPerTonalSizeAndCompactIconTheme)
{
    struct Case {
        TonalButtonSize size;
        double side, icon;
    };
    for (const Case &c : {Case{TonalButtonSize::bar, 44, 24}, Case{TonalButtonSize::section, 36, 20},
                          Case{TonalButtonSize::compact, 32, 20}}) {
        const auto icon = resolveTonal(ButtonSetting::plain, ButtonKind::icon, {}, c.size);
        EXPECT_EQ(icon.fixedSize, QSizeF(c.side, c.side));
        EXPECT_EQ(icon.minimumSize, QSizeF(c.side, c.side));
        EXPECT_EQ(icon.insets, QMarginsF());
        EXPECT_EQ(icon.iconSize, c.icon);
        EXPECT_EQ(icon.minimumTapTarget, QSizeF(0, 0)); // shrink-wrapped
        const auto filled = resolveTonal(ButtonSetting::sharedPane, ButtonKind::filled, {}, c.size);
        EXPECT_FALSE(filled.fixedSize);
        EXPECT_EQ(filled.minimumSize, QSizeF(c.side, c.side));
        EXPECT_EQ(filled.insets, QMarginsF(14, 0, 14, 0));
        EXPECT_EQ(filled.radius, 1000);
    }
    // The compact icon theme wins over the tonal theme's insets, density and
    // icon size; the tonal theme's other values stay.
    const ButtonContext context{scheme(), kRaised, 1.4};
    const ButtonStyle chain = ButtonStyles::minIconTheme(ButtonKind::icon, context)
                                  .merge(ButtonStyles::tonalTheme(ButtonKind::icon, ButtonSetting::plain,
                                                                  TonalButtonSize::bar, context))
                                  .merge(ButtonStyles::defaults(ButtonKind::icon, context));
    const ResolvedButtonStyle r = ButtonStyles::resolve(chain, {});
    EXPECT_EQ(r.insets, QMarginsF(4, 0, 4, 0));
    EXPECT_DOUBLE_EQ(r.iconSize, 20 * 1.2); // adaptive scale, not limited to 1
    EXPECT_EQ(r.minimumSize, QSizeF(44 - 8, 44 - 8)); // density -2
    EXPECT_EQ(r.fixedSize, QSizeF(44, 44));
    EXPECT_EQ(r.background.rgba(), kRaised);
    // Without any theme the toolkit's icon button pads its tap target to 48.
    EXPECT_EQ(ButtonStyles::resolve(ButtonStyles::defaults(ButtonKind::icon, context), {}).minimumTapTarget,
              QSizeF(48, 48));
}

TEST(GroupPress, OnlyTheFirstPrimaryPointerIsTracked)
{
    PointerTracking tracking;
    EXPECT_FALSE(tracking.down(1, false)); // a secondary button is ignored
    EXPECT_FALSE(tracking.tracked());
    EXPECT_TRUE(tracking.down(1, true));
    EXPECT_FALSE(tracking.down(2, true)); // a second finger does not take over
    EXPECT_FALSE(tracking.up(2));         // nor end the press
    EXPECT_EQ(tracking.tracked(), 1);
    EXPECT_TRUE(tracking.cancel(1));
    EXPECT_FALSE(tracking.tracked());
}

TEST(IllustrationPoses, EveryEntranceRestsAtOne)
{
    for (auto entrance : {IllustrationEntrance::spin, IllustrationEntrance::morph, IllustrationEntrance::orbit}) {
        SCOPED_TRACE(int(entrance));
        const IllustrationPose p = IllustrationPoses::at(entrance, 1);
        for (const ShapePose &s : {p.back, p.front}) {
            EXPECT_DOUBLE_EQ(s.opacity, 1);
            EXPECT_DOUBLE_EQ(s.morph, 1);
            EXPECT_NEAR(s.scale, 1, 1e-9);
            EXPECT_NEAR(s.rotation, 0, 1e-9);
        }
        EXPECT_NEAR(p.glyph.scale, 1, 1e-9);
        EXPECT_DOUBLE_EQ(p.glyph.fill, 1);
        EXPECT_DOUBLE_EQ(p.glyph.opacity, 1);
        EXPECT_NEAR(p.glyph.offset, 0, 1e-9);
        for (const AccentPose &a : p.accents) {
            EXPECT_NEAR(a.distance, 1, 1e-9);
            EXPECT_NEAR(a.angle, 0, 1e-9);
            EXPECT_NEAR(a.size, 1, 1e-9);
            EXPECT_NEAR(a.rotation, 0, 1e-9);
        }
    }
}

TEST(IllustrationPoses, StartsAndPhasesOfTheEntrances)
{
    // Spin at 0: both shapes at 0.6 turned by -60 degrees, glyph at half
    // size but invisible, no accents.
    const IllustrationPose spin = IllustrationPoses::at(IllustrationEntrance::spin, 0);
    EXPECT_DOUBLE_EQ(spin.back.scale, 0.6);
    EXPECT_DOUBLE_EQ(spin.front.scale, 0.6);
    EXPECT_DOUBLE_EQ(spin.front.rotation, -M_PI / 3);
    EXPECT_DOUBLE_EQ(spin.glyph.scale, 0.5);
    EXPECT_DOUBLE_EQ(spin.glyph.opacity, 0);
    for (const AccentPose &a : spin.accents)
        EXPECT_LE(a.size, 0);
    // Morph starts from the circle, quarter-turned, with the glyph lowered.
    const IllustrationPose morph = IllustrationPoses::at(IllustrationEntrance::morph, 0);
    EXPECT_DOUBLE_EQ(morph.front.morph, 0);
    EXPECT_DOUBLE_EQ(morph.front.rotation, M_PI / 2);
    EXPECT_DOUBLE_EQ(morph.glyph.offset, 0.14);
    // Orbit: the back shape fades in from 6/7, the accents swing in from -0.7 pi.
    const IllustrationPose orbit = IllustrationPoses::at(IllustrationEntrance::orbit, 0);
    EXPECT_DOUBLE_EQ(orbit.back.opacity, 0);
    EXPECT_DOUBLE_EQ(orbit.back.scale, 6.0 / 7.0);
    EXPECT_DOUBLE_EQ(orbit.accents[0].angle, -0.7 * M_PI);
    EXPECT_DOUBLE_EQ(orbit.front.scale, 0.3);

    // Inside the phases: the front shape of spin overshoots (ease-out-back)
    // before settling; morph's accents enter in reverse order (ring first).
    const double overshoot = IllustrationPoses::at(IllustrationEntrance::spin, 0.5).front.scale;
    EXPECT_GT(overshoot, 1.0);
    const IllustrationPose mid = IllustrationPoses::at(IllustrationEntrance::morph, 0.55);
    EXPECT_GT(mid.accents[2].size, mid.accents[0].size);
    EXPECT_GT(mid.front.morph, 0);
    EXPECT_LT(mid.back.morph, 1);
    // Orbit at 0.35: the blob has started (a = 0.3), the ring has not (a = 0.5).
    const IllustrationPose early = IllustrationPoses::at(IllustrationEntrance::orbit, 0.35);
    EXPECT_GT(early.accents[0].size, 0);
    EXPECT_LE(early.accents[2].size, 0);
    EXPECT_NEAR(IllustrationPoses::elasticOut(0.999, 0.6), 1, 0.01);
}

TEST(RoundedShapes, ShapesFillTheUnitSquareAndMorphFromTheCircle)
{
    for (int i = 0; i <= int(RoundedShape::flower); ++i) {
        const auto shape = RoundedShape(i);
        SCOPED_TRACE(i);
        const QRectF bounds = RoundedShapes::path(shape).boundingRect();
        EXPECT_NEAR(std::max(bounds.width(), bounds.height()), 1, 1e-6);
        EXPECT_GE(bounds.left(), -1e-6);
        EXPECT_LE(bounds.right(), 1 + 1e-6);
        EXPECT_TRUE(RoundedShapes::path(shape).contains(QPointF(0.5, 0.5)));
        // At 0 the morph is the circle, at 1 it lies on the shape's outline.
        const QPolygonF start = RoundedShapes::morphFromCircle(shape, 0);
        ASSERT_EQ(start.size(), RoundedShapes::kMorphPoints);
        for (const QPointF &p : start)
            EXPECT_NEAR(std::hypot(p.x() - 0.5, p.y() - 0.5), 0.5, 1e-9);
        const QPolygonF end = RoundedShapes::morphFromCircle(shape, 1);
        EXPECT_EQ(end.first(), RoundedShapes::path(shape).pointAtPercent(0));
    }
    // A cookie's outline is wavy: its distance from the centre varies.
    const QPolygonF cookie = RoundedShapes::morphFromCircle(RoundedShape::cookie12, 1);
    double lo = 1, hi = 0;
    for (const QPointF &p : cookie) {
        lo = std::min(lo, std::hypot(p.x() - 0.5, p.y() - 0.5));
        hi = std::max(hi, std::hypot(p.x() - 0.5, p.y() - 0.5));
    }
    EXPECT_GT(hi - lo, 0.02);
}

TEST(IllustrationPalette, ErrorUsesErrorColoursAndUnsetRolesFallBack)
{
    const IllustrationPalette error = IllustrationPalette::of(scheme(), NullStatusIllustration::error);
    EXPECT_EQ(error.front, role(ColorRole::errorContainer));
    EXPECT_EQ(error.glyph, role(ColorRole::onErrorContainer));
    EXPECT_EQ(error.back, role(ColorRole::error));
    EXPECT_EQ(error.dot, role(ColorRole::error));
    EXPECT_EQ(error.blob, role(ColorRole::errorContainer));
    const IllustrationPalette rules = IllustrationPalette::of(scheme(), NullStatusIllustration::rules);
    EXPECT_EQ(rules.front, role(ColorRole::primaryContainer));
    EXPECT_EQ(rules.dot, role(ColorRole::tertiary));
    EXPECT_EQ(rules.blob, role(ColorRole::tertiaryContainer));
    EXPECT_NE(qHash(rules), qHash(error));

    // A scheme with only the base roles: containers fall back.
    ColorScheme sparse;
    sparse.set(ColorRole::primary, 0xFF112233);
    sparse.set(ColorRole::onPrimary, 0xFFFFFFFF);
    sparse.set(ColorRole::secondary, 0xFF445566);
    const IllustrationPalette plain = IllustrationPalette::of(sparse, NullStatusIllustration::data);
    EXPECT_EQ(plain.front.rgba(), 0xFF112233u);
    EXPECT_EQ(plain.glyph.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(plain.dot.rgba(), 0xFF445566u);
    EXPECT_EQ(plain.blob.rgba(), 0xFF445566u);
}

TEST(NullStatusSwitcher, SlotForTheFlags)
{
    EXPECT_EQ(NullStatusSwitcher::slotFor(true, true), NullStatusSwitcher::NoResults);
    EXPECT_EQ(NullStatusSwitcher::slotFor(true, false), NullStatusSwitcher::Empty);
    EXPECT_EQ(NullStatusSwitcher::slotFor(false, true), NullStatusSwitcher::Content);
    EXPECT_EQ(NullStatusSwitcher::slotFor(false, false), NullStatusSwitcher::Content);
}

TEST(EntranceBox, DelayedFadeAndSlide)
{
    using Box = EntranceBox;
    // 120 ms delay: nothing before 120 / 420 of the animation.
    const double start = 120.0 / 420.0;
    EXPECT_DOUBLE_EQ(Box::poseAt(Box::FadeSlide, 120, start).opacity, 0);
    EXPECT_DOUBLE_EQ(Box::poseAt(Box::FadeSlide, 120, start).offset, 12);
    // Opacity follows the first quarter of the 300 ms part linearly.
    const double eighth = start + (1 - start) / 8;
    EXPECT_NEAR(Box::poseAt(Box::FadeSlide, 120, eighth).opacity, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(Box::poseAt(Box::FadeSlide, 120, 1).offset, 0);
}

TEST(EntranceBox, FadeAndScaleOnTheEasedAnimation)
{
    using Box = EntranceBox;
    // The animation is the 300 ms run on ease in-out (0.129 at a quarter, 0.5
    // halfway): the opacity is its first 30 %, the scale 0.7 plus 0.3 of its
    // legacy-decelerate easing.
    struct Case {
        double t, opacity, scale;
    };
    for (const Case &c : {Case{0, 0, 0.7}, Case{0.25, 0.430540, 0.810397}, Case{0.5, 1, 0.951774}, Case{1, 1, 1}}) {
        SCOPED_TRACE(c.t);
        const Box::Pose pose = Box::poseAt(Box::FadeScale, 0, c.t);
        EXPECT_NEAR(pose.opacity, c.opacity, 1e-5);
        EXPECT_NEAR(pose.scale, c.scale, 1e-5);
        EXPECT_DOUBLE_EQ(pose.offset, 0);
    }
}

} // namespace
