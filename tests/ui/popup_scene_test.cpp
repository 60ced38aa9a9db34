// Popups in real windows, driven by mouse, touch and key events: a press on
// an anchor opens its menu and slides onto a row, whose action runs only
// after the popup has shrunk back into the anchor; inside a list a quick tap
// opens and an early drag scrolls; the morph grows from the round anchor
// with overshoot; placement at the window edge and at a point; sub-levels
// unfold, fold on a back request and open on a hold; disabled, destructive
// and checked rows; the keyboard; presses that must be ignored; and the
// faults: no navigator, an elastic press gone before its release.
#include "scene_harness.h"

#include "color/hct.h"
#include "support/manual_frames.h"
#include "support/support.h"
#include "ui/controls/kit_button.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/motion/animation_controller.h"
#include "ui/motion/elastic_press.h"
#include "ui/motion/platform_feedback.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/navigation/navigator.h"
#include "ui/popups/popup_box.h"
#include "ui/popups/popup_menu.h"
#include "ui/popups/popup_route.h"
#include "ui/surfaces/blur_layer.h"
#include "ui/surfaces/outline_clip.h"
#include "ui/text/text_items.h"
#include "ui/theme/theme_extensions.h"
#include "ui/theme/theme_scope.h"

#include <QAccessible>
#include <QAnimationDriver>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char *const popupSceneQml = R"(
ThemeScope {
    id: scene
    LiquidGlassScope {
        objectName: "glassScope"; anchors.fill: parent; glassEnabled: false
        MediaScope {
            anchors.fill: parent
            ViewScope {
                anchors.fill: parent; isMobile: true
                viewWidth: scene.width; viewHeight: scene.height
                Navigator {
                    objectName: "nav"; anchors.fill: parent
                    Item {
                        objectName: "root"
                        Rectangle { anchors.fill: parent; color: "#ffffff" }
                        CommonPopupBox {
                            id: box; objectName: "box"
                            x: 268; y: 12; width: 40; height: 40
                            KitButton {
                                objectName: "button"; anchors.fill: parent
                                kind: KitButton.Icon; radius: 20; backgroundColor: "#2050e0"
                                onClicked: box.open()
                            }
                        }
                        CommonPopupBox {
                            id: off; objectName: "disabledBox"
                            x: 12; y: 12; width: 40; height: 40
                            KitButton { anchors.fill: parent; kind: KitButton.Icon; enabled: false }
                        }
                        ListView {
                            objectName: "list"
                            x: 0; y: 150; width: 200; height: 200
                            model: 30
                            delegate: Item {
                                required property int index
                                width: 200; height: 40
                                CommonPopupBox {
                                    id: rowBox; objectName: "listBox" + parent.index
                                    x: 100; width: 100; height: 40
                                    KitButton { anchors.fill: parent; onClicked: rowBox.open() }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
)";

// Items by name through the item tree (a list's delegates are not QObject children).
template <class T>
T *popupSceneItem(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return qobject_cast<T *>(item);
    for (QQuickItem *child : item->childItems()) {
        if (T *found = popupSceneItem<T>(child, name))
            return found;
    }
    return nullptr;
}

struct PopupScene {
    testing_support::ManualFrames frames;
    FrameScheduler *previous = setFrameScheduler(&frames);
    std::unique_ptr<SceneHarness> owned;
    Navigator *nav = nullptr;
    CommonPopupBox *box = nullptr;
    ulong time = 1000;
    std::vector<QString> fired;

    explicit PopupScene(QSize size = QSize(320, 480), const char *qml = popupSceneQml)
        : owned(std::make_unique<SceneHarness>(size))
    {
        QQuickItem *top = owned->load(qml);
        EXPECT_TRUE(top) << qPrintable(owned->errors());
        top->setSize(size);
        nav = owned->find<Navigator>(QStringLiteral("nav"));
        box = owned->find<CommonPopupBox>(QStringLiteral("box"));
        settle(0.1);
    }
    ~PopupScene()
    {
        owned.reset();
        frames.drawFrame();
        setFrameScheduler(previous);
    }
    QQuickWindow &window() { return owned->window(); }

    void settle(double seconds = 1.0)
    {
        owned->grab();
        frames.drawFrame();
        owned->step(seconds);
        owned->grab();
    }
    CommonPopupMenuItem item(const QString &label, bool live = true)
    {
        CommonPopupMenuItem i;
        i.label = label;
        if (live)
            i.onPressed = [this, label] { fired.push_back(label); };
        return i;
    }
    std::vector<CommonPopupMenuItem> plainItems()
    {
        return {item(QStringLiteral("One")), item(QStringLiteral("Two")), item(QStringLiteral("Three"))};
    }
    // The plain rows with "Group" second, which opens a level of two rows.
    std::vector<CommonPopupMenuItem> groupItems()
    {
        auto items = plainItems();
        CommonPopupMenuItem group = item(QStringLiteral("Group"), false);
        group.items = {item(QStringLiteral("Auto")), item(QStringLiteral("Hong Kong"))};
        items.insert(items.begin() + 1, group);
        return items;
    }
    CommonPopupRoute *route() const { return nav ? qobject_cast<CommonPopupRoute *>(nav->top()) : nullptr; }
    // Opens the box's menu of three rows and draws the popup's first frame,
    // after which the anchor's snapshot is there and the entrance starts.
    CommonPopupRoute *openPlain()
    {
        box->setMenuItems(plainItems());
        box->open();
        owned->grab();
        frames.drawFrame();
        return route();
    }
    CommonPopupMenu *menu() const
    {
        CommonPopupRoute *r = route();
        return r ? qobject_cast<CommonPopupMenu *>(r->content()) : nullptr;
    }
    // The scene centre of row `index` of level `level` (the header first on a sub-level).
    QPointF rowCentre(int level, int index)
    {
        PopupMenuRow *row = menu()->rowsOf(level).value(index);
        EXPECT_TRUE(row);
        return row ? row->mapToScene(QPointF(row->width() / 2, row->height() / 2)) : QPointF();
    }
    QPointF centreOf(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

    void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
    {
        time += 16;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, pos, pos, window().mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                          buttons, Qt::NoModifier);
        event.setTimestamp(time);
        QGuiApplication::sendEvent(&window(), &event);
    }
    void press(QPointF p) { mouse(QEvent::MouseButtonPress, p); }
    void move(QPointF p) { mouse(QEvent::MouseMove, p); }
    void release(QPointF p) { mouse(QEvent::MouseButtonRelease, p); }
    void slide(QPointF from, QPointF to, int steps = 6)
    {
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * (double(i) / steps));
    }
    void key(int key)
    {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QGuiApplication::sendEvent(&window(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QGuiApplication::sendEvent(&window(), &up);
    }
};

TEST(PopupScene, PressSlideReleaseRunsTheRowAfterThePopupShrankBack)
{
    PopupScene s;
    bool hiddenWhenFired = true;
    auto items = s.plainItems();
    items[1].onPressed = [&] {
        s.fired.push_back(QStringLiteral("Two"));
        hiddenWhenFired = s.box->hidden();
    };
    s.box->setMenuItems(items);
    const QPointF anchor = s.centreOf(s.box);
    s.press(anchor);
    // The press is claimed at once: the route is pushed within the press.
    ASSERT_EQ(s.nav->depth(), 2);
    ASSERT_TRUE(s.route());
    s.settle(1.0);
    // The snapshot stands in for the anchor while the popup shows.
    EXPECT_FALSE(s.route()->snapshot().isNull());
    EXPECT_TRUE(s.box->hidden());
    // The navigator's cancel-on-push did not end the carried press: it still slides.
    s.slide(anchor, s.rowCentre(0, 1));
    EXPECT_EQ(s.menu()->pressedRow(), 1);
    // Once open, the carried slide swells the menu; the row drawn under the
    // finger is still the one found.
    s.owned->step(0.3);
    ElasticPress *elastic = ElasticPress::maybeOf(s.menu()->rowsBox());
    ASSERT_TRUE(elastic);
    EXPECT_GT(elastic->lift(), 0.0);
    const QPointF target = s.rowCentre(0, 1) + QPointF(0, 14);
    s.move(target);
    EXPECT_EQ(s.menu()->pressedRow(), 1);
    EXPECT_EQ(s.menu()->rowAt(target), &s.menu()->rowsOf(0)[1]->tag());
    s.release(target);
    EXPECT_TRUE(s.fired.empty()) << "the action waits for the popup to shrink back";
    s.settle(0.1);
    EXPECT_TRUE(s.fired.empty());
    s.settle(0.5);
    ASSERT_EQ(s.fired.size(), 1u);
    EXPECT_EQ(s.fired[0], QStringLiteral("Two"));
    EXPECT_FALSE(hiddenWhenFired) << "the anchor shows again before the action runs";
    EXPECT_EQ(s.nav->depth(), 1);
}

TEST(PopupScene, ATapOpensForTapsAndATapOutsideCloses)
{
    PopupScene s;
    s.box->setMenuItems(s.plainItems());
    const QPointF anchor = s.centreOf(s.box);
    s.press(anchor);
    s.release(anchor);
    s.settle(1.0);
    ASSERT_EQ(s.nav->depth(), 2);
    EXPECT_TRUE(s.fired.empty());
    // A second press on the anchor while it is open is not taken by the box.
    EXPECT_TRUE(s.box->popupOpen());
    // A tap on a row of the open menu picks it.
    s.press(s.rowCentre(0, 2));
    s.release(s.rowCentre(0, 2));
    s.settle(1.0);
    ASSERT_EQ(s.fired.size(), 1u);
    EXPECT_EQ(s.fired[0], QStringLiteral("Three"));

    s.fired.clear();
    s.press(anchor);
    s.release(anchor);
    s.settle(1.0);
    ASSERT_EQ(s.nav->depth(), 2);
    s.press({40, 400});
    s.release({40, 400});
    s.settle(1.0);
    EXPECT_EQ(s.nav->depth(), 1);
    EXPECT_FALSE(s.box->hidden());
    EXPECT_TRUE(s.fired.empty());
}

TEST(PopupScene, InsideAListAQuickTapOpensAndAnEarlyDragScrolls)
{
    PopupScene s;
    auto *list = s.owned->find<QQuickItem>(QStringLiteral("list"));
    auto *rowBox = popupSceneItem<CommonPopupBox>(s.window().contentItem(), QStringLiteral("listBox1"));
    ASSERT_TRUE(list && rowBox);
    rowBox->setMenuItems(s.plainItems());
    const QPointF at = s.centreOf(rowBox);
    // An early drag: beyond the slop before the delay ends.
    s.press(at);
    EXPECT_EQ(s.nav->depth(), 1) << "inside a scrollable the press waits";
    s.slide(at, at - QPointF(0, 80), 8);
    s.release(at - QPointF(0, 80));
    s.settle(0.5);
    EXPECT_EQ(s.nav->depth(), 1);
    EXPECT_GT(list->property("contentY").toDouble(), 20);

    list->setProperty("contentY", 0);
    s.settle(0.1);
    // A quick tap: the up comes before the delay and opens the popup.
    s.press(at);
    s.release(at);
    EXPECT_EQ(s.nav->depth(), 2);
    s.settle(1.0);
    EXPECT_EQ(s.nav->depth(), 2) << "the popup stays open after a tap";
    EXPECT_TRUE(s.fired.empty());

    // A press held past the delay opens without an up.
    s.nav->pop();
    s.settle(1.0);
    s.press(at);
    EXPECT_TRUE(testing_support::spinUntil([&] { return s.nav->depth() == 2; }));
    s.release(at);
    s.settle(1.0);
    s.nav->pop();
    s.settle(1.0);

    // A second finger on the anchor while the first one waits is not taken;
    // the first one's quick tap opens one popup.
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QTest::touchEvent(&s.window(), device.get()).press(0, at.toPoint());
    QTest::touchEvent(&s.window(), device.get()).stationary(0).press(1, at.toPoint() + QPoint(6, 0));
    EXPECT_EQ(s.nav->depth(), 1);
    QTest::touchEvent(&s.window(), device.get()).stationary(0).release(1, at.toPoint() + QPoint(6, 0));
    EXPECT_EQ(s.nav->depth(), 1);
    QTest::touchEvent(&s.window(), device.get()).release(0, at.toPoint());
    EXPECT_EQ(s.nav->depth(), 2);
    s.settle(1.0);
    EXPECT_EQ(s.nav->depth(), 2);
}

TEST(PopupScene, TheAnchorsPictureIsTakenWithoutGlass)
{
    testing_support::ManualFrames frames;
    FrameScheduler *previous = setFrameScheduler(&frames);
    {
        SceneHarness scene(QSize(320, 240));
        // Fine stripes behind a glass pane; the anchor (a bare icon button)
        // lies on the pane, so its picture shows what is behind it.
        QQuickItem *top = scene.load(R"(
ThemeScope {
    width: 320; height: 240
    LiquidGlassScope {
        anchors.fill: parent; glassEnabled: true
        LiquidGlassHost {
            anchors.fill: parent
            Navigator {
                objectName: "nav"; anchors.fill: parent
                Item {
                    Repeater {
                        model: 80
                        delegate: Rectangle {
                            required property int index
                            x: index * 4; width: 2; height: 240; color: "#d00000"
                        }
                    }
                    LiquidGlass {
                        preset: "regular"; x: 200; y: 0; width: 120; height: 80
                        CommonPopupBox {
                            id: box; objectName: "box"; x: 60; y: 20; width: 40; height: 40
                            KitButton { anchors.fill: parent; kind: KitButton.Icon; onClicked: box.open() }
                        }
                    }
                }
            }
        }
    }
}
)");
        ASSERT_TRUE(top) << qPrintable(scene.errors());
        top->setSize({320, 240});
        ASSERT_TRUE(waitForGlassProgram(scene));
        auto *box = scene.find<CommonPopupBox>(QStringLiteral("box"));
        ASSERT_TRUE(box);
        box->setMenuItems({CommonPopupMenuItem{QStringLiteral("One"), {}, [] {}}});
        const QPoint centre = box->mapToScene(QPointF(20, 20)).toPoint();
        const QImage glassy = scene.grab();
        const QImage bare = LiquidGlass::withoutPanes([&] { return scene.grab(); });
        // The glass changes what shows at the anchor (else this proves nothing).
        ASSERT_GT(colorDistance(glassy.pixel(centre), bare.pixel(centre)), 20);
        box->open();
        scene.grab();
        frames.drawFrame(); // the picture is taken after the popup's first frame
        CommonPopupRoute *route = box->route();
        ASSERT_TRUE(route);
        const QImage picture = route->snapshot();
        ASSERT_FALSE(picture.isNull());
        const QPoint inPicture(picture.width() / 2, picture.height() / 2);
        EXPECT_LE(colorDistance(picture.pixel(inPicture), bare.pixel(centre)), 6);
        EXPECT_TRUE(box->hidden());
        scene.find<Navigator>(QStringLiteral("nav"))->removeRoute(route);
    }
    frames.drawFrame();
    setFrameScheduler(previous);
}

TEST(PopupScene, TheMorphGrowsFromTheRoundAnchorWithOvershoot)
{
    PopupScene s;
    CommonPopupRoute *route = s.openPlain();
    ASSERT_TRUE(route);
    PopupMorph *morph = route->morph();
    ASSERT_FALSE(route->snapshot().isNull());
    const QRectF box(QPointF(0, 0), morph->size());
    const QRectF anchor = route->anchorRect().translated(-morph->position());
    double widest = 0;
    bool started = false;
    for (int i = 0; i < 50; ++i) {
        s.owned->step(1.0 / 60);
        if (!started && route->value() > 0 && route->value() < 0.05) {
            started = true;
            // Close to the anchor's circle at the start.
            EXPECT_NEAR(morph->shapeRect().width(), anchor.width(), 30);
            EXPECT_GT(morph->shapeRadius(), 12);
        }
        widest = std::max(widest, morph->shapeRect().width());
    }
    EXPECT_TRUE(started);
    EXPECT_GT(widest, box.width() + 0.5) << "the spring overshoots the card";
    s.settle(1.0);
    EXPECT_DOUBLE_EQ(route->value(), 1.0);
    EXPECT_EQ(morph->shapeRect(), box);
    EXPECT_DOUBLE_EQ(morph->shapeRadius(), 24);
    EXPECT_DOUBLE_EQ(morph->contentOpacity(), 1.0);
    EXPECT_FALSE(morph->drawsSurface());
}

// Opening, the content comes in through a blur of 8 x (1 - c) cut to the
// travelling shape; returning, through the same blur, fitted inside the
// shape and uncut; at rest it is drawn plain. All along it keeps its final
// place for input, and the shape's shadows stay outside it.
TEST(PopupScene, TheMorphBlursItsContentInCutToTheShapeAndOutUncut)
{
    PopupScene s;
    CommonPopupRoute *route = s.openPlain();
    ASSERT_TRUE(route);
    PopupMorph *morph = route->morph();
    EXPECT_TRUE(morph->surface()->shadowsOutside());
    s.owned->step(0.15);
    s.owned->grab();
    const double c = PopupMotion::content(route->value());
    ASSERT_GT(c, 0.05);
    ASSERT_LT(c, 0.95);
    EXPECT_TRUE(morph->drawsSurface());
    EXPECT_NEAR(morph->contentOpacity(), c, 1e-6);
    EXPECT_NEAR(morph->contentBlur(), 8 * (1 - c), 1e-9);
    EXPECT_TRUE(morph->contentClipped());
    EXPECT_TRUE(morph->contentLayer()->layered());
    EXPECT_GT(morph->contentLayer()->passSigma(), 0);
    // Drawn scaled over the shape, the rows are hit where they finally stand.
    CommonPopupMenu *menu = s.menu();
    ASSERT_TRUE(menu);
    const MenuRow *hit = menu->rowAt(s.rowCentre(0, 2));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->index, 2);

    s.settle(1.0);
    EXPECT_FALSE(morph->contentLayer()->layered());
    EXPECT_EQ(morph->contentBlur(), 0);
    s.nav->pop();
    s.owned->step(0.1);
    s.owned->grab();
    ASSERT_TRUE(route->animation()->status() == AnimationController::Status::reverse);
    const double back = PopupMorphPaint::returning(std::nullopt, 1 - route->value()).content;
    ASSERT_GT(back, 0.05);
    ASSERT_LT(back, 0.95);
    EXPECT_NEAR(morph->contentOpacity(), back, 1e-6);
    EXPECT_NEAR(morph->contentBlur(), 8 * (1 - back), 1e-9);
    EXPECT_FALSE(morph->contentClipped());
    EXPECT_TRUE(morph->contentLayer()->layered());
    s.settle(1.0);
}

// With glass the card's pane is drawn with its rim: the rim's dark hairline
// runs just outside the card, over the pane; the morph draws it too, scaled
// by how far the shape has grown.
TEST(PopupScene, WithGlassTheCardAndTheMorphDrawTheRimsHairline)
{
    PopupScene s;
    s.owned->find<LiquidGlassScope>(QStringLiteral("glassScope"))->setGlassEnabled(true);
    const LiquidGlassRim light{0.25, 0.15, 0.09, 0.16};
    CommonPopupRoute *route = s.openPlain();
    ASSERT_TRUE(route);
    s.owned->step(0.1);
    ASSERT_TRUE(route->morph()->drawsSurface());
    const double g = std::clamp(PopupMotion::grow(route->value()), 0.0, 1.0);
    ASSERT_TRUE(route->morph()->surface()->rimLine());
    EXPECT_EQ(*route->morph()->surface()->rimLine(), light.scale(g));
    s.settle(1.0);
    PopupMenuCard *card = s.menu()->cardOf(0);
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->surface()->rimLine());
    EXPECT_EQ(*card->surface()->rimLine(), light);
    // Just above the card's top edge, in its middle: darker with the line.
    const QPointF edge = card->mapToScene(QPointF(card->width() / 2, -0.4));
    const QPoint above(int(std::floor(edge.x())), int(std::floor(edge.y())));
    const QImage with = s.owned->grab();
    card->surface()->setRimLine(std::nullopt);
    const QImage without = s.owned->grab();
    EXPECT_GE(qGray(without.pixel(above)) - qGray(with.pixel(above)), 4);
}

// A glass menu over a plain white page: its rows are drawn over the pane,
// never blurred into it, so beside a label the glass is as white with the
// label as without it; without glass the rows sit in the card as always.
const char *const glassMenuSceneQml = R"(
ThemeScope {
    id: scene
    LiquidGlassScope {
        objectName: "glassScope"; anchors.fill: parent; glassEnabled: true
        LiquidGlassHost {
            anchors.fill: parent
            MediaScope {
                anchors.fill: parent
                ViewScope {
                    anchors.fill: parent; isMobile: true
                    viewWidth: scene.width; viewHeight: scene.height
                    Navigator {
                        objectName: "nav"; anchors.fill: parent
                        Item {
                            Rectangle { anchors.fill: parent; color: "#ffffff" }
                            CommonPopupBox {
                                id: box; objectName: "box"
                                x: 268; y: 12; width: 40; height: 40
                                KitButton {
                                    anchors.fill: parent
                                    kind: KitButton.Icon; radius: 20; backgroundColor: "#2050e0"
                                    onClicked: box.open()
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
)";

TEST(PopupScene, AGlassMenuKeepsItsRowsOutOfItsOwnBackdrop)
{
    PopupScene s(QSize(320, 480), glassMenuSceneQml);
    s.box->setMenuItems({s.item(QStringLiteral("Hong Kong West")), s.item(QStringLiteral("Two")),
                         s.item(QStringLiteral("Three"))});
    s.box->open();
    s.settle(1.0);
    ASSERT_TRUE(waitForGlassProgram(*s.owned));
    CommonPopupMenu *menu = s.menu();
    ASSERT_TRUE(menu);
    PopupMenuCard *card = menu->cardOf(0);
    ASSERT_TRUE(card && card->glassPane());
    LiquidGlass *pane = card->glassPane();
    pane->setStyle(clearGlassStyle(6));
    PopupMenuRow *row = menu->rowsOf(0).value(0);
    ASSERT_TRUE(row);
    auto *label = row->findChild<EmojiText *>(QStringLiteral("menuRowLabel"));
    ASSERT_TRUE(label);
    s.owned->grab();
    const QImage with = s.owned->grab();
    ASSERT_EQ(pane->mode(), LiquidGlass::Mode::program);
    EXPECT_TRUE(pane->contentItem()->isAncestorOf(row));
    EXPECT_TRUE(pane->contentLayered());

    const double dpr = s.window().effectiveDevicePixelRatio();
    auto luma = [&](const QImage &image, QPointF p) {
        const QRgb c = image.pixel(int(p.x() * dpr), int(p.y() * dpr));
        return (qRed(c) + qGreen(c) + qBlue(c)) / 3;
    };
    const QRectF text = label->mapRectToScene(QRectF(0, 0, label->implicitWidth(), label->implicitHeight()));
    const QPointF beside(text.right() + 4, text.center().y());
    ASSERT_TRUE(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).contains(beside));
    int darkest = 255;
    for (double x = text.left(); x < text.right(); x += 0.5)
        darkest = std::min(darkest, luma(with, {x, text.center().y()}));

    label->setVisible(false);
    s.owned->grab();
    const QImage without = s.owned->grab();
    label->setVisible(true);
    // The label shows, sharp, over the glass...
    EXPECT_LT(darkest, 120);
    // ...and is not in the glass beside it.
    EXPECT_LE(std::abs(luma(with, beside) - luma(without, beside)), 3)
        << luma(with, beside) << " beside the label, " << luma(without, beside) << " without it";

    // While the pane does not show (the popup's platter draws the surface)
    // the rows lie on the card; a row holding the keyboard focus keeps it,
    // and its place, both ways, on the full card and on one growing out of
    // a row band.
    row->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(row->hasActiveFocus());
    const PopupMenuCard::Values open = card->values();
    for (const bool band : {false, true}) {
        std::optional<QPointF> place;
        for (const bool bare : {true, false}) {
            SCOPED_TRACE(testing::Message() << "band " << band << ", bare " << bare);
            PopupMenuCard::Values values = open;
            values.bare = bare;
            if (band) {
                values.rowBand = std::pair(40.0, 20.0);
                values.grow = 0.5;
            }
            card->setValues(values);
            EXPECT_EQ(card->contentClip()->parentItem(), bare ? static_cast<QQuickItem *>(card) : pane->contentItem());
            EXPECT_TRUE(row->hasActiveFocus());
            const QPointF at = row->mapToScene(QPointF(0, 0));
            EXPECT_EQ(at, place.value_or(at));
            place = at;
        }
    }
    card->setValues(open);
    s.key(Qt::Key_Down);
    EXPECT_TRUE(menu->rowsOf(0).value(1)->hasActiveFocus());
}

TEST(PopupScene, PlacementAtTheWindowEdgeAndAtAPoint)
{
    PopupScene s;
    s.box->setMenuItems(s.plainItems());
    s.box->open();
    s.settle(1.0);
    const QRectF popup = s.route()->popupRect();
    // Over the anchor's end edge, kept 16 inside the window, 8 above the anchor (up to the raw inset).
    EXPECT_DOUBLE_EQ(popup.right(), 320 - 16);
    EXPECT_DOUBLE_EQ(popup.top(), 12 - 8);
    s.nav->pop();
    s.settle(1.0);

    // Near the bottom: above the point.
    auto *root = s.owned->find<QQuickItem>(QStringLiteral("root"));
    CommonPopupRoute *at = showPopupMenuAt(root, {60, 400}, s.plainItems());
    ASSERT_TRUE(at);
    s.settle(1.0);
    EXPECT_DOUBLE_EQ(at->popupRect().bottom(), 400);
    EXPECT_DOUBLE_EQ(at->popupRect().left(), 60);
    s.nav->pop();
    s.settle(1.0);
    // With room below: below the point.
    at = showPopupMenuAt(root, {60, 100}, s.plainItems());
    s.settle(1.0);
    EXPECT_DOUBLE_EQ(at->popupRect().top(), 100);
    s.nav->pop();
    s.settle(1.0);
    // At the very bottom it is pushed up to 16 inside the window.
    at = showPopupMenuAt(root, {60, 478}, s.plainItems());
    s.settle(1.0);
    EXPECT_DOUBLE_EQ(at->popupRect().bottom(), 480 - 16);
}

TEST(PopupScene, ASubLevelUnfoldsFoldsOnBackAndOpensOnAHold)
{
    PopupScene s;
    s.box->setMenuItems(s.groupItems());
    s.box->open();
    s.settle(1.0);
    CommonPopupMenu *menu = s.menu();
    ASSERT_TRUE(menu);
    const double width = menu->implicitWidth();
    // A tap on a row with sub-items opens its level.
    s.press(s.rowCentre(0, 1));
    s.release(s.rowCentre(0, 1));
    EXPECT_EQ(menu->levelCount(), 2);
    s.owned->step(0.05);
    PopupMenuCard *top = menu->cardOf(1);
    ASSERT_TRUE(top);
    ASSERT_TRUE(top->values().rowBand.has_value());
    EXPECT_LT(top->shape().rect().height(), top->height() - 1) << "the level grows out of its row";
    s.settle(1.0);
    EXPECT_EQ(top->shape().rect(), QRectF(QPointF(0, 0), top->size()));
    EXPECT_FALSE(s.route()->platter()) << "the menu draws its own surface once a level opens";
    {
        // Under the header, the theme's divider runs across the whole width
        // of the rows, 8 below the header: one line's worth of its colour
        // over the card (spread over two pixel rows when the line falls
        // between them).
        PopupMenuRow *header = menu->rowsOf(1).value(0);
        ASSERT_TRUE(header);
        const QImage image = s.owned->grab();
        const double dpr = image.devicePixelRatio();
        const QRgb fill = top->values().fill.rgba();
        const QRgb over = blendOver(fill, AppSurfaces::of(ThemeScope::schemeOf(header)).divider);
        ASSERT_GT(qRed(fill) - qRed(over), 12);
        for (const double x : {3.0, header->width() / 2, header->width() - 3}) {
            const QPointF at = header->mapToScene(QPointF(x, header->height() + 8.5));
            int darkening = 0;
            for (int dy = -2; dy <= 2; ++dy)
                darkening += qRed(fill) - qRed(image.pixel(int(at.x() * dpr), int(at.y() * dpr) + dy));
            EXPECT_NEAR(darkening, qRed(fill) - qRed(over), 3) << x;
        }
    }
    // The level beneath shrinks and dims.
    EXPECT_LT(menu->cardOf(0)->scale(), 1.0);
    EXPECT_GT(menu->cardOf(0)->values().dim.alphaF(), 0.1);
    EXPECT_GE(menu->implicitWidth(), width);
    // A back request folds the level and the popup stays.
    EXPECT_TRUE(s.nav->maybePop());
    s.settle(1.0);
    EXPECT_EQ(menu->levelCount(), 1);
    EXPECT_EQ(s.nav->depth(), 2);
    // A tap on the visible part of the covered level folds the level above
    // it; a tap on the header does too.
    for (bool onHeader : {false, true}) {
        s.press(s.rowCentre(0, 1));
        s.release(s.rowCentre(0, 1));
        s.settle(1.0);
        ASSERT_EQ(menu->levelCount(), 2);
        const QPointF at = onHeader ? s.rowCentre(1, 0) : s.rowCentre(0, 0);
        s.press(at);
        s.release(at);
        s.settle(1.0);
        EXPECT_EQ(menu->levelCount(), 1) << onHeader;
        EXPECT_EQ(s.nav->depth(), 2);
        EXPECT_TRUE(s.fired.empty());
    }

    // A hold of 400 ms opens it with a click and highlights its header;
    // the release then fires nothing.
    const int clicks = menu->clicks();
    int played = 0; // the platform's selection clicks, as the menu plays them
    PlatformFeedback::setSelectionClickListener([&](QQuickItem *item) { played += item == menu ? 1 : 100; });
    s.press(s.rowCentre(0, 1));
    EXPECT_TRUE(testing_support::spinUntil([&] { return menu->levelCount() == 2; }));
    PlatformFeedback::setSelectionClickListener({});
    EXPECT_EQ(menu->clicks(), clicks + 1);
    EXPECT_EQ(played, 1);
    EXPECT_EQ(menu->pressedRow(), -1);
    s.release(s.rowCentre(0, 1));
    EXPECT_TRUE(s.fired.empty());
    s.settle(1.0);
    // Sliding from the header to a sub-item and releasing fires it.
    s.press(s.rowCentre(1, 0));
    s.slide(s.rowCentre(1, 0), s.rowCentre(1, 2));
    s.release(s.rowCentre(1, 2));
    s.settle(1.0);
    ASSERT_EQ(s.fired.size(), 1u);
    EXPECT_EQ(s.fired[0], QStringLiteral("Hong Kong"));
}

// To assistive technology each row is a button named by its label, enabled
// when it has a handler, checked when its item is; a press there fires it.
// A level covered by an unfolded one leaves the accessibility tree.
TEST(PopupScene, RowsAreButtonsToAssistiveTechnologyAndACoveredLevelIsHidden)
{
    PopupScene s;
    std::vector<CommonPopupMenuItem> items = {s.item(QStringLiteral("One")), s.item(QStringLiteral("Off"), false),
                                              s.item(QStringLiteral("Ticked")), s.item(QStringLiteral("Unticked")),
                                              s.item(QStringLiteral("Group"), false)};
    items[2].checked = true;
    items[3].checked = false;
    items[4].items = {s.item(QStringLiteral("Auto"))};
    s.box->setMenuItems(items);
    s.box->open();
    s.settle(1.0);
    CommonPopupMenu *menu = s.menu();
    ASSERT_TRUE(menu);
    struct Expected {
        const char *label;
        bool enabled;
        bool checkable, checked;
    };
    const Expected expected[] = {{"One", true, false, false},
                                 {"Off", false, false, false},
                                 {"Ticked", true, true, true},
                                 {"Unticked", true, true, false},
                                 {"Group", true, false, false}};
    const QList<PopupMenuRow *> rows = menu->rowsOf(0);
    ASSERT_EQ(rows.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].label);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(rows[i]);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(expected[i].label));
        EXPECT_EQ(bool(a->state().disabled), !expected[i].enabled);
        EXPECT_EQ(bool(a->state().checkable), expected[i].checkable);
        EXPECT_EQ(bool(a->state().checked), expected[i].checked);
    }
    const auto buttons = [&] {
        QStringList names;
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            if (!node)
                return;
            if (node->role() == QAccessible::Button && !node->state().invisible)
                names << node->text(QAccessible::Name);
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(&s.window()));
        return names;
    };
    EXPECT_TRUE(buttons().contains(QStringLiteral("One")));
    // A press from assistive technology opens the group's level: the root
    // level is covered and leaves the tree; the new level's rows are there.
    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(rows[4]);
    ASSERT_TRUE(group->actionInterface());
    group->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    s.settle(1.0);
    ASSERT_EQ(menu->levelCount(), 2);
    const QStringList shown = buttons();
    EXPECT_FALSE(shown.contains(QStringLiteral("One"))) << shown.join(", ").toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Ticked")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Auto")));
    EXPECT_EQ(shown.count(QStringLiteral("Group")), 1) << "the header, once";
    // Folded again, the root level is back.
    EXPECT_TRUE(s.nav->maybePop());
    s.settle(1.0);
    EXPECT_TRUE(buttons().contains(QStringLiteral("One")));
    // A press picks a live row.
    QAccessibleInterface *one = QAccessible::queryAccessibleInterface(menu->rowsOf(0)[0]);
    one->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    s.settle(1.0);
    ASSERT_EQ(s.fired.size(), 1u);
    EXPECT_EQ(s.fired[0], QStringLiteral("One"));
}

TEST(PopupScene, DisabledDestructiveAndCheckedRows)
{
    PopupScene s;
    std::vector<CommonPopupMenuItem> items;
    for (int i = 0; i < 12; ++i)
        items.push_back(s.item(QStringLiteral("Row %1").arg(i)));
    items[2] = s.item(QStringLiteral("Off"), false);
    items[3].isDestructive = true;
    items[10].checked = true;
    // Names from subscriptions stay plain text.
    items[4].label = QStringLiteral("<b>HK</b> &amp; 01");
    s.box->setMenuItems(items);
    s.box->open();
    s.settle(1.0);
    CommonPopupMenu *menu = s.menu();
    ASSERT_TRUE(menu);
    const QList<PopupMenuRow *> rows = menu->rowsOf(0);
    const ColorScheme &scheme = ThemeScope::schemeOf(menu);
    EXPECT_NEAR(rows[2]->labelColor().alphaF(), 0.3, 0.01);
    EXPECT_EQ(rows[3]->labelColor().rgb(), QColor::fromRgba(scheme.get(ColorRole::error)).rgb());
    EXPECT_EQ(rows[4]->labelItem()->text(), QStringLiteral("<b>HK</b> &amp; 01"));
    EXPECT_EQ(rows[4]->labelItem()->layoutText(), QStringLiteral("<b>HK</b> &amp; 01"));
    // Ten rows do not fit: the checked row is scrolled into view.
    QQuickItem *flick = menu->flickableOf(0);
    EXPECT_LE(menu->implicitHeight(), 336.5);
    EXPECT_GT(flick->property("contentY").toDouble(), 0);
    // A disabled row is not highlighted and fires nothing.
    s.press(s.rowCentre(0, 2));
    EXPECT_EQ(menu->pressedRow(), -2);
    s.release(s.rowCentre(0, 2));
    s.settle(1.0);
    EXPECT_TRUE(s.fired.empty());
    EXPECT_EQ(s.nav->depth(), 2);
}

TEST(PopupScene, RowsAreReachedAndFiredFromTheKeyboard)
{
    FocusMovedByKey::instance()->attach();
    PopupScene s;
    s.window().requestActivate();
    s.box->setMenuItems(s.plainItems());
    s.box->open();
    s.settle(1.0);
    CommonPopupMenu *menu = s.menu();
    ASSERT_TRUE(menu);
    // The route's keys reach the menu from the start, with no row chosen.
    EXPECT_EQ(s.window().activeFocusItem(), menu);
    EXPECT_EQ(menu->focusedRow(), -2);
    s.key(Qt::Key_Return);
    EXPECT_TRUE(s.fired.empty()) << "Enter with no row chosen picks nothing";
    // Up from none goes to the last row, Down from none to the first; the
    // arrows stop at the ends.
    s.key(Qt::Key_Up);
    EXPECT_EQ(menu->focusedRow(), 2);
    s.key(Qt::Key_Down);
    EXPECT_EQ(menu->focusedRow(), 2);
    s.key(Qt::Key_Up);
    s.key(Qt::Key_Up);
    s.key(Qt::Key_Up);
    EXPECT_EQ(menu->focusedRow(), 0);
    s.key(Qt::Key_Down);
    PopupMenuRow *two = menu->rowsOf(0)[1];
    EXPECT_TRUE(two->hasActiveFocus());
    // Its focus shows while the focus moves by keys, and not after a press:
    // the ring's band inside the row's edge in the ring's colour, which
    // stands out from the card.
    EXPECT_TRUE(two->focusShown());
    EXPECT_FALSE(menu->rowsOf(0)[0]->focusShown());
    const auto band = [&](PopupMenuRow *row) {
        const QImage image = s.owned->grab();
        const QPointF at = row->mapToScene(QPointF(1, row->height() / 2));
        return QColor(image.pixel(int(at.x() * image.devicePixelRatio()), int(at.y() * image.devicePixelRatio())));
    };
    const QColor card = menu->cardOf(0)->values().fill;
    const auto contrast = [](const QColor &a, const QColor &b) {
        return Contrast::ratioOfTones(ColorMath::lstarFromArgb(a.rgba()), ColorMath::lstarFromArgb(b.rgba()));
    };
    EXPECT_LE(contrast(band(menu->rowsOf(0)[0]), card), 1.1);
    EXPECT_GE(contrast(two->focusRingColor(), card), 3.0);
    EXPECT_LE(std::abs(band(two).red() - two->focusRingColor().red()), 40) << band(two).name().toStdString();
    // (Slid off the row to the card's edge: the menu stays, nothing fires.)
    const QPointF edge = menu->cardOf(0)->mapToScene(QPointF(menu->cardOf(0)->width() / 2, 3));
    s.press(s.rowCentre(0, 1));
    s.slide(s.rowCentre(0, 1), edge);
    s.release(edge);
    ASSERT_TRUE(s.fired.empty());
    ASSERT_EQ(s.nav->depth(), 2);
    EXPECT_FALSE(two->focusShown());
    EXPECT_TRUE(two->hasActiveFocus());
    s.key(Qt::Key_Down);
    s.key(Qt::Key_Up);
    EXPECT_TRUE(two->focusShown());
    s.key(Qt::Key_Return);
    s.settle(1.0);
    ASSERT_EQ(s.fired.size(), 1u);
    EXPECT_EQ(s.fired[0], QStringLiteral("Two"));
    EXPECT_EQ(s.nav->depth(), 1);
    FocusMovedByKey::instance()->detach();
}

// A level opened by keys takes the focus on its first row; folded by
// Escape, the focus is back on the row that opened it. Rows made anew for
// another text size keep the focused row.
TEST(PopupScene, TheKeyboardsPlaceFollowsTheLevels)
{
    PopupScene s;
    s.window().requestActivate();
    s.box->setMenuItems(s.groupItems());
    s.box->open();
    s.settle(1.0);
    CommonPopupMenu *menu = s.menu();
    ASSERT_TRUE(menu);
    s.key(Qt::Key_Down);
    s.key(Qt::Key_Down);
    ASSERT_EQ(menu->focusedRow(), 1);
    s.key(Qt::Key_Return);
    s.settle(1.0);
    ASSERT_EQ(menu->levelCount(), 2);
    EXPECT_EQ(menu->focusedRow(), 0) << "the new level's first row";
    s.key(Qt::Key_Up);
    EXPECT_EQ(menu->focusedRow(), -1) << "then its header";
    s.key(Qt::Key_Escape);
    s.settle(1.0);
    ASSERT_EQ(menu->levelCount(), 1);
    EXPECT_EQ(s.nav->depth(), 2) << "Escape folds the level, the popup stays";
    EXPECT_EQ(menu->focusedRow(), 1) << "back on the row that opened the level";
    auto *theme = ThemeScope::of(menu);
    ASSERT_TRUE(theme);
    theme->setTextScale(1.25);
    s.settle(0.5);
    EXPECT_EQ(menu->focusedRow(), 1) << "the rows made anew for the text size";
    s.key(Qt::Key_Escape);
    s.settle(1.0);
    EXPECT_EQ(s.nav->depth(), 1);
    EXPECT_TRUE(s.fired.empty());
}

TEST(PopupScene, SecondaryButtonsSecondFingersAndDeadAnchorsAreIgnored)
{
    PopupScene s;
    s.box->setMenuItems(s.plainItems());
    const QPointF anchor = s.centreOf(s.box);
    s.mouse(QEvent::MouseButtonPress, anchor, Qt::RightButton);
    s.mouse(QEvent::MouseButtonRelease, anchor, Qt::RightButton);
    EXPECT_EQ(s.nav->depth(), 1);
    // A box whose button is disabled opens nothing.
    auto *dead = s.owned->find<CommonPopupBox>(QStringLiteral("disabledBox"));
    dead->setMenuItems(s.plainItems());
    EXPECT_FALSE(dead->targetEnabled());
    s.press(s.centreOf(dead));
    s.release(s.centreOf(dead));
    EXPECT_EQ(s.nav->depth(), 1);

    // Touch: the first finger is carried; a second finger on the anchor is not taken.
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice *touch = device.get();
    QTest::touchEvent(&s.window(), touch).press(0, anchor.toPoint());
    ASSERT_EQ(s.nav->depth(), 2);
    CommonPopupRoute *first = s.route();
    s.settle(1.0);
    // The popup covers the anchor: a second finger lands on the popup's
    // page, and the carried first finger goes on into the menu.
    const QPoint other(40, 400);
    QTest::touchEvent(&s.window(), touch).move(0, anchor.toPoint()).press(1, other);
    EXPECT_EQ(s.nav->depth(), 2);
    EXPECT_EQ(s.route(), first);
    const QPoint row = s.rowCentre(0, 0).toPoint();
    QTest::touchEvent(&s.window(), touch).move(0, row).stationary(1);
    QTest::touchEvent(&s.window(), touch).release(0, row).stationary(1);
    QTest::touchEvent(&s.window(), touch).release(1, other);
    s.settle(1.0);
    ASSERT_EQ(s.fired.size(), 1u);
    EXPECT_EQ(s.fired[0], QStringLiteral("One"));
}

TEST(PopupScene, WithoutANavigatorNothingOpensAndAGoneElasticPressIsLeftAlone)
{
    SceneHarness scene(QSize(200, 200));
    QQuickItem *top = scene.load(R"(
Item {
    CommonPopupBox { objectName: "lonely"; width: 40; height: 40; KitButton { anchors.fill: parent } }
}
)");
    ASSERT_TRUE(top) << qPrintable(scene.errors());
    auto *lonely = scene.find<CommonPopupBox>(QStringLiteral("lonely"));
    lonely->open();
    EXPECT_FALSE(lonely->popupOpen());
    EXPECT_EQ(showPopupMenuAt(lonely, {10, 10}, {}), nullptr);
    EXPECT_EQ(showPopupMenu(nullptr, {}), nullptr);

    // The release of an enclosing elastic press comes later; the press may be gone by then.
    PopupScene s;
    auto *root = s.owned->find<QQuickItem>(QStringLiteral("root"));
    auto *elastic = new ElasticPress(root);
    elastic->setSize({100, 100});
    elastic->setPosition({100, 380});
    auto *inner = new CommonPopupBox(elastic);
    inner->setSize({40, 40});
    auto *button = new KitButton(inner);
    button->setSize({40, 40});
    inner->setMenuItems(s.plainItems());
    s.settle(0.1);
    s.press(s.centreOf(inner));
    ASSERT_EQ(s.nav->depth(), 2);
    delete elastic;
    QCoreApplication::processEvents();
    s.settle(1.0);
    s.release({10, 10});
    s.settle(1.0);
    SUCCEED();
}

} // namespace

namespace {

// Runs the QML animations on a hand-stepped clock while it lives.
class SteppedAnimations : public QAnimationDriver {
public:
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    void advance(int ms)
    {
        QCoreApplication::processEvents(); // the animation timer starts queued
        _ms += ms;
        QAnimationDriver::advance();
    }
    qint64 elapsed() const override { return _ms; }

private:
    qint64 _ms = 0;
};

// A value label saying "Tokyo 01" at the end of a 320 × 80 page.
struct ValueLabelScene {
    QQuickItem *value = nullptr;
    EmojiText *leaving = nullptr;
    EmojiText *current = nullptr;
};

ValueLabelScene loadValueLabel(SceneHarness &scene, bool reduced, bool dark)
{
    QQuickItem *top = scene.load(QByteArray(R"(
ThemeScope {
    width: 320; height: 80; reduceMotion: REDUCED; dark: DARK
    Rectangle { anchors.fill: parent; color: ThemeScope.colors.page }
    PopupValueText { objectName: "value"; x: 300 - width; y: 30; width: implicitWidth; text: "Tokyo 01" }
}
)")
                                         .replace("REDUCED", reduced ? "true" : "false")
                                         .replace("DARK", dark ? "true" : "false"));
    if (!top)
        return {};
    auto *value = scene.find<QQuickItem>(QStringLiteral("value"));
    return {value, popupSceneItem<EmojiText>(value, QStringLiteral("leavingValueText")),
            popupSceneItem<EmojiText>(value, QStringLiteral("valueText"))};
}

TEST(PopupScene, AValueLabelFadesTheOldTextOutAndFollowsTheNewWidth)
{
    for (bool reduced : {false, true}) {
        SceneHarness scene(QSize(320, 80));
        const ValueLabelScene label = loadValueLabel(scene, reduced, false);
        ASSERT_TRUE(label.value && label.leaving && label.current) << qPrintable(scene.errors());
        QQuickItem *value = label.value;
        EmojiText *leaving = label.leaving, *current = label.current;
        const double narrow = value->implicitWidth();
        // Names from subscriptions are painted as they are.
        value->setProperty("text", QStringLiteral("<i>Hong Kong</i> 香港 02 🇭🇰"));
        EXPECT_EQ(current->text(), QStringLiteral("<i>Hong Kong</i> 香港 02 🇭🇰"));
        if (reduced) {
            EXPECT_TRUE(leaving->text().isEmpty() || leaving->opacity() == 0.0);
            EXPECT_GT(value->implicitWidth(), narrow);
        } else {
            EXPECT_EQ(leaving->text(), QStringLiteral("Tokyo 01"));
            // In this order, however late the frames: the old text still up
            // while the new one is faint, then only the new one.
            bool crossing = false;
            EXPECT_TRUE(testing_support::spinUntil([&] {
                if (leaving->opacity() > 0.5 && current->opacity() < 0.5)
                    crossing = true;
                return crossing && leaving->opacity() == 0.0 && current->opacity() == 1.0;
            })) << "crossing seen: " << crossing;
            // Stepped 10 ms at a time: the old text is gone after the first
            // 40 % of the 300 ms, before the new one is half in.
            SteppedAnimations steps;
            value->setProperty("text", QStringLiteral("Osaka 03"));
            steps.advance(0);
            bool lateOverlap = false;
            for (int ms = 0; ms <= 320; ms += 10) {
                if (leaving->opacity() > 0.0 && current->opacity() >= 0.5)
                    lateOverlap = true;
                if (ms == 130) {
                    EXPECT_EQ(leaving->opacity(), 0.0);
                }
                steps.advance(10);
            }
            EXPECT_FALSE(lateOverlap);
            EXPECT_EQ(current->opacity(), 1.0);
            EXPECT_GT(value->implicitWidth(), narrow);
        }
    }
}

// The blur effects of a value label's texts (an old one's, a new one's).
std::vector<QQuickItem *> valueBlurs(QQuickItem *value)
{
    std::vector<QQuickItem *> found;
    for (const char *name : {"leavingValueBlur", "valueBlur"})
        if (auto *blur = popupSceneItem<QQuickItem>(value, QLatin1String(name)))
            found.push_back(blur);
    return found;
}

bool valueBlurDraws(QQuickItem *value, QQuickItem *text)
{
    const bool leaving = text->objectName() == QLatin1String("leavingValueText");
    return popupSceneItem<QQuickItem>(value, leaving ? QStringLiteral("leavingValueBlur") : QStringLiteral("valueBlur"));
}

// The rows and columns of `frame` inside `area` that differ from `background`.
QRect inkBounds(const QImage &frame, const QRect &area, QRgb background)
{
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (colorDistance(frame.pixel(x, y), background) > 2)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// How far `frame` inside `area` lies from `background`, summed over pixels
// and channels: what a text puts down, which a blur spreads but keeps.
double inkMass(const QImage &frame, const QRect &area, QRgb background)
{
    double mass = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = frame.pixel(x, y);
            mass += std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background))
                    + std::abs(qBlue(p) - qBlue(background));
        }
    return mass;
}

TEST(PopupScene, AValueLabelBlursItsTextsOnlyWhileItSwitches)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        SceneHarness scene(QSize(320, 80));
        const ValueLabelScene label = loadValueLabel(scene, false, dark);
        ASSERT_TRUE(label.value && label.leaving && label.current) << qPrintable(scene.errors());
        QQuickItem *value = label.value;
        EmojiText *leaving = label.leaving, *current = label.current;
        const auto sigma = [](QQuickItem *text) { return text->property("blurSigma").toDouble(); };
        EXPECT_TRUE(valueBlurs(value).empty()) << "nothing but the plain text at rest";
        const QImage before = scene.grab();
        const QRgb page = before.pixel(2, 2);
        const qreal dpr = before.devicePixelRatio();
        const QRect area = QRectF(0, 10 * dpr, 320 * dpr, 60 * dpr).toRect();

        SteppedAnimations steps;
        value->setProperty("text", QStringLiteral("Osaka 03"));
        steps.advance(0);
        bool leavingBlurred = false, currentBlurred = false;
        QImage softened;
        double softenedOpacity = 0;
        for (int ms = 0; ms <= 330; ms += 10) {
            SCOPED_TRACE(ms);
            // The old text blurs as it fades, the new one sharpens as it
            // shows, each by 4 × (1 − its opacity), and only while it shows.
            for (QQuickItem *text : {leaving, current}) {
                if (ms < 300) {
                    EXPECT_DOUBLE_EQ(sigma(text), 4 * (1 - text->opacity()));
                }
                EXPECT_EQ(valueBlurDraws(value, text), sigma(text) > 0 && text->opacity() > 0);
            }
            leavingBlurred = leavingBlurred || (valueBlurDraws(value, leaving) && sigma(leaving) > 1);
            currentBlurred = currentBlurred || (valueBlurDraws(value, current) && sigma(current) > 1);
            if (ms == 150) {
                EXPECT_EQ(leaving->opacity(), 0.0);
                EXPECT_GT(sigma(current), 1.0);
                softened = scene.grab();
                softenedOpacity = current->opacity();
            }
            steps.advance(10);
        }
        EXPECT_TRUE(leavingBlurred && currentBlurred);
        EXPECT_EQ(sigma(leaving), 0.0);
        EXPECT_EQ(sigma(current), 0.0);
        EXPECT_TRUE(valueBlurs(value).empty()) << "the effect ends with the switch";

        // The blurred text reaches past the sharp one's ink, and puts down
        // as much of it as its opacity lets through: drawn once, at its
        // place and size.
        const QImage sharp = scene.grab();
        const QRect sharpInk = inkBounds(sharp, area, page);
        const QRect softInk = inkBounds(softened, area, page);
        if (const char *folder = std::getenv("VELNOR_SCREENSHOTS")) {
            QDir().mkpath(QString::fromLocal8Bit(folder));
            const QString base = QString::fromLocal8Bit(folder) + (dark ? "/value_blur_dark" : "/value_blur_light");
            softened.save(base + "_mid.png");
            sharp.save(base + "_rest.png");
        }
        ASSERT_FALSE(sharpInk.isEmpty());
        ASSERT_FALSE(softInk.isEmpty()) << "the blurred text is drawn";
        EXPECT_LT(softInk.top(), sharpInk.top());
        EXPECT_GT(softInk.bottom(), sharpInk.bottom());
        EXPECT_LT(softInk.left(), sharpInk.left());
        EXPECT_GT(softInk.right(), sharpInk.right());
        EXPECT_NEAR(inkMass(softened, area, page) / inkMass(sharp, area, page), softenedOpacity, 0.1);
    }

    // With reduced motion the new text stands at once, sharp.
    SceneHarness scene(QSize(320, 80));
    const ValueLabelScene label = loadValueLabel(scene, true, false);
    ASSERT_TRUE(label.value && label.current) << qPrintable(scene.errors());
    label.value->setProperty("text", QStringLiteral("Osaka 03"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(valueBlurs(label.value).empty());
    EXPECT_EQ(label.current->property("blurSigma").toDouble(), 0.0);
}

} // namespace

namespace {

const char *const overflowSceneQml = R"(
ThemeScope {
    id: scene
    MediaScope {
        anchors.fill: parent
        ViewScope {
            anchors.fill: parent; isMobile: true
            viewWidth: scene.width; viewHeight: scene.height
            Navigator {
                objectName: "nav"; anchors.fill: parent
                CommonScaffold {
                    id: pageItem
                    objectName: "page"
                    title: "Rules"
                    property string fired: ""
                    actions: [
                        BarAction { glyph: "info"; tooltip: "One"; onTriggered: pageItem.fired = "One" },
                        BarAction { glyph: "info"; tooltip: "Two"; onTriggered: pageItem.fired = "Two" },
                        BarAction { glyph: "info"; tooltip: "Three"; onTriggered: pageItem.fired = "Three" },
                        BarAction { glyph: "info"; tooltip: "Four"; onTriggered: pageItem.fired = "Four" }
                    ]
                    Item {}
                }
            }
        }
    }
}
)";

} // namespace

TEST(PopupScene, TheBarsOverflowOpensThroughItsPopupBoxAndAPressSlidesOntoARow)
{
    PopupScene s(QSize(360, 480), overflowSceneQml);
    auto *page = popupSceneItem<QQuickItem>(s.window().contentItem(), QStringLiteral("page"));
    auto *box = popupSceneItem<CommonPopupBox>(s.window().contentItem(), QStringLiteral("overflowBox"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(box) << "the overflow button stands in a popup box";
    const QPointF anchor = s.centreOf(box);
    s.press(anchor);
    // Outside a list the press is claimed at once and carried into the menu.
    ASSERT_TRUE(box->popupOpen());
    s.settle(1.0);
    ASSERT_TRUE(s.menu());
    const QList<PopupMenuRow *> rows = s.menu()->rowsOf(0);
    ASSERT_GE(rows.size(), 2);
    PopupMenuRow *target = nullptr;
    for (PopupMenuRow *row : rows)
        if (row->label() == QStringLiteral("Four"))
            target = row;
    ASSERT_TRUE(target);
    const QPointF onRow = s.centreOf(target);
    s.slide(anchor, onRow);
    s.release(onRow);
    s.settle(1.0);
    EXPECT_EQ(page->property("fired").toString(), QStringLiteral("Four"));
    EXPECT_FALSE(box->popupOpen());
}

TEST(PopupScene, AMenuCardClipsItsContentToItsRoundedOutline)
{
    SceneHarness scene(QSize(300, 300));
    QQuickItem *root = scene.load(R"(
Rectangle { width: 300; height: 300; color: "white"
    Rectangle { objectName: "content"; width: 200; height: 160; color: "red" } })");
    ASSERT_TRUE(root) << qPrintable(scene.errors());
    auto *card = new PopupMenuCard(root);
    card->setPosition(QPointF(50.5, 60.25)); // between the window's pixels
    card->setSize(QSizeF(200, 160));
    PopupMenuCard::Values values;
    values.fill = QColor(Qt::white);
    card->setValues(values);
    scene.find<QQuickItem>(QStringLiteral("content"))->setParentItem(card->contentItem());

    // The full card (radius 24), then a level growing out of a row band
    // (the band 40 high at 20: from (8, 20) to (192, 60), radius 16).
    struct Case {
        std::optional<std::pair<double, double>> band;
        QList<QPointF> red, white;
    };
    const Case cases[] = {
        {std::nullopt, {{100, 80}, {100, 1.5}, {1.5, 80}, {198.5, 80}, {100, 158.5}},
         {{2, 2}, {198, 2}, {2, 158}, {198, 158}}},
        {std::pair(40.0, 20.0), {{100, 40}, {100, 21}, {9.5, 40}}, {{9, 21}, {191, 21}, {9, 59}, {191, 59}, {100, 10}, {4, 40}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.band ? "band" : "full");
        values.rowBand = c.band;
        values.grow = c.band ? 0 : 1;
        card->setValues(values);
        const QImage frame = scene.grab();
        auto redAt = [&](QPointF local) {
            const QRgb pixel = frame.pixel(card->mapToScene(local).toPoint());
            return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
        };
        for (const QPointF &at : c.red)
            EXPECT_TRUE(redAt(at)) << at.x() << "," << at.y();
        for (const QPointF &at : c.white)
            EXPECT_FALSE(redAt(at)) << at.x() << "," << at.y();
    }
}
