// The glass components around the panes: the fade, the glass button style
// and its scope, and glass seen through glass. Rendered with the software
// scene graph (this area's windows), where a pane reads what lies beneath it.
#include "ui/glass/liquid_glass_fade.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/kit_types.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

struct SoftwareScene {
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
    QQuickWindow window;

    explicit SoftwareScene(const QByteArray &qml, QSize size)
    {
        UiKit::registerTypes();
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velnor.Ui\n" + qml, QUrl());
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        EXPECT_TRUE(root) << qPrintable(component.errorString());
        window.resize(size);
        if (root)
            root->setParentItem(window.contentItem());
        window.show();
        EXPECT_TRUE(testing_support::spinUntil([&] { return window.isExposed(); }, std::chrono::seconds(5)));
    }
    template <class T>
    T *find(const char *name) const { return root->findChild<T *>(QString::fromLatin1(name)); }
    QImage grab() { return window.grabWindow().convertToFormat(QImage::Format_ARGB32); }
};

TEST(GlassFade, AlphaIsRoundedAndClampedAndZeroPaintsNothing)
{
    const struct {
        double value;
        int alpha;
    } cases[] = {{0.001, 0}, {1.2, 255}, {0.5, 128}, {-1, 0}, {1, 255}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto &c : cases)
        EXPECT_EQ(LiquidGlassFade::alphaOf(c.value), c.alpha) << c.value;

    SoftwareScene scene(R"(
Item { width: 200; height: 100
    Rectangle { anchors.fill: parent; color: "black" }
    LiquidGlassHost { anchors.fill: parent
        Rectangle { id: page; anchors.fill: parent; color: "black" }
        LiquidGlassFade { objectName: "fade"; anchors.fill: parent
            LiquidGlass { objectName: "pane"; x: 20; y: 20; width: 160; height: 60 } } } })",
                        QSize(200, 100));
    auto *fade = scene.find<LiquidGlassFade>("fade");
    auto *pane = scene.find<LiquidGlass>("pane");
    ASSERT_TRUE(fade && pane);
    const int full = qRed(scene.grab().pixel(100, 50));

    // Half faded: the pane keeps its host's capture and is drawn at half.
    fade->setValue(0.5);
    const QImage half = scene.grab();
    EXPECT_EQ(pane->mode(), LiquidGlass::Mode::captureFrost);
    EXPECT_NEAR(qRed(half.pixel(100, 50)), full * 128 / 255, 3);

    fade->setValue(0.001);
    EXPECT_EQ(fade->alpha(), 0);
    EXPECT_FALSE(fade->isVisible());
    EXPECT_EQ(scene.grab().pixel(100, 50), 0xFF000000u);
    fade->setValue(1.2);
    EXPECT_EQ(fade->alpha(), 255);
    EXPECT_TRUE(fade->isVisible());
    EXPECT_EQ(qRed(scene.grab().pixel(100, 50)), full);
}

TEST(GlassButtons, StyleFollowsTheStatesAndTheScopeTellsTonalButtons)
{
    const ColorScheme scheme = seededColorScheme(Brightness::light, 0xFF2196F3);
    const LiquidGlassStyle regular = LiquidGlassStyle::regular(scheme);
    const LiquidGlassStyle tinted = LiquidGlassStyle::tinted(scheme, 0xFF3366CC);
    const GlassButtonStyle style = LiquidGlass::buttonStyle(
        [&](ButtonStates states) { return states.testFlag(ButtonState::selected) ? tinted : regular; });
    EXPECT_EQ(GlassButtonStyle::backgroundColor(ButtonState::pressed), QColor(Qt::transparent));

    LiquidGlass background;
    background.setShadows(QList<BoxShadow>{BoxShadow{}});
    style.applyTo(background, ButtonState::selected | ButtonState::pressed);
    EXPECT_EQ(background.effectiveStyle(), tinted);
    EXPECT_TRUE(background.effectiveShadows().isEmpty());
    EXPECT_TRUE(background.pressed());
    style.applyTo(background, ButtonState::hovered);
    EXPECT_EQ(background.effectiveStyle(), regular);
    EXPECT_FALSE(background.pressed());

    QQuickItem loose;
    EXPECT_FALSE(GlassButtons::glassOf(&loose));
    GlassButtons scope;
    QQuickItem inner(&scope);
    QQuickItem button(&inner);
    EXPECT_FALSE(GlassButtons::glassOf(&button));
    scope.setGlass(true);
    EXPECT_TRUE(GlassButtons::glassOf(&button));
}

TEST(GlassPress, StartsAtItsTargetThenAnimates)
{
    // Made pressed, a pane shows pressed from its first frame; once drawn,
    // a release falls over 360 ms instead of jumping.
    SoftwareScene scene(R"(
Item { width: 200; height: 100
    LiquidGlass { objectName: "pane"; x: 20; y: 20; width: 160; height: 60; pressed: true } })",
                        QSize(200, 100));
    auto *pane = scene.find<LiquidGlass>("pane");
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->press(), 1.0);
    scene.grab();
    pane->setPressed(false);
    EXPECT_GT(pane->press(), 0.5);
    EXPECT_TRUE(testing_support::spinUntil([&] { return pane->press() == 0; }));
}

TEST(GlassOverGlass, ALaterPaneSeesTheEarlierPaneBeneathIt)
{
    // Two panes over black; "upper" half overlaps "lower". Where they
    // overlap the upper pane's backdrop is the lower pane's glass, so it is
    // lighter there than where it lies over black alone.
    SoftwareScene scene(R"(
Item { width: 240; height: 160
    LiquidGlassHost { anchors.fill: parent
        Rectangle { id: page; anchors.fill: parent; color: "black" }
        LiquidGlass { objectName: "lower"; x: 20; y: 20; width: 120; height: 60; radius: 0 }
        LiquidGlass { objectName: "upper"; x: 80; y: 50; width: 140; height: 90; radius: 0 } } })",
                        QSize(240, 160));
    const QImage frame = scene.grab();
    if (const char *shot = std::getenv("VELNOR_GLASS_SHOT"))
        frame.save(QString::fromLocal8Bit(shot) + QStringLiteral("/glass_over_glass.png"));
    const int overGlass = qRed(frame.pixel(110, 65));
    const int overBlack = qRed(frame.pixel(180, 120));
    const int lowerAlone = qRed(frame.pixel(40, 35));
    EXPECT_GT(overGlass, overBlack + 20);
    // Glass over glass is lighter than either pane over black.
    EXPECT_GT(overGlass, lowerAlone + 20);
}

} // namespace
