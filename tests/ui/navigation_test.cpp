// Navigation: the drag-back decisions, the transitions' values, the route
// stack with results, pop guards and back layers, drag back with real
// pointer events, the wide layout's re-push and the keyboard inset hold.
#include "scene_harness.h"
#include "simulated_keyboard.h"

#include "support/manual_frames.h"
#include "support/support.h"
#include "ui/motion/animation_controller.h"
#include "ui/navigation/base_navigator.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/navigation/keyboard_inset_hold.h"
#include "ui/navigation/open_container.h"
#include "ui/navigation/page_route.h"
#include "ui/navigation/pop_scope.h"
#include "ui/navigation/route_motion.h"
#include "ui/theme/surface_level.h"
#include "ui/theme/theme_scope.h"
#include "ui/view_scope.h"

#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QPointingDevice>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

TEST(DragBackDecision, ReleaseSettlesBackOrPopsByPositionAndFling)
{
    struct Case {
        double velocity, value;
        bool back;
    } cases[] = {
        {0.3, 0.7, true},   // dragged 30 %, slow release: back
        {0.3, 0.4, false},  // dragged 60 %: pops
        {0.0, 0.5, false},  // exactly half pops
        {1.0, 0.95, false}, // a fling to the right pops even after 5 %
        {-1.0, 0.2, true},  // a fling to the left settles back even from 80 %
        {0.99, 0.6, true},  // below one width per second the position decides
    };
    for (const Case &c : cases)
        EXPECT_EQ(DragBack::settlesBack(true, true, c.velocity, c.value), c.back) << c.velocity << " " << c.value;
    // A route that is no longer current settles back only while it is still active.
    EXPECT_TRUE(DragBack::settlesBack(false, true, 5, 0.1));
    EXPECT_FALSE(DragBack::settlesBack(false, false, -5, 0.9));
}

TEST(DragBackDecision, OnlyASettledCurrentPageWithNothingInTheWayMayBeDragged)
{
    DragBack::Permission ok;
    ok.isCurrent = true;
    ok.animationCompleted = true;
    EXPECT_TRUE(DragBack::canDragBack(ok));
    auto with = [ok](auto change) {
        DragBack::Permission p = ok;
        change(p);
        return DragBack::canDragBack(p);
    };
    EXPECT_FALSE(with([](auto &p) { p.isCurrent = false; }));
    EXPECT_FALSE(with([](auto &p) { p.isFirst = true; }));
    EXPECT_FALSE(with([](auto &p) { p.hasLocalHistory = true; }));
    EXPECT_FALSE(with([](auto &p) { p.popVetoed = true; }));
    EXPECT_FALSE(with([](auto &p) { p.animationCompleted = false; })); // mid-push
    EXPECT_FALSE(with([](auto &p) { p.secondaryDismissed = false; })); // a page arriving over it
    EXPECT_FALSE(with([](auto &p) { p.userGesture = true; }));
    EXPECT_DOUBLE_EQ(DragBack::updatedValue(0.5, 0.2), 0.3);
    EXPECT_DOUBLE_EQ(DragBack::updatedValue(0.5, 2), 0.000001);
    EXPECT_DOUBLE_EQ(DragBack::updatedValue(0.5, -2), 0.999999);
    EXPECT_DOUBLE_EQ(DragBack::updatedValue(0.5, std::numeric_limits<double>::quiet_NaN()), 0.999999);
}

TEST(SharedAxisTransition, HandOverAtTwentyPercent)
{
    // Push over a settled page: nothing visible of the new page before 20 %,
    // then about a third, as much as the page below still shows.
    EXPECT_EQ(SharedAxis::takeOver(0.19), 0.0);
    EXPECT_NEAR(SharedAxis::takeOver(0.2), 0.33, 0.01);
    EXPECT_NEAR(SharedAxis::fadeOut(0.2), 1.0 / 3, 1e-9);
    EXPECT_EQ(SharedAxis::fadeOut(0.3), 0.0);
    EXPECT_NEAR(SharedAxis::handBack(0.1), 2.0 / 3, 1e-9);
    EXPECT_EQ(SharedAxis::handBack(0.2), 0.0);
    EXPECT_DOUBLE_EQ(SharedAxis::takeOver(1), 1.0);

    SharedAxis::Input arriving;
    arriving.primary = 0.2;
    arriving.primaryStatus = SharedAxis::Status::forward;
    SharedAxis::Frame f = SharedAxis::frameOf(arriving);
    EXPECT_NEAR(f.fillBelow, 2.0 / 3, 1e-9); // over the app's first page: the page colour covers it
    EXPECT_GT(f.outerDx, 0);
    EXPECT_LT(f.outerDx, 0.25);
    arriving.settledBelow = true;
    EXPECT_EQ(SharedAxis::frameOf(arriving).fillBelow, 0.0); // a settled page fades itself

    SharedAxis::Input below; // the page under an arriving page, at 20 %
    below.secondary = 0.2;
    below.secondaryStatus = SharedAxis::Status::forward;
    f = SharedAxis::frameOf(below);
    EXPECT_NEAR(f.innerOpacity, 1.0 / 3, 1e-9);
    EXPECT_LT(f.innerDx, 0);
    EXPECT_TRUE(f.middleFill);
    below.secondary = 0.3;
    EXPECT_EQ(SharedAxis::frameOf(below).innerOpacity, 0.0);

    // During a drag back the page below follows the finger linearly.
    below.secondary = 0.6;
    below.secondaryStatus = SharedAxis::Status::reverse;
    below.gesture = true;
    f = SharedAxis::frameOf(below);
    EXPECT_NEAR(f.innerOpacity, 0.4, 1e-9);
    EXPECT_NEAR(f.innerDx, -0.25 * 0.6, 1e-9);

    // Popping: the leaving page is gone from 20 % of the pop on.
    SharedAxis::Input leaving;
    leaving.primary = 0.75;
    leaving.primaryStatus = SharedAxis::Status::reverse;
    EXPECT_EQ(SharedAxis::frameOf(leaving).outerOpacity, 0.0);
    leaving.primary = 0.9;
    EXPECT_NEAR(SharedAxis::frameOf(leaving).outerOpacity, 2.0 / 3, 1e-9);
}

TEST(SharedAxisTransition, BackDuringAPushPlaysTheArrivalBackwards)
{
    using S = SharedAxis::Status;
    // The effective status keeps its direction through a turn in flight and
    // follows the animation again at rest.
    EXPECT_EQ(SharedAxis::effectiveStatus(S::forward, S::reverse), S::forward);
    EXPECT_EQ(SharedAxis::effectiveStatus(S::reverse, S::forward), S::reverse);
    EXPECT_EQ(SharedAxis::effectiveStatus(S::forward, S::dismissed), S::dismissed);
    EXPECT_EQ(SharedAxis::effectiveStatus(S::completed, S::reverse), S::reverse);
    EXPECT_EQ(SharedAxis::effectiveStatus(S::dismissed, S::forward), S::forward);

    // Back at several points of the push: from there on the page shows what
    // its arrival showed at the same value, so it never vanishes at the turn.
    for (const double turnAt : {0.1, 0.2, 0.35, 0.5, 0.75, 0.95}) {
        SCOPED_TRACE(turnAt);
        S effective = S::dismissed;
        effective = SharedAxis::effectiveStatus(effective, S::forward);
        SharedAxis::Input arriving;
        arriving.primary = turnAt;
        arriving.primaryStatus = S::forward;
        arriving.primaryEffective = effective;
        const SharedAxis::Frame before = SharedAxis::frameOf(arriving);
        effective = SharedAxis::effectiveStatus(effective, S::reverse);
        for (double v = turnAt; v > 0; v -= 0.05) {
            SharedAxis::Input back = arriving;
            back.primary = v;
            back.primaryStatus = S::reverse;
            back.primaryEffective = effective;
            const SharedAxis::Frame f = SharedAxis::frameOf(back);
            EXPECT_DOUBLE_EQ(f.outerOpacity, SharedAxis::takeOver(v)) << v;
            EXPECT_NEAR(f.outerDx, 0.25 * (1 - SharedAxis::slide(v)), 1e-12) << v;
            if (v == turnAt) {
                EXPECT_DOUBLE_EQ(f.outerOpacity, before.outerOpacity);
                EXPECT_DOUBLE_EQ(f.outerDx, before.outerDx);
            }
        }
        // The page below, whose leave was under way, plays it backwards too.
        SharedAxis::Input below;
        below.secondary = turnAt;
        below.secondaryStatus = S::reverse;
        below.secondaryEffective = S::forward;
        EXPECT_DOUBLE_EQ(SharedAxis::frameOf(below).innerOpacity, SharedAxis::fadeOut(turnAt));
    }
    // Without the effective status the same frame would be the departure,
    // which shows nothing from 20 % of the pop on.
    SharedAxis::Input raw;
    raw.primary = 0.5;
    raw.primaryStatus = S::reverse;
    EXPECT_EQ(SharedAxis::frameOf(raw).outerOpacity, 0.0);
}

TEST(ContainerMotionValues, FadeWindowsProgressAndRectangles)
{
    EXPECT_EQ(ContainerMotion::fade(0.2, false, false), 0.0);
    EXPECT_NEAR(ContainerMotion::fade(0.3, false, false), 0.5, 1e-9);
    EXPECT_EQ(ContainerMotion::fade(0.4, false, false), 1.0);
    EXPECT_EQ(ContainerMotion::fade(0.8, false, true), 1.0); // closing: fades between 0.8 and 0.6
    EXPECT_NEAR(ContainerMotion::fade(0.7, false, true), 0.5, 1e-9);
    EXPECT_EQ(ContainerMotion::fade(0.0, true, false), 1.0);
    EXPECT_EQ(ContainerMotion::fade(std::nan(""), false, false), 1.0);
    EXPECT_EQ(ContainerMotion::progress(0, false), 0);
    EXPECT_EQ(ContainerMotion::progress(1, true), 1);
    EXPECT_NEAR(ContainerMotion::progress(0.5, true), 1 - ContainerMotion::progress(0.5, false), 1e-9);
    const QRectF full(0, 0, 400, 800), row(0, 100, 400, 60);
    EXPECT_EQ(ContainerMotion::rectAt(row, full, 0), row);
    EXPECT_EQ(ContainerMotion::rectAt(std::nullopt, full, 0.3), full);
    EXPECT_EQ(ContainerMotion::rectAt(QRectF(100, 100, 200, 40), full, 0.5), QRectF(50, 50, 300, 420));
    EXPECT_DOUBLE_EQ(*ContainerMotion::closedScale(QRectF(0, 0, 200, 40), QRectF(0, 0, 300, 60)), 1.5);
    EXPECT_FALSE(ContainerMotion::closedScale(QRectF(0, 0, 0, 40), full)); // a collapsed row flies without content
}

TEST(KeyboardInsetHoldDecision, ACoveredPageHoldsWhileTheKeyboardRises)
{
    using KeyboardInset::Pair;
    const Pair rest{20, 0};
    // Covered: the page holds what it had while the keyboard grows.
    std::optional<Pair> held = KeyboardInset::nextHeld({20, 300}, std::nullopt, rest, false, false);
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, rest);
    // The keyboard shrinking below the held inset: the page follows down.
    held = KeyboardInset::nextHeld({20, 0}, Pair{20, 100}, Pair{20, 100}, false, false);
    EXPECT_EQ(held, Pair(20, 0));
    // Current again with the keyboard still up: keeps holding until it comes down.
    EXPECT_EQ(KeyboardInset::nextHeld({20, 300}, rest, rest, false, true), rest);
    EXPECT_EQ(KeyboardInset::nextHeld({20, 0}, rest, rest, false, true), std::nullopt);
    // The focus inside releases the hold at once; a current page follows live.
    EXPECT_EQ(KeyboardInset::nextHeld({20, 300}, rest, rest, true, false), std::nullopt);
    EXPECT_EQ(KeyboardInset::nextHeld({20, 300}, std::nullopt, rest, false, true), std::nullopt);
}

TEST(AlertGeometry, SpringScaleActionsAndBorderGap)
{
    EXPECT_DOUBLE_EQ(AlertMotion::spring(0), 0.0);
    EXPECT_NEAR(AlertMotion::spring(1), 1.0, 1e-12);
    EXPECT_NEAR(AlertMotion::springReverse(1), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(AlertMotion::scaleAt(0), 1.2);
    EXPECT_DOUBLE_EQ(AlertMotion::scaleAt(1), 1.0);

    const double w = 300;
    EXPECT_TRUE(AlertLayout::sideBySide(w, {100, 146}));
    EXPECT_FALSE(AlertLayout::sideBySide(w, {100, 147})); // one needs more than (w - 8) / 2
    EXPECT_FALSE(AlertLayout::sideBySide(w, {50}));
    EXPECT_FALSE(AlertLayout::sideBySide(w, {50, 50, 50}));
    EXPECT_EQ(AlertLayout::widthFor(std::numeric_limits<double>::infinity(), {80, 120}), 120);
    // Side by side: first at the start, second at the end; mirrored right to left.
    auto p = AlertLayout::place(w, {{100, 48}, {120, 40}}, true, false);
    EXPECT_EQ(p.positions[0], QPointF(0, 0));
    EXPECT_EQ(p.positions[1], QPointF(180, 4));
    EXPECT_EQ(p.size, QSizeF(300, 48));
    p = AlertLayout::place(w, {{100, 48}, {120, 48}}, true, true);
    EXPECT_EQ(p.positions[0], QPointF(200, 0));
    EXPECT_EQ(p.positions[1], QPointF(0, 0));
    // Stacked: 2nd, 3rd, ..., 1st at the bottom, 8 apart.
    p = AlertLayout::place(w, {{w, 48}, {w, 48}, {w, 48}}, false, false);
    EXPECT_EQ(p.positions[1], QPointF(0, 0));
    EXPECT_EQ(p.positions[2], QPointF(0, 56));
    EXPECT_EQ(p.positions[0], QPointF(0, 112));
    EXPECT_EQ(p.size, QSizeF(300, 160));
    EXPECT_EQ(AlertLayout::place(w, {}, false, false).size, QSizeF(300, 0));

    // The label gap of an input border; one starting left of the inner edge starts there.
    const QRectF rect(0, 0, 200, 56);
    EXPECT_FALSE(InputBorderGeometry::gapRect(rect, 1, 16, 4, std::nullopt, 40, 1, false));
    EXPECT_FALSE(InputBorderGeometry::gapRect(rect, 1, 16, 4, 12.0, 40, 0, false));
    EXPECT_EQ(*InputBorderGeometry::gapRect(rect, 1, 16, 4, 12.0, 40, 1, false), QRectF(8.5, -0.5, 48, 18));
    EXPECT_EQ(InputBorderGeometry::gapRect(rect, 1, 16, 4, 2.0, 40, 1, false)->left(), 0.5);
}

// ---- scenes ----------------------------------------------------------------

struct NavScene {
    testing_support::ManualFrames frames;
    FrameScheduler *previous = setFrameScheduler(&frames);
    std::unique_ptr<SceneHarness> owned = std::make_unique<SceneHarness>(QSize(400, 300));
    SceneHarness &scene = *owned;
    Navigator *nav = nullptr;
    QQuickItem *root = nullptr;

    // `content`: what the root page holds.
    explicit NavScene(bool mobile = true, const QByteArray &content = {})
    {
        const QByteArray qml = "ThemeScope { width: 400; height: 300\n"
                               "  ViewScope { anchors.fill: parent; isMobile: "
                               + QByteArray(mobile ? "true" : "false")
                               + "\n    Navigator { objectName: \"nav\"; anchors.fill: parent\n"
                                 "      Item { objectName: \"root\"\n"
                               + content + " } } } }";
        EXPECT_TRUE(scene.load(qml)) << qPrintable(scene.errors());
        nav = scene.find<Navigator>(QStringLiteral("nav"));
        root = scene.find<QQuickItem>(QStringLiteral("root"));
    }
    ~NavScene()
    {
        // The scene goes first: its items may still ask for frames while they go.
        owned.reset();
        frames.drawFrame();
        setFrameScheduler(previous);
    }

    // Draws a frame, runs what waited for it, then lets the transition play.
    void settle(double seconds = 0.6)
    {
        scene.grab();
        frames.drawFrame();
        scene.step(seconds);
    }
};

QQuickItem *pageWithButton(PageRoute *, QQuickItem **button, int *clicks)
{
    auto *page = new QQuickItem;
    auto *b = new QQuickItem(page);
    b->setSize(QSizeF(400, 300));
    b->setAcceptedMouseButtons(Qt::LeftButton);
    if (button)
        *button = b;
    (void)clicks;
    return page;
}

void sendMouse(QQuickWindow &window, QEvent::Type type, QPointF pos, ulong time)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, pos, window.mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    event.setTimestamp(time);
    QGuiApplication::sendEvent(&window, &event);
}

// Drags from x0 to x1 in steps over `ms` milliseconds, then releases.
void drag(QQuickWindow &window, double x0, double x1, int ms, ulong &clock)
{
    sendMouse(window, QEvent::MouseButtonPress, {x0, 150}, clock);
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        clock += ulong(ms / steps);
        sendMouse(window, QEvent::MouseMove, {x0 + (x1 - x0) * i / steps, 150}, clock);
    }
    clock += 1;
    sendMouse(window, QEvent::MouseButtonRelease, {x1, 150}, clock);
}

TEST(NavigatorScene, PushDrawsTheFirstFrameThenPlaysAndPopDeliversTheResultOnce)
{
    NavScene s;
    ASSERT_TRUE(s.nav);
    QVariantList results;
    PageResult *handle = BaseNavigator::push(
        s.root, [](PageRoute *) { return new QQuickItem; }, [&](const QVariant &r) { results << r; });
    ASSERT_TRUE(handle);
    PageRoute *route = handle->pageRoute();
    ASSERT_TRUE(route);
    EXPECT_TRUE(route->mobile());
    EXPECT_TRUE(route->offstage());
    EXPECT_TRUE(isRouteArriving(route->page()));
    s.scene.step(0.2);
    EXPECT_EQ(route->value(), 0.0); // held until its first frame is drawn
    s.scene.grab();
    s.frames.drawFrame();
    EXPECT_FALSE(route->offstage());
    s.scene.step(0.225);
    EXPECT_NEAR(route->value(), 0.5, 0.05); // the whole 450 ms still lie ahead
    EXPECT_TRUE(s.root->isVisible());       // the page below shows while the new one arrives
    s.scene.step(0.3);
    EXPECT_EQ(route->value(), 1.0);
    EXPECT_FALSE(s.root->isVisible()); // covered by an opaque settled page
    EXPECT_FALSE(isRouteArriving(route->page()));
    EXPECT_FALSE(isRouteArriving(s.root)); // at rest under it: not arriving either

    EXPECT_TRUE(s.nav->pop(QStringLiteral("done")));
    EXPECT_EQ(results, QVariantList{QStringLiteral("done")}); // at once, before the exit plays
    EXPECT_TRUE(s.root->isVisible());
    EXPECT_FALSE(s.nav->pop()); // the first route stays
    s.scene.step(0.5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(results.size(), 1);
    EXPECT_EQ(s.nav->childItems().size(), 1);
}

// Only full pages wait for their first frame: a sheet, dialog or popup
// (any other route) starts its entrance as it is pushed.
TEST(NavigatorScene, OnlyPagesHoldTheirEntranceForTheFirstFrame)
{
    NavScene s;
    auto *overlay = new Route;
    overlay->setOpaque(false);
    overlay->setTransitionDuration(200);
    s.nav->push(overlay);
    EXPECT_FALSE(overlay->offstage());
    EXPECT_TRUE(overlay->animation()->isAnimating());
    s.scene.step(0.1);
    EXPECT_GT(overlay->value(), 0.0); // no frame was drawn, and it moves
}

// A dialog opened by the result of the one closing (a question, then the
// next step) stays: the result goes out once the closing route is off the
// stack, so the new route is not the one the pop then takes away.
TEST(NavigatorScene, ARoutePushedWhenThePoppedRouteAnswersStaysOnTop)
{
    NavScene s;
    QQuickItem *second = nullptr;
    int depthAtResult = -1;
    BaseNavigator::push(
        s.root, [](PageRoute *) { return new QQuickItem; },
        [&](const QVariant &) {
            depthAtResult = s.nav->depth();
            PageResult *next = BaseNavigator::push(s.root, [](PageRoute *) { return new QQuickItem; });
            second = next ? next->pageRoute() : nullptr;
        });
    s.settle();
    ASSERT_EQ(s.nav->depth(), 2);
    ASSERT_TRUE(s.nav->pop(QStringLiteral("go")));
    EXPECT_EQ(depthAtResult, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(s.nav->top(), second);
    EXPECT_EQ(s.nav->depth(), 2);
    s.settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s.nav->top(), second);
    EXPECT_TRUE(qobject_cast<Route *>(second)->isActive());
}

// A page of one colour.
BaseNavigator::PageBuilder colourPage(QRgb colour)
{
    return [colour](PageRoute *) -> QQuickItem * {
        auto *page = new Veil;
        page->setColor(QColor::fromRgb(colour));
        return page;
    };
}

QRgb withAlphaF(QRgb colour, double alpha) { return qRgba(qRed(colour), qGreen(colour), qBlue(colour), int(std::lround(alpha * 255))); }

// The pixels of a push over a settled page at the hand-over's progress
// points: the page below fades under the page colour and the new page is
// not drawn before 20 %; from 20 % it is drawn on an opaque fill at its
// take-over opacity, and fully from 55 %.
TEST(NavigatorScene, APushOverAPageHandsOverAtTwentyPercentInPixels)
{
    NavScene s;
    const QRgb red = qRgb(0xd0, 0x20, 0x20), green = qRgb(0x20, 0xb0, 0x20);
    BaseNavigator::push(s.root, colourPage(red));
    s.settle();
    PageRoute *route = BaseNavigator::push(s.root, colourPage(green))->pageRoute();
    const QRgb page = SurfaceLevels::colorOf(SurfaceLevel::page, ThemeScope::schemeOf(route));
    s.scene.grab();
    s.frames.drawFrame();
    const QPoint probe(200, 150); // inside both pages while they slide
    bool before = false, after = false;
    for (double seconds : {0.045, 0.035, 0.05, 0.03, 0.12}) {
        s.scene.step(seconds);
        const double v = route->value();
        const bool shown = v >= 0.2;
        (shown ? after : before) = true;
        const QImage frame = s.scene.grab();
        const QRgb expected = shown ? blendOver(green, withAlphaF(page, 1.0 - SharedAxis::takeOver(v)))
                                    : blendOver(red, withAlphaF(page, 1.0 - SharedAxis::fadeOut(v)));
        EXPECT_LE(colorDistance(frame.pixel(probe), expected), 10) << "at " << v;
        if (v >= 0.55) {
            EXPECT_LE(colorDistance(frame.pixel(probe), green), 2);
        }
    }
    EXPECT_TRUE(before && after);
}

TEST(NavigatorScene, ANonOpaqueRouteKeepsThePageBelowPaintedAndItsBarrierDismisses)
{
    NavScene s;
    auto *dialog = new Route;
    dialog->setOpaque(false);
    dialog->setBarrierColor(QColor(0, 0, 0, 120));
    dialog->setBarrierDismissible(true);
    dialog->setTransitionDuration(100);
    QVariantList results;
    QObject::connect(dialog, &Route::completed, [&](const QVariant &r) { results << QVariant::fromValue(r.isValid()); });
    s.nav->push(dialog);
    s.settle();
    EXPECT_EQ(dialog->value(), 1.0);
    EXPECT_TRUE(s.root->isVisible());
    // The barrier is drawn over the page below.
    const QImage frame = s.scene.grab();
    EXPECT_LT(qRed(frame.pixel(200, 150)), 200);
    QTest::mouseClick(&s.scene.window(), Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(results, QVariantList{false}); // dismissed without a result
    EXPECT_EQ(s.nav->depth(), 1);
}

// A route with a barrier holds the keyboard while it is on top: it takes
// the focus from the page's field, which hears no key then; Tab and Backtab
// go round the route's own fields (the first Tab to its first field, past a
// button before it); a field the content focused itself has the focus at
// once; on the pop the focus goes back to the page's field.
TEST(NavigatorScene, ARouteWithABarrierHoldsTheKeyboardAndHandsItBack)
{
    NavScene s(true, "TextInput { objectName: \"behind\"; width: 200; height: 30; focus: true }");
    QQuickWindow &window = s.scene.window();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *behind = s.scene.find<QQuickItem>(QStringLiteral("behind"));
    ASSERT_TRUE(behind);
    behind->forceActiveFocus();
    ASSERT_TRUE(behind->hasActiveFocus());

    QQmlComponent form(qmlEngine(s.nav));
    form.setData("import QtQuick\nColumn { property bool autofocus: false\n"
                 "  Rectangle { objectName: \"button\"; width: 40; height: 20; activeFocusOnTab: true }\n"
                 "  TextInput { objectName: \"first\"; width: 200; height: 30; activeFocusOnTab: true; focus: parent.autofocus }\n"
                 "  TextInput { objectName: \"second\"; width: 200; height: 30; activeFocusOnTab: true } }",
                 QUrl());
    const auto open = [&](bool autofocus) {
        auto *route = new Route;
        route->setOpaque(false);
        route->setBarrierColor(QColor(0, 0, 0, 120));
        auto *content = qobject_cast<QQuickItem *>(form.createWithInitialProperties({{"autofocus", autofocus}}));
        EXPECT_TRUE(content) << qPrintable(form.errorString());
        content->setParent(route);
        content->setParentItem(route);
        s.nav->push(route);
        s.settle();
        return route;
    };
    const auto focused = [&] {
        QQuickItem *item = window.activeFocusItem();
        return item ? item->objectName() : QString();
    };

    Route *route = open(false);
    EXPECT_EQ(window.activeFocusItem(), route) << "the route itself, no field yet";
    QTest::keyClick(&window, Qt::Key_X);
    EXPECT_EQ(behind->property("text").toString(), QString()) << "the page heard a key";
    QStringList walk;
    for (int press = 0; press < 4; ++press) {
        QTest::keyClick(&window, Qt::Key_Tab);
        walk << focused();
    }
    QTest::keyClick(&window, Qt::Key_Backtab);
    walk << focused();
    EXPECT_EQ(walk.join(' '), "first second button first button");
    ASSERT_TRUE(s.nav->pop());
    EXPECT_TRUE(behind->hasActiveFocus()) << "back to the page's field";
    s.settle();

    open(true);
    EXPECT_EQ(focused(), "first") << "the content's own focus";
    ASSERT_TRUE(s.nav->pop());
    EXPECT_TRUE(behind->hasActiveFocus());
    s.settle();
}

// A page gives the focus back to the control that opened it, once that
// shows in its place again: a row that flew into its page leaves with it
// and comes back after. A key pressed meanwhile ends the wait.
TEST(NavigatorScene, APageGivesTheFocusBackToItsOpenerOnceItIsBackInItsPlace)
{
    NavScene s(true, "Rectangle { objectName: \"row\"; width: 40; height: 20; activeFocusOnTab: true }\n"
                     "Rectangle { objectName: \"opener\"; y: 250; width: 40; height: 20; activeFocusOnTab: true }");
    QQuickWindow &window = s.scene.window();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto focused = [&] {
        QQuickItem *item = window.activeFocusItem();
        return item ? item->objectName() : QString();
    };
    const auto openPage = [&] {
        auto *page = new Route;
        s.nav->push(page);
        s.settle();
        return page;
    };

    // The opener rides on the leaving page: the focus waits, and comes to it
    // once it is back in its place.
    auto *opener = s.scene.find<QQuickItem>(QStringLiteral("opener"));
    opener->forceActiveFocus(Qt::TabFocusReason);
    Route *page = openPage();
    opener->setParentItem(page);
    ASSERT_TRUE(s.nav->pop());
    EXPECT_NE(focused(), "opener") << "on a page that leaves";
    opener->setParentItem(s.root);
    EXPECT_TRUE(testing_support::spinUntil([&] { return opener->hasActiveFocus(); }, std::chrono::seconds(2)))
        << "the focus is on " << focused().toStdString();
    s.settle();

    // Once the user has gone on by a key, a late opener takes nothing.
    FocusMovedByKey::instance()->attach();
    opener->forceActiveFocus(Qt::TabFocusReason);
    page = openPage();
    opener->setParentItem(page);
    ASSERT_TRUE(s.nav->pop());
    s.scene.find<QQuickItem>(QStringLiteral("row"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&window, Qt::Key_Tab);
    const QString after = focused();
    opener->setParentItem(s.root);
    QCoreApplication::processEvents();
    EXPECT_EQ(focused(), after);
    EXPECT_NE(after, "opener");
    FocusMovedByKey::instance()->detach();
    s.settle();
}

TEST(NavigatorScene, PopScopeAsksAfterTheBackLayerAndPopsOnlyItsOwnCurrentRoute)
{
    NavScene s;
    QQuickItem *page = nullptr;
    PageResult *handle = BaseNavigator::push(s.root, [&](PageRoute *) { return page = new QQuickItem; });
    s.settle();
    auto *scope = new CommonPopScope(page);
    std::function<void(bool)> pending;
    int asked = 0;
    scope->setOnPop([&](std::function<void(bool)> answer) {
        ++asked;
        pending = std::move(answer);
    });
    auto *layer = new BackLayerScope(page);
    int exits = 0;
    QObject::connect(layer, &BackLayerScope::exited, [&] { ++exits; });
    s.frames.drawFrame(); // the layer registers after the next frame
    PageRoute *route = handle->pageRoute();
    EXPECT_TRUE(route->hasLocalHistory());
    EXPECT_FALSE(route->canDragBack());

    EXPECT_TRUE(s.nav->maybePop()); // closes the search layer, not the page
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(s.nav->depth(), 2);
    EXPECT_FALSE(route->canDragBack()); // the scope vetoes pops

    EXPECT_TRUE(s.nav->maybePop());
    EXPECT_EQ(asked, 1);
    pending(false);
    EXPECT_EQ(s.nav->depth(), 2);
    s.nav->maybePop();
    // Another page comes over it while the handler waits: the answer pops nothing.
    BaseNavigator::push(s.root, [](PageRoute *) { return new QQuickItem; });
    pending(true);
    EXPECT_EQ(s.nav->depth(), 3);
    s.nav->pop();
    s.nav->maybePop();
    bool finished = false;
    QObject::connect(handle, &PageResult::done, [&](const QVariant &r) { finished = !r.isValid(); });
    pending(true);
    EXPECT_TRUE(finished); // closed with no result
    EXPECT_EQ(s.nav->depth(), 1);
}

TEST(NavigatorScene, DragBackMovesWithThePointerSettlesOrPopsWithThePageResult)
{
    NavScene s;
    QQuickItem *button = nullptr;
    QVariantList results;
    PageResult *handle = BaseNavigator::push(
        s.root, [&](PageRoute *route) { return pageWithButton(route, &button, nullptr); },
        [&](const QVariant &r) { results << r; });
    PageRoute *route = handle->pageRoute();
    // Not during the push.
    EXPECT_FALSE(route->canDragBack());
    s.settle();
    ASSERT_TRUE(route->canDragBack());
    route->setPageResult([] { return QVariant(QStringLiteral("edited")); });
    ulong clock = 1000;
    // 30 % slowly: settles back in 350 ms.
    drag(s.scene.window(), 50, 170, 600, clock);
    EXPECT_TRUE(route->dragging());
    EXPECT_NEAR(route->value(), 0.7, 0.05);
    EXPECT_TRUE(s.nav->userGestureInProgress());
    s.scene.step(0.4);
    EXPECT_EQ(route->value(), 1.0);
    EXPECT_FALSE(route->dragging());
    EXPECT_FALSE(s.nav->userGestureInProgress());
    EXPECT_TRUE(results.isEmpty());
    // 60 %: pops, and the caller gets the page's result.
    drag(s.scene.window(), 50, 290, 900, clock);
    EXPECT_EQ(results, QVariantList{QStringLiteral("edited")});
    s.scene.step(0.4);
    EXPECT_FALSE(s.nav->userGestureInProgress());
    EXPECT_EQ(s.nav->depth(), 1);
}

// A control of the page that takes presses and counts its clicks.
struct ClickArea : QQuickItem {
    int clicks = 0;
    bool cancelled = false;
    ClickArea() { setAcceptedMouseButtons(Qt::LeftButton); }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *) override { ++clicks; }
    void mouseUngrabEvent() override { cancelled = true; }
};

TEST(NavigatorScene, AStillPressClicksThePageAndRightToLeftMirrorsTheDrag)
{
    NavScene s;
    ClickArea *area = nullptr;
    PageResult *handle = BaseNavigator::push(s.root, [&](PageRoute *) {
        auto *page = new QQuickItem;
        area = new ClickArea;
        area->setParent(page);
        area->setParentItem(page);
        area->setSize(QSizeF(400, 300));
        return page;
    });
    s.settle();
    ASSERT_TRUE(handle->pageRoute()->canDragBack());
    ulong clock = 5000;
    sendMouse(s.scene.window(), QEvent::MouseButtonPress, {200, 150}, clock);
    sendMouse(s.scene.window(), QEvent::MouseButtonRelease, {200, 150}, clock + 80);
    EXPECT_EQ(area->clicks, 1);
    EXPECT_EQ(s.nav->depth(), 2);
    // A drag takes the pointer from the control (its press is cancelled, no
    // click); in right-to-left a drag to the left dismisses.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    clock += 1000;
    drag(s.scene.window(), 350, 100, 300, clock);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_TRUE(area->cancelled);
    EXPECT_EQ(area->clicks, 1);
    EXPECT_EQ(s.nav->depth(), 1);
}

TEST(NavigatorScene, FirstPageAndAPageUnderAnArrivingOneCannotBeDragged)
{
    NavScene s;
    PageResult *first = BaseNavigator::push(s.root, [](PageRoute *) { return new QQuickItem; });
    s.settle();
    PageResult *second = BaseNavigator::push(s.root, [](PageRoute *) { return new QQuickItem; });
    EXPECT_FALSE(first->pageRoute()->canDragBack()); // not current
    s.scene.grab();
    s.frames.drawFrame();
    s.scene.step(0.1);
    EXPECT_FALSE(second->pageRoute()->canDragBack()); // mid-push
    ulong clock = 100;
    drag(s.scene.window(), 50, 300, 100, clock);
    EXPECT_EQ(s.nav->depth(), 3);
}

TEST(NavigatorScene, AWidePageDroppedBeforeItsResultIsPushedAgainAndAnswersOnce)
{
    NavScene s(false);
    QVariantList results;
    int built = 0;
    PageResult *handle = BaseNavigator::push(
        s.root,
        [&](PageRoute *) {
            ++built;
            return new QQuickItem;
        },
        [&](const QVariant &r) { results << r; });
    QPointer<PageResult> guard(handle);
    s.settle();
    QPointer<PageRoute> first = handle->pageRoute();
    EXPECT_FALSE(first->mobile());
    delete first.data(); // its content is discarded with a layout change
    EXPECT_TRUE(results.isEmpty());
    s.frames.drawFrame();
    EXPECT_EQ(built, 2);
    ASSERT_TRUE(guard);
    // A new route (the old one's address may be reused, so it is told by
    // the old one being gone).
    ASSERT_FALSE(first);
    ASSERT_TRUE(handle->pageRoute());
    s.settle();
    s.nav->pop(42);
    EXPECT_EQ(results, QVariantList{42});
    // A page closed by Back (no result) is never pushed again.
    BaseNavigator::push(s.root, [&](PageRoute *) {
        ++built;
        return new QQuickItem;
    }, [&](const QVariant &r) { results << r; });
    s.settle();
    s.nav->pop();
    s.scene.step(0.3);
    s.frames.drawFrame();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    s.frames.drawFrame();
    EXPECT_EQ(built, 3);
    EXPECT_EQ(results.size(), 2);
}

// The wide and the mobile layout each have their own navigator, and the
// page the user was on moves into the navigator of the new layout.
TEST(NavigatorScene, ALayoutChangeDropsTheWidePageAndTheMobileNavigatorShowsItAgain)
{
    testing_support::ManualFrames frames;
    FrameScheduler *previous = setFrameScheduler(&frames);
    {
        SceneHarness scene(QSize(400, 300));
        ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 400; height: 300
    ViewScope { id: view; objectName: "view"; anchors.fill: parent; isMobile: false
        Item { id: content; objectName: "content" }
        Loader { anchors.fill: parent; active: !view.isMobile
            sourceComponent: Navigator { objectName: "wideNav"; Component.onCompleted: content.parent = this } }
        Loader { anchors.fill: parent; active: view.isMobile
            sourceComponent: Navigator { objectName: "mobileNav"; Component.onCompleted: content.parent = this } } } })"))
            << qPrintable(scene.errors());
        auto *view = scene.find<ViewScope>(QStringLiteral("view"));
        auto *content = scene.find<QQuickItem>(QStringLiteral("content"));
        ASSERT_TRUE(view && content && scene.find<Navigator>(QStringLiteral("wideNav")));
        int built = 0;
        QVariantList results;
        PageResult *handle = BaseNavigator::push(
            content,
            [&](PageRoute *) {
                ++built;
                return new QQuickItem;
            },
            [&](const QVariant &r) { results << r; });
        QPointer<PageResult> guard(handle);
        EXPECT_FALSE(handle->pageRoute()->mobile());
        scene.grab();
        frames.drawFrame();

        view->setIsMobile(true); // the wide navigator goes with its page
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(scene.find<Navigator>(QStringLiteral("wideNav")));
        auto *mobileNav = scene.find<Navigator>(QStringLiteral("mobileNav"));
        ASSERT_TRUE(mobileNav);
        EXPECT_EQ(mobileNav->depth(), 1);
        EXPECT_TRUE(results.isEmpty());
        scene.grab();
        frames.drawFrame(); // pushed again after the next frame
        ASSERT_TRUE(guard);
        EXPECT_EQ(built, 2);
        EXPECT_EQ(mobileNav->depth(), 2);
        ASSERT_TRUE(handle->pageRoute());
        EXPECT_TRUE(handle->pageRoute()->mobile());
        mobileNav->pop(QStringLiteral("kept"));
        EXPECT_EQ(results, QVariantList{QStringLiteral("kept")});
        frames.drawFrame();
        EXPECT_EQ(built, 2);
    }
    frames.drawFrame();
    setFrameScheduler(previous);
}

TEST(NavigatorScene, AResultOfTheWrongTypeCompletesWithoutOne)
{
    NavScene s;
    auto *route = new Route;
    route->setResultType(QMetaType::fromType<int>());
    QVariantList results;
    QObject::connect(route, &Route::completed, [&](const QVariant &r) { results << r; });
    s.nav->push(route);
    s.nav->pop(QStringLiteral("not a number"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].isValid());
}

// A navigator 400 x 300 under a media scope with a bottom padding of 20.
const QByteArray insetScene = R"(
ThemeScope { width: 400; height: 300
    ViewScope { anchors.fill: parent; isMobile: true
        MediaScope { objectName: "media"; anchors.fill: parent; bottomPadding: 20
            Navigator { objectName: "nav"; anchors.fill: parent; Item {} } } } })";

TEST(NavigatorScene, ACoveredPageHoldsItsInsetWhileTheKeyboardRises)
{
    SceneHarness scene(QSize(400, 300));
    testing_support::ManualFrames frames;
    FrameScheduler *previous = setFrameScheduler(&frames);
    ASSERT_TRUE(scene.load(insetScene)) << qPrintable(scene.errors());
    auto *media = scene.find<MediaScope>(QStringLiteral("media"));
    auto *nav = scene.find<Navigator>(QStringLiteral("nav"));
    PageResult *page = BaseNavigator::push(nav->routes().first(), [](PageRoute *) { return new QQuickItem; });
    KeyboardInsetHold *hold = page->pageRoute()->hold();
    EXPECT_EQ(hold->bottomPadding(), 20);
    auto *sheet = new Route;
    sheet->setOpaque(false);
    nav->push(sheet);
    media->setBottomInset(300); // the keyboard rises for the sheet's field
    EXPECT_TRUE(hold->holding());
    EXPECT_EQ(hold->bottomInset(), 0);
    media->setBottomInset(0);
    EXPECT_EQ(hold->bottomInset(), 0);
    media->setBottomInset(250);
    nav->pop(); // the sheet closes with the keyboard still up
    EXPECT_EQ(hold->bottomInset(), 0);
    media->setBottomInset(0);
    EXPECT_FALSE(hold->holding());
    media->setBottomInset(200); // current page: follows the live keyboard
    EXPECT_EQ(hold->bottomInset(), 200);
    setFrameScheduler(previous);
}

// The same hold, now with the keyboard coming from the input method: the
// root scope follows the panel and the page's hold decides step by step.
TEST(NavigatorScene, APageHoldFollowsTheInputMethodKeyboard)
{
    SimulatedKeyboard keyboard;
    SceneHarness scene(QSize(400, 300));
    testing_support::ManualFrames frames;
    FrameScheduler *previous = setFrameScheduler(&frames);
    ASSERT_TRUE(scene.load(insetScene)) << qPrintable(scene.errors());
    auto *media = scene.find<MediaScope>(QStringLiteral("media"));
    media->setFollowInputMethod(true);
    auto *nav = scene.find<Navigator>(QStringLiteral("nav"));
    QQuickItem *content = nullptr;
    PageResult *page = BaseNavigator::push(nav->routes().first(), [&](PageRoute *) {
        content = new QQuickItem;
        content->setActiveFocusOnTab(true);
        return content;
    });
    auto settle = [&] {
        for (int i = 0; i < 40; ++i) {
            frames.drawFrame();
            scene.step(1.0 / 60);
        }
    };
    settle();
    KeyboardInsetHold *hold = page->pageRoute()->hold();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(hold->isAncestorOf(content));
    auto rises = [&](double height) { keyboard.show(QRectF(0, 300 - height, 400, height)); };
    auto coverWithSheet = [&] {
        auto *sheet = new Route;
        sheet->setOpaque(false);
        nav->push(sheet);
        settle();
    };

    struct Step {
        const char *what;
        std::function<void()> act;
        double live, page;
        bool holding;
    } steps[] = {
        {"the page's own field opens the keyboard", [&] { rises(100); }, 100, 100, false},
        {"a sheet covers the page", coverWithSheet, 100, 100, true},
        {"the keyboard rises for the sheet's field", [&] { rises(200); }, 200, 100, true},
        {"it lowers: the page follows down", [&] { rises(50); }, 50, 50, true},
        {"it rises again: the page stays", [&] { rises(200); }, 200, 50, true},
        {"the sheet closes, the keyboard still up", [&] { nav->pop(); settle(); }, 200, 50, true},
        {"the panel hides, its rectangle unchanged", [&] { keyboard.hide(); }, 0, 0, false},
        {"the current page follows the keyboard", [&] { rises(120); }, 120, 120, false},
        {"covered again while the keyboard rises", [&] { coverWithSheet(); rises(250); }, 250, 120, true},
        {"the focus moves into the covered page", [&] { content->forceActiveFocus(); }, 250, 250, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(media->bottomInset(), step.live);
        EXPECT_EQ(hold->bottomInset(), step.page);
        EXPECT_EQ(hold->holding(), step.holding);
        EXPECT_EQ(hold->bottomPadding(), 20);
    }
    setFrameScheduler(previous);
}

// ---- open container --------------------------------------------------------

// A scrolled list of rows 200 wide and 40 high (x 100), each opening a green page.
const QByteArray containerList = R"(
ListView { objectName: "list"; anchors.fill: parent; model: 30
  delegate: OpenContainer { id: row; required property int index; objectName: "row" + index
    x: 100; width: 200; height: 40
    Rectangle { color: "#d00000"; MouseArea { anchors.fill: parent; onClicked: row.open() } }
    openComponent: Component { Rectangle { objectName: "page"; color: "#00b000"
                                           MouseArea { anchors.fill: parent } } } } })";

// A row by name: the list's delegates are not QObject children of the scene.
OpenContainer *rowNamed(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return qobject_cast<OpenContainer *>(item);
    for (QQuickItem *child : item->childItems()) {
        if (OpenContainer *found = rowNamed(child, name))
            return found;
    }
    return nullptr;
}

bool near(QRgb pixel, QRgb expected) { return colorDistance(pixel, expected) <= 8; }

QRectF rectIn(QQuickItem *item, QQuickItem *to) { return item->mapRectToItem(to, QRectF(QPointF(), item->size())); }

TEST(OpenContainerScene, ARowFliesIntoThePageAndClosesIntoItsScrolledPlace)
{
    NavScene s(true, containerList);
    s.scene.grab(); // lays the list out
    auto *list = s.scene.find<QQuickItem>(QStringLiteral("list"));
    auto *row = rowNamed(s.scene.window().contentItem(), QStringLiteral("row3"));
    ASSERT_TRUE(list && row);
    QVariantList results;
    QObject::connect(row, &OpenContainer::closed, [&](const QVariant &r) { results << r; });
    s.scene.grab();
    const QRectF place = rectIn(row, s.nav);
    const QRgb red = qRgb(0xd0, 0, 0), green = qRgb(0, 0xb0, 0);
    // The list is not laid out again while the row flies.
    int layouts = 0;
    auto *content = list->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(content);
    for (QQuickItem *item : QList<QQuickItem *>{list} + content->childItems()) {
        for (auto changed : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                             &QQuickItem::heightChanged, &QQuickItem::implicitHeightChanged})
            QObject::connect(item, changed, [&] { ++layouts; });
    }
    QTest::mouseClick(&s.scene.window(), Qt::LeftButton, {}, place.center().toPoint());
    ASSERT_EQ(s.nav->depth(), 2);
    OpenContainerRoute *route = row->route();
    ASSERT_TRUE(route);
    // Measured and lifted at once: the row's place is held empty at its size
    // and the route draws the row where it was.
    EXPECT_EQ(route->closedRect(), place);
    EXPECT_EQ(row->heldPlace(), place.size());
    EXPECT_EQ(row->closedItem()->parentItem(), route->closedLayer());
    QImage frame = s.scene.grab();
    EXPECT_TRUE(near(frame.pixel(place.center().toPoint()), red));

    // 10 %: the rectangle grows with the row's content scaled to its width;
    // the page is not seen yet and a tap on the flying row does nothing.
    s.frames.drawFrame();
    s.scene.step(0.03);
    ASSERT_GT(route->value(), 0.05);
    ASSERT_LT(route->value(), 0.2);
    QRectF rect = *route->currentRect();
    EXPECT_GT(rect.width(), place.width());
    EXPECT_NEAR(route->closedLayer()->scale(), rect.width() / place.width(), 1e-9);
    frame = s.scene.grab();
    const QRgb pageColor = frame.pixel(int(rect.center().x()), int(rect.bottom()) - 3);
    EXPECT_FALSE(near(pageColor, red));
    EXPECT_FALSE(near(pageColor, green));
    EXPECT_TRUE(near(frame.pixel(int(rect.center().x()), int(rect.top()) + 5), red));
    QTest::mouseClick(&s.scene.window(), Qt::LeftButton, {}, QPoint(int(rect.center().x()), int(rect.top()) + 5));
    EXPECT_EQ(s.nav->depth(), 2);

    // From 40 % on the page is opaque inside the rectangle.
    s.scene.step(0.1);
    ASSERT_GT(route->value(), 0.4);
    rect = *route->currentRect();
    frame = s.scene.grab();
    EXPECT_TRUE(near(frame.pixel(rect.center().toPoint()), green));
    s.scene.step(0.3);
    EXPECT_TRUE(route->settled());
    EXPECT_FALSE(route->currentRect());
    frame = s.scene.grab();
    EXPECT_TRUE(near(frame.pixel(2, 2), green));
    EXPECT_TRUE(near(frame.pixel(397, 297), green));
    EXPECT_EQ(layouts, 0);

    // The list scrolls under the open page; closing shrinks into the row's new place.
    list->setProperty("contentY", 90.0);
    const QRectF moved = rectIn(row, s.nav);
    ASSERT_EQ(moved.top(), place.top() - 90);
    EXPECT_TRUE(s.nav->pop(QStringLiteral("saved")));
    EXPECT_EQ(results, QVariantList{QStringLiteral("saved")});
    EXPECT_EQ(route->closedRect(), place); // measured again only after the next frame
    s.scene.grab();
    s.frames.drawFrame();
    EXPECT_EQ(route->closedRect(), moved);
    EXPECT_TRUE(route->closing());
    // The page fades out between 80 % and 60 %; then only the row is seen.
    s.scene.step(0.06);
    EXPECT_NEAR(route->value(), 0.8, 0.02);
    EXPECT_NEAR(route->fade(), 1.0, 0.1);
    s.scene.step(0.15);
    ASSERT_LT(route->value(), 0.3);
    EXPECT_EQ(route->fade(), 0.0);
    rect = *route->currentRect();
    frame = s.scene.grab();
    EXPECT_TRUE(near(frame.pixel(int(rect.center().x()), int(rect.top()) + 4), red));
    s.scene.step(0.2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s.nav->depth(), 1);
    EXPECT_EQ(row->closedItem()->parentItem(), row);
    EXPECT_TRUE(row->closedItem()->isVisible());
    EXPECT_FALSE(row->heldPlace());
    EXPECT_FALSE(row->isOpen());
    EXPECT_EQ(results.size(), 1);
    frame = s.scene.grab();
    EXPECT_TRUE(near(frame.pixel(moved.center().toPoint()), red));
}

TEST(OpenContainerScene, ReversingMidOpeningKeepsTheOpeningFadeWindow)
{
    NavScene s(true, containerList);
    s.scene.grab(); // lays the list out
    auto *row = rowNamed(s.scene.window().contentItem(), QStringLiteral("row1"));
    ASSERT_TRUE(row && row->open());
    OpenContainerRoute *route = row->route();
    s.settle(0.15); // half way
    ASSERT_NEAR(route->value(), 0.5, 0.05);
    s.nav->pop();
    s.frames.drawFrame();
    EXPECT_TRUE(route->transitionWasInterrupted());
    EXPECT_FALSE(route->closing());
    s.scene.step(0.06); // v near 0.3: inside the 0.2..0.4 window, not the closing one
    EXPECT_NEAR(route->fade(), (route->value() - 0.2) / 0.2, 1e-9);
    EXPECT_GT(route->fade(), 0.0);
}

// Drags the open page back with a finger: the row shows in its own place
// under the sliding page (not the empty box) and the page pops.
TEST(OpenContainerScene, ATouchDragBackRevealsTheRowInPlaceAndPops)
{
    NavScene s(true, containerList);
    s.scene.grab(); // lays the list out
    auto *row = rowNamed(s.scene.window().contentItem(), QStringLiteral("row2"));
    ASSERT_TRUE(row && row->open());
    OpenContainerRoute *route = row->route();
    s.settle();
    ASSERT_TRUE(route->settled());
    ASSERT_TRUE(route->canDragBack());
    QVariantList results;
    QObject::connect(row, &OpenContainer::closed, [&](const QVariant &r) { results << r; });
    route->setPageResult([] { return QVariant(7); });
    const QRectF place = rectIn(row, s.nav);
    std::unique_ptr<QPointingDevice> finger(QTest::createTouchDevice());
    QWindow *window = &s.scene.window();
    // Qt Quick hands touch moves on at the next frame, so a frame follows each.
    auto moveTo = [&](int x) {
        QTest::touchEvent(window, finger.get()).move(0, QPoint(x, 150));
        s.scene.renderFrame();
    };
    QTest::touchEvent(window, finger.get()).press(0, QPoint(40, 150));
    for (int x = 60; x <= 200; x += 20)
        moveTo(x);
    EXPECT_TRUE(route->dragging());
    EXPECT_EQ(row->closedItem()->parentItem(), row);
    EXPECT_TRUE(row->closedItem()->isVisible());
    EXPECT_FALSE(row->heldPlace());
    EXPECT_FALSE(route->currentRect()); // no flight while dragged
    EXPECT_NEAR(route->value(), 1.0 - 140.0 / 400.0, 0.06); // from where the drag took over
    const QImage frame = s.scene.grab();
    // Left of the sliding page: the list with the row in its place.
    EXPECT_TRUE(near(frame.pixel(int(place.left()) + 5, int(place.center().y())), qRgb(0xd0, 0, 0)));
    for (int x = 220; x <= 300; x += 20)
        moveTo(x);
    QTest::touchEvent(window, finger.get()).release(0, QPoint(300, 150));
    EXPECT_EQ(results, QVariantList{7});
    s.scene.step(0.4);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s.nav->depth(), 1);
    EXPECT_FALSE(s.nav->userGestureInProgress());
    EXPECT_TRUE(row->closedItem()->isVisible());
    EXPECT_EQ(row->closedItem()->parentItem(), row);
}

TEST(OpenContainerScene, ARouteGoneEarlyGivesTheRowBackAndAGoneRowHearsNothing)
{
    NavScene s(true, containerList);
    s.scene.grab(); // lays the list out
    auto *row = rowNamed(s.scene.window().contentItem(), QStringLiteral("row0"));
    ASSERT_TRUE(row && row->open());
    ASSERT_TRUE(row->route()->lifted());
    const QSizeF size = row->size();
    s.nav->removeRoute(row->route());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(row->isOpen());
    // The row's item is back at once (its holder went with the route); its
    // place stays an empty box of its size until the next frame.
    EXPECT_EQ(row->closedItem()->parentItem(), row);
    EXPECT_FALSE(row->closedItem()->isVisible());
    EXPECT_EQ(row->heldPlace(), size);
    s.frames.drawFrame();
    EXPECT_TRUE(row->closedItem()->isVisible());
    EXPECT_FALSE(row->heldPlace());
    EXPECT_EQ(row->size(), size);

    // A row that leaves the window before its page closes is not told.
    ASSERT_TRUE(row->open());
    int heard = 0;
    QObject::connect(row, &OpenContainer::closed, [&] { ++heard; });
    s.settle();
    row->setParentItem(nullptr);
    s.nav->pop(1);
    EXPECT_EQ(heard, 0);
    s.scene.step(0.4);
}

} // namespace
