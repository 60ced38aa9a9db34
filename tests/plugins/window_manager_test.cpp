/*
 * Checks when the window manager state saves geometry, asks for a window effect and passes on the
 * auto-launch setting, and how the caption controller follows the window. Native events go from
 * RecordingNative through DesktopWindow to the object under test, and the calls it makes come back
 * to the recorder, which answers them or holds them open. ManualClock drives the delays while
 * spinUntil lets queued work run. A test therefore waits until an event has been handled before it
 * moves the clock; the other way round, the delay would start later than the test counts on.
 */
#include "plugins/window/window_manager.h"
#include "recording_native.h"

#include "providers/app_state.h"
#include "providers/config.h"

#include "support/support.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;

namespace {

// A window side whose geometry answers the test gives by hand.
struct Fixture {
    // The order of the members matters: later ones are built on the messenger and the desktop, and
    // destruction runs the other way round.
    ChannelMessenger messenger;
    RecordingNative native{"window", messenger};
    DesktopWindow desktop{messenger};
    Window window{desktop, nullptr};
    ManualClock clock;
    state::ProviderContainer container;

    Fixture()
    {
        // A normal window of 700 by 500: a query whose name starts with "is" gets false, so no
        // state stands in the way of a capture.
        native.answer = [](const MethodCall &call, NativeResult &result) {
            if (call.method == "getBounds")
                result.success(ChannelValue::Map{{"x", 5.0}, {"y", 6.0}, {"width", 700.0}, {"height", 500.0}});
            else if (call.method.rfind("is", 0) == 0)
                result.success(false);
            else
                result.success();
        };
    }
    int count(const std::string &method) const
    {
        int n = 0;
        for (const auto &call : native.calls)
            n += call.method == method;
        return n;
    }
    void geometryChanged() { native.send("onEvent", ChannelValue::Map{{"name", ChannelValue("geometryChanged")}}); }
    void event(const char *name) { native.send("onEvent", ChannelValue::Map{{"name", ChannelValue(name)}}); }
    // The number is the total of answered events since the fixture was made, not since the last
    // call. A timeout ends just this helper; the test itself goes on.
    void settle(int answers)
    {
        ASSERT_TRUE(spinUntil([&] { return native.answers >= answers; }));
    }
};

} // namespace

TEST(WindowManager, OneCaptureAfterTheLastChange)
{
    Fixture f;
    WindowManagerState manager(f.container, f.desktop, &f.window, {}, f.clock);
    // The changes come 50 ms apart, less than the 120 ms a capture waits, so each one starts the
    // wait again. 500 ms pass in all without a capture.
    for (int i = 0; i < 10; ++i) {
        f.geometryChanged();
        f.settle(i + 1);
        f.clock.advance(50ms);
    }
    EXPECT_EQ(f.count("getBounds"), 0);
    // 50 ms have gone by since the last change; 70 more make the 120.
    f.clock.advance(70ms);
    ASSERT_TRUE(spinUntil([&] { return f.container.read(windowSettingProvider).width == 700; }));
    EXPECT_EQ(f.count("getBounds"), 1);
    EXPECT_EQ(f.container.read(windowSettingProvider).height, 500);
}

TEST(WindowManager, MaximiseCancelsAWaitingCapture)
{
    Fixture f;
    WindowManagerState manager(f.container, f.desktop, &f.window, {}, f.clock);
    f.geometryChanged();
    f.event("maximize");
    f.settle(2);
    // Far past the 120 ms, so a capture still waiting would run now.
    f.clock.advance(500ms);
    spinFor(20ms);
    EXPECT_EQ(f.count("getBounds"), 0);
    ASSERT_EQ(f.count("setRoundedCorners"), 1);
    EXPECT_EQ(f.native.calls.back().arguments, (ChannelValue::Map{{"value", false}}));
    EXPECT_EQ(f.container.read(windowSettingProvider), Config().windowProps) << "nothing saved";

    f.event("unmaximize"); // corners back on and one capture 120 ms later
    f.settle(3);
    f.clock.advance(120ms);
    ASSERT_TRUE(spinUntil([&] { return f.count("getBounds") == 1; }));
    // Fifth from the end, because the corner call is followed by the capture's three state queries
    // and getBounds. One more call in a capture would shift this index.
    EXPECT_EQ(f.native.calls[f.native.calls.size() - 5].arguments, (ChannelValue::Map{{"value", true}}));
    // The capture ends with the geometry saved (not before the test does).
    ASSERT_TRUE(spinUntil([&] { return f.container.read(windowSettingProvider).width == 700; }));
}

TEST(WindowManager, ACaptureOvertakenWhileRunningIsDropped)
{
    Fixture f;
    WindowManagerState manager(f.container, f.desktop, &f.window, {}, f.clock);
    // Set after the manager is built, yet it still catches the effect request from its creation,
    // which reaches the native side later.
    f.native.holdAnswers = true;
    f.geometryChanged();
    f.settle(1);
    f.clock.advance(120ms);
    // The effect asked for at creation and the capture's three state queries.
    ASSERT_TRUE(spinUntil([&] { return f.native.held.size() == 4; })) << testing::PrintToString(f.native.methods());
    // New calls are answered again while the four held ones stay open, so the full-screen event is
    // handled in the middle of the capture.
    f.native.holdAnswers = false;
    f.event("enterFullScreen");
    f.settle(2);
    // The oldest held call is the effect request, which gets an empty answer; the three queries
    // behind it need a bool.
    f.native.held.front()->success();
    f.native.held.pop_front();
    for (auto &held : f.native.held)
        held->success(false);
    f.native.held.clear();
    // The capture does go on to read the bounds. It is the result, 700 by 500, that must not be
    // stored.
    ASSERT_TRUE(spinUntil([&] { return f.count("getBounds") == 1; })) << testing::PrintToString(f.native.methods());
    spinFor(20ms);
    EXPECT_EQ(f.container.read(windowSettingProvider), Config().windowProps);
}

TEST(WindowManager, NewestBlurRequestWinsAndAutoLaunchIsDebounced)
{
    Fixture f;
    f.native.holdAnswers = true;
    std::vector<bool> autoLaunch;
    WindowManagerState manager(f.container, f.desktop, &f.window, [&](bool wanted) -> QCoro::Task<void> {
        autoLaunch.push_back(wanted);
        co_return;
    }, f.clock);
    ASSERT_TRUE(spinUntil([&] { return f.native.held.size() == 1; }));
    f.container.notifier(windowBlurProvider)->setState(true); // a marker the answers must overwrite
    // The test does not assume which brightness comes first. It picks the opposite theme, so the
    // second request has to differ.
    const bool firstDark = f.native.calls[0].arguments["brightness"] == ChannelValue("dark");
    f.container.notifier(themeSettingProvider)->update([firstDark](ThemeProps props) {
        props.themeMode = firstDark ? ThemeMode::light : ThemeMode::dark;
        return props;
    });
    ASSERT_TRUE(spinUntil([&] { return f.native.held.size() == 2; }, 2s)) << testing::PrintToString(f.native.methods());
    EXPECT_NE(f.native.calls[1].arguments["brightness"], f.native.calls[0].arguments["brightness"]);
    // The newer request is answered first and sets the blur value to false.
    f.native.held[1]->success();
    ASSERT_TRUE(spinUntil([&] { return !f.container.read(windowBlurProvider); }));
    // Puts the marker back, so a write by the late answer would be visible.
    f.container.notifier(windowBlurProvider)->setState(true);
    f.native.held[0]->error("E", "late and failed"); // the older answer changes nothing
    spinFor(20ms);
    EXPECT_TRUE(f.container.read(windowBlurProvider));
    f.native.held.clear();

    for (bool value : {true, false, true}) {
        f.container.notifier(appSettingProvider)->update([value](AppSettingProps props) {
            props.autoLaunch = value;
            return props;
        });
        // Three changes 100 ms apart: after 300 ms nothing has been passed on yet.
        f.clock.advance(100ms);
    }
    EXPECT_TRUE(autoLaunch.empty());
    // The last change is now 700 ms old, and its value alone goes out, once.
    f.clock.advance(600ms);
    EXPECT_EQ(autoLaunch, std::vector<bool>{true});
}

TEST(WindowCaption, TogglesAndFollowsEvents)
{
    ChannelMessenger messenger;
    RecordingNative native("window", messenger);
    DesktopWindow desktop(messenger);
    bool pinned = false, fullScreen = true;
    // Pinning is remembered between calls, so a later query sees it. Leaving full screen is not,
    // so the test clears fullScreen itself further down.
    native.answer = [&](const MethodCall &call, NativeResult &result) {
        if (call.method == "isAlwaysOnTop")
            result.success(pinned);
        else if (call.method == "setAlwaysOnTop")
            pinned = *call.arguments["value"].toBool(), result.success();
        else if (call.method == "isFullScreen")
            result.success(fullScreen);
        else if (call.method == "isMaximized")
            result.success(false);
        else
            result.success();
    };
    WindowCaptionController caption(desktop);
    runTask(caption.sync());
    EXPECT_EQ(caption.value(), (WindowCaptionState{false, false, true}));
    runTask(caption.togglePin());
    EXPECT_TRUE(caption.value().isPinned);
    runTask(caption.toggleMaximized()); // full screen: leaves it, does not maximise
    EXPECT_EQ(native.calls.back().method, "setFullScreen");
    EXPECT_EQ(native.calls.back().arguments, (ChannelValue::Map{{"value", false}}));
    fullScreen = false;
    runTask(caption.toggleMaximized());
    EXPECT_EQ(native.calls.back().method, "maximize");

    native.send("onEvent", ChannelValue::Map{{"name", ChannelValue("maximize")}});
    // isMaximized would still answer false, so the new value comes from the event and not from a
    // query.
    ASSERT_TRUE(spinUntil([&] { return caption.value().isMaximized; }));
    caption.dispose();
    native.send("onEvent", ChannelValue::Map{{"name", ChannelValue("unmaximize")}});
    // Two answers mean that the event sent after dispose has been handled too, so the check below
    // is not too early.
    ASSERT_TRUE(spinUntil([&] { return native.answers == 2; }));
    EXPECT_TRUE(caption.value().isMaximized) << "no change after dispose";
}

// The header (and its caption controller) goes while a toggle waits for the
// window's answer: the toggle ends there, without touching the controller or
// sending the window anything more.
TEST(WindowCaption, AHeaderGoneMidToggleEndsTheToggle)
{
    ChannelMessenger messenger;
    RecordingNative native("window", messenger);
    DesktopWindow desktop(messenger);
    // Owned through a pointer that the answer function can reset while a toggle is running.
    std::unique_ptr<WindowCaptionController> caption;
    std::string destroyOn;
    native.answer = [&](const MethodCall &call, NativeResult &result) {
        // The controller is destroyed before the answer goes out, so the toggle resumes with its
        // controller already gone.
        if (call.method == destroyOn)
            caption.reset();
        if (call.method.rfind("is", 0) == 0)
            result.success(false);
        else
            result.success();
    };
    // Each is a call at which a toggle waits: the first two in togglePin(), the others in
    // toggleMaximized(), which gets as far as isMaximized because isFullScreen answers false.
    for (const char *method : {"isAlwaysOnTop", "setAlwaysOnTop", "isFullScreen", "isMaximized"}) {
        SCOPED_TRACE(method);
        destroyOn = method;
        native.calls.clear();
        caption = std::make_unique<WindowCaptionController>(desktop);
        const bool pin = std::string(method).find("AlwaysOnTop") != std::string::npos;
        runTask(pin ? caption->togglePin() : caption->toggleMaximized());
        // Proves that the toggle reached the chosen call and lost its controller there; otherwise
        // the last check would mean little.
        EXPECT_FALSE(caption);
        ASSERT_FALSE(native.calls.empty());
        EXPECT_EQ(native.calls.back().method, method) << "nothing is sent after the header has gone";
    }
}
