/*
 * Checks two layers over the native window: DesktopWindow, which turns calls into channel messages
 * and native events into listener calls, and Window, which builds start-up, show and hide,
 * geometry capture and the failure window on top of it. RecordingNative keeps the calls in order,
 * so tests compare whole sequences as well as arguments. Query answers come from a table set
 * through answerQueries, and FixedDisplays supplies the display layout, so expected positions can
 * be worked out by hand. A table must be set before the task that queries it runs. Events take
 * effect later, so tests spin after sending them.
 */
#include "plugins/window/desktop_window.h"
#include "plugins/window/window.h"
#include "recording_native.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;

namespace {

// Reports whatever the test has stored. The failing flag affects primaryDisplay() alone; the full
// list and the cursor still answer.
class FixedDisplays : public DisplayService {
public:
    DisplayInfo primary;
    std::vector<DisplayInfo> all;
    WindowPosition cursor;
    bool failing = false;
    DisplayInfo primaryDisplay() override
    {
        if (failing)
            throw std::runtime_error("no displays");
        return primary;
    }
    std::vector<DisplayInfo> allDisplays() override { return all; }
    WindowPosition cursorScreenPoint() override { return cursor; }
};

// Records events in order of arrival. onGeometry runs in the middle of a dispatch, after the event
// is recorded, so a test can change the set of listeners at that very moment.
struct CountingListener : WindowListener {
    std::vector<std::string> seen;
    std::function<void()> onGeometry;
    void onWindowGeometryChanged() override
    {
        seen.push_back("geometryChanged");
        if (onGeometry)
            onGeometry();
    }
    void onWindowClose() override { seen.push_back("close"); }
    void onWindowActivate() override { seen.push_back("activate"); }
};

// A native window side answering queries from a table.
void answerQueries(RecordingNative &native, std::map<std::string, ChannelValue> answers)
{
    // Replaces any earlier table; the lambda owns its own. A method without an entry gets null,
    // which is fine for commands but makes a query such as isVisible() fail.
    native.answer = [answers = std::move(answers)](const MethodCall &call, NativeResult &result) {
        auto found = answers.find(call.method);
        result.success(found == answers.end() ? ChannelValue() : found->second);
    };
}

// The start-up error window holds its close back, so its close button and
// Alt+F4 arrive as a close event: that ends the app once, and a terminate
// request after it runs the exit no second time.
TEST(Window, FailureWindowCloseRunsTheExitOnce)
{
    ChannelMessenger messenger;
    RecordingNative native("window", messenger);
    DesktopWindow desktop(messenger);
    Window window(desktop, nullptr);
    answerQueries(native, {{"isVisible", false}});
    int exits = 0;
    // Finishes once the window is set up; the exit function runs later, when an event asks for it.
    runTask(window.showInitFailure([&] { ++exits; }));
    native.send("onEvent", ChannelValue::Map{{"name", ChannelValue("close")}});
    ASSERT_TRUE(spinUntil([&] { return exits == 1; }));
    native.send("onEvent", ChannelValue::Map{{"name", ChannelValue("shouldTerminate")}});
    native.send("onEvent", ChannelValue::Map{{"name", ChannelValue("close")}});
    // Leaves time for a second exit to run, which would raise the count to 2.
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(exits, 1);
}

} // namespace

TEST(DesktopWindow, CommandsSendTheirMaps)
{
    ChannelMessenger messenger;
    RecordingNative native("window", messenger);
    DesktopWindow window(messenger);
    // Just the half that is given goes into the map: no x and y here, no width and height in the
    // next call.
    runTask(window.setBounds(std::nullopt, WindowSize{680, 580}));
    runTask(window.setBounds(WindowPosition{10, 20}, std::nullopt));
    runTask(window.show());
    runTask(window.setTitleBarStyle(TitleBarStyle::hidden));
    // The top bit of this colour is set. It has to travel as the 64-bit value 2148540464, because
    // a signed 32-bit integer cannot hold it and would turn negative.
    runTask(window.setEffect("none", 0x80102030u, Brightness::dark));
    runTask(window.setMinimumSize({380, 400}));
    ASSERT_EQ(native.calls.size(), 6u);
    EXPECT_EQ(native.calls[0].arguments, (ChannelValue::Map{{"width", 680.0}, {"height", 580.0}}));
    EXPECT_EQ(native.calls[1].arguments, (ChannelValue::Map{{"x", 10.0}, {"y", 20.0}}));
    EXPECT_EQ(native.calls[2].arguments, (ChannelValue::Map{{"inactive", false}}));
    // The call named the style alone, so windowButtonVisibility is sent as true by default.
    EXPECT_EQ(native.calls[3].arguments,
              (ChannelValue::Map{{"style", ChannelValue("hidden")}, {"windowButtonVisibility", true}}));
    EXPECT_EQ(native.calls[4].arguments, (ChannelValue::Map{{"effect", ChannelValue("none")},
                                                            {"tint", std::int64_t(0x80102030)},
                                                            {"brightness", ChannelValue("dark")}}));
    EXPECT_EQ(native.calls[5].arguments, (ChannelValue::Map{{"width", 380.0}, {"height", 400.0}}));
}

TEST(DesktopWindow, QueriesRefuseNullAndReadBounds)
{
    ChannelMessenger messenger;
    RecordingNative native("window", messenger);
    DesktopWindow window(messenger);
    // y arrives as an integer among doubles and must be read all the same. With the height it
    // gives the bottom edge: 20 + 200 = 220.
    answerQueries(native, {{"getBounds", ChannelValue::Map{{"x", 10.0}, {"y", 20}, {"width", 300.0}, {"height", 200.0}}},
                           {"isMaximized", true}});
    const WindowRect rect = runTask(window.getBounds());
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.bottom, 220);
    EXPECT_TRUE(runTask(window.isMaximized()));
    try {
        // The table has no entry for isVisible, so null comes back. Taking that as false would
        // pass off a failed query as a real state, so it has to throw.
        runTask(window.isVisible());
        FAIL();
    } catch (const PlatformException &error) {
        EXPECT_EQ(error.code(), "bad_result");
        EXPECT_EQ(error.message(), "isVisible answered null");
    }
}

TEST(DesktopWindow, EventsReachListenersRegisteredAtDispatch)
{
    ChannelMessenger messenger;
    RecordingNative native("window", messenger);
    DesktopWindow window(messenger);
    CountingListener first, second, late;
    window.addListener(&first);
    window.addListener(&second);
    // Runs while the first event is being handed out. second was registered after first, so it is
    // removed before its turn comes.
    first.onGeometry = [&] {
        window.removeListener(&second); // removed: gets nothing more
        window.addListener(&late);      // added: only from the next event
    };
    // The three in the middle, an unknown name, a list in place of a map and a null, are answered
    // but reach no listener.
    const std::vector<ChannelValue> events = {
        ChannelValue::Map{{"name", ChannelValue("geometryChanged")}},
        ChannelValue::Map{{"name", ChannelValue("moved")}},
        ChannelValue::List{ChannelValue("close")},
        ChannelValue(),
        ChannelValue::Map{{"name", ChannelValue("activate")}},
    };
    for (const auto &event : events)
        native.send("onEvent", event);
    native.send("other");
    // Five events and the call to "other" make six answers; the refused call counts too.
    ASSERT_TRUE(spinUntil([&] { return native.answers == 6; }));
    EXPECT_EQ(first.seen, (std::vector<std::string>{"geometryChanged", "activate"}));
    EXPECT_TRUE(second.seen.empty());
    EXPECT_EQ(late.seen, (std::vector<std::string>{"activate"}));
    EXPECT_EQ(native.lastError->message(), "other is not an event");
}

TEST(DesktopWindow, CentresOnTheDisplayUnderTheCursor)
{
    FixedDisplays displays;
    displays.primary = {{1920, 1080}, WindowPosition{0, 0}, WindowSize{1920, 1040}, 1.0};
    const DisplayInfo secondary{{1920, 1080}, WindowPosition{1920, 0}, WindowSize{1920, 1040}, 1.0};
    displays.all = {displays.primary, secondary};
    displays.cursor = {2500, 500};
    // The cursor's x of 2500 lies on the second display, which spans 1920 to 3840. x = 1920 +
    // (1920 - 440) / 2 = 2660 and y = (1040 - 600) / 2 = 220. The full height of 1080 would give
    // 240 instead.
    EXPECT_EQ(calcWindowPosition(displays, {440, 600}), (WindowPosition{2660, 220}));
    displays.cursor = {-50, 50}; // on no display: the primary one
    EXPECT_EQ(calcWindowPosition(displays, {440, 600}), (WindowPosition{740, 220}));
    // (1920 - 2000) / 2 = -40 and (1040 - 1100) / 2 = -30: a window larger than the display sticks
    // out equally on opposite sides.
    EXPECT_EQ(calcWindowPosition(displays, {2000, 1100}), (WindowPosition{-40, -30})) << "not clamped";
}

TEST(Window, SizesAndRestoredPositions)
{
    EXPECT_EQ(fittedWindowSize({1280, 600}), (WindowSize{440, 540}));
    // A width that is not a number comes through as it is and does not turn into 440.
    EXPECT_TRUE(std::isnan(fittedWindowSize({NAN, 600}).width));

    // The last two fields are empty, so the cases below have to work from the full size of the
    // display.
    const std::vector<DisplayInfo> displays{{{1920, 1080}, WindowPosition{0, 0}, std::nullopt, std::nullopt}};
    struct Case {
        const char *name;
        WindowProps props;
        double scale;
        std::optional<WindowPosition> expected;
    };
    // The props are width, height, top, left and scale, so the expected position has top and left
    // the other way round. In the bottom-right case the window starts at -200, -100 and ends at
    // 200, 200; that corner is on the display, which is enough to keep the position. With a saved
    // scale of 1.5 and a current one of 1.0, 100 becomes 150. Without a left edge there is no
    // position to restore.
    const std::vector<Case> cases = {
        {"on the display", {400, 300, 100, 100, std::nullopt}, 1.0, WindowPosition{100, 100}},
        {"display gone", {400, 300, 5000, 5000, std::nullopt}, 1.0, std::nullopt},
        {"only bottom-right on a display", {400, 300, -100, -200, std::nullopt}, 1.0, WindowPosition{-200, -100}},
        {"saved scale 1.5", {400, 300, 100, 100, 1.5}, 1.0, WindowPosition{150, 150}},
        {"no left", {400, 300, 100, std::nullopt, std::nullopt}, 1.0, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(restoredWindowPosition(c.props, displays, c.scale), c.expected) << c.name;
}

TEST(Window, InitSetsTheWindowUpInOrder)
{
    ChannelMessenger messenger;
    RecordingNative native("window", messenger);
    answerQueries(native, {{"getBounds", ChannelValue::Map{{"x", 0.0}, {"y", 0.0}, {"width", 440.0}, {"height", 540.0}}}});
    DesktopWindow desktop(messenger);
    FixedDisplays displays;
    // A display 600 high leads to the default size of 440 by 540 expected below.
    displays.primary = {{1280, 600}, WindowPosition{0, 0}, std::nullopt, std::nullopt};
    displays.all = {displays.primary};
    desktop.displays = &displays;
    Window window(desktop, &displays);
    std::vector<QString> schemes;
    // Collects the schemes, so this test registers nothing with the system.
    window.registerScheme = [&](const QString &scheme) { schemes.push_back(scheme); };

    // A width of 0 is no usable size, so the default replaces both values and the saved height of
    // 300 is dropped with it.
    runTask(window.init(WindowProps{0, 300, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(schemes, (std::vector<QString>{"clash", "clashmeta", "quillex"}));
    // The bounds are read after the window has its size and before the second setBounds, which
    // centres it: x = (1280 - 440) / 2 = 420 and y = (600 - 540) / 2 = 30.
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"ensureInitialized", "setTitleBarStyle", "setBounds",
                                                          "setMinimumSize", "getBounds", "setBounds",
                                                          "setPreventClose"}));
    EXPECT_EQ(native.calls[2].arguments, (ChannelValue::Map{{"width", 440.0}, {"height", 540.0}})) << "default size";
    EXPECT_EQ(native.calls[5].arguments, (ChannelValue::Map{{"x", 420.0}, {"y", 30.0}})) << "centred";
    EXPECT_EQ(native.calls[6].arguments, (ChannelValue::Map{{"value", true}}));

    // With no display to measure, the size falls back to 440 by 600 and the error goes no further.
    displays.failing = true;
    EXPECT_EQ(window._defaultSize(), (WindowSize{440, 600}));

    // A scheme the system refuses fails the set-up before the window is touched.
    native.calls.clear();
    // The second of the three schemes throws, so the set-up stops after the first has already been
    // accepted.
    window.registerScheme = [](const QString &scheme) {
        if (scheme == QStringLiteral("clashmeta"))
            throw std::runtime_error("registry refused");
    };
    EXPECT_THROW(runTask(window.init(WindowProps{})), std::runtime_error);
    EXPECT_TRUE(native.calls.empty());
}

TEST(Window, CapturesOnlyTheNormalGeometry)
{
    ChannelMessenger messenger;
    RecordingNative native("window", messenger);
    DesktopWindow desktop(messenger);
    Window window(desktop, nullptr);
    window.windowScale = [] { return 1.25; };
    // Each field differs from what the native side and windowScale report, so the result shows
    // where every value came from.
    const WindowProps stored{500, 400, 10, 20, 2.0};
    auto bounds = ChannelValue::Map{{"x", 30.0}, {"y", 40.0}, {"width", 600.0}, {"height", 450.0}};
    const std::map<std::string, ChannelValue> normal{{"isMaximized", false}, {"isFullScreen", false},
                                                     {"isMinimized", false}, {"getBounds", bounds}};

    answerQueries(native, normal);
    auto before = runTask(window.captureNormalGeometry(stored));
    ASSERT_TRUE(before);
    // 600 by 450 is the window's own size. Top 10, left 20 and scale 2.0 are the stored values,
    // although the window reports 40, 30 and 1.25.
    EXPECT_EQ(*before, (WindowProps{600, 450, 10, 20, 2.0})) << "before init only the size";

    for (const char *state : {"isMaximized", "isFullScreen", "isMinimized"}) {
        // A fresh copy in each round, so exactly one of the three states is true.
        auto answers = normal;
        answers[state] = true;
        answerQueries(native, answers);
        EXPECT_FALSE(runTask(window.captureNormalGeometry(stored))) << state;
    }
    auto empty = normal;
    // One side of 0 is enough to refuse the bounds, even with a height of 10.
    empty["getBounds"] = ChannelValue::Map{{"x", 0.0}, {"y", 0.0}, {"width", 0.0}, {"height", 10.0}};
    answerQueries(native, empty);
    EXPECT_FALSE(runTask(window.captureNormalGeometry(stored)));
}

TEST(Window, ShowAndHideRunInOrderAndLeaveTheTaskbar)
{
    ChannelMessenger messenger;
    RecordingNative native("window", messenger);
    native.holdAnswers = true;
    DesktopWindow desktop(messenger);
    Window window(desktop, nullptr);
    // All three are started before any answer is given, so the second and third have to queue
    // behind the first.
    auto first = window.hide();
    auto second = window.show();
    auto third = window.hide();
    // Six answers: the failed hide stops after its first call, the show takes three and the last
    // hide two.
    for (int answered = 0; answered < 6; ++answered) {
        ASSERT_TRUE(spinUntil([&] { return !native.held.empty(); }));
        // Gives a call sent out of turn time to arrive; it would show as a second held call.
        spinFor(std::chrono::milliseconds(5));
        ASSERT_EQ(native.held.size(), 1u) << "one call at a time";
        auto result = native.held.front();
        native.held.pop_front();
        if (answered == 0)
            result->error("E", "hide failed"); // the first request fails alone
        else
            result->success();
    }
    // The error comes out of the task of the request that failed, while the two queued behind it
    // finish normally.
    EXPECT_THROW(runTask(std::move(first)), PlatformException);
    runTask(std::move(second));
    runTask(std::move(third));
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"hide", "show", "focus", "setSkipTaskbar", "hide",
                                                          "setSkipTaskbar"}));
    EXPECT_EQ(native.calls.back().arguments, (ChannelValue::Map{{"value", true}}));
}

// A hidden window comes back through the tray icon: with none showing, a
// hide minimises the window instead and leaves it in the taskbar.
TEST(Window, HideMinimisesWhereNoTrayIconBringsTheWindowBack)
{
    struct Case {
        // Empty leaves the window's trayShown function unset, which gives the same result as a
        // tray icon that is shown.
        std::optional<bool> trayShown;
        std::vector<std::string> methods;
    };
    const std::vector<Case> cases{
        {std::nullopt, {"hide", "setSkipTaskbar"}},
        {true, {"hide", "setSkipTaskbar"}},
        {false, {"minimize"}},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.trayShown ? (*item.trayShown ? "tray shown" : "no tray") : "unset");
        ChannelMessenger messenger;
        RecordingNative native("window", messenger);
        DesktopWindow desktop(messenger);
        Window window(desktop, nullptr);
        if (item.trayShown)
            window.trayShown = [shown = *item.trayShown] { return shown; };
        runTask(window.hide());
        EXPECT_EQ(native.methods(), item.methods);
    }
}

TEST(Window, BlurSendsNoEffectAndFailureWindowKeepsAVisibleWindow)
{
    ChannelMessenger messenger;
    RecordingNative native("window", messenger);
    DesktopWindow desktop(messenger);
    Window window(desktop, nullptr);
    // Blur is asked for with true, yet the result is false and the effect sent is "none".
    EXPECT_FALSE(runTask(window.setBlur(Brightness::light, true, 0xFF112233u)));
    EXPECT_EQ(native.calls[0].arguments["effect"], ChannelValue("none"));
    // The colour 112233 is kept, while its alpha changes from FF to 80.
    EXPECT_EQ(native.calls[0].arguments["tint"], ChannelValue(std::int64_t(0x80112233)));

    native.calls.clear();
    // The window is already visible, so the sequence below ends with the isVisible query and holds
    // no call to show, resize or move it.
    answerQueries(native, {{"isVisible", true}});
    bool exited = false;
    runTask(window.showInitFailure([&] { exited = true; }));
    EXPECT_EQ(native.methods(),
              (std::vector<std::string>{"ensureInitialized", "setPreventClose", "setTitleBarStyle", "isVisible"}));
    // A terminate request runs the exit function as well, without a close event before it.
    native.send("onEvent", ChannelValue::Map{{"name", ChannelValue("shouldTerminate")}});
    ASSERT_TRUE(spinUntil([&] { return exited; }));

    // From here on every native call fails, and the exit function is empty too. An exception
    // leaving the task would come out of runTask and fail the test.
    native.answer = [](const MethodCall &, NativeResult &result) { result.error("E", "gone"); };
    runTask(window.showInitFailure({})); // never fails
}
