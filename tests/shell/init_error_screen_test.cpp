/*
 * Checks the screen that reports a failed initialization, first through its model alone and then
 * drawn in a real window. Clear and exit are handed in as small coroutines that only count their
 * runs, so no data is deleted and the test process goes on. The model tests step through the
 * question, the answer and the outcome by hand, while the window tests find items by object name
 * and check their places, colours and input. Messages and locale are shared by the whole process,
 * so both fixtures reset them after each test. The wrapping of the button row is also checked as
 * plain geometry, without a window.
 */
#include "common/scheduling/completion.h"
#include "l10n/app_localizations.h"
#include "l10n/messages_all.h"
#include "shell/end_wrap.h"
#include "shell/init_error_app.h"
#include "shell/init_error_screen_model.h"
#include "startup/error_hook.h"
#include "support/support.h"
#include "ui/motion/elastic_press.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::runTask;
using testing_support::spinUntil;

namespace {

struct Calls {
    int clears = 0;
    int exits = 0;
    // Makes the clear action throw after it has counted itself, so a failing run still shows as
    // one clear.
    bool failClear = false;
};

// Builds a model around counting actions; `calls` is kept by reference and must stay alive as long
// as they can run.
std::unique_ptr<InitErrorScreenModel> makeModel(Calls &calls, QString error = QStringLiteral("boom"),
                                                QString stack = QStringLiteral("#0 main"))
{
    auto clear = [&calls]() -> QCoro::Task<void> {
        ++calls.clears;
        // Thrown inside the coroutine, so the error is held in the task and reaches whoever awaits
        // it, as a real failing clear would.
        if (calls.failClear)
            throw std::runtime_error("database.sqlite is in use");
        // Makes the lambda a coroutine; without it there would be no task to hand back.
        co_return;
    };
    auto exit = [&calls]() -> QCoro::Task<void> {
        ++calls.exits;
        co_return;
    };
    return std::make_unique<InitErrorScreenModel>(error, stack, clear, exit);
}

// The model tests compare whole English messages, so English is loaded before each one, whatever
// the system's locale is.
class InitErrorScreenTest : public ::testing::Test {
protected:
    void SetUp() override { AppLocalizations::load(LocaleValue(QStringLiteral("en"))); }
    void TearDown() override { l10n_testing::resetLocaleState(); }
};

} // namespace

TEST_F(InitErrorScreenTest, CopyPutsTheExactDetailsOnTheClipboard)
{
    Calls calls;
    auto model = makeModel(calls, QStringLiteral("Local data version 2 is newer than 1."),
                           QStringLiteral("#0 start\n#1 main"));
    QString clipboard;
    // Takes the place of the real clipboard, so the test needs none and leaves the desktop's
    // content alone.
    model->setClipboardWriter([&](const QString &text) { clipboard = text; });
    // A spy records only what is emitted after it is made, so it has to come before the copy.
    QSignalSpy snack(model.get(), &InitErrorScreenModel::snackBarRequested);
    model->copyDetails();
    // The exact layout: each heading on its own line, one blank line between the sections and no
    // line break at the end.
    EXPECT_EQ(clipboard, QStringLiteral("=== ERROR ===\nLocal data version 2 is newer than 1.\n\n"
                                        "=== STACK TRACE ===\n#0 start\n#1 main"));
    ASSERT_EQ(snack.count(), 1);
    EXPECT_EQ(snack.at(0).at(0).toString(), QStringLiteral("Copied successfully"));
    EXPECT_TRUE(model->snackBarShown());
    EXPECT_EQ(model->snackBarText(), QStringLiteral("Copied successfully"));
    // Copying is no reason to lock the screen: clear and exit stay available afterwards.
    EXPECT_FALSE(model->busy());
}

// Clear data asks first: Cancel (or dismissing) changes nothing; Confirm
// clears and exits; a failing clear shows its message and enables the
// buttons again.
TEST_F(InitErrorScreenTest, ClearDataConfirmedCancelledAndFailing)
{
    struct Case {
        const char *name;
        bool confirm;
        bool failClear;
        int clears, exits;
        bool busyAfter;
        QString snack;
    };
    // In the confirmed case the model stays busy, since the app is about to end and no button
    // should work again. In the failing case the clear counts 1 but its exception keeps exit at 0,
    // busy falls back to false and the exception's text ends the message.
    const Case cases[] = {
        {"cancelled", false, false, 0, 0, false, {}},
        {"confirmed", true, false, 1, 1, true, {}},
        {"failing", true, true, 1, 0, false, QStringLiteral("Couldn't clear the data: database.sqlite is in use")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        calls.failClear = c.failClear;
        auto model = makeModel(calls);
        QSignalSpy asked(model.get(), &InitErrorScreenModel::confirmClearDataRequested);
        QSignalSpy snack(model.get(), &InitErrorScreenModel::snackBarRequested);
        // Runs at once up to the question and waits there, so the request has already been emitted
        // when the call returns and nothing has been cleared yet.
        auto running = model->runClearData();
        ASSERT_EQ(asked.count(), 1);
        EXPECT_TRUE(model->confirmingClearData());
        EXPECT_EQ(calls.clears, 0);
        // The answer lets the waiting task go on; the question is closed at once, whichever way it
        // was answered.
        model->answerClearData(c.confirm);
        EXPECT_FALSE(model->confirmingClearData());
        runTask(std::move(running));
        EXPECT_EQ(calls.clears, c.clears);
        EXPECT_EQ(calls.exits, c.exits);
        EXPECT_EQ(model->busy(), c.busyAfter);
        // An empty text stands for no message at all, not for an empty message.
        if (c.snack.isEmpty())
            EXPECT_EQ(snack.count(), 0);
        else
            EXPECT_EQ(snack.at(0).at(0).toString(), c.snack);
    }
}

// Once the data is gone the app ends, even when the screen went meanwhile.
TEST_F(InitErrorScreenTest, ClearedDataEndsTheAppAfterTheScreenWent)
{
    Calls calls;
    Completion cleared;
    // The capture is a copy, yet completing the test's own object below releases the wait, as
    // copies share one state.
    auto clear = [&calls, cleared]() -> QCoro::Task<void> {
        ++calls.clears;
        co_await cleared.wait();
    };
    auto exit = [&calls]() -> QCoro::Task<void> {
        ++calls.exits;
        co_return;
    };
    // Built by hand rather than with makeModel, because this clear has to stay pending until the
    // test lets it finish.
    auto model = std::make_unique<InitErrorScreenModel>(QStringLiteral("boom"), QStringLiteral("#0 main"), clear, exit);
    auto running = model->runClearData();
    model->answerClearData(true);
    EXPECT_EQ(calls.clears, 1);
    // The model goes while the clear is still waiting. What is left of the task must therefore
    // reach the exit action without touching the model.
    model.reset();
    cleared.complete();
    runTask(std::move(running));
    EXPECT_EQ(calls.exits, 1);
}

TEST_F(InitErrorScreenTest, ExitIsBusyAndRunsTheExitAction)
{
    Calls calls;
    auto model = makeModel(calls);
    // The task has run to its end, yet the model is still busy: after exit the buttons are not
    // given back.
    runTask(model->runExit());
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(calls.exits, 1);
}

TEST(EndWrapTest, LinesWrapInOrderAlignedToTheEnd)
{
    // Three items of equal height; only the width offered changes between the cases, with a gap of
    // 8 both between items and between lines.
    const std::vector<QSizeF> sizes{{100, 40}, {80, 40}, {60, 40}};
    struct Case {
        double width;
        std::vector<QPointF> expected;
        double height;
    };
    // At 300 all fit: 100 + 8 + 80 + 8 + 60 = 256, so the line starts at 44. At 200 the first two
    // take 188 and start at 12, and the third goes alone to 200 - 60 = 140, at 40 + 8 = 48 down.
    // At 90 each has its own line; the first is wider than the space and is not shrunk but sticks
    // out at the start, at 90 - 100 = -10. The height there is 3 * 40 + 2 * 8 = 136.
    const Case cases[] = {
        {300, {{44, 0}, {152, 0}, {240, 0}}, 40},
        {200, {{12, 0}, {120, 0}, {140, 48}}, 88},
        {90, {{-10, 0}, {10, 48}, {30, 96}}, 136},
    };
    for (const Case &c : cases) {
        double height = 0;
        EXPECT_EQ(EndWrap::place(sizes, c.width, 8, &height), c.expected) << c.width;
        EXPECT_DOUBLE_EQ(height, c.height);
    }
}

namespace {

// The screen in a real window.
class InitErrorWindowTest : public ::testing::Test {
protected:
    // The app goes before the window it was shown in. The locale name is cleared as well, since
    // showing the screen sets it from the system.
    void TearDown() override
    {
        _app.reset();
        _window.reset();
        l10n_testing::resetLocaleState();
        setCurrentLocaleName(QString());
    }

    // Shows the screen and waits until the window is exposed, as grabbing and input need.
    // Brightness is passed as a question, not a value, so a test can change `_dark` later and have
    // it seen.
    QQuickItem *show(QSize size, QString error, QString stack, bool dark = false)
    {
        _dark = dark;
        _window = std::make_unique<QQuickWindow>();
        _window->resize(size);
        auto clear = [this]() -> QCoro::Task<void> {
            ++_calls.clears;
            co_return;
        };
        auto exit = [this]() -> QCoro::Task<void> {
            ++_calls.exits;
            co_return;
        };
        _app = InitErrorApp::show(*_window, error, stack, clear, exit, [this] { return _dark; });
        _window->show();
        // EXPECT rather than ASSERT, since ASSERT can only return from a function without a
        // result.
        EXPECT_TRUE(spinUntil([&] { return _window->isExposed(); }));
        return _app->root();
    }
    // Lets the window run for 100 ms before the picture is taken; the picture is written only when
    // VELNOR_SHELL_SHOT names a folder.
    QImage grab(const QString &name)
    {
        testing_support::spinFor(std::chrono::milliseconds(100));
        QImage frame = _window->grabWindow();
        if (const char *shot = std::getenv("VELNOR_SHELL_SHOT"))
            frame.save(QString::fromLocal8Bit(shot) + "/" + name + ".png");
        return frame;
    }
    // Searches all descendants by object name and gives null when none of type T has it, so
    // callers check before use.
    template <class T = QQuickItem>
    T *find(const QString &name) { return _app->root()->findChild<T *>(name); }
    // Scene coordinates are those of the window's content, so the result serves both for edge
    // checks and as a place for the mouse.
    QRectF sceneRect(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

    Calls _calls;
    // The system's brightness as the screen asks it.
    bool _dark = false;
    // Declared before `_app`, so that even without TearDown the app is destroyed first.
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<InitErrorApp> _app;
};

QString longStack()
{
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines << QStringLiteral("#%1 /usr/lib/velnor/libvelnor_app.so(Bootstrap::_initData()+0x%2) [0x7f3a%2]")
                     .arg(i)
                     .arg(0x1000 + i * 37, 0, 16);
    return lines.join('\n');
}

} // namespace

TEST_F(InitErrorWindowTest, ShowsTheErrorInEnglishWithTheButtonsAtTheEnd)
{
    // This fixture loads no language: the screen takes the system's, so under a Chinese locale the
    // English layout could not be checked.
    if (QLocale::system().name().startsWith(QStringLiteral("zh")))
        GTEST_SKIP() << "an English system locale is needed";
    QQuickItem *root = show(QSize(680, 580), QStringLiteral("Local data version 2 is newer than 1."),
                            QStringLiteral("#0 Migration::_migrate\n#1 Bootstrap::_initData\n#2 main"));
    ASSERT_NE(root, nullptr);
    auto *exitButton = find(QStringLiteral("exitButton"));
    auto *copyButton = find(QStringLiteral("copyButton"));
    auto *clearButton = find(QStringLiteral("clearDataButton"));
    ASSERT_TRUE(exitButton && copyButton && clearButton);
    // One line in the order Clear data, Copy, Exit, ending 16 inside the edge.
    const QRectF exitRect = sceneRect(exitButton), copyRect = sceneRect(copyButton), clearRect = sceneRect(clearButton);
    EXPECT_DOUBLE_EQ(exitRect.top(), copyRect.top());
    EXPECT_DOUBLE_EQ(copyRect.top(), clearRect.top());
    EXPECT_LT(clearRect.right(), copyRect.left());
    EXPECT_LT(copyRect.right(), exitRect.left());
    EXPECT_NEAR(exitRect.right(), 680 - 16, 1);
    EXPECT_NEAR(exitRect.bottom(), 580 - 12, 1);
    grab(QStringLiteral("init_error_en"));
    // The stack trace's three lines stand 1.5 line heights apart.
    QQuickItem *trace = nullptr;
    // The error text and the stack trace share this object name, so the trace is told apart by how
    // its text starts.
    for (QQuickItem *body : root->findChildren<QQuickItem *>(QStringLiteral("sectionBody")))
        if (body->property("text").toString().startsWith(QStringLiteral("#0")))
            trace = body;
    ASSERT_NE(trace, nullptr);
    const double line = QFontMetricsF(trace->property("font").value<QFont>()).lineSpacing();
    // With a line spacing of 16, three lines should be 3 * 1.5 * 16 = 72 high; the 3 allows for
    // rounding.
    EXPECT_NEAR(trace->height(), 3 * 1.5 * line, 3);

    QString copied;
    _app->model().setClipboardWriter([&](const QString &text) { copied = text; });
    _app->model().copyDetails();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("=== ERROR ===\nLocal data version 2")));
    auto *snack = find(QStringLiteral("snackBar"));
    ASSERT_NE(snack, nullptr);
    EXPECT_TRUE(snack->isVisible());

    _app->model().exit();
    // exit() hands back no task to wait for, so the event loop is run until the action has
    // counted.
    EXPECT_TRUE(spinUntil([&] { return _calls.exits == 1; }));
    // Being busy locks the two buttons that start an action, while the details can still be
    // copied.
    EXPECT_FALSE(exitButton->isEnabled());
    EXPECT_FALSE(clearButton->isEnabled());
    EXPECT_TRUE(copyButton->isEnabled());
}

TEST_F(InitErrorWindowTest, ChineseSystemLocaleShowsChinese)
{
    // Run by the test "shell_zh" under a Simplified Chinese system locale.
    if (!QLocale::system().name().startsWith(QStringLiteral("zh")))
        GTEST_SKIP() << "a Chinese system locale is needed";
    QQuickItem *root = show(QSize(680, 580), QStringLiteral("无法打开数据库"), QStringLiteral("#0 main"), true);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(currentLocaleName(), QStringLiteral("zh_CN"));
    grab(QStringLiteral("init_error_zh_dark"));
}

// The theme follows the system's brightness while the screen shows.
TEST_F(InitErrorWindowTest, FollowsTheSystemBrightness)
{
    ASSERT_NE(show(QSize(680, 580), QStringLiteral("boom"), QStringLiteral("#0 main")), nullptr);
    auto *page = find(QStringLiteral("errorPage"));
    ASSERT_NE(page, nullptr);
    // The page itself has no background to read; the colour belongs to its parent. Lightness runs
    // from 0 to 255, so 128 parts light from dark.
    const QColor light = page->parentItem()->property("color").value<QColor>();
    EXPECT_GT(light.lightness(), 128);

    // Set before the event is sent, because the screen asks for the brightness while handling it.
    // sendEvent delivers at once, so the model is dark on the next line, but the colour is given
    // time to follow.
    _dark = true;
    QEvent changed(QEvent::ApplicationPaletteChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &changed);
    EXPECT_TRUE(_app->model().dark());
    EXPECT_TRUE(spinUntil([&] { return page->parentItem()->property("color").value<QColor>().lightness() < 128; }));
}

// Narrow: the buttons wrap and stay at the end. Long trace: the page
// scrolls, the bar stays at the bottom.
TEST_F(InitErrorWindowTest, NarrowWindowWrapsAndLongTraceScrolls)
{
    QQuickItem *root = show(QSize(240, 580), QStringLiteral("boom"), longStack());
    ASSERT_NE(root, nullptr);
    auto *exitButton = find(QStringLiteral("exitButton"));
    auto *clearButton = find(QStringLiteral("clearDataButton"));
    const QRectF exitRect = sceneRect(exitButton), clearRect = sceneRect(clearButton);
    EXPECT_GT(exitRect.top(), clearRect.bottom() - 1) << "Exit wrapped onto a line below Clear data";
    EXPECT_NEAR(exitRect.right(), 240 - 16, 1);
    EXPECT_NEAR(exitRect.bottom(), 580 - 12, 1);

    auto *page = find(QStringLiteral("errorPage"));
    ASSERT_NE(page, nullptr);
    const double contentHeight = page->property("contentHeight").toDouble();
    EXPECT_GT(contentHeight, page->height());
    // The page ends 12 above the first line of buttons, so the wrapped bar takes its extra height
    // from the page and covers none of it.
    EXPECT_NEAR(sceneRect(page).bottom(), sceneRect(clearButton).top() - 12, 1);
    grab(QStringLiteral("init_error_narrow_top"));
    // The greatest scroll position. Exit must stand where it stood before, which shows that the
    // bar is not part of the scrolled content.
    page->setProperty("contentY", contentHeight - page->height());
    EXPECT_NEAR(sceneRect(exitButton).bottom(), 580 - 12, 1);
    grab(QStringLiteral("init_error_narrow_scrolled"));
}

// Every button of the bar swells under the pointer while it is held.
TEST_F(InitErrorWindowTest, TheButtonsWearTheElasticPress)
{
    ASSERT_NE(show(QSize(680, 580), QStringLiteral("boom"), QStringLiteral("#0 main")), nullptr);
    for (const char *name : {"clearDataButton", "copyButton", "exitButton"}) {
        auto *button = find(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        ElasticPress *press = ElasticPress::maybeOf(button);
        ASSERT_NE(press, nullptr) << name << " has no elastic press";
        const QPoint centre = sceneRect(button).center().toPoint();
        // Only pressed, not released: the lift has to grow while the button is held.
        QTest::mousePress(_window.get(), Qt::LeftButton, Qt::NoModifier, centre);
        EXPECT_TRUE(spinUntil([&] { return press->lift() > 0.1; })) << name;
        // Released away from the button: nothing runs.
        QTest::mouseMove(_window.get(), QPoint(4, 4));
        QTest::mouseRelease(_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        // Waits until the button is flat again, so the next one is pressed with nothing still
        // moving.
        EXPECT_TRUE(spinUntil([&] { return press->lift() < 0.01; })) << name;
    }
    // Copy has no counter here, so these two cover the exit and clear buttons.
    EXPECT_EQ(_calls.exits, 0);
    EXPECT_EQ(_calls.clears, 0);
    // The keyboard still reaches them: Tab to a button, Space presses it.
    QQuickItem *focused = nullptr;
    // Stops as soon as Exit has the focus, and gives up after 6 Tabs so that a broken focus chain
    // fails instead of looping for ever.
    for (int i = 0; i < 6 && !focused; ++i) {
        QTest::keyClick(_window.get(), Qt::Key_Tab);
        if (_window->activeFocusItem() == find(QStringLiteral("exitButton")))
            focused = _window->activeFocusItem();
    }
    ASSERT_NE(focused, nullptr) << "Tab never reached Exit";
    QTest::keyClick(_window.get(), Qt::Key_Space);
    EXPECT_TRUE(spinUntil([&] { return _calls.exits == 1; }));
}
