// Scenes of the kit rendered in a real window: colours, strokes, motion.
#include "scene_harness.h"

#include "ui/motion/circle_loading.h"
#include "color/color_scheme.h"
#include "ui/motion/elastic_press.h"
#include "ui/motion/frame_clock.h"
#include "ui/icons/glyph_icon.h"
#include "ui/icons/raster_texture_cache.h"
#include "ui/surfaces/surface_item.h"
#include "ui/theme/surface_level.h"
#include "ui/theme/theme_cross_fade.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

namespace {

const Glyph &barGlyph()
{
    static const Glyph g = [] {
        Glyph glyph;
        glyph.name = QStringLiteral("testBar");
        glyph.parts = {std::make_shared<GlyphPolyline>(GlyphRole::body, false,
                                                      QList<GlyphVertex>{{2, 12, 0}, {22, 12, 0}}, false)};
        return glyph;
    }();
    return g;
}

TEST(Scene, SurfacesShowTheirLevelColours)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(R"(
ThemeScope {
    objectName: "theme"; width: 320; height: 240; seedColor: "#2196F3"; dark: true
    Surface { objectName: "page"; x: 0; y: 0; width: 320; height: 240; level: 0 }
    Surface { objectName: "card"; x: 20; y: 20; width: 140; height: 100; level: 1; radius: 16 }
    SurfaceScope { level: 1; x: 170; y: 20; width: 140; height: 100
        Surface { objectName: "raised"; anchors.fill: parent; level: -1 } }
})")) << qPrintable(scene.errors());
    const ColorScheme dark = seededColorScheme(Brightness::dark, 0xFF2196F3);
    QImage frame = scene.grab();
    EXPECT_LE(colorDistance(frame.pixel(5, 200), SurfaceLevels::colorOf(SurfaceLevel::page, dark)), 1);
    EXPECT_LE(colorDistance(frame.pixel(90, 70), SurfaceLevels::colorOf(SurfaceLevel::card, dark)), 1);
    EXPECT_LE(colorDistance(frame.pixel(240, 70), SurfaceLevels::colorOf(SurfaceLevel::block, dark)), 1);
    // The continuous corner leaves the very corner pixel to the page.
    EXPECT_LE(colorDistance(frame.pixel(20, 20), SurfaceLevels::colorOf(SurfaceLevel::page, dark)), 2);

    // Switching the theme repaints every surface.
    scene.find<ThemeScope>(QStringLiteral("theme"))->setDark(false);
    const ColorScheme light = seededColorScheme(Brightness::light, 0xFF2196F3);
    frame = scene.grab();
    EXPECT_LE(colorDistance(frame.pixel(90, 70), SurfaceLevels::colorOf(SurfaceLevel::card, light)), 1);
    EXPECT_EQ(frame.pixel(90, 70), 0xFFFFFFFFu); // light card: surfaceBright, pure white
}

// A small surface is painted whole at its own size; one that was resized once
// shown keeps the stretched pieces. Both must look the same, and equal
// surfaces share one painting.
TEST(Scene, SmallSurfacesPaintedWholeMatchTheStretchedPieces)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(R"(
ThemeScope {
    width: 200; height: 100; seedColor: "#2196F3"; dark: false
    Rectangle { anchors.fill: parent; color: "black" }
    Surface { objectName: "whole"; x: 10; y: 10; width: 30; height: 30; radius: 8; level: 1 }
    Surface { objectName: "twin"; x: 10; y: 50; width: 30; height: 30; radius: 8; level: 1 }
    Surface { objectName: "pieces"; x: 60; y: 10; width: 26; height: 26; radius: 8; level: 1 }
    Surface { objectName: "oddWhole"; x: 110; y: 10; width: 30.5; height: 27.25; radius: 6; level: 1 }
    Surface { objectName: "oddPieces"; x: 160; y: 10; width: 20; height: 20; radius: 6; level: 1 }
})")) << qPrintable(scene.errors());
    scene.grab();
    const int paintsBefore = RasterTextureCache::forWindow(&scene.window())->paintCount();
    // Resized once shown: these two draw in pieces from now on.
    scene.find<Surface>(QStringLiteral("pieces"))->setSize(QSizeF(30, 30));
    scene.find<Surface>(QStringLiteral("oddPieces"))->setSize(QSizeF(30.5, 27.25));
    const QImage frame = scene.grab();
    // At whole sizes the two agree pixel for pixel.
    int worst = 0;
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 36; ++x)
            worst = std::max(worst, colorDistance(frame.pixel(8 + x, 8 + y), frame.pixel(58 + x, 8 + y)));
    }
    EXPECT_LE(worst, 3);
    // At fractional sizes the pieces blur the edges a little; both cover the
    // same area, and the whole painting covers the edge pixels exactly.
    auto covered = [&](int left) {
        double sum = 0;
        for (int y = 0; y < 36; ++y) {
            for (int x = 0; x < 36; ++x)
                sum += qGray(frame.pixel(left + x, 8 + y)) / 255.0;
        }
        return sum;
    };
    EXPECT_NEAR(covered(108), covered(158), 1.0);
    EXPECT_NEAR(qGray(frame.pixel(140, 23)), 128, 20);
    EXPECT_NEAR(qGray(frame.pixel(125, 37)), 64, 20);
    // The middle has the level's colour, the very corner stays black.
    EXPECT_GT(qGray(frame.pixel(25, 25)), 200);
    EXPECT_LT(qGray(frame.pixel(10, 10)), 40);
    // The twin shared the first one's painting: the resize painted only the
    // corner pieces (one per radius), no surface was painted again whole.
    EXPECT_LE(RasterTextureCache::forWindow(&scene.window())->paintCount() - paintsBefore, 2);
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 36; ++x)
            ASSERT_EQ(frame.pixel(8 + x, 8 + y), frame.pixel(8 + x, 48 + y));
    }
}

TEST(Scene, GlyphStrokesScaleAndIdenticalIconsShareATexture)
{
    GlyphRegistry::add(QStringLiteral("testBar"), &barGlyph());
    SceneHarness scene(QSize(400, 200));
    ASSERT_TRUE(scene.load(R"(
Item {
    width: 400; height: 200
    GlyphIcon { x: 0; y: 0; glyph: "testBar"; size: 96; color: "black" }
    GlyphIcon { x: 100; y: 0; glyph: "testBar"; size: 48; color: "black" }
    Repeater { model: 50; GlyphIcon { x: 200 + (index % 10) * 20; y: 100 + Math.floor(index / 10) * 20
                                      glyph: "info"; size: 16; color: "#336699" } }
})")) << qPrintable(scene.errors());
    const QImage frame = scene.grab();
    auto coverage = [&](int x, int top, int bottom) {
        double sum = 0;
        for (int y = top; y < bottom; ++y)
            sum += (255 - qRed(frame.pixel(x, y))) / 255.0;
        return sum;
    };
    EXPECT_NEAR(coverage(48, 0, 96), 1.8 * 96 / 24, 0.7);
    EXPECT_NEAR(coverage(124, 0, 48), 1.8 * 48 / 24, 0.7);
    // 50 equal icons: one painting, one texture.
    auto cache = RasterTextureCache::forWindow(&scene.window());
    EXPECT_EQ(cache->liveEntries(), 3);
    EXPECT_EQ(cache->paintCount(), 3);
}

// Icons draw only the part of their painting that shows: the quad of a glyph
// far off its centre still puts every pixel where the whole painting would,
// plain and mirrored.
TEST(Scene, TrimmedIconsDrawWhereTheWholePaintingWould)
{
    static const Glyph corner = [] {
        Glyph glyph;
        glyph.name = QStringLiteral("testCorner");
        glyph.mirrorInRtl = true;
        glyph.parts = {std::make_shared<GlyphPolyline>(GlyphRole::body, false,
                                                      QList<GlyphVertex>{{4, 4, 0}, {4, 16, 0}, {12, 16, 0}}, false)};
        return glyph;
    }();
    GlyphRegistry::add(QStringLiteral("testCorner"), &corner);
    SceneHarness scene(QSize(120, 60));
    ASSERT_TRUE(scene.load(R"(
Rectangle {
    width: 120; height: 60; color: "white"
    GlyphIcon { x: 10; y: 10; glyph: "testCorner"; size: 40; color: "black" }
    GlyphIcon { x: 70; y: 10; glyph: "testCorner"; size: 40; color: "black"; rightToLeft: true }
})")) << qPrintable(scene.errors());
    QImage painting(40, 40, QImage::Format_ARGB32_Premultiplied);
    painting.fill(Qt::white);
    {
        QPainter painter(&painting);
        GlyphPainter::paint(painter, corner, 0, Qt::black, QSizeF(40, 40));
    }
    const QImage frame = scene.grab();
    int worst = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            worst = std::max(worst, colorDistance(frame.pixel(10 + x, 10 + y), painting.pixel(x, y)));
            worst = std::max(worst, colorDistance(frame.pixel(70 + x, 10 + y), painting.pixel(39 - x, y)));
        }
    }
    EXPECT_LE(worst, 3);
    // The texture holds the trimmed part only.
    auto cache = RasterTextureCache::forWindow(&scene.window());
    const auto entry = cache->acquire(
        QStringLiteral("glyph:%1:40:0:%2").arg(quintptr(&corner), 0, 16).arg(QColor(Qt::black).rgba(), 0, 16),
        [] { return QImage(); });
    EXPECT_EQ(cache->paintCount(), 1);
    EXPECT_LT(entry->content.width(), 30);
    EXPECT_GT(entry->content.x(), 0);
}

TEST(Scene, GlyphIconFollowsIconTheme)
{
    SceneHarness scene(QSize(100, 100));
    ASSERT_TRUE(scene.load(R"(
IconTheme {
    width: 100; height: 100; color: "#ff0000"; size: 40
    GlyphIcon { objectName: "icon"; glyph: "close" }
})")) << qPrintable(scene.errors());
    auto *icon = scene.find<GlyphIcon>(QStringLiteral("icon"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->effectiveSize(), 40);
    EXPECT_EQ(icon->width(), 40);
    EXPECT_EQ(icon->effectiveColor(), QColor(0xff, 0, 0));
    const QImage frame = scene.grab();
    EXPECT_LE(colorDistance(frame.pixel(20, 20), 0xFFFF0000), 8); // the crossing of the two strokes
}

TEST(Scene, LoadingRingGeometryAndRotation)
{
    EXPECT_DOUBLE_EQ(CircleLoadingMetrics::forSide(12).stroke, 1.5);
    EXPECT_DOUBLE_EQ(CircleLoadingMetrics::forSide(12).radius, 4.25);
    EXPECT_DOUBLE_EQ(CircleLoadingMetrics::forSide(48).stroke, 4);
    EXPECT_DOUBLE_EQ(CircleLoadingMetrics::forSide(48).radius, 18);
    EXPECT_LE(CircleLoadingMetrics::forSide(1).radius, 0);

    SceneHarness scene(QSize(48, 48));
    ASSERT_TRUE(scene.load(R"(
Item { width: 48; height: 48
    CommonCircleLoading { objectName: "ring"; side: 48; color: "#0000ff" }
    IconTheme { size: 20; CommonCircleLoading { objectName: "ambient" } }
})")) << qPrintable(scene.errors());
    EXPECT_EQ(scene.find<CommonCircleLoading>(QStringLiteral("ambient"))->effectiveSide(), 20);
    auto *ring = scene.find<CommonCircleLoading>(QStringLiteral("ring"));
    ring->setVisible(true);
    scene.find<CommonCircleLoading>(QStringLiteral("ambient"))->setVisible(false);
    auto pointAt = [](double angle) {
        return QPoint(int(std::floor(24 + 18 * std::cos(angle))), int(std::floor(24 + 18 * std::sin(angle))));
    };
    const double head = 1.44 * M_PI;
    QImage frame = scene.grab();
    // Head: full colour; track (top, outside the tail): 12 % over white.
    EXPECT_LE(colorDistance(frame.pixel(pointAt(head)), 0xFF0000FF), 12);
    EXPECT_LE(colorDistance(frame.pixel(24, 7), blendOver(0xFFFFFFFF, qRgba(0, 0, 255, 31))), 6);
    // A quarter second turns the comet a quarter turn.
    scene.step(0.25);
    EXPECT_NEAR(ring->progress(), 0.25, 1e-9);
    frame = scene.grab();
    EXPECT_LE(colorDistance(frame.pixel(pointAt(head + M_PI / 2)), 0xFF0000FF), 12);
    // A hidden ring stands still and asks for no frames; shown again, it turns.
    auto *ambient = scene.find<CommonCircleLoading>(QStringLiteral("ambient"));
    const double stopped = ambient->progress();
    ring->setVisible(false);
    EXPECT_EQ(FrameClock::instance()->activeTickers(), 0);
    scene.step(0.25);
    EXPECT_EQ(ambient->progress(), stopped);
    ambient->setVisible(true);
    scene.step(0.25);
    EXPECT_NEAR(ambient->progress(), 0.25, 1e-9);
    // Its window hidden (in the tray): the ring stands still; shown, it turns on.
    scene.window().hide();
    EXPECT_EQ(FrameClock::instance()->activeTickers(), 0);
    scene.step(0.25);
    EXPECT_NEAR(ambient->progress(), 0.25, 1e-9);
    scene.window().show();
    EXPECT_EQ(FrameClock::instance()->activeTickers(), 1);
    scene.step(0.25);
    EXPECT_NEAR(ambient->progress(), 0.5, 1e-9);
}

TEST(Scene, ElasticPressFollowsThePressSpring)
{
    SceneHarness scene(QSize(200, 120));
    ASSERT_TRUE(scene.load(R"(
Item { width: 200; height: 120
    ElasticPress { objectName: "press"; x: 50; y: 40; width: 100; height: 40
        Surface { objectName: "body"; anchors.fill: parent; color: "black" } }
})")) << qPrintable(scene.errors());
    auto *press = scene.find<ElasticPress>(QStringLiteral("press"));
    auto *body = scene.find<Surface>(QStringLiteral("body"));
    ASSERT_TRUE(press && body);
    EXPECT_DOUBLE_EQ(press->pullLimit(), 8.75);
    press->press(QPointF(100, 60));
    const SpringSimulation expected(ElasticSprings::press(), 0, 1, 0);
    double t = 0;
    for (double at : {0.05, 0.1, 0.2}) {
        scene.step(at - t);
        t = at;
        EXPECT_NEAR(press->lift(), expected.x(at), 1e-6) << at;
        const double grow = 1 + press->lift() * 16.0 / 100.0;
        EXPECT_NEAR(body->mapRectToScene(body->boundingRect()).width(), 100 * grow, 1e-3) << at;
    }
    // Swollen beyond the right edge: the pixel just outside is drawn.
    QImage frame = scene.grab();
    EXPECT_LT(qRed(frame.pixel(152, 60)), 60);
    press->release();
    scene.step(2.0);
    EXPECT_EQ(press->lift(), 0.0);
    frame = scene.grab();
    EXPECT_EQ(frame.pixel(152, 60), 0xFFFFFFFFu);
}

TEST(Scene, ThemeCrossFadeBlendsOldAndNewFrames)
{
    SceneHarness scene(QSize(120, 80));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { objectName: "theme"; width: 120; height: 80; seedColor: "#2196F3"
    ThemeCrossFade { objectName: "fade"; anchors.fill: parent
        Surface { anchors.fill: parent; level: 1 } }
})")) << qPrintable(scene.errors());
    auto *theme = scene.find<ThemeScope>(QStringLiteral("theme"));
    auto *fade = scene.find<ThemeCrossFade>(QStringLiteral("fade"));
    int frames = 0;
    QObject::connect(&scene.window(), &QQuickWindow::afterRendering, &scene.window(), [&] { ++frames; },
                     Qt::DirectConnection);
    const QRgb oldCard = scene.grab().pixel(60, 40);
    EXPECT_EQ(oldCard, 0xFFFFFFFFu);
    // The snapshot is the frame already drawn: taking it draws nothing.
    const int before = frames;
    theme->setDark(true);
    EXPECT_EQ(frames, before);
    EXPECT_TRUE(fade->fading());
    EXPECT_EQ(fade->captures(), 1);
    const QRgb newCard = SurfaceLevels::colorOf(SurfaceLevel::card, theme->scheme());
    scene.step(0.1);
    const QRgb half = scene.grab().pixel(60, 40);
    EXPECT_LE(colorDistance(half, blendOver(newCard, qRgba(255, 255, 255, 128))), 4);
    scene.step(0.11);
    EXPECT_FALSE(fade->fading());
    EXPECT_LE(colorDistance(scene.grab().pixel(60, 40), newCard), 1);

    // An equal scheme takes no snapshot; reduced motion switches at once.
    theme->setDark(true);
    theme->setReduceMotion(true);
    theme->setDark(false);
    EXPECT_EQ(fade->captures(), 1);
    EXPECT_FALSE(fade->fading());
    theme->setReduceMotion(false);
    scene.grab();

    // Fonts are the theme too; the text scale is not: it shows at once.
    theme->setTextScale(1.2);
    EXPECT_EQ(fade->captures(), 1);
    EXPECT_FALSE(fade->fading());
    scene.grab();
    TextTheme serif = TextTheme::uniform(QStringLiteral("DejaVu Serif"), {}, 0xFF000000);
    theme->setTextTheme(serif);
    EXPECT_EQ(fade->captures(), 2);
    EXPECT_TRUE(fade->fading());
    scene.step(0.25);
    scene.grab();

    // A second change during a fade goes on from the frame on screen then.
    const QRgb light = scene.grab().pixel(60, 40);
    theme->setDark(true);
    scene.step(0.1);
    const QRgb midway = scene.grab().pixel(60, 40);
    ASSERT_GT(colorDistance(midway, light), 40);
    theme->setSeedColor(QColor(0xE9, 0x1E, 0x63));
    EXPECT_EQ(fade->captures(), 4);
    EXPECT_LE(colorDistance(scene.grab().pixel(60, 40), midway), 3);
    scene.step(0.25);
    EXPECT_FALSE(fade->fading());
    EXPECT_LE(colorDistance(scene.grab().pixel(60, 40), SurfaceLevels::colorOf(SurfaceLevel::card, theme->scheme())), 1);
}

TEST(Scene, AnimatedGlyphMorphsAndPopsOnce)
{
    SceneHarness scene(QSize(60, 60));
    ASSERT_TRUE(scene.load(R"(
Item { width: 60; height: 60
    AnimatedGlyph { objectName: "icon"; glyph: "heart"; size: 48; color: "black" } })"))
        << qPrintable(scene.errors());
    auto *icon = scene.find<AnimatedGlyph>(QStringLiteral("icon"));
    EXPECT_EQ(icon->effectiveFill(), 0);
    icon->setFilled(true);
    scene.step(0.1);
    EXPECT_GT(icon->scale(), 1.0);
    icon->setFilled(false);
    icon->setFilled(true); // while the pop runs: no second pop
    scene.step(0.3);
    EXPECT_EQ(icon->scale(), 1.0);
    EXPECT_FALSE(icon->popping());
    scene.step(0.4);
    EXPECT_EQ(icon->effectiveFill(), 1.0);
    const QImage frame = scene.grab();
    EXPECT_LT(qRed(frame.pixel(24, 24)), 40); // filled body
}

} // namespace
