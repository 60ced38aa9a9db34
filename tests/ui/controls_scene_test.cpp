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

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

#include <string_view>

namespace {

// The Row imposes no width, so the button takes the width it asks for itself. An elided label
// would mean that this width leaves too little room for the text beside the glyph.
TEST(ControlsScene, ButtonLabelsTakeTheirWholeText)
{
    SceneHarness scene(QSize(400, 100));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 100
    Row { KitButton { id: b; objectName: "button"; text: "Outlined"; kind: KitButton.Outlined
                      contentItem: ButtonLabel { button: b; glyph: "info" } } } })"))
        << qPrintable(scene.errors());
    // Grab a frame first, so that the label is judged as laid out for drawing and not as it stood
    // right after loading.
    scene.grab();
    auto *button = scene.find<KitButton>(QStringLiteral("button"));
    auto *label = scene.find<EmojiText>(QStringLiteral("buttonText"));
    ASSERT_TRUE(button && label);
    EXPECT_FALSE(label->elided());
}

} // namespace

namespace {

// Gives the middle of an item in scene coordinates, rounded to whole pixels, which is what the
// mouse and touch helpers of QTest take as a window position. A 32 by 32 item whose corner lies at
// (10, 20) in the scene gives (26, 36). The item must not be null.
QPoint centerOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Checks that a tonal button without a handler looks muted but still answers a press, then that
// the two icon sizes keep their least dimensions.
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
    // The object name sits on the outer ElasticPress, which does the swelling. The KitButton with
    // the colours and the icon is reached through its "button" property.
    auto *off = scene.find<ElasticPress>(QStringLiteral("off"));
    auto *offButton = off->property("button").value<KitButton *>();
    // The expected colour is built from the scope's own onSurface, so the check holds for
    // whichever scheme the scope picks. Comparing rgba() values compares 8-bit channels, where an
    // alpha of 0.38 is about 97 of 255.
    QColor on38 = QColor::fromRgba(scheme.get(ColorRole::onSurface));
    on38.setAlphaF(0.38);
    EXPECT_EQ(offButton->foreground().rgba(), on38.rgba());
    EXPECT_EQ(offButton->background().alpha(), 0); // the raised pill below shows
    EXPECT_TRUE(off->pressEnabled());
    // It still swells when pressed.
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, centerOf(off));
    // The button is still held down while the clock moves on. The lift has to be read before the
    // release below, which lets the button settle again.
    scene.step(0.3);
    EXPECT_GT(off->lift(), 0.5);
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, centerOf(off));

    // The side is a lower bound for both width and height, while the icon size has to match
    // exactly.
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

// Under a glass theme a lone icon button carries its own pane, while grouped buttons leave the
// glass to their group. The second half uses that shared pane to check how the group tracks a
// press with several fingers.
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
    // The member's own fill has to be fully transparent, or it would cover the pane that the group
    // draws beneath it.
    EXPECT_EQ(first->background().alpha(), 0);
    auto *group = scene.find<QQuickItem>(QStringLiteral("group"));
    EXPECT_TRUE(group->property("onGlass").toBool());
    auto *pane = group->findChild<LiquidGlass *>(QStringLiteral("groupPane"));
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->isVisible());
    // findChildren() searches the whole subtree, so a count of one also rules out a pane hidden
    // deeper inside one of the buttons.
    EXPECT_EQ(group->findChildren<LiquidGlass *>().size(), 1);

    // Two fingers: the second neither takes over nor ends the press.
    const std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
    // The unique_ptr keeps ownership; this is a plain pointer for the calls below, so the device
    // has to live until the last touch event is sent.
    QPointingDevice *device = touch.get();
    // The sequence object is a temporary that sends its event when it is destroyed at the end of
    // the statement. The press has therefore been delivered by the time the next line reads the
    // pane.
    QTest::touchEvent(&scene.window(), device).press(0, centerOf(first));
    EXPECT_TRUE(pane->pressed());
    // A touch event describes the fingers that are down, so finger 0 is listed as stationary while
    // finger 1 comes and goes. Leaving it out would no longer describe a first finger resting on
    // its button.
    QTest::touchEvent(&scene.window(), device).stationary(0).press(1, centerOf(second));
    QTest::touchEvent(&scene.window(), device).stationary(0).release(1, centerOf(second));
    EXPECT_TRUE(pane->pressed());
    // Finger 0 started the press, so its release is the one that ends it.
    QTest::touchEvent(&scene.window(), device).release(0, centerOf(first));
    EXPECT_FALSE(pane->pressed());
}

// The live card is the control: the same click has to count there, which shows that a zero for the
// inert card comes from being inert and not from a click that missed.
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
    // The counter lives on the ThemeScope, two parents up: from the card to the Column, and from
    // there to the scope.
    EXPECT_EQ(scene.find<QQuickItem>(QStringLiteral("inert"))->parentItem()->parentItem()->property("clicks"), 0);
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centerOf(live));
    EXPECT_EQ(scene.find<QQuickItem>(QStringLiteral("live"))->parentItem()->parentItem()->property("clicks"), 1);
    // The inner button really is disabled, yet its text, icon and fill colours equal those of the
    // live card. An inert card must not take on the faded look of a disabled one.
    EXPECT_FALSE(inert->isEnabled());
    EXPECT_EQ(inert->foreground(), live->foreground());
    EXPECT_EQ(inert->iconColor(), live->iconColor());
    EXPECT_EQ(inert->background(), live->background());
}

// Sends the press action through the accessibility interface, past mouse and keyboard, to an
// enabled and a disabled button that share one click counter.
TEST(ControlsScene, AssistiveTechnologyPressesAnEnabledButtonOnly)
{
    SceneHarness scene(QSize(400, 120));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 120
    property int clicks: 0
    Row {
        KitButton { objectName: "live"; text: "Live"; onClicked: parent.parent.clicks++
                    Accessible.role: Accessible.Button; Accessible.name: text }
        KitButton { objectName: "off"; text: "Off"; enabled: false; onClicked: parent.parent.clicks++
                    Accessible.role: Accessible.Button; Accessible.name: text } } })"))
        << qPrintable(scene.errors());
    scene.grab();
    auto *root = scene.find<QQuickItem>(QStringLiteral("live"))->parentItem()->parentItem();
    for (const char *name : {"live", "off"}) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(scene.find<KitButton>(QLatin1String(name)));
        ASSERT_TRUE(a && a->actionInterface()) << name;
        EXPECT_EQ(a->role(), QAccessible::Button) << name;
        // The accessible name comes from the button's text, so the capitalised "Live" is expected
        // and not the object name "live". The string_view makes the comparison look at the
        // characters; two plain char pointers would be compared by address.
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromLatin1(name == std::string_view("live") ? "Live" : "Off"));
        // The press action is listed for the disabled button too. What differs is the effect of
        // carrying it out, which the counter shows after the loop.
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())) << name;
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    // Both buttons were asked to press: "live" adds one and "off" adds nothing.
    EXPECT_EQ(root->property("clicks").toInt(), 1);
}

// Follows the focus from a mouse click to Tab and Backtab, and compares the same edge pixel of the
// first card without and with its ring.
TEST(ControlsScene, CardFocusRingShowsOnlyAfterKeyboardNavigation)
{
    // The tracker is reached through a shared instance, so it is attached before any input is sent
    // and detached again at the end of the test.
    FocusMovedByKey::instance()->attach();
    SceneHarness scene(QSize(400, 200));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 200
    Column { spacing: 10
        CommonCard { objectName: "card"; width: 300; height: 60 }
        CommonCard { objectName: "danger"; width: 300; height: 60; danger: true } } })"))
        << qPrintable(scene.errors());
    // Items get active focus only in an active window, so the focus checks below depend on this
    // request.
    scene.window().requestActivate();
    scene.grab();
    auto *card = scene.find<QQuickItem>(QStringLiteral("card"))->property("button").value<KitButton *>();
    auto *danger = scene.find<QQuickItem>(QStringLiteral("danger"))->property("button").value<KitButton *>();
    const ColorScheme &scheme = ThemeScope::schemeOf(card);
    // One pixel below the top edge, halfway along it: a spot the ring covers when it is shown. It
    // is taken once and used for both frames of this card.
    const QPoint edge = card->mapToScene(QPointF(card->width() / 2, 1)).toPoint();

    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centerOf(card));
    EXPECT_TRUE(card->hasActiveFocus());
    EXPECT_FALSE(card->visualFocus());
    QImage frame = scene.grab();
    // A distance above 40 means clearly another colour than the ring's; the checks for a visible
    // ring allow 8, which leaves room for small rendering differences.
    EXPECT_GT(colorDistance(frame.pixel(edge), scheme.get(ColorRole::primary)), 40);

    QTest::keyClick(&scene.window(), Qt::Key_Tab);
    EXPECT_TRUE(danger->hasActiveFocus());
    EXPECT_TRUE(danger->visualFocus());
    // Going to the second card and back returns the focus to the very card that was clicked, this
    // time by key. The way the focus arrived is then what differs between the two frames.
    QTest::keyClick(&scene.window(), Qt::Key_Backtab);
    ASSERT_TRUE(card->visualFocus());
    frame = scene.grab();
    EXPECT_LE(colorDistance(frame.pixel(edge), scheme.get(ColorRole::primary)), 8);
    QTest::keyClick(&scene.window(), Qt::Key_Tab);
    frame = scene.grab();
    const QPoint dangerEdge = danger->mapToScene(QPointF(danger->width() / 2, 1)).toPoint();
    // The ring of a danger card takes the error colour in place of primary.
    EXPECT_LE(colorDistance(frame.pixel(dangerEdge), scheme.get(ColorRole::error)), 8);
    FocusMovedByKey::instance()->detach();
}

// A button that draws nothing until it is focused (a text button, as the
// account page's pill is), inside a container drawn offscreen: its ring shows
// as soon as the focus comes by key, not at the container's next change.
TEST(ControlsScene, ARingShowsAtOnceInsideAnOffscreenContainer)
{
    FocusMovedByKey::instance()->attach();
    // The run without a layer is the baseline. With layer.enabled the Item is drawn into a texture
    // that is reused until something marks its content as changed, so a focus change that failed
    // to do so would leave the old picture on screen.
    for (const bool layer : {false, true}) {
        SCOPED_TRACE(layer ? "drawn offscreen" : "drawn in place");
        SceneHarness scene(QSize(400, 200));
        ASSERT_TRUE(scene.load(QByteArray(R"(
ThemeScope { width: 400; height: 200
    Column { spacing: 10
        KitButton { objectName: "first"; kind: KitButton.Text; text: "First" }
        Item { width: 300; height: 60; layer.enabled: LAYER
            KitButton { objectName: "held"; kind: KitButton.Text; ringInside: true; width: 200; height: 48
                        focusRingColor: "#ff0000"; text: "Held" } } } })")
                                   .replace("LAYER", layer ? "true" : "false")))
            << qPrintable(scene.errors());
        scene.window().requestActivate();
        auto *first = scene.find<KitButton>(QStringLiteral("first"));
        auto *held = scene.find<KitButton>(QStringLiteral("held"));
        ASSERT_TRUE(first && held);
        // The focus starts on the button just before the held one, so a single Tab brings it
        // there.
        first->forceActiveFocus(Qt::TabFocusReason);
        // Down the middle of the button: a pixel of the ring's colour.
        const auto ringDrawn = [&](const QImage &frame) {
            // Walks down the whole height, because the test does not rely on how far inside the
            // edge the ring lies. One matching pixel is enough, and the tolerance of 40 accepts a
            // line softened by antialiasing.
            for (int y = 0; y < int(held->height()); ++y)
                if (colorDistance(frame.pixel(held->mapToScene(QPointF(held->width() / 2, y + 0.5)).toPoint()),
                                  qRgb(255, 0, 0))
                    <= 40)
                    return true;
            return false;
        };
        // This grab does more than check: it also fills the layer's texture with a picture without
        // the ring, which is what a missed update would show again below.
        EXPECT_FALSE(ringDrawn(scene.grab())) << "a ring before the focus came";

        QTest::keyClick(&scene.window(), Qt::Key_Tab);
        ASSERT_TRUE(held->hasActiveFocus());
        ASSERT_TRUE(held->visualFocus());
        // No clock step and no other change comes between the key and this grab, so the ring has
        // to be in the very next frame.
        EXPECT_TRUE(ringDrawn(scene.grab()));
    }
    FocusMovedByKey::instance()->detach();
}

// A field reads the surface level around it and fills itself with the next one, so that it stands
// out from what it lies on.
TEST(ControlsScene, AFilledFieldTakesTheLevelAboveItsSurfaceUnlessGivenAFill)
{
    SceneHarness scene(QSize(400, 300));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 300
    Column {
        FilledInputTheme { objectName: "onPage"; width: 200; height: 48 }
        SurfaceScope { width: 200; height: 48; level: 1
            FilledInputTheme { objectName: "onCard"; width: 200; height: 48 } }
        SurfaceScope { width: 200; height: 48; level: 2
            FilledInputTheme { objectName: "onBlock"; width: 200; height: 48 } }
        SurfaceScope { width: 200; height: 48; level: 3
            FilledInputTheme { objectName: "onInset"; width: 200; height: 48 } }
        FilledInputTheme { objectName: "given"; width: 200; height: 48; fillColor: "#123456" } } })"))
        << qPrintable(scene.errors());
    const ColorScheme &scheme = ThemeScope::schemeOf(scene.find<QQuickItem>(QStringLiteral("onPage")));
    const auto level = [&](SurfaceLevel l) { return QColor::fromRgba(SurfaceLevels::colorOf(l, scheme)); };
    struct Case {
        const char *name;
        QColor fill;
    };
    // Directly on the page the field takes card, on level 1 block and on level 2 inset. Level 3
    // gives inset again, so the climb stops there. An explicit fillColor wins over the level.
    for (const Case &c : {Case{"onPage", level(SurfaceLevel::card)}, Case{"onCard", level(SurfaceLevel::block)},
                          Case{"onBlock", level(SurfaceLevel::inset)}, Case{"onInset", level(SurfaceLevel::inset)},
                          Case{"given", QColor(0x12, 0x34, 0x56)}})
        EXPECT_EQ(scene.find<QQuickItem>(QString::fromLatin1(c.name))->property("fillColor").value<QColor>(), c.fill)
            << c.name;
}

// The chip is held at 160 pixels, far less than its label needs, so the label has to give way and
// not the close control.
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
    // Eliding changes what is drawn and not the stored text: the string still comes back whole,
    // with its tags as written.
    EXPECT_EQ(label->text(), QStringLiteral("<b>An excluded network</b> with a really long name 很长的名字"));
    // Mapped into the chip's coordinates, the close control has to begin where the label ends or
    // later, and to end within the chip's width.
    const QRectF closeRect = close->mapRectToItem(chip, close->boundingRect());
    EXPECT_GE(closeRect.left(), label->x() + label->width());
    EXPECT_LE(closeRect.right(), chip->width());
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centerOf(close));
    EXPECT_EQ(scene.find<QQuickItem>(QStringLiteral("chip"))->parentItem()->property("deleted"), 1);
}

} // namespace

// Empty states: layout, entrances and the switcher, on the stepped clock.
#include "ui/illustrations/empty_illustration.h"
#include "ui/illustrations/null_status_switcher.h"
#include "ui/motion/entrance_box.h"
#include "ui/navigation/navigator.h"
#include "l10n/app_localizations.h"

namespace {

// Builds the QML for one NullStatus. The height fills both places marked %1, so the scope and the
// view size cannot disagree. The extra text is pasted in as further QML properties, so it must be
// valid there; being filled in last, it is not searched for markers by a later arg().
QByteArray nullStatusScene(int height, bool reduceMotion, const char *extra)
{
    return QStringLiteral(R"(
ThemeScope { width: 400; height: %1; reduceMotion: %2
    ViewScope { anchors.fill: parent; viewSize: Qt.size(400, %1)
        NullStatus { objectName: "status"; anchors.fill: parent; title: "Nothing here"; actionText: "Add"; %3 } } })")
        .arg(height)
        .arg(reduceMotion ? "true" : "false")
        .arg(QString::fromLatin1(extra))
        .toUtf8();
}

// The first loop loads one height on each side of 560 and compares the illustration and the gap
// below it. The second follows the button's entrance just before its delay, shortly after it, and
// at rest.
TEST(EmptyStateScene, CompactBelow560AndTheEntranceDelays)
{
    struct Case {
        int height;
        double side, gap;
    };
    for (const Case &c : {Case{500, 120, 12}, Case{600, 160, 16}}) {
        SceneHarness scene(QSize(400, c.height));
        ASSERT_TRUE(scene.load(nullStatusScene(c.height, false, ""))) << qPrintable(scene.errors());
        auto *status = scene.find<QQuickItem>(QStringLiteral("status"));
        EXPECT_EQ(status->findChild<EmptyIllustration *>(QStringLiteral("illustration"))->width(), c.side);
        EXPECT_EQ(status->findChild<QQuickItem *>(QStringLiteral("titleGap"))->height(), c.gap);
    }
    // Title and button without an explanation: the button after 120 ms;
    // with one, after 180 ms.
    for (const auto &[extra, delay] : {std::pair{"", 120}, std::pair{"explanation: \"Add one\"", 180}}) {
        SceneHarness scene(QSize(400, 600));
        ASSERT_TRUE(scene.load(nullStatusScene(600, false, extra))) << qPrintable(scene.errors());
        auto *status = scene.find<QQuickItem>(QStringLiteral("status"));
        auto *action = status->findChild<EntranceBox *>(QStringLiteral("actionEntrance"));
        auto *title = status->findChild<EntranceBox *>(QStringLiteral("titleEntrance"));
        EXPECT_EQ(action->delay(), delay);
        // Stops 20 ms short of the delay: 0.10 s for 120 and 0.16 s for 180. The button is still
        // invisible then, while the title is already fading in.
        scene.step(delay / 1000.0 - 0.02);
        EXPECT_EQ(action->contentItem()->opacity(), 0) << delay;
        EXPECT_GT(title->contentItem()->opacity(), 0);
        // Now 80 ms past the delay, in the middle of the entrance, so the button is partly visible
        // and still below its resting place.
        scene.step(0.1);
        EXPECT_GT(action->contentItem()->opacity(), 0);
        EXPECT_GT(action->contentItem()->y(), 0); // still sliding up
        scene.step(0.5);
        EXPECT_EQ(action->contentItem()->opacity(), 1);
        EXPECT_EQ(action->contentItem()->y(), 0);
    }
}

// Neither scene steps the clock, so the final values have to be there straight after loading. The
// first scene reduces motion; the second leaves motion on and puts the status into a Navigator
// that is still arriving.
TEST(EmptyStateScene, ReducedMotionOrAnArrivingRouteShowsEverythingAtRest)
{
    {
        SceneHarness scene(QSize(400, 600));
        ASSERT_TRUE(scene.load(nullStatusScene(600, true, "explanation: \"x\""))) << qPrintable(scene.errors());
        auto *status = scene.find<QQuickItem>(QStringLiteral("status"));
        EXPECT_EQ(status->findChild<EmptyIllustration *>()->progress(), 1);
        for (auto *box : status->findChildren<EntranceBox *>()) {
            EXPECT_TRUE(box->decided());
            EXPECT_EQ(box->contentItem()->opacity(), 1);
        }
    }
    SceneHarness scene(QSize(400, 600));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 600
    ViewScope { anchors.fill: parent; viewSize: Qt.size(400, 600)
        Navigator { objectName: "nav"; anchors.fill: parent; arriving: true
            NullStatus { objectName: "status"; title: "Nothing" } } } })"))
        << qPrintable(scene.errors());
    auto *status = scene.find<QQuickItem>(QStringLiteral("status"));
    EXPECT_EQ(status->findChild<EmptyIllustration *>()->progress(), 1);
    EXPECT_EQ(status->findChild<EntranceBox *>(QStringLiteral("titleEntrance"))->contentItem()->opacity(), 1);
}

// Unlike the empty state above, a card with animateEnter runs its entrance even while its page
// arrives. Reduced motion is the one case here that puts it at rest at once.
TEST(EnterEffectScene, ACardFadesAndScalesInUnderAnArrivingPageUnlessMotionIsReduced)
{
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        SceneHarness scene(QSize(400, 200));
        ASSERT_TRUE(scene.load(QStringLiteral(R"(
ThemeScope { width: 400; height: 200; reduceMotion: %1
    Navigator { anchors.fill: parent; arriving: true
        CommonCard { objectName: "card"; width: 300; height: 60; animateEnter: true } } })")
                                   .arg(reduce ? "true" : "false")
                                   .toUtf8()))
            << qPrintable(scene.errors());
        auto *card = scene.find<EntranceBox>(QStringLiteral("card"));
        ASSERT_TRUE(card);
        EXPECT_TRUE(card->decided());
        // 50 ms in, the moving card is partly faded and its scale lies between 0.7 and 0.85. The
        // further 0.3 s below bring it to rest.
        scene.step(0.05);
        const QQuickItem *content = card->contentItem();
        if (reduce) {
            EXPECT_EQ(content->opacity(), 1);
            EXPECT_EQ(content->scale(), 1);
        } else {
            // The page's arrival does not hold the card's entrance back.
            EXPECT_GT(content->opacity(), 0);
            EXPECT_LT(content->opacity(), 1);
            EXPECT_GT(content->scale(), 0.7);
            EXPECT_LT(content->scale(), 0.85);
        }
        scene.step(0.3);
        EXPECT_EQ(content->opacity(), 1);
        EXPECT_EQ(content->scale(), 1);
    }
}

TEST(EmptyStateScene, TheIllustrationRunsItsEntranceAndRestsAfter900Ms)
{
    SceneHarness scene(QSize(200, 200));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 200; height: 200
    EmptyIllustration { objectName: "art"; width: 160; height: 160; illustration: EmptyIllustration.Error } })"))
        << qPrintable(scene.errors());
    auto *art = scene.find<EmptyIllustration>(QStringLiteral("art"));
    EXPECT_EQ(art->progress(), 0);
    // Half of the 900 ms, so progress should be near 0.5. The next step brings the total to 0.95
    // s, just past the end, where it has to be exactly 1.
    scene.step(0.45);
    EXPECT_GT(art->progress(), 0.4);
    EXPECT_LT(art->progress(), 0.6);
    scene.step(0.5);
    EXPECT_EQ(art->progress(), 1);
    // At rest the error palette is on screen: the front shape in errorContainer.
    const QImage frame = scene.grab();
    const ColorScheme &scheme = ThemeScope::schemeOf(art);
    // In a 160 pixel picture this is the point (80, 32): centred across, and 48 pixels above the
    // middle, where the front shape lies.
    const QPoint inFront = art->mapToScene(QPointF(80, 80 - 0.3 * 160)).toPoint();
    EXPECT_LE(colorDistance(frame.pixel(inFront), scheme.get(ColorRole::errorContainer)), 6);
}

// Drives the switcher through its slots in order: nothing while loading, then empty, no results
// and content. The slot changes at once with each setter, while the views fade on the stepped
// clock.
TEST(EmptyStateScene, SwitcherWaitsForLoadingAndCrossFadesBetweenSlots)
{
    // Loaded before the scene, because the title of the kit's no-results state is compared with
    // its Chinese text further down.
    AppLocalizations::load(LocaleValue(QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")));
    SceneHarness scene(QSize(400, 600));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 600
    ViewScope { anchors.fill: parent; viewSize: Qt.size(400, 600)
        NullStatusSwitcher { objectName: "switcher"; anchors.fill: parent; loading: true; empty: true
            emptyStatus: Component { NullStatus { objectName: "emptyStatus"; title: "No rules" } }
            Item { objectName: "content" } } } })"))
        << qPrintable(scene.errors());
    auto *switcher = scene.find<NullStatusSwitcher>(QStringLiteral("switcher"));
    EXPECT_FALSE(switcher->loaded());
    // The list is already marked empty, but loading comes first, so neither the empty state nor
    // the content may flash up.
    EXPECT_EQ(switcher->slot(), NullStatusSwitcher::None);
    EXPECT_FALSE(switcher->contentItem()->isVisible());

    switcher->setLoading(false);
    EXPECT_TRUE(switcher->loaded());
    EXPECT_EQ(switcher->slot(), NullStatusSwitcher::Empty);
    switcher->setLoading(true); // loaded never goes back
    EXPECT_TRUE(switcher->loaded());
    scene.step(0.4);
    QQuickItem *empty = switcher->viewOf(NullStatusSwitcher::Empty);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->opacity(), 1);

    // Searching: the kit's no-results state fades in while the empty one fades out.
    switcher->setSearching(true);
    // Empty and searching together select NoResults. The scene supplies a component for the empty
    // state alone, so the title and illustration checked below are the switcher's own.
    EXPECT_EQ(switcher->slot(), NullStatusSwitcher::NoResults);
    QQuickItem *noResults = switcher->viewOf(NullStatusSwitcher::NoResults);
    ASSERT_TRUE(noResults);
    EXPECT_EQ(noResults->property("title").toString(), QStringLiteral("没有匹配的结果"));
    EXPECT_EQ(noResults->property("illustration").toInt(), int(EmptyIllustration::Search));
    // 75 ms into the cross-fade both views exist at once: the new one is partly opaque and still
    // growing, the old one is already fading.
    scene.step(0.075);
    EXPECT_GT(noResults->opacity(), 0);
    EXPECT_LT(noResults->opacity(), 1);
    EXPECT_LT(noResults->scale(), 1);
    EXPECT_LT(empty->opacity(), 1);
    scene.step(0.4);
    EXPECT_EQ(noResults->opacity(), 1);
    // Once its fade is over the old view is dropped, not merely left invisible, so viewOf() gives
    // null.
    EXPECT_FALSE(switcher->viewOf(NullStatusSwitcher::Empty));

    // Content: shown after the fade; changes inside it do not animate.
    switcher->setEmpty(false);
    scene.step(0.4);
    EXPECT_EQ(switcher->contentItem()->opacity(), 1);
    // Ending the search keeps the slot on Content, so no new fade may begin. The opacity is read
    // without a clock step to catch one that restarts.
    switcher->setSearching(false);
    EXPECT_EQ(switcher->slot(), NullStatusSwitcher::Content);
    EXPECT_EQ(switcher->contentItem()->opacity(), 1);
}

} // namespace

// Where a button's corners meet in the middle of its sides (a radius near
// half its height), a see-through fill (a focus or hover overlay over a card)
// shows no line along the middle, whatever the height's parity.
TEST(ControlsScene, ASeeThroughFillHasNoSeamWhereItsCornersMeet)
{
    // With a radius of 24 the straight part of the side is just 9, 10 or 11 pixels high, and the
    // middle falls on a pixel row for odd heights and between two rows for an even one.
    for (const int height : {57, 58, 59}) {
        SceneHarness scene(QSize(440, 100));
        QByteArray qml = R"(
ThemeScope { width: 440; height: 100; dark: true
    KitButton { objectName: "button"; x: 18; y: 20; width: 404; height: HH; radius: 24; backgroundColor: "#60ff8080" } })";
        qml.replace("HH", QByteArray::number(height));
        ASSERT_TRUE(scene.load(qml)) << qPrintable(scene.errors());
        const QImage frame = scene.grab();
        // Row 10 of the button serves as the reference, above the middle where a seam would show.
        const QRgb fill = frame.pixel(200, 20 + 10);
        // Leaves out six rows at the top and bottom, where the edge itself is drawn. For a height
        // of 58 this covers rows 6 to 51, across the middle at 29. Overlapping see-through parts
        // would come out stronger there and a gap weaker, so a distance above 2 gives either away.
        for (int y = 20 + 6; y < 20 + height - 6; ++y)
            EXPECT_LE(colorDistance(frame.pixel(200, y), fill), 2) << "height " << height << ", row " << y - 20;
    }
}
