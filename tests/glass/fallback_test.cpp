// Panes where no glass program can run: this test program renders with the
// software scene graph. The frost is drawn and no program load is tried.
#include "ui/glass/liquid_glass_items.h"
#include "ui/glass/liquid_glass_program.h"
#include "ui/kit_types.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <stdexcept>

namespace {

TEST(GlassFallback, SoftwareRendererDrawsTheFrostWithoutLoadingTheProgram)
{
    UiKit::registerTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Velnor.Ui
Item { width: 240; height: 120
    LiquidGlassHost { anchors.fill: parent; backdrop: page
        Rectangle { id: page; anchors.fill: parent; color: "black" }
        LiquidGlass { objectName: "pane"; x: 20; y: 30; width: 200; height: 60 } } })",
                      QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(root) << qPrintable(component.errorString());
    QQuickWindow window;
    window.resize(240, 120);
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(testing_support::spinUntil([&] { return window.isExposed(); }, std::chrono::seconds(5)));
    ASSERT_EQ(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);

    const QImage frame = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    auto *pane = root->findChild<LiquidGlass *>(QStringLiteral("pane"));
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->mode(), LiquidGlass::Mode::frost);
    EXPECT_EQ(GlassProgram::loadsStarted(), 0);
    EXPECT_EQ(GlassProgram::waitingCount(), 0);
    EXPECT_EQ(GlassProgram::state(), GlassProgram::State::idle);

    // The light regular tint (#FDFDFD at 0x8A), 0.2 more opaque, over black.
    const int expected = int(0xFD * std::min(1.0, 0x8A / 255.0 + 0.2));
    EXPECT_NEAR(qRed(frame.pixel(120, 60)), expected, 3);
    EXPECT_EQ(frame.pixel(120, 10), 0xFF000000u); // outside the pane

    // A snapshot inside withoutPanes shows no glass at all.
    const QImage bare = LiquidGlass::withoutPanes([&] { return window.grabWindow().convertToFormat(QImage::Format_ARGB32); });
    EXPECT_EQ(bare.pixel(120, 60), 0xFF000000u);
    EXPECT_EQ(pane->mode(), LiquidGlass::Mode::suppressed);
    EXPECT_EQ(GlassPanes::suppression(), 0);
    const QImage back = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(pane->mode(), LiquidGlass::Mode::frost);
    EXPECT_EQ(back.pixel(120, 60), frame.pixel(120, 60));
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
