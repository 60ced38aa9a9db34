// Panes where no glass program can run: this test program renders with the
// software scene graph. No program load is tried; under a host the pane
// shows its backdrop re-coloured by the style's colour matrix under the
// frost, elsewhere the frost alone.
#include "ui/glass/liquid_glass_items.h"
#include "ui/glass/liquid_glass_program.h"
#include "ui/kit_types.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace {

TEST(GlassFallback, SoftwareRendererDrawsTheFrostWithoutLoadingTheProgram)
{
    UiKit::registerTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // Left: black under a host; right: #806040 under a host; bottom: a pane
    // with no host over black.
    component.setData(R"(
import QtQuick
import Velnor.Ui
Item { width: 240; height: 180
    Rectangle { anchors.fill: parent; color: "black" }
    LiquidGlassHost { width: 240; height: 120
        Item { id: page; anchors.fill: parent
            Rectangle { width: 120; height: 120; color: "black" }
            Rectangle { x: 120; width: 120; height: 120; color: "#806040" } }
        LiquidGlass { objectName: "pane"; x: 20; y: 30; width: 80; height: 60 }
        LiquidGlass { objectName: "brown"; x: 140; y: 30; width: 80; height: 60 } }
    LiquidGlass { objectName: "loose"; x: 20; y: 130; width: 200; height: 40 } })",
                      QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(root) << qPrintable(component.errorString());
    QQuickWindow window;
    window.resize(240, 180);
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(testing_support::spinUntil([&] { return window.isExposed(); }, std::chrono::seconds(5)));
    ASSERT_EQ(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);

    const QImage frame = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    auto *pane = root->findChild<LiquidGlass *>(QStringLiteral("pane"));
    auto *loose = root->findChild<LiquidGlass *>(QStringLiteral("loose"));
    ASSERT_TRUE(pane && loose);
    EXPECT_EQ(pane->mode(), LiquidGlass::Mode::captureFrost);
    EXPECT_EQ(loose->mode(), LiquidGlass::Mode::frost);
    EXPECT_EQ(GlassProgram::loadsStarted(), 0);
    EXPECT_EQ(GlassProgram::waitingCount(), 0);
    EXPECT_EQ(GlassProgram::state(), GlassProgram::State::idle);

    // The light regular tint is #FDFDFD at 0x8A. Over a capture it keeps its
    // alpha; with nothing captured under it, it is 0.2 more opaque.
    const double a = 0x8A / 255.0;
    EXPECT_NEAR(qRed(frame.pixel(60, 60)), int(0xFD * a), 3);
    EXPECT_NEAR(qRed(frame.pixel(120, 150)), int(0xFD * std::min(1.0, a + 0.2)), 3);
    EXPECT_EQ(frame.pixel(10, 10), 0xFF000000u); // outside the panes

    // #806040 through saturation 2.08 (Rec. 709 luma), then the tint over it.
    const double luma = 0.2126 * 0x80 + 0.7152 * 0x60 + 0.0722 * 0x40;
    const QRgb brown = frame.pixel(180, 60);
    for (auto [channel, value] : {std::pair{qRed(brown), 0x80}, {qGreen(brown), 0x60}, {qBlue(brown), 0x40}}) {
        const double saturated = std::clamp(luma + 2.08 * (value - luma), 0.0, 255.0);
        EXPECT_NEAR(channel, saturated * (1 - a) + 0xFD * a, 3) << value;
    }

    // A snapshot inside withoutPanes shows no glass at all.
    const QImage bare = LiquidGlass::withoutPanes([&] { return window.grabWindow().convertToFormat(QImage::Format_ARGB32); });
    EXPECT_EQ(bare.pixel(60, 60), 0xFF000000u);
    EXPECT_EQ(bare.pixel(180, 60), 0xFF806040u);
    EXPECT_EQ(bare.pixel(120, 150), 0xFF000000u);
    EXPECT_EQ(pane->mode(), LiquidGlass::Mode::suppressed);
    EXPECT_EQ(GlassPanes::suppression(), 0);
    const QImage back = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(pane->mode(), LiquidGlass::Mode::captureFrost);
    EXPECT_EQ(back.pixel(60, 60), frame.pixel(60, 60));
    EXPECT_EQ(back.pixel(180, 60), frame.pixel(180, 60));
    if (const char *shot = std::getenv("VELNOR_GLASS_SHOT"))
        frame.save(QString::fromLocal8Bit(shot) + QStringLiteral("/fallback.png"));
    root.reset();
}

TEST(GlassFallback, WithoutPanesNestsAndEndsWhenTheWorkFails)
{
    const int result = LiquidGlass::withoutPanes([] {
        EXPECT_EQ(GlassPanes::suppression(), 1);
        return LiquidGlass::withoutPanes([] { return GlassPanes::suppression(); });
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(GlassPanes::suppression(), 0);
    EXPECT_THROW(LiquidGlass::withoutPanes([]() -> int { throw std::runtime_error("snapshot failed"); }),
                 std::runtime_error);
    EXPECT_EQ(GlassPanes::suppression(), 0);
}

TEST(GlassFallback, ScopeDefaultsWithoutAScope)
{
    QQuickItem loose;
    EXPECT_FALSE(LiquidGlassScope::of(&loose));
    EXPECT_EQ(LiquidGlassScope::qualityOf(&loose), LiquidGlassQuality::ultra);
    LiquidGlassScope scope;
    QQuickItem child(&scope);
    scope.setQualityIndex(0);
    EXPECT_TRUE(LiquidGlassScope::of(&child));
    EXPECT_EQ(LiquidGlassScope::qualityOf(&child), LiquidGlassQuality::standard);
    scope.setGlassEnabled(false);
    EXPECT_FALSE(LiquidGlassScope::of(&child));
}

} // namespace
