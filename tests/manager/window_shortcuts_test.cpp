// The window's shortcuts and the header container on screen: Ctrl+W asks to
// close without exiting (and, connected to the state, hides the window with
// minimise-on-exit off), Escape pops the root navigator (with nothing to pop
// it goes on to the home screen), also while a text field inside holds the
// focus; the content sits below the 32-pixel header, whose close button asks
// to close with exit allowed.
#include "scene_harness.h"

#include "l10n/app_localizations.h"
#include "manager/manager_types.h"
#include "manager/window/window_shortcuts.h"
#include "providers/config.h"
#include "providers/shell_services.h"
#include "providers/state/container.h"
#include "support/manual_frames.h"
#include "support/support.h"
#include "ui/navigation/navigator.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testing_support::spinUntil;

// The window service of the state, recording its calls.
struct RecordedWindow final : WindowService {
    // Holds the call names in call order, so a test can check which window operation was asked for
    // last.
    std::vector<std::string> calls;
    // Returns no geometry, so the caller has to cope without a captured size. The name is recorded
    // before the coroutine ends, like in the methods below, and nothing here suspends.
    QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps) override
    {
        calls.push_back("capture");
        co_return std::nullopt;
    }
    QCoro::Task<void> show() override
    {
        calls.push_back("show");
        co_return;
    }
    QCoro::Task<void> hide() override
    {
        calls.push_back("hide");
        co_return;
    }
    QCoro::Task<void> close() override
    {
        calls.push_back("close");
        co_return;
    }
};

// Builds the QML text by splicing the two flags in as the words true and false. The object names
// are what ShortcutScene and the tests search for, so renaming one here makes the lookup fail at
// run time. The navigator's first page is #3050A0, the colour the layout test samples.
QByteArray containerScene(bool dark, bool translucent)
{
    return QByteArray(R"(
import Velnor.Manager
ThemeScope { width: 640; height: 360; reduceMotion: true; dark: )") + (dark ? "true" : "false") + R"(
    Rectangle { anchors.fill: parent; color: "#FF508CFF" }
    WindowShortcuts { objectName: "shortcuts"; anchors.fill: parent
        WindowHeaderContainer { objectName: "container"; anchors.fill: parent; translucent: )" +
                      (translucent ? "true" : "false") + R"(
            Navigator { objectName: "root"; root: true; anchors.fill: parent
                Rectangle { color: "#3050A0" } }
            TextInput { objectName: "field"; z: 1; y: 200; width: 200; height: 30; text: "配置 ✅" } } } })";
}

// Loads the scene under a hand-driven frame scheduler and tears it down in a fixed order. The raw
// pointers are borrowed from the scene and end with it.
struct ShortcutScene {
    testing_support::ManualFrames frames;
    // Members are initialised in declaration order, so frames exists before its address is
    // installed, and the scene built later in the constructor already finds it in place.
    FrameScheduler *previous = setFrameScheduler(&frames);
    std::unique_ptr<SceneHarness> scene;
    WindowShortcuts *shortcuts = nullptr;
    QQuickItem *container = nullptr;
    Navigator *root = nullptr;

    // A failed load or lookup doesn't stop the constructor, because a fatal gtest assertion can't
    // return from one. The pointers may then be null, which is why the tests assert them first.
    explicit ShortcutScene(bool dark = false, bool translucent = false)
    {
        ManagerTypes::registerTypes();
        AppLocalizations::load(LocaleValue("en"));
        scene = std::make_unique<SceneHarness>(QSize(640, 360));
        EXPECT_TRUE(scene->load(containerScene(dark, translucent))) << qPrintable(scene->errors());
        shortcuts = scene->find<WindowShortcuts>(QStringLiteral("shortcuts"));
        container = scene->find<QQuickItem>(QStringLiteral("container"));
        root = scene->find<Navigator>(QStringLiteral("root"));
        // Active focus in Qt Quick depends on the window having focus, so activation is requested
        // before a test sends keys.
        scene->window().requestActivate();
        scene->grab();
    }
    // The scene goes first, while the manual scheduler is still installed, and one more frame is
    // drawn after it. The previous scheduler must be back before the frames member is destroyed,
    // or the global pointer would dangle.
    ~ShortcutScene()
    {
        scene.reset();
        frames.drawFrame();
        setFrameScheduler(previous);
    }
    // Brings the scene to rest after a push or a pop, so that the depth is read once the
    // transition has had its frame and its time step.
    void settle()
    {
        scene->grab();
        frames.drawFrame();
        scene->step(0.6);
    }
    // Adds one route and waits for it. The short duration is set before the push, so the
    // transition that the push starts can use it.
    void pushRoute()
    {
        auto *route = new Route;
        route->setTransitionDuration(100);
        root->push(route);
        settle();
    }
};

// Saves a frame only when the environment variable names a folder, so an ordinary run writes no
// files.
void keep(const QImage &frame, const QString &name)
{
    if (const char *folder = std::getenv("VELNOR_SCREENSHOTS")) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        frame.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name);
    }
}

} // namespace

TEST(WindowShortcuts, CtrlWAsksToHideAndEscapePopsTheRootNavigator)
{
    ShortcutScene s;
    ASSERT_TRUE(s.shortcuts && s.container && s.root);
    // The string form of the signal is matched by its signature at run time, so this spy depends
    // on the exact text closeRequested(bool).
    QSignalSpy closes(s.shortcuts, SIGNAL(closeRequested(bool)));
    QSignalSpy homeBacks(s.shortcuts, SIGNAL(homeBackRequested()));
    QQuickWindow &window = s.scene->window();

    // Two routes above the first one give each pass of the loop below one route to pop: 3 to 2,
    // then 2 to 1.
    s.pushRoute();
    s.pushRoute();
    ASSERT_EQ(s.root->depth(), 3);

    // With the focus on nothing inside, and then in a text field: the keys reach the shortcuts.
    auto *field = s.scene->find<QQuickItem>(QStringLiteral("field"));
    ASSERT_TRUE(field);
    for (const bool inField : {false, true}) {
        SCOPED_TRACE(inField ? "focus in a text field" : "focus on the shortcuts");
        if (inField) {
            field->forceActiveFocus();
            ASSERT_TRUE(field->hasActiveFocus());
        }
        // The spy outlives the loop, so it is emptied to count three requests in each pass: the
        // click, the press and the repeat.
        closes.clear();
        QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
        QTest::keyPress(&window, Qt::Key_W, Qt::ControlModifier); // held: the repeat counts too
        // The last argument marks the event as an auto-repeat, as a held key would produce.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, QStringLiteral("w"), true);
        QGuiApplication::sendEvent(&window, &repeat);
        QTest::keyRelease(&window, Qt::Key_W, Qt::ControlModifier);
        ASSERT_EQ(closes.size(), 3);
        EXPECT_EQ(closes[0][0].toBool(), false) << "Ctrl+W never exits";

        // Neither W alone, nor Ctrl+Shift+W, nor Escape with a modifier.
        QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        // The depth must still be what the pass began with, 3 or 2, which shows that Shift+Escape
        // popped nothing.
        QTest::keyClick(&window, Qt::Key_Escape, Qt::ShiftModifier);
        EXPECT_EQ(closes.size(), 3);
        EXPECT_EQ(s.root->depth(), inField ? 2 : 3);

        QTest::keyClick(&window, Qt::Key_Escape);
        s.settle();
        EXPECT_EQ(s.root->depth(), inField ? 1 : 2);
    }
    EXPECT_EQ(homeBacks.size(), 0) << "a pop took the key";
    // The first route stays; the key goes on to the home screen's back handling.
    QTest::keyClick(&window, Qt::Key_Escape);
    s.settle();
    EXPECT_EQ(s.root->depth(), 1);
    EXPECT_EQ(homeBacks.size(), 1);
}

TEST(WindowShortcuts, ConnectedToTheStateCtrlWHidesAndTheCloseButtonMayExit)
{
    ShortcutScene s;
    ASSERT_TRUE(s.shortcuts && s.container);
    RecordedWindow window;
    // The services are global, so a copy is kept and put back at the end. The recorder lives on
    // this test's stack and must not stay registered after it.
    const ShellServices previous = shellServices();
    shellServices().window = &window;
    state::ProviderContainer container;
    container.notifier(appSettingProvider)->update([](AppSettingProps app) {
        app.minimizeOnExit = false;
        return app;
    });
    ASSERT_TRUE(connectWindowClose(s.shortcuts, container));
    EXPECT_FALSE(connectWindowClose(s.root, container)) << "no closeRequested(bool)";

    QTest::keyClick(&s.scene->window(), Qt::Key_W, Qt::ControlModifier);
    // The request may reach the service through the event loop, so the test spins until it does.
    // Only the last call is compared, which leaves room for other calls before hide.
    EXPECT_TRUE(spinUntil([&] { return !window.calls.empty() && window.calls.back() == "hide"; }));

    // The header's close button: exit allowed.
    QSignalSpy closes(s.container, SIGNAL(closeRequested(bool)));
    auto *close = s.scene->find<QQuickItem>(QStringLiteral("closeButton"));
    ASSERT_TRUE(close);
    // The click takes window coordinates, so the button's centre is mapped out of its own
    // coordinate system first.
    const QPointF centre = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
    QTest::mouseClick(&s.scene->window(), Qt::LeftButton, {}, centre.toPoint());
    ASSERT_EQ(closes.size(), 1);
    EXPECT_TRUE(closes[0][0].toBool());
    shellServices() = previous;
}

// Runs all four pairs of theme and translucency, each in a fresh scene. In a 640 by 360 window the
// 32-pixel header leaves 328 pixels for the content and for the navigator in it.
TEST(WindowHeaderContainer, ContentBelowTheHeaderAcrossTheWidth)
{
    for (const bool dark : {false, true}) {
        for (const bool translucent : {false, true}) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark" : "light") << (translucent ? " translucent" : ""));
            ShortcutScene s(dark, translucent);
            auto *header = s.scene->find<QQuickItem>(QStringLiteral("windowHeader"));
            auto *content = s.scene->find<QQuickItem>(QStringLiteral("headerContent"));
            ASSERT_TRUE(header && content);
            EXPECT_EQ(header->mapToScene(QPointF(0, 0)), QPointF(0, 0));
            EXPECT_EQ(header->width(), 640);
            EXPECT_EQ(header->height(), 32);
            EXPECT_EQ(content->mapToScene(QPointF(0, 0)), QPointF(0, 32));
            EXPECT_EQ(content->height(), 360 - 32);
            EXPECT_EQ(s.root->height(), 360 - 32);
            // The pixel sampled below lies at y 40, eight pixels under the header's lower edge, so
            // the page colour there proves that the content isn't covered.
            const QImage frame = s.scene->grab();
            keep(frame, QStringLiteral("window_header_container_%1%2.png")
                            .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                            .arg(translucent ? QStringLiteral("_translucent") : QString()));
            // The content's page starts right below the header's band.
            EXPECT_LT(colorDistance(frame.pixel(300, 40), qRgb(0x30, 0x50, 0xA0)), 8);
            testing_support::spinFor(std::chrono::milliseconds(30)); // the caption queries answer
        }
    }
}
