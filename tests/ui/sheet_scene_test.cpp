// Sheets in real windows: each entry point picks its presentation from the
// view scope; a bottom sheet dragged between its stops with the mouse and a
// finger, flung closed, pulled below its lowest stop while a docked item
// stays put; one upward gesture grows the sheet and then scrolls its list,
// a downward one pulls the sheet only from the list's top; wheels step the
// stops and never close; a second sheet shrinks and lifts the first; the
// side sheet slides in at its width and is dragged back; the form sheet
// centres above a keyboard; pop guards refuse a barrier tap or a drag-close.
#include "scene_harness.h"

#include "l10n/app_localizations.h"
#include "support/log_capture.h"
#include "support/manual_frames.h"
#include "support/support.h"
#include "ui/motion/animation_controller.h"
#include "ui/navigation/barrier_semantics.h"
#include "ui/navigation/keyboard_inset_hold.h"
#include "ui/navigation/pop_scope.h"
#include "ui/sheets/sheets.h"
#include "ui/text/kit_localizations.h"
#include "ui/theme/theme_scope.h"
#include "ui/view_scope.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQmlProperty>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

const char *const sheetSceneQml = R"(
ThemeScope {
    id: scene
    property alias mobile: view.isMobile
    function openList() { return Sheets.showSheet(root, listSheet) }
    function openReversed() { return Sheets.showSheet(root, reversedSheet) }
    function openRed() { return Sheets.showSheet(root, redSheet) }
    function openRedForm() { return Sheets.showFormSheet(root, redSheet) }
    function openLateEmpty() { return Sheets.showSheet(root, lateEmptySheet) }
    Component {
        id: lateEmptySheet
        Item {
            objectName: "lateEmpty"
            property bool empty: false
            Loader { anchors.fill: parent; active: parent.empty
                sourceComponent: NullStatus { title: "Nothing here" } }
        }
    }
    Component {
        id: redSheet
        Rectangle { color: "red"; implicitHeight: 300 }
    }
    Component {
        id: reversedSheet
        Item {
            Rectangle { objectName: "header"; width: parent.width; height: 60; color: "#eeeeee" }
            ListView {
                objectName: "reversed"
                y: 60; width: parent.width; height: parent.height - 60
                verticalLayoutDirection: ListView.BottomToTop
                model: 300
                delegate: Rectangle { required property int index; objectName: "row" + index; width: 400; height: 40 }
            }
        }
    }
    Component {
        id: listSheet
        Item {
            objectName: "listContent"
            Rectangle { objectName: "header"; width: parent.width; height: 60; color: "#eeeeee" }
            ListView {
                objectName: "list"
                y: 60; width: parent.width; height: parent.height - 60
                model: 300
                delegate: Rectangle { required property int index; width: 400; height: 40; color: index % 2 ? "#dddddd" : "#ffffff" }
            }
            SheetOverhangLift {
                objectName: "lift"
                anchors.bottom: parent.bottom; width: parent.width; height: 40
                Rectangle { objectName: "docked"; anchors.fill: parent; color: "red" }
            }
        }
    }
    MediaScope {
        objectName: "media"; anchors.fill: parent
        ViewScope {
            id: view; anchors.fill: parent; isMobile: true
            viewWidth: scene.width; viewHeight: scene.height
            Navigator { objectName: "nav"; anchors.fill: parent; Item { id: root; objectName: "root" } }
        }
    }
}
)";

struct SheetScene {
    testing_support::ManualFrames frames;
    FrameScheduler *previous = setFrameScheduler(&frames);
    std::unique_ptr<SceneHarness> owned;
    Navigator *nav = nullptr;
    QQuickItem *root = nullptr;
    MediaScope *media = nullptr;
    ulong time = 1000;

    explicit SheetScene(QSize size, bool mobile) : owned(std::make_unique<SceneHarness>(size))
    {
        QQuickItem *top = scene().load(sheetSceneQml);
        EXPECT_TRUE(top) << qPrintable(scene().errors());
        top->setSize(size);
        top->setProperty("mobile", mobile);
        nav = scene().find<Navigator>(QStringLiteral("nav"));
        root = scene().find<QQuickItem>(QStringLiteral("root"));
        media = scene().find<MediaScope>(QStringLiteral("media"));
    }
    ~SheetScene()
    {
        owned.reset();
        frames.drawFrame();
        setFrameScheduler(previous);
    }
    SceneHarness &scene() { return *owned; }
    QQuickWindow &window() { return owned->window(); }

    // Draws a frame, runs what waited for it, then lets motion play.
    void settle(double seconds = 1.0)
    {
        scene().grab();
        frames.drawFrame();
        scene().step(seconds);
        scene().grab();
    }
    template <class R>
    R *open(PageResult *handle)
    {
        EXPECT_TRUE(handle);
        R *route = handle ? qobject_cast<R *>(handle->route()) : nullptr;
        EXPECT_TRUE(route);
        settle();
        return route;
    }
    SnapSheetRoute *openList(const char *opener = "openList")
    {
        QVariant handle;
        QQuickItem *top = window().contentItem()->childItems().value(0);
        QMetaObject::invokeMethod(top, opener, Q_RETURN_ARG(QVariant, handle));
        return open<SnapSheetRoute>(handle.value<PageResult *>());
    }

    void mouse(QEvent::Type type, QPointF pos)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, pos, window().mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        event.setTimestamp(time);
        QGuiApplication::sendEvent(&window(), &event);
    }
    // A vertical drag from y0 to y1 over `ms`; `hold` waits still before the release (no fling).
    void dragY(double x, double y0, double y1, int ms, bool hold = false)
    {
        mouse(QEvent::MouseButtonPress, {x, y0});
        for (int i = 1; i <= 10; ++i) {
            time += ulong(ms / 10);
            mouse(QEvent::MouseMove, {x, y0 + (y1 - y0) * i / 10});
        }
        if (hold) {
            time += 200;
            mouse(QEvent::MouseMove, {x, y1});
        }
        time += 1;
        mouse(QEvent::MouseButtonRelease, {x, y1});
    }
    void dragX(double y, double x0, double x1, int ms)
    {
        mouse(QEvent::MouseButtonPress, {x0, y});
        for (int i = 1; i <= 10; ++i) {
            time += ulong(ms / 10);
            mouse(QEvent::MouseMove, {x0 + (x1 - x0) * i / 10, y});
        }
        time += 1;
        mouse(QEvent::MouseButtonRelease, {x1, y});
    }
    void wheel(QPointF pos, int angle)
    {
        time += 1;
        QWheelEvent event(pos, window().mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        event.setTimestamp(time);
        QGuiApplication::sendEvent(&window(), &event);
    }
};

// The top edge of a bottom sheet on screen.
double sheetTop(SnapSheetRoute *route) { return route->surface()->mapToScene({0, 0}).y(); }

QQuickItem *plainContent(QQuickItem *host, double height = 0)
{
    auto *content = new QQuickItem(host);
    content->setImplicitHeight(height);
    return content;
}

// A pop guard that always refuses.
CommonPopScope *refusingGuard(QQuickItem *content, int *asked)
{
    auto *guard = new CommonPopScope(content);
    guard->setOnPop([asked](std::function<void(bool)> answer) {
        ++*asked;
        answer(false);
    });
    return guard;
}

TEST(SheetScene, EachEntryPointPicksItsPresentationWhenItOpens)
{
    struct Case {
        bool mobile;
        int entry; // 0 showSheet, 1 showFormSheet, 2 showExtend, 3 showExtend forcing a page
        const char *route;
        SheetType type;
    };
    const Case cases[] = {
        {true, 0, "SnapSheetRoute", SheetType::bottomSheet}, {true, 1, "SnapSheetRoute", SheetType::bottomSheet},
        {true, 2, "PageRoute", SheetType::page},             {false, 0, "SideSheetRoute", SheetType::sideSheet},
        {false, 1, "FormSheetRoute", SheetType::formSheet},  {false, 2, "SideSheetRoute", SheetType::sideSheet},
        {false, 3, "PageRoute", SheetType::page},
    };
    AppLocalizations::load(LocaleValue("en"));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mobile << " " << c.entry);
        SheetScene s(QSize(800, 600), c.mobile);
        QQuickItem *content = nullptr;
        auto build = [&](QQuickItem *host) { return content = plainContent(host, 200); };
        PageResult *handle = c.entry == 0   ? showSheet(s.root, build)
                             : c.entry == 1 ? showFormSheet(s.root, build)
                                            : showExtend(s.root, build, {c.entry == 3});
        ASSERT_TRUE(handle);
        s.settle();
        ASSERT_TRUE(content);
        EXPECT_STREQ(handle->route()->metaObject()->className(), c.route);
        EXPECT_EQ(SheetProvider::typeOf(content), c.type);
        // The scrim is labelled with the toolkit's own texts: a side sheet's
        // as a scrim, the others' as a dismiss control.
        if (c.type != SheetType::page) {
            EXPECT_EQ(handle->route()->barrierLabel(),
                      c.type == SheetType::sideSheet ? QStringLiteral("Scrim") : QStringLiteral("Dismiss"));
        }
        // The presentation was decided at opening: a layout change keeps it.
        s.root->parentItem()->parentItem()->setProperty("isMobile", !c.mobile);
        EXPECT_STREQ(s.nav->top()->metaObject()->className(), c.route);
    }
    // Without a navigator: logged, nothing opens, the caller hears at once.
    QQuickItem orphan;
    int results = 0;
    testing_support::LogCapture log;
    EXPECT_EQ(showSheet(&orphan, [](QQuickItem *h) { return plainContent(h); }, [&](const QVariant &) { ++results; }),
              nullptr);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(log.linesContaining("without a navigator").size(), 1u);
    EXPECT_EQ(sheetNavigatorOf(nullptr), nullptr);
    AppLocalizations::load(LocaleValue(QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")));
    EXPECT_EQ(modalBarrierDismissLabel(), QStringLiteral("关闭"));
    EXPECT_EQ(scrimLabel(), QStringLiteral("纱罩"));
    EXPECT_EQ(scrimOnTapHint(bottomSheetLabel()), QStringLiteral("关闭底部动作条"));
    EXPECT_EQ(SideSheetLayout::routeLabel(QStringLiteral("windows")), QStringLiteral("对话框"));
    AppLocalizations::load(LocaleValue("en"));
}

TEST(SheetScene, BottomSheetDragsBetweenStopsAndFlingsClosed)
{
    SheetScene s(QSize(400, 800), true);
    QVariantList results;
    auto *route = s.open<SnapSheetRoute>(showSheet(
        s.root, [](QQuickItem *h) { return plainContent(h); }, [&](const QVariant &r) { results << r; }));
    EXPECT_EQ(route->value(), 1.0);
    EXPECT_NEAR(sheetTop(route), 350, 0.5); // resting at 450 of 800
    s.dragY(200, 500, 300, 800, true); // up 200 px, then still
    route->layoutNow();
    EXPECT_NEAR(sheetTop(route), 150, 1);
    s.settle();
    EXPECT_NEAR(route->model()->height(), 720, 0.5);
    EXPECT_TRUE(route->model()->open());

    // A finger moves it down to the lowest stop again.
    const std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
    QPointingDevice *device = touch.get();
    QTest::touchEvent(&s.window(), device).press(0, QPoint(200, 200));
    for (int y = 220; y <= 500; y += 20)
        QTest::touchEvent(&s.window(), device).move(0, QPoint(200, y));
    QTest::qWait(150);
    QTest::touchEvent(&s.window(), device).move(0, QPoint(200, 500));
    QTest::touchEvent(&s.window(), device).release(0, QPoint(200, 500));
    s.settle();
    EXPECT_NEAR(route->model()->height(), 450, 0.5);

    // A fast flick down closes it.
    s.dragY(200, 400, 750, 60);
    EXPECT_EQ(results.size(), 1);
    s.settle();
    EXPECT_EQ(s.nav->depth(), 1);
}

TEST(SheetScene, APullBelowTheLowestStopLeavesADockedItemInPlace)
{
    SheetScene s(QSize(400, 800), true);
    SnapSheetRoute *route = s.openList();
    ASSERT_TRUE(route);
    auto *docked = route->findChild<QQuickItem *>(QStringLiteral("docked"));
    ASSERT_TRUE(docked);
    const double dockedY = docked->mapToScene({0, 0}).y();
    EXPECT_NEAR(dockedY, 760, 0.5); // at the bottom edge
    // Press on the header (no list under it) and pull 100 px below the stop, keep holding.
    const int layouts = route->contentLayouts();
    s.mouse(QEvent::MouseButtonPress, {200, 370});
    for (int i = 1; i <= 10; ++i) {
        s.time += 20;
        s.mouse(QEvent::MouseMove, {200, 370 + 10.0 * i});
        s.scene().grab(); // a frame between moves
    }
    // Only the presentation moved: the content was not laid out again.
    EXPECT_EQ(route->contentLayouts(), layouts);
    route->layoutNow();
    EXPECT_NEAR(sheetTop(route), 450, 0.5);
    EXPECT_NEAR(route->model()->overhang(), 100, 0.5);
    EXPECT_NEAR(docked->mapToScene({0, 0}).y(), dockedY, 0.5);
    s.time += 200;
    s.mouse(QEvent::MouseMove, {200, 470});
    s.time += 1;
    s.mouse(QEvent::MouseButtonRelease, {200, 470});
    s.settle();
    EXPECT_EQ(route->value(), 1.0); // springs back
    EXPECT_NEAR(route->model()->overhang(), 0, 0.01);
    EXPECT_NEAR(docked->mapToScene({0, 0}).y(), dockedY, 0.5);
}

TEST(SheetScene, OneGestureGrowsTheSheetThenScrollsItsList)
{
    SheetScene s(QSize(400, 800), true);
    SnapSheetRoute *route = s.openList();
    ASSERT_TRUE(route);
    auto *list = route->findChild<QQuickItem *>(QStringLiteral("list"));
    ASSERT_TRUE(list);
    // The primary list is bound without asking.
    EXPECT_EQ(list->property("boundsBehavior").toInt(), 0);
    // Up 300 px from the lower stop (270 below the upper one): 270 grow the sheet, 30 scroll.
    s.dragY(200, 600, 300, 1000, true);
    EXPECT_NEAR(route->model()->height(), 720, 0.5);
    EXPECT_NEAR(list->property("contentY").toDouble(), 30, 1.5);
    s.settle();
    // Down 500 px with the list scrolled: the list goes back to its top, the sheet stays.
    // (Through the platform's input path: the list's own drag reads where the press began.)
    list->setProperty("contentY", 200);
    QTest::mousePress(&s.window(), Qt::LeftButton, {}, QPoint(200, 200));
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(&s.window(), QPoint(200, 200 + 50 * i), 20);
    QTest::mouseMove(&s.window(), QPoint(200, 700), 150);
    QTest::mouseRelease(&s.window(), Qt::LeftButton, {}, QPoint(200, 700), 1);
    s.settle();
    EXPECT_NEAR(list->property("contentY").toDouble(), 0, 0.5);
    EXPECT_NEAR(route->model()->height(), 720, 0.5);
    // From the list's top a downward gesture pulls the sheet.
    s.dragY(200, 200, 400, 1000, true);
    s.settle();
    EXPECT_NEAR(route->model()->height(), 450, 0.5);
    EXPECT_EQ(s.nav->depth(), 2);
}

// On an open sheet a gesture that began with the list at its top scrolls
// the list first; coming back down past the top, the same gesture pulls the
// sheet.
TEST(SheetScene, AGestureFromTheListsTopPullsTheSheetOnItsWayBack)
{
    SheetScene s(QSize(400, 800), true);
    SnapSheetRoute *route = s.openList();
    ASSERT_TRUE(route);
    auto *list = route->findChild<QQuickItem *>(QStringLiteral("list"));
    ASSERT_TRUE(list);
    s.dragY(200, 600, 300, 1000, true);
    s.settle();
    list->setProperty("contentY", 0);
    ASSERT_NEAR(route->model()->height(), 720, 0.5);

    s.mouse(QEvent::MouseButtonPress, {200, 300});
    for (int i = 1; i <= 5; ++i) {
        s.time += 20;
        s.mouse(QEvent::MouseMove, {200, 300.0 - 20 * i});
    }
    EXPECT_NEAR(list->property("contentY").toDouble(), 100, 1.5);
    EXPECT_NEAR(route->model()->height(), 720, 0.5);
    for (int i = 1; i <= 12; ++i) {
        s.time += 20;
        s.mouse(QEvent::MouseMove, {200, 200.0 + 25 * i});
    }
    EXPECT_NEAR(list->property("contentY").toDouble(), 0, 0.5);
    EXPECT_NEAR(route->model()->height(), 720 - 200, 1.5);
    s.time += 200;
    s.mouse(QEvent::MouseMove, {200, 500});
    s.time += 1;
    s.mouse(QEvent::MouseButtonRelease, {200, 500});
    s.settle();
    EXPECT_NEAR(list->property("contentY").toDouble(), 0, 0.5);
    EXPECT_EQ(s.nav->depth(), 2);
}

TEST(SheetScene, WheelsStepTheStopsAndNeverClose)
{
    SheetScene s(QSize(400, 800), true);
    SnapSheetRoute *route = s.openList();
    ASSERT_TRUE(route);
    auto *list = route->findChild<QQuickItem *>(QStringLiteral("list"));
    // Down over the list at its top: the sheet opens.
    s.wheel({200, 600}, -120);
    s.settle();
    EXPECT_NEAR(route->model()->height(), 720, 0.5);
    // Open: the list takes the turn.
    s.wheel({200, 600}, -120);
    // The list's own wheel motion runs on the animation timer.
    EXPECT_TRUE(testing_support::spinUntil([&] { return list->property("contentY").toDouble() > 0; }));
    s.settle();
    QMetaObject::invokeMethod(list, "cancelFlick");
    list->setProperty("contentY", 0);
    // Up at the list's top: a stop down, and no further.
    for (int i = 0; i < 2; ++i) {
        s.time += 1000;
        s.wheel({200, 600}, 120);
        s.settle();
    }
    EXPECT_NEAR(route->model()->height(), 450, 0.5);
    EXPECT_EQ(s.nav->depth(), 2);
    // A turn over the header right after one the list took waits for the pause.
    s.wheel({200, 370}, -120);
    s.settle();
    EXPECT_NEAR(route->model()->height(), 450, 0.5);
    // Over the header: turns 0.3 s apart move one stop.
    s.time += 1000;
    s.wheel({200, 370}, -120);
    s.time += 300;
    s.wheel({200, 370}, 120);
    s.settle();
    EXPECT_NEAR(route->model()->height(), 720, 0.5);
}

TEST(SheetScene, ASecondSheetShrinksAndLiftsTheFirstAndCoversFollow)
{
    SheetScene s(QSize(400, 800), true);
    auto build = [](QQuickItem *h) { return plainContent(h); };
    auto *first = s.open<SnapSheetRoute>(showSheet(s.root, build));
    EXPECT_EQ(sheetCoverOf(s.root)->value(), 1.0);
    auto *second = s.open<SnapSheetRoute>(showSheet(first->content(), build));
    EXPECT_NEAR(first->surface()->scale(), 0.9165, 1e-9);
    EXPECT_NEAR(sheetTop(first), 350 - 14, 0.5);
    EXPECT_EQ(sheetCoverOf(first->content())->value(), 1.0);
    EXPECT_EQ(sheetCoverOf(s.root)->value(), 1.0);
    s.nav->pop();
    s.settle();
    Q_UNUSED(second);
    EXPECT_EQ(first->surface()->scale(), 1.0);
    EXPECT_EQ(sheetCoverOf(first->content())->value(), 0.0);
    EXPECT_EQ(sheetCoverOf(s.root)->value(), 1.0);
    QQuickItem outside;
    EXPECT_EQ(sheetCoverOf(&outside), nullptr);
}

TEST(SheetScene, APopGuardRefusesTheBarrierAndADragCloseAndTheSheetSpringsBack)
{
    SheetScene s(QSize(400, 800), true);
    int asked = 0;
    auto *route = s.open<SnapSheetRoute>(showSheet(s.root, [&](QQuickItem *h) {
        QQuickItem *content = plainContent(h);
        refusingGuard(content, &asked);
        return content;
    }));
    QTest::mouseClick(&s.window(), Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(asked, 1);
    s.dragY(200, 400, 780, 60);
    EXPECT_EQ(asked, 2);
    s.settle();
    EXPECT_EQ(s.nav->depth(), 2);
    EXPECT_EQ(route->value(), 1.0);
    EXPECT_NEAR(route->model()->height(), 450, 0.5);
    EXPECT_NEAR(sheetTop(route), 350, 0.5);
}

TEST(SheetScene, SideSheetSlidesInAtItsWidthAndIsDraggedBack)
{
    SheetScene s(QSize(1000, 700), false);
    const QPoint onBarrier(100, 300);
    const QColor page = s.scene().grab().pixelColor(onBarrier);
    auto *route = s.open<SideSheetRoute>(showSheet(s.root, [](QQuickItem *h) { return plainContent(h); }));
    // The scrim darkens along the standard ease (0.25, 0.1, 0.25, 1): about
    // 80 % of its full darkness half-way through the animation, not 50 %.
    const QColor scrimmed = s.scene().grab().pixelColor(onBarrier);
    ASSERT_GT(page.lightness() - scrimmed.lightness(), 40);
    route->animation()->setValue(0.5);
    const QColor halfWay = s.scene().grab().pixelColor(onBarrier);
    EXPECT_NEAR(double(page.lightness() - halfWay.lightness()) / (page.lightness() - scrimmed.lightness()), 0.80, 0.05);
    route->animation()->setValue(1.0);
    EXPECT_EQ(route->panel()->position(), QPointF(600, 0));
    EXPECT_EQ(route->panel()->size(), QSizeF(400, 700));
    EXPECT_EQ(route->barrierClip(), QMarginsF(0, 0, 400, 0));
    // The barrier to assistive technology: the scrim left of the panel,
    // named, with the hint of its tap; its press closes the sheet.
    QAccessibleInterface *barrier = QAccessible::queryAccessibleInterface(route->barrierNode());
    ASSERT_TRUE(barrier);
    EXPECT_EQ(barrier->text(QAccessible::Name), QStringLiteral("Scrim"));
    ASSERT_TRUE(barrier->actionInterface());
    EXPECT_EQ(barrier->actionInterface()->localizedActionDescription(QAccessibleActionInterface::pressAction()),
              QStringLiteral("Close Bottom Sheet"));
    EXPECT_EQ(barrier->rect().size(), QSize(600, 700));
    // Announced as a dialog by the toolkit's label, except on a theme made
    // for Apple's platforms, whatever system runs the program.
    QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(route->panel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->role(), QAccessible::Dialog);
    EXPECT_EQ(panel->text(QAccessible::Name), QStringLiteral("Dialog"));
    ThemeScope::of(s.root)->setPlatform(QStringLiteral("macos"));
    EXPECT_EQ(panel->text(QAccessible::Name), QString());
    ThemeScope::of(s.root)->setPlatform(QStringLiteral("windows"));
    EXPECT_EQ(panel->text(QAccessible::Name), QStringLiteral("Dialog"));
    // A click on the panel keeps it; a drag to the right takes it away.
    QTest::mouseClick(&s.window(), Qt::LeftButton, {}, QPoint(800, 300));
    EXPECT_EQ(s.nav->depth(), 2);
    s.dragX(300, 700, 1000, 600);
    s.settle();
    EXPECT_EQ(s.nav->depth(), 1);
    // The barrier closes one too, tapped or pressed by assistive technology.
    s.open<SideSheetRoute>(showSheet(s.root, [](QQuickItem *h) { return plainContent(h); }));
    QTest::mouseClick(&s.window(), Qt::LeftButton, {}, QPoint(100, 300));
    s.settle();
    EXPECT_EQ(s.nav->depth(), 1);
    auto *again = s.open<SideSheetRoute>(showSheet(s.root, [](QQuickItem *h) { return plainContent(h); }));
    QAccessible::queryAccessibleInterface(again->barrierNode())
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    s.settle();
    EXPECT_EQ(s.nav->depth(), 1);
}

TEST(SheetScene, ASideSheetIsDrawnOnlyWithinItsNavigator)
{
    // A navigator that stops 200 px short of the window's right edge: the
    // panel comes in from its edge, never over what lies right of it.
    SheetScene s(QSize(1000, 700), false);
    QQmlProperty::write(s.nav, QStringLiteral("anchors.rightMargin"), 200);
    s.window().setColor(Qt::red);
    const QPoint rightOfNavigator(900, 300);
    ASSERT_EQ(s.scene().grab().pixelColor(rightOfNavigator), QColor(Qt::red));
    auto *route = s.open<SideSheetRoute>(showSheet(s.root, [](QQuickItem *h) { return plainContent(h); }));
    ASSERT_TRUE(route);
    for (const double value : {0.0, 0.2}) {
        route->animation()->setValue(value);
        EXPECT_EQ(s.scene().grab().pixelColor(rightOfNavigator), QColor(Qt::red)) << "at " << value;
    }
}

TEST(SheetScene, FormSheetCentresAboveTheKeyboardAndItsGuardHolds)
{
    SheetScene s(QSize(1280, 800), false);
    int asked = 0;
    QQuickItem *content = nullptr;
    auto *route = s.open<FormSheetRoute>(showFormSheet(s.root, [&](QQuickItem *h) {
        content = plainContent(h, 300);
        refusingGuard(content, &asked);
        return content;
    }));
    EXPECT_EQ(route->cardRect(), QRectF(420, 250, 440, 300));
    EXPECT_EQ(content->mapToScene({0, 0}), QPointF(420, 250));
    s.media->setBottomInset(300);
    EXPECT_EQ(route->cardRect(), QRectF(420, 100, 440, 300));
    EXPECT_EQ(MediaScope::pairOf(content).inset, 0); // the form sees no keyboard
    QTest::mouseClick(&s.window(), Qt::LeftButton, {}, QPoint(100, 100));
    s.settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(s.nav->depth(), 2);
    // A screen reader finds the form as a dialog above its barrier, and
    // its press on the barrier asks the guard as a tap does.
    QAccessibleInterface *card = QAccessible::queryAccessibleInterface(route->content());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->role(), QAccessible::Dialog);
    QAccessibleInterface *barrier = QAccessible::queryAccessibleInterface(route->barrierNode());
    ASSERT_TRUE(barrier && barrier->actionInterface());
    EXPECT_EQ(barrier->role(), QAccessible::Button);
    EXPECT_EQ(barrier->text(QAccessible::Name), modalBarrierDismissLabel());
    barrier->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    s.settle();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(s.nav->depth(), 2);
}

TEST(SheetScene, TheFormSheetsCardTakesTheThemesDialogShape)
{
    SheetScene s(QSize(1280, 800), false);
    QQuickItem *theme = s.window().contentItem()->childItems().value(0);
    ASSERT_TRUE(qobject_cast<ThemeScope *>(theme));
    auto *route = s.open<FormSheetRoute>(showFormSheet(s.root, [](QQuickItem *h) { return plainContent(h, 300); }));
    EXPECT_EQ(route->cardRadius(), 34) << "the kit's dialog shape";
    theme->setProperty("dialogRadius", 20);
    EXPECT_EQ(route->cardRadius(), 20);
    theme->setProperty("dialogRadius", -1); // a theme without a dialog shape
    EXPECT_EQ(route->cardRadius(), 28);
}

// Content that paints into a sheet's corners is clipped to the sheet's
// rounded outline: the bottom sheet's top corners, the form sheet's card.
TEST(SheetScene, ContentIsClippedToTheSheetsRoundedOutline)
{
    auto red = [](const QImage &image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    {
        SheetScene s(QSize(400, 800), true);
        SnapSheetRoute *route = s.openList("openRed");
        ASSERT_TRUE(route);
        ASSERT_NEAR(sheetTop(route), 350, 0.5);
        const QImage image = s.scene().grab();
        EXPECT_TRUE(red(image, 200, 400));
        EXPECT_FALSE(red(image, 1, 351)) << "top left corner";
        EXPECT_FALSE(red(image, 398, 351)) << "top right corner";
        EXPECT_TRUE(red(image, 1, 640)) << "only the top corners are rounded";
    }
    {
        SheetScene s(QSize(1280, 800), false);
        QVariant handle;
        QQuickItem *top = s.window().contentItem()->childItems().value(0);
        QMetaObject::invokeMethod(top, "openRedForm", Q_RETURN_ARG(QVariant, handle));
        auto *route = s.open<FormSheetRoute>(handle.value<PageResult *>());
        ASSERT_TRUE(route);
        ASSERT_EQ(route->cardRect(), QRectF(420, 250, 440, 300));
        const QImage image = s.scene().grab();
        EXPECT_TRUE(red(image, 640, 400));
        EXPECT_FALSE(red(image, 421, 251)) << "top left corner";
        EXPECT_FALSE(red(image, 858, 548)) << "bottom right corner";
    }
}

TEST(SheetScene, ListsBindToTheSheetAroundThemAndOutsideStayPlain)
{
    SheetScene s(QSize(400, 800), true);
    SnapSheetRoute *route = s.openList();
    ASSERT_TRUE(route);
    auto *list = route->findChild<QQuickItem *>(QStringLiteral("list"));
    SheetScrollController inSheet;
    inSheet.setFlickable(list);
    EXPECT_TRUE(inSheet.bound());
    EXPECT_EQ(inSheet.model(), route->model());
    EXPECT_FALSE(inSheet.open()); // scroll bars wait for the sheet to open
    // The sheet's dismiss slot reaches its content; a page has none.
    EXPECT_TRUE(SheetDismissSlot::of(list));
    EXPECT_FALSE(SheetDismissSlot::of(s.root));
    // Content inside a snap sheet never fills its stop.
    EXPECT_FALSE(Sheets().fillsDetentOf(list));
    SheetScrollController plain;
    plain.setFlickable(s.root);
    EXPECT_FALSE(plain.bound());
    EXPECT_TRUE(plain.open());

    // The docked item outside any sheet does not move; the tool bar keeps
    // 10 px above and below its bar with or without a handle.
    QQuickItem *top = s.scene().load(R"(
        Column {
            SheetOverhangLift { objectName: "lift"; width: 100; height: 20 }
            SheetToolBar { objectName: "plainBar"; width: 200; showDragHandle: false; Item { height: 40 } }
            SheetToolBar { objectName: "handleBar"; width: 200; Item { height: 40 } }
        })");
    ASSERT_TRUE(top) << qPrintable(s.scene().errors());
    EXPECT_EQ(top->findChild<SheetOverhangLift *>(QStringLiteral("lift"))->lift(), 0);
    EXPECT_FALSE(Sheets().fillsDetentOf(top));
    EXPECT_EQ(top->findChild<QQuickItem *>(QStringLiteral("plainBar"))->height(), 60);
    EXPECT_EQ(top->findChild<QQuickItem *>(QStringLiteral("handleBar"))->height(), 60);
}

// The empty state scrolls with its sheet even when it shows up after the
// sheet has opened (the sheet binds only the list it finds at first).
TEST(SheetScene, AnEmptyStateShownLaterScrollsWithItsSheet)
{
    SheetScene s(QSize(400, 800), true);
    SnapSheetRoute *route = s.openList("openLateEmpty");
    ASSERT_TRUE(route);
    auto *content = route->findChild<QQuickItem *>(QStringLiteral("lateEmpty"));
    ASSERT_TRUE(content);
    content->setProperty("empty", true);
    s.settle();
    auto *controller = route->findChild<SheetScrollController *>(QStringLiteral("nullStatusScroll"));
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->bound());
    EXPECT_EQ(controller->model(), route->model());
    EXPECT_EQ(SheetScrollController::controllerOf(controller->flickable()), controller);
}

TEST(SheetScene, WhileTheSheetSettlesItsListReportsTheSettlingActivity)
{
    SheetScene s(QSize(400, 800), true);
    SnapSheetRoute *route = s.openList();
    ASSERT_TRUE(route);
    auto *list = route->findChild<QQuickItem *>(QStringLiteral("list"));
    SheetScrollController controller;
    controller.setFlickable(list);
    QList<bool> reported;
    QObject::connect(&controller, &SheetScrollController::settlingChanged, [&] { reported << controller.settling(); });
    EXPECT_FALSE(controller.settling());
    // A step up with the list at rest: settling until the sheet rests.
    route->model()->settleTowards(1);
    EXPECT_TRUE(controller.settling());
    s.settle();
    EXPECT_FALSE(route->model()->settling());
    EXPECT_FALSE(controller.settling());
    EXPECT_EQ(reported, (QList<bool>{true, false}));
    // A list moving by itself keeps its own activity; when it stops while
    // the sheet still settles, its rest turns into settling.
    QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0.0), Q_ARG(qreal, -3000.0));
    ASSERT_TRUE(list->property("moving").toBool());
    route->model()->settleTowards(-1);
    EXPECT_TRUE(route->model()->settling());
    EXPECT_FALSE(controller.settling());
    QMetaObject::invokeMethod(list, "cancelFlick");
    EXPECT_FALSE(list->property("moving").toBool());
    EXPECT_TRUE(controller.settling());
    s.settle();
    EXPECT_FALSE(controller.settling());
}

TEST(SheetScene, AListAnchoredAtItsBottomScrollsFirstAndKeepsItsTopRowWhileTheSheetGrows)
{
    SheetScene s(QSize(400, 800), true);
    SnapSheetRoute *route = s.openList("openReversed");
    ASSERT_TRUE(route);
    auto *list = route->findChild<QQuickItem *>(QStringLiteral("reversed"));
    ASSERT_TRUE(list);
    // At rest it shows its bottom end: that is not its top.
    EXPECT_FALSE(SheetScrollController::atTop(list));
    auto rowAtTop = [&] {
        auto *content = list->property("contentItem").value<QQuickItem *>();
        QQuickItem *row = content ? content->childAt(200, list->property("contentY").toDouble() + 1) : nullptr;
        return row ? row->objectName() : QString();
    };
    // A downward drag scrolls older rows in (the list's own drag, through the
    // platform's input path); the sheet stays at its stop.
    const double restY = list->property("contentY").toDouble();
    QTest::mousePress(&s.window(), Qt::LeftButton, {}, QPoint(200, 500));
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(&s.window(), QPoint(200, 500 + 20 * i), 20);
    QTest::mouseMove(&s.window(), QPoint(200, 700), 150);
    QTest::mouseRelease(&s.window(), Qt::LeftButton, {}, QPoint(200, 700), 1);
    s.settle();
    EXPECT_NEAR(route->model()->height(), 450, 0.5);
    EXPECT_LT(list->property("contentY").toDouble(), restY - 100);
    // Growing the sheet (a drag on its header) and shrinking it keep the row
    // at the list's top edge where it is.
    list->setProperty("contentY", SheetScrollController::minY(list) + 3000);
    const QString top = rowAtTop();
    const double topOffset = list->property("contentY").toDouble();
    EXPECT_FALSE(top.isEmpty());
    s.dragY(200, 380, 200, 600, true);
    s.settle();
    EXPECT_NEAR(route->model()->height(), 720, 0.5);
    EXPECT_EQ(rowAtTop(), top);
    EXPECT_NEAR(list->property("contentY").toDouble(), topOffset, 0.5);
    route->model()->settleTowards(-1);
    s.settle();
    EXPECT_NEAR(route->model()->height(), 450, 0.5);
    EXPECT_EQ(rowAtTop(), top);
    // At its bottom end the list cannot keep its top row: it stays at its end.
    list->setProperty("contentY", SheetScrollController::maxY(list));
    route->model()->settleTowards(1);
    s.settle();
    EXPECT_NEAR(route->model()->height(), 720, 0.5);
    EXPECT_NEAR(list->property("contentY").toDouble(), SheetScrollController::maxY(list), 0.5);
    route->model()->settleTowards(-1);
    s.settle();
    // Scrolled to its top, a downward drag pulls the sheet.
    list->setProperty("contentY", SheetScrollController::minY(list));
    EXPECT_TRUE(SheetScrollController::atTop(list));
    s.dragY(200, 500, 700, 800, true);
    s.settle();
    EXPECT_EQ(s.nav->depth(), 2);
    EXPECT_NEAR(route->model()->height(), 450, 0.5);
    EXPECT_NEAR(list->property("contentY").toDouble(), SheetScrollController::minY(list), 0.5);
    // At its top, wheels step the sheet in the wheel's own direction.
    s.wheel({200, 600}, -120);
    s.settle();
    EXPECT_NEAR(route->model()->height(), 720, 0.5);
    s.time += 1000;
    s.wheel({200, 600}, 120);
    s.settle();
    EXPECT_NEAR(route->model()->height(), 450, 0.5);
    EXPECT_NEAR(list->property("contentY").toDouble(), SheetScrollController::minY(list), 0.5);
}

TEST(SheetScene, TheContentIsLaidOutAgainOnlyWhenItsHeightLimitChanges)
{
    SheetScene s(QSize(400, 800), true);
    SnapSheetRoute *route = s.openList();
    ASSERT_TRUE(route);
    QQuickItem *content = route->content();
    SheetModel *model = route->model();
    int layouts = route->contentLayouts();
    // Frames at rest, a covering sheet and its closing, the presentation
    // moved by hand: the limit stays and so does the content's layout.
    s.settle();
    auto *second = s.open<SnapSheetRoute>(showSheet(content, [](QQuickItem *h) { return plainContent(h); }));
    s.nav->pop();
    s.settle();
    Q_UNUSED(second);
    route->animation()->setValue(0.6);
    route->layoutNow();
    route->animation()->setValue(1.0);
    route->layoutNow();
    EXPECT_EQ(route->contentLayouts(), layouts);
    // A settle to the upper stop, frame by frame: one layout per new limit.
    double limit = model->layoutLimit();
    int limits = 0;
    model->settleTowards(1);
    for (int frame = 0; frame < 120 && model->settling(); ++frame) {
        s.scene().step(1.0 / 60);
        route->layoutNow();
        if (model->layoutLimit() != limit) {
            limit = model->layoutLimit();
            ++limits;
        }
    }
    EXPECT_GT(limits, 0);
    EXPECT_EQ(route->contentLayouts() - layouts, limits);
    EXPECT_EQ(content->height(), model->layoutLimit());
    EXPECT_NEAR(content->height(), 720, 0.5);
}

TEST(SheetScene, LateWorkOfAClosedSheetFindsNothingLeft)
{
    SheetScene s(QSize(400, 800), true);
    // The close velocity lasts one frame (a guard refuses the pop that would take it).
    int asked = 0;
    auto *kept = s.open<SnapSheetRoute>(showSheet(s.root, [&](QQuickItem *h) {
        QQuickItem *content = plainContent(h);
        refusingGuard(content, &asked);
        return content;
    }));
    kept->close(-2.5);
    EXPECT_EQ(kept->closeVelocity(), -2.5);
    // A route gone before the frame ends: its reset finds nothing.
    auto *gone = new SnapSheetRoute;
    QPointer<SheetCover> cover = SheetCover::of(gone);
    ASSERT_TRUE(cover);
    gone->close(-1);
    delete gone;
    s.frames.drawFrame();
    EXPECT_EQ(kept->closeVelocity(), 0.0);
    // A route's cover went with it.
    EXPECT_FALSE(cover);
}

} // namespace
