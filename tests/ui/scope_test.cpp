/*
 * Drives the interface kit's view and theme scopes, focus-by-key tracking, press springs and small
 * text effects, both as plain functions and inside loaded QML scenes. The scene tests load a QML
 * string, fetch items by object name, then send synthetic events to the window or set properties,
 * and read the result back from the C++ side. Time is stepped by hand, through the scene or
 * through a manual frame clock, so spring values do not depend on the machine's speed. The focus
 * tests share one process-wide tracker, so they depend on adapters being gone once their owner is
 * destroyed.
 */
#include "scene_harness.h"

#include "ui/motion/elastic_press.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/text/small_effects.h"
#include "support/support.h"
#include "ui/view_scope.h"
#include "ui/controls/button_style.h"
#include "ui/navigation/navigator.h"
#include "ui/popups/popup_menu.h"
#include "ui/text/text_items.h"
#include "ui/theme/elevated_surface_theme.h"
#include "ui/theme/theme_extensions.h"
#include "ui/theme/theme_scope.h"

#include <QGuiApplication>

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// The reader counts how often its binding runs. A change of the view size must leave the count
// alone, while a change of the layout class must raise it by exactly one.
TEST(ViewScope, ReadersHearOnlyTheirFact)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(R"(
ViewScope {
    objectName: "scope"; viewSize: Qt.size(1000, 700); isMobile: false
    property int mobileReads: 0
    Item { objectName: "reader"; property bool mobile: { parent.mobileReads++; return ViewScope.isMobile } }
})")) << qPrintable(scene.errors());
    auto *scope = scene.find<ViewScope>(QStringLiteral("scope"));
    auto *root = qobject_cast<QQuickItem *>(scope);
    QQuickItem *reader = scope->findChild<QQuickItem *>(QStringLiteral("reader"));
    // The binding has already run while the scene loaded, so the count is compared with this
    // starting point rather than with zero.
    const int before = root->property("mobileReads").toInt();
    scope->setViewSize(QSizeF(700, 700)); // size only
    EXPECT_EQ(root->property("mobileReads").toInt(), before);
    scope->setIsMobile(true); // the layout class flips
    EXPECT_EQ(root->property("mobileReads").toInt(), before + 1);
    EXPECT_TRUE(reader->property("mobile").toBool());
    EXPECT_TRUE(ViewScope::isMobileOf(reader));
    // The scene sets no window controls, so the lookup yields a default QSizeF, which Qt makes
    // invalid (-1 by -1) and not 0 by 0.
    EXPECT_EQ(ViewScope::windowControlsOf(reader), QSizeF());

    // Moving the reader out of the scope re-reads the fact.
    reader->setParentItem(scene.window().contentItem());
    EXPECT_FALSE(reader->property("mobile").toBool());
}

TEST(FocusMovedByKey, KeysTurnItOnPointerPressesOff)
{
    SceneHarness scene;
    ASSERT_TRUE(scene.load(R"(
Item { width: 320; height: 240
    RemoteFocusAdapter { objectName: "adapter" }
    TextInput { objectName: "field"; width: 100; height: 20; text: "abc" }
})")) << qPrintable(scene.errors());
    FocusMovedByKey *tracker = FocusMovedByKey::instance();
    // The tracker outlives single tests. Exactly one here means this scene's adapter registered
    // and no adapter from an earlier test is still attached.
    EXPECT_EQ(tracker->attachCount(), 1);
    // The field is a sibling of the adapter, not a child of it.
    EXPECT_FALSE(RemoteFocusAdapter::isEnabledOf(scene.find<QQuickItem>(QStringLiteral("field"))));
    QWindow *w = &scene.window();
    // Events go straight to the window with sendEvent, which handles them before it returns. They
    // can therefore live on the stack, and the flag can be checked on the next line.
    auto key = [&](int k, QEvent::Type type = QEvent::KeyPress, bool repeat = false) {
        QKeyEvent e(type, k, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(w, &e);
    };
    // The point (300, 200) lies far from the field, which covers 100 by 20 at the origin, so the
    // click does not land in the text.
    auto click = [&] {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(300, 200), QPointF(300, 200), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(300, 200), QPointF(300, 200), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &up);
    };
    key(Qt::Key_Down, QEvent::KeyPress, true); // a held arrow counts
    EXPECT_TRUE(tracker->moved());
    // Letting the key go must not undo what the press set.
    key(Qt::Key_Down, QEvent::KeyRelease);
    EXPECT_TRUE(tracker->moved());
    click();
    EXPECT_FALSE(tracker->moved());

    // In a text field the arrows move the caret, Tab still moves focus.
    auto *field = scene.find<QQuickItem>(QStringLiteral("field"));
    w->requestActivate();
    field->forceActiveFocus();
    // Window activation is asynchronous on most platforms, and the focus object follows it, so the
    // test waits up to two seconds.
    testing_support::spinUntil([&] { return QGuiApplication::focusObject() == field; }, std::chrono::seconds(2));
    // Without real focus in the field, the arrow below would count as a focus move and the check
    // would test the wrong case, so the test stops here.
    ASSERT_EQ(QGuiApplication::focusObject(), field);
    // The click above left the flag off, so finding it still off shows that this arrow did not set
    // it.
    key(Qt::Key_Left);
    EXPECT_FALSE(tracker->moved());
    key(Qt::Key_Tab);
    EXPECT_TRUE(tracker->moved());
}

TEST(FocusMovedByKey, AttachCountsAndControlShortcuts)
{
    FocusMovedByKey *tracker = FocusMovedByKey::instance();
    // Counts are taken relative to whatever is attached already, so the test holds in any run
    // order.
    const int base = tracker->attachCount();
    // The adapters stand in no scene, so the count must follow construction and destruction alone,
    // not placement.
    auto *a = new RemoteFocusAdapter;
    auto *b = new RemoteFocusAdapter;
    EXPECT_EQ(tracker->attachCount(), base + 2);
    delete a;
    EXPECT_EQ(tracker->attachCount(), base + 1);
    delete b;
    EXPECT_EQ(tracker->attachCount(), base);

    // The modifiers must match exactly: Ctrl alone is accepted, also for an auto-repeated press,
    // while no modifier or an added Shift is refused.
    const ControlSingleActivator find = controlSingleActivator(Qt::Key_F);
    EXPECT_TRUE(find.accepts(QKeyEvent(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier)));
    EXPECT_TRUE(find.accepts(QKeyEvent(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, QString(), true)));
    EXPECT_FALSE(find.accepts(QKeyEvent(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier)));
    EXPECT_FALSE(find.accepts(QKeyEvent(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier)));
    EXPECT_EQ(find.sequence(), QKeySequence(QStringLiteral("Ctrl+F")));
}

TEST(FocusMovedByKey, SelectKeysOfRemotesKeyboardsAndGamePads)
{
    // An empty windowsVirtualKey means that no Windows key code came with the event.
    struct Case {
        int key;
        std::optional<quint32> windowsVirtualKey;
        bool select;
    };
    // The two Key_unknown rows differ in the virtual key alone: with the game pad's A button the
    // press selects, without it nothing does. Space is no select key, and a virtual key of another
    // kind (0x41) does not turn a letter into one.
    const Case cases[] = {
        {Qt::Key_Select, std::nullopt, true},
        {Qt::Key_Return, std::nullopt, true},
        {Qt::Key_Enter, std::nullopt, true}, // the keypad's Enter
        {Qt::Key_unknown, windowsGamepadButtonA, true},
        {Qt::Key_Space, std::nullopt, false},
        {Qt::Key_A, 0x41u, false},
        {Qt::Key_unknown, std::nullopt, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isRemoteSelectKey(c.key, c.windowsVirtualKey), c.select) << c.key;
    // Elsewhere native key numbers are no Windows virtual keys: X11's keysym
    // 0xC3 is a letter, not a game pad.
#ifndef Q_OS_WIN
    EXPECT_FALSE(isRemoteSelectKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Atilde, Qt::NoModifier, 0, 0xC3, 0)));
#endif
}

TEST(ElasticPress, RubberBandAndSwellLimits)
{
    // Worked through: 10 * 0.55 / 8.75 is 0.629, 1 / 1.629 is 0.614, and 8.75 * 0.386 gives about
    // 3.377. The next line pins the number itself, in case formula and code drift together.
    EXPECT_NEAR(ElasticSprings::rubberBand(10, 8.75), 8.75 * (1 - 1 / (10 * 0.55 / 8.75 + 1)), 1e-12);
    EXPECT_NEAR(ElasticSprings::rubberBand(10, 8.75), 3.37, 0.01);
    // The limit is approached but not reached, however far the pull goes, and the sign of the pull
    // is kept.
    EXPECT_LT(ElasticSprings::rubberBand(1000, 8.75), 8.75);
    EXPECT_EQ(ElasticSprings::rubberBand(0, 8.75), 0);
    EXPECT_LT(ElasticSprings::rubberBand(-10, 8.75), 0);
    // A 400-wide dialog with swell 4 grows by 1.01; a 40-pixel control is capped at 1.25.
    EXPECT_NEAR(ElasticSprings::pressMatrix(QRectF(0, 0, 400, 300), 1, {}, 4).map(QPointF(400, 150)).x(), 402, 1e-3);
    // Uncapped, a swell of 16 on 40 pixels would scale by 56 / 40 = 1.4. Capped at 1.25 about the
    // centre at 20, the right edge lands on 45.
    const QMatrix4x4 small = ElasticSprings::pressMatrix(QRectF(0, 0, 40, 40), 1, {}, 16);
    EXPECT_NEAR(small.map(QPointF(40, 20)).x(), 20 + 20 * 1.25, 1e-3);
    // At rest nothing moves; a pull stretches along its axis and moves by it.
    EXPECT_TRUE(ElasticSprings::pressMatrix(QRectF(0, 0, 100, 40), 0, {}, 16).isIdentity());
    // Lift is 0, so any change comes from the pull. The centre moves from 50 to 55, and the right
    // edge, 50 away from it, goes to 55 + 51.25 = 106.25.
    const QMatrix4x4 pulled = ElasticSprings::pressMatrix(QRectF(0, 0, 100, 40), 0, QPointF(5, 0), 16);
    EXPECT_NEAR(pulled.map(QPointF(50, 20)).x(), 55, 1e-3);
    EXPECT_NEAR(pulled.map(QPointF(100, 20)).x(), 55 + 50 * 1.025, 1e-3);
}

TEST(ElasticPress, PointerHandling)
{
    // The press area spans x 50 to 150 and y 40 to 80 in the window; the mouse positions below are
    // chosen against these edges.
    SceneHarness scene(QSize(200, 120));
    ASSERT_TRUE(scene.load(R"(
Item { width: 200; height: 120
    ElasticPress { objectName: "press"; x: 50; y: 40; width: 100; height: 40; pullBeyondEdges: true
        Rectangle { anchors.fill: parent; color: "black" } }
})")) << qPrintable(scene.errors());
    auto *press = scene.find<ElasticPress>(QStringLiteral("press"));
    QWindow *w = &scene.window();
    // Qt tells the button that changed from the buttons held: a move names no changed button, and
    // a release leaves the released one out of the held set.
    auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, at, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    // The secondary button does nothing.
    mouse(QEvent::MouseButtonPress, {100, 60}, Qt::RightButton, Qt::RightButton);
    // Time has to pass before the check, since a wrongly started swell would still read 0 at the
    // instant of the press.
    scene.step(0.2);
    EXPECT_EQ(press->lift(), 0.0);
    mouse(QEvent::MouseButtonRelease, {100, 60}, Qt::RightButton, Qt::NoButton);

    mouse(QEvent::MouseButtonPress, {100, 60}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {120, 60}, Qt::NoButton, Qt::LeftButton); // inside: no pull
    scene.step(0.3);
    EXPECT_GT(press->lift(), 0.9);
    EXPECT_NEAR(press->pull().x(), 0, 1e-6);
    mouse(QEvent::MouseMove, {170, 60}, Qt::NoButton, Qt::LeftButton); // 20 beyond the right edge
    scene.step(0.3);
    // 170 is 20 past the edge at 150, and the rubber band turns that into about 4.87. The pull is
    // measured from the edge, not from the press point at 100.
    EXPECT_NEAR(press->pull().x(), ElasticSprings::rubberBand(20, 8.75), 1e-3);
    mouse(QEvent::MouseButtonRelease, {170, 60}, Qt::LeftButton, Qt::NoButton);
    // Two seconds let both springs run out. The comparison is exact, so they must stop on their
    // targets and not merely come close.
    scene.step(2.0);
    EXPECT_EQ(press->lift(), 0.0);
    EXPECT_EQ(press->pull(), QPointF());

    // A disabled press does not swell.
    press->setPressEnabled(false);
    // Calling press directly shows that the refusal does not depend on how events are delivered.
    press->press(QPointF(100, 60));
    scene.step(0.2);
    EXPECT_EQ(press->lift(), 0.0);
}

// A tap of a single frame would be over before the swell could be seen. The release must therefore
// let the lift come near its full height first and bring it down afterwards.
TEST(ElasticPress, QuickTapSwellsBeforeDeflating)
{
    // Declared before the press, so it is destroyed after it.
    ManualFrameClock clock;
    ElasticPress press;
    press.setSize(QSizeF(100, 40));
    press.press(QPointF(50, 20));
    clock.advance(1.0 / 60);
    press.release();
    double peak = 0;
    // 120 frames at 60 per second are two seconds, enough for the rise and the whole way back. The
    // peak is gathered over all frames because the one it falls on is not fixed.
    for (int i = 0; i < 120; ++i) {
        clock.advance(1.0 / 60);
        peak = std::max(peak, press.lift());
    }
    EXPECT_GE(peak, 0.975);
    EXPECT_EQ(press.lift(), 0.0);
}

TEST(SpringValue, RetargetKeepsPositionAndVelocity)
{
    ManualFrameClock clock;
    SpringValue spring;
    spring.springTo(ElasticSprings::press(), 1.0);
    clock.advance(0.05);
    // Sampled in mid-flight, while the spring still has speed to carry over.
    const double x = spring.value(), v = spring.velocity();
    spring.springTo(ElasticSprings::press(), 0.0);
    EXPECT_EQ(spring.value(), x);
    EXPECT_NEAR(spring.velocity(), v, 1e-9);
    // Over so short a step the spring's acceleration hardly counts, so the motion must be the old
    // velocity times the time. A restart from rest would miss this line.
    clock.advance(1e-4);
    EXPECT_NEAR(spring.value(), x + v * 1e-4, 1e-5);
}

TEST(SmallEffects, EmojiRunsAndDragLift)
{
    // The first emoji is a hand followed by a skin tone, the second two pictures held together by
    // a zero-width joiner. Each must stay one run, as cutting inside would draw separate glyphs.
    const QString text = QStringLiteral("Hi \U0001F44B\U0001F3FD there \U0001F469\u200D\U0001F4BB!");
    const QList<EmojiRun> runs = splitEmojiRuns(text);
    ASSERT_EQ(runs.size(), 5);
    EXPECT_EQ(runs[0], (EmojiRun{QStringLiteral("Hi "), false}));
    EXPECT_EQ(runs[1], (EmojiRun{QStringLiteral("\U0001F44B\U0001F3FD"), true}));
    EXPECT_EQ(runs[2], (EmojiRun{QStringLiteral(" there "), false}));
    EXPECT_EQ(runs[3], (EmojiRun{QStringLiteral("\U0001F469\u200D\U0001F4BB"), true}));
    EXPECT_EQ(runs[4], (EmojiRun{QStringLiteral("!"), false}));
    // Two regional indicator letters make one flag, so they must not be split.
    EXPECT_EQ(splitEmojiRuns(QStringLiteral("\U0001F1E8\U0001F1F3")).size(), 1);
    EXPECT_TRUE(splitEmojiRuns(QString()).isEmpty());
    EXPECT_EQ(dragLiftScale(0), 1.0);
    EXPECT_DOUBLE_EQ(dragLiftScale(1), 1.02);
}

// The top of a section header as the kit lays it out at `scale`: the
// default padding less half of what the section button is taller than one
// caption line.
double headerTop(double scale)
{
    const double line = AppTextStyle::of(TextTheme{}, AppTextStyle::footnote).lineHeight(scale);
    // The button's side takes no scale, while the caption line does. A taller line at larger text
    // leaves less to subtract, so the top moves down.
    return 24 - (TonalButtonSizes::side(TonalButtonSize::section) - line) / 2;
}

// A raised layer and its content made before they stand anywhere (as a
// sheet or a popup builds its content before its route is pushed): once
// placed under a dark theme at another text size, everything in it shows
// that theme, and it follows the theme's later changes while it shows.
TEST(ScopeFollow, ContentMadeBeforeItIsPlacedShowsItsScopeAndFollowsIt)
{
    SceneHarness scene(QSize(320, 240));
    QQuickItem *root = scene.load(R"(
ThemeScope { id: theme; objectName: "theme"; width: 320; height: 240; dark: true; textScale: 1.3
    property Item raised: null
    function make() { raised = layer.createObject(null) }
    function place() { raised.parent = theme }
    Component { id: layer
        ElevatedSurfaceTheme { width: 320; height: 240
            Surface { anchors.fill: parent; level: 0 }
            AlertAction { objectName: "cancel"; text: "Cancel"; x: 10; y: 10; width: 140 }
            ListHeader { objectName: "header"; title: "Section"; y: 70; width: 300 }
            CommonPopupMenu { objectName: "menu"; y: 130; width: 200; items: [{label: "One", onPressed: () => {}}] }
        }
    }
})");
    ASSERT_TRUE(root) << qPrintable(scene.errors());
    auto *theme = qobject_cast<ThemeScope *>(root);
    // The order is the point of the test: make builds the layer with no parent, so its content
    // finds no theme above it until place runs.
    QMetaObject::invokeMethod(root, "make");
    auto *raised = root->property("raised").value<QQuickItem *>();
    ASSERT_TRUE(raised);
    QMetaObject::invokeMethod(root, "place");
    ASSERT_EQ(raised->parentItem(), root);
    auto *cancel = raised->findChild<QQuickItem *>(QStringLiteral("cancel"));
    auto *header = raised->findChild<QQuickItem *>(QStringLiteral("header"));
    auto *menu = raised->findChild<QQuickItem *>(QStringLiteral("menu"));
    ASSERT_TRUE(cancel && header && menu);

    // Run once after placing and once after the theme changes, on the same items, so a value read
    // once at creation would fail one of the two.
    const auto check = [&](const ColorScheme &shown, double scale, const char *when) {
        SCOPED_TRACE(when);
        const QImage frame = scene.grab();
        // The action's pill on the level above the layer's page, as drawn.
        const QRgb pill = SurfaceLevels::colorOf(SurfaceLevel::card, shown);
        // Eight pixels in from the left edge at half height lies inside the pill and clear of its
        // rounded corners.
        const QPointF inPill = cancel->mapToScene(QPointF(8, cancel->height() / 2));
        // A small distance is allowed, as rendering may round a colour channel.
        EXPECT_LE(colorDistance(frame.pixel(inPill.toPoint()), pill), 3)
            << std::hex << frame.pixel(inPill.toPoint()) << " drawn, " << pill << " wanted";
        EXPECT_NEAR(header->property("metrics").toMap().value(QStringLiteral("top")).toDouble(), headerTop(scale), 0.01);
        QList<PopupMenuRow *> rows = menu->findChildren<PopupMenuRow *>();
        rows.removeIf([](PopupMenuRow *row) { return !row->window(); }); // a level built before, on its way out
        // The menu has one entry, so one live row must remain; the checks below rely on it being
        // the first.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first()->labelColor().rgba(), shown.get(ColorRole::onSurface));
        EXPECT_EQ(rows.first()->labelItem()->font().pixelSize(), theme->slotFont(AppTextStyle::subheadline).pixelSize());
    };
    // Under the dark theme the raised layer shows the elevated scheme, while in light it is
    // expected to show the theme's plain scheme.
    check(*theme->elevatedColorScheme(), 1.3, "placed under the dark theme");

    // Nothing is rebuilt or placed anew here: the items already showing must pick up both changes.
    theme->setDark(false);
    theme->setTextScale(1.0);
    check(theme->scheme(), 1.0, "the theme turned light, its text size back to 1");
}

// A route names the navigator it will be pushed on: until the push, what
// it holds finds the navigator's scopes, and a tracker inside it hears of
// the navigator once it is named.
TEST(ScopeFollow, ARouteReadsItsNavigatorsScopesBeforeItIsPushed)
{
    SceneHarness scene(QSize(200, 100));
    QQuickItem *root = scene.load(R"(
ThemeScope { objectName: "theme"; width: 200; height: 100; dark: true
    Navigator { objectName: "navigator"; anchors.fill: parent; Item {} }
})");
    ASSERT_TRUE(root) << qPrintable(scene.errors());
    auto *navigator = scene.find<Navigator>(QStringLiteral("navigator"));
    auto *route = new Route;
    // The item's parent is the route, which itself has no parent yet, so a walk up the parents
    // finds no theme.
    auto *inside = new QQuickItem(route);
    ScopeTracker tracker(inside, &isScope<ThemeScope>);
    int heard = 0;
    QObject::connect(&tracker, &ScopeTracker::scopeChanged, [&] { ++heard; });
    EXPECT_EQ(ThemeScope::of(inside), nullptr);

    route->setDestination(navigator);
    EXPECT_EQ(ThemeScope::of(inside), root);
    EXPECT_EQ(tracker.scope(), root);
    // Once, not merely at least once: a listener that rebuilds on this signal would otherwise do
    // its work twice.
    EXPECT_EQ(heard, 1);

    // Pushed: the same scope, nothing new to hear.
    navigator->push(route);
    // The push gives the route its real place, yet the lookup must end at the same theme, so the
    // tracker has to compare scopes and stay silent when nothing changed.
    EXPECT_EQ(tracker.scope(), root);
    EXPECT_EQ(heard, 1);
}

} // namespace
