// Scenes of the kit's controls: buttons under their themes, groups on
// glass, cards, chips and check boxes, in a real window.
#include "scene_harness.h"

#include "ui/controls/button_themes.h"
#include "ui/controls/group_press.h"
#include "ui/controls/kit_button.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/motion/elastic_press.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/text/text_items.h"
#include "ui/theme/theme_scope.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ControlsScene, ButtonLabelsTakeTheirWholeText)
{
    SceneHarness scene(QSize(400, 100));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 100
    Row { KitButton { id: b; objectName: "button"; text: "Outlined"; kind: KitButton.Outlined
                      contentItem: ButtonLabel { button: b; glyph: "info" } } } })"))
        << qPrintable(scene.errors());
    scene.grab();
    auto *button = scene.find<KitButton>(QStringLiteral("button"));
    auto *label = scene.find<EmojiText>(QStringLiteral("buttonText"));
    ASSERT_TRUE(button && label);
    EXPECT_FALSE(label->elided());
}

} // namespace

namespace {

QPoint centerOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

TEST(ControlsScene, TonalButtonsWithoutAHandlerAndTheirSizes)
{
    SceneHarness scene(QSize(400, 120));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 120
    Row { spacing: 8
        TonalButton { objectName: "off"; text: "Off"; interactive: false }
        TonalButton { objectName: "compact"; size: TonalButtonTheme.Compact; glyph: "info" }
        TonalButton { objectName: "bar"; size: TonalButtonTheme.Bar; glyph: "info" } } })"))
        << qPrintable(scene.errors());
    scene.grab();
    const ColorScheme &scheme = ThemeScope::schemeOf(scene.find<QQuickItem>(QStringLiteral("off")));
    auto *off = scene.find<ElasticPress>(QStringLiteral("off"));
    auto *offButton = off->property("button").value<KitButton *>();
    QColor on38 = QColor::fromRgba(scheme.get(ColorRole::onSurface));
    on38.setAlphaF(0.38);
    EXPECT_EQ(offButton->foreground().rgba(), on38.rgba());
    EXPECT_EQ(offButton->background().alpha(), 0); // the raised pill below shows
    EXPECT_TRUE(off->pressEnabled());
    // It still swells when pressed.
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, centerOf(off));
    scene.step(0.3);
    EXPECT_GT(off->lift(), 0.5);
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, centerOf(off));

    struct Case {
        const char *name;
        double side, icon;
    };
    for (const Case &c : {Case{"compact", 32, 20}, Case{"bar", 44, 24}}) {
        auto *press = scene.find<ElasticPress>(QString::fromLatin1(c.name));
        auto *button = press->property("button").value<KitButton *>();
        EXPECT_GE(press->width(), c.side) << c.name;
        EXPECT_GE(press->height(), c.side) << c.name;
        EXPECT_EQ(button->iconSize(), c.icon) << c.name;
    }
}

TEST(ControlsScene, GlassBarGivesIconButtonsPanesAndAGroupOnePane)
{
    SceneHarness scene(QSize(400, 100));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 100
    LiquidGlassHost { anchors.fill: parent
        Rectangle { anchors.fill: parent; color: "#3366CC" }
        TonalButtonTheme { anchors.fill: parent; useGlass: true; size: TonalButtonTheme.Bar
            Row { spacing: 8
                KitButton { objectName: "single"; kind: KitButton.Icon }
                TonalButtonGroup { objectName: "group"
                    KitButton { objectName: "first"; kind: KitButton.Icon }
                    KitButton { objectName: "second"; kind: KitButton.Icon } } } } } })"))
        << qPrintable(scene.errors());
    scene.grab();
    EXPECT_TRUE(scene.find<KitButton>(QStringLiteral("single"))->hasGlassPane());
    auto *first = scene.find<KitButton>(QStringLiteral("first"));
    auto *second = scene.find<KitButton>(QStringLiteral("second"));
    EXPECT_FALSE(first->hasGlassPane());
    EXPECT_FALSE(second->hasGlassPane());
    EXPECT_EQ(first->background().alpha(), 0);
    auto *group = scene.find<QQuickItem>(QStringLiteral("group"));
    EXPECT_TRUE(group->property("onGlass").toBool());
    auto *pane = group->findChild<LiquidGlass *>(QStringLiteral("groupPane"));
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(group->findChildren<LiquidGlass *>().size(), 1);

    // Two fingers: the second neither takes over nor ends the press.
    auto *device = QTest::createTouchDevice();
    QTest::touchEvent(&scene.window(), device).press(0, centerOf(first));
    EXPECT_TRUE(pane->pressed());
    QTest::touchEvent(&scene.window(), device).stationary(0).press(1, centerOf(second));
    QTest::touchEvent(&scene.window(), device).stationary(0).release(1, centerOf(second));
    EXPECT_TRUE(pane->pressed());
    QTest::touchEvent(&scene.window(), device).release(0, centerOf(first));
    EXPECT_FALSE(pane->pressed());
}

TEST(ControlsScene, InertCardsTakeNoPressAndLookEnabled)
{
    SceneHarness scene(QSize(400, 200));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 200
    property int clicks: 0
    Column {
        CommonCard { objectName: "inert"; width: 300; height: 60; inert: true; onClicked: parent.parent.clicks++ }
        CommonCard { objectName: "live"; width: 300; height: 60; onClicked: parent.parent.clicks++ } } })"))
        << qPrintable(scene.errors());
    scene.grab();
    auto *inert = scene.find<QQuickItem>(QStringLiteral("inert"))->property("button").value<KitButton *>();
    auto *live = scene.find<QQuickItem>(QStringLiteral("live"))->property("button").value<KitButton *>();
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centerOf(inert));
    EXPECT_EQ(scene.find<QQuickItem>(QStringLiteral("inert"))->parentItem()->parentItem()->property("clicks"), 0);
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centerOf(live));
    EXPECT_EQ(scene.find<QQuickItem>(QStringLiteral("live"))->parentItem()->parentItem()->property("clicks"), 1);
    EXPECT_FALSE(inert->isEnabled());
    EXPECT_EQ(inert->foreground(), live->foreground());
    EXPECT_EQ(inert->iconColor(), live->iconColor());
    EXPECT_EQ(inert->background(), live->background());
}

TEST(ControlsScene, CardFocusRingShowsOnlyAfterKeyboardNavigation)
{
    FocusMovedByKey::instance()->attach();
    SceneHarness scene(QSize(400, 200));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 200
    Column { spacing: 10
        CommonCard { objectName: "card"; width: 300; height: 60 }
        CommonCard { objectName: "danger"; width: 300; height: 60; danger: true } } })"))
        << qPrintable(scene.errors());
    scene.window().requestActivate();
    scene.grab();
    auto *card = scene.find<QQuickItem>(QStringLiteral("card"))->property("button").value<KitButton *>();
    auto *danger = scene.find<QQuickItem>(QStringLiteral("danger"))->property("button").value<KitButton *>();
    const ColorScheme &scheme = ThemeScope::schemeOf(card);
    const QPoint edge = card->mapToScene(QPointF(card->width() / 2, 1)).toPoint();

    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centerOf(card));
    EXPECT_TRUE(card->hasActiveFocus());
    EXPECT_FALSE(card->visualFocus());
    QImage frame = scene.grab();
    EXPECT_GT(colorDistance(frame.pixel(edge), scheme.get(ColorRole::primary)), 40);

    QTest::keyClick(&scene.window(), Qt::Key_Tab);
    EXPECT_TRUE(danger->hasActiveFocus());
    EXPECT_TRUE(danger->visualFocus());
    QTest::keyClick(&scene.window(), Qt::Key_Backtab);
    ASSERT_TRUE(card->visualFocus());
    frame = scene.grab();
    EXPECT_LE(colorDistance(frame.pixel(edge), scheme.get(ColorRole::primary)), 8);
    QTest::keyClick(&scene.window(), Qt::Key_Tab);
    frame = scene.grab();
    const QPoint dangerEdge = danger->mapToScene(QPointF(danger->width() / 2, 1)).toPoint();
    EXPECT_LE(colorDistance(frame.pixel(dangerEdge), scheme.get(ColorRole::error)), 8);
    FocusMovedByKey::instance()->detach();
}

TEST(ControlsScene, LongChipLabelsKeepTheCloseControlAndStayPlainText)
{
    SceneHarness scene(QSize(400, 100));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 100
    property int deleted: 0
    CommonChip { objectName: "chip"; width: 160; onDeleted: parent.deleted++
                 label: "<b>An excluded network</b> with a really long name 很长的名字" } })"))
        << qPrintable(scene.errors());
    scene.grab();
    auto *chip = scene.find<QQuickItem>(QStringLiteral("chip"));
    auto *label = chip->findChild<EmojiText *>(QStringLiteral("chipLabel"));
    auto *close = chip->findChild<KitButton *>(QStringLiteral("chipClose"));
    ASSERT_TRUE(label && close);
    EXPECT_TRUE(label->elided());
    EXPECT_EQ(label->text(), QStringLiteral("<b>An excluded network</b> with a really long name 很长的名字"));
    const QRectF closeRect = close->mapRectToItem(chip, close->boundingRect());
    EXPECT_GE(closeRect.left(), label->x() + label->width());
    EXPECT_LE(closeRect.right(), chip->width());
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centerOf(close));
    EXPECT_EQ(scene.find<QQuickItem>(QStringLiteral("chip"))->parentItem()->property("deleted"), 1);
}

} // namespace
