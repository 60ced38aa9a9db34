/*
 * Drives a real QQuickWindow through DesktopWindow, whose calls cross a messenger to WindowPlugin,
 * and checks the result on the Qt window as well as through queries over the same channel. Changes
 * come back as WindowListener events, possibly after the call has ended, so the first test spins
 * until its log holds the expected name. The second test gives DesktopWindow a display service and
 * works out the centred position for itself.
 */
#include "runner/plugins/qt_display_service.h"
#include "runner/plugins/window_plugin.h"

#include "plugins/window/desktop_window.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QQuickWindow>

using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;

namespace {

// Keeps event names in order of arrival. The list is not cleared between steps, so saw also
// answers true for an event from an earlier step.
struct EventLog : WindowListener {
    std::vector<std::string> events;
    void onWindowClose() override { events.push_back("close"); }
    void onWindowShow() override { events.push_back("show"); }
    void onWindowHide() override { events.push_back("hide"); }
    void onWindowMaximize() override { events.push_back("maximize"); }
    void onWindowUnmaximize() override { events.push_back("unmaximize"); }
    void onWindowMinimize() override { events.push_back("minimize"); }
    void onWindowRestore() override { events.push_back("restore"); }
    void onWindowGeometryChanged() override { events.push_back("geometryChanged"); }
    void onWindowEnterFullScreen() override { events.push_back("enterFullScreen"); }
    void onWindowLeaveFullScreen() override { events.push_back("leaveFullScreen"); }
    void onWindowShouldTerminate() override { events.push_back("shouldTerminate"); }
    void onWindowActivate() override { events.push_back("activate"); }
    bool saw(const std::string &name) const { return std::find(events.begin(), events.end(), name) != events.end(); }
};

} // namespace

TEST(WindowPlugin, DrivesARealQuickWindow)
{
    ChannelMessenger messenger;
    QQuickWindow window;
    WindowPlugin plugin(&window, messenger);
    DesktopWindow desktop(messenger);
    EventLog log;
    desktop.addListener(&log);

    runTask(desktop.ensureInitialized());
    runTask(desktop.setTitleBarStyle(TitleBarStyle::hidden));
    EXPECT_TRUE(window.flags().testFlag(Qt::FramelessWindowHint));
    runTask(desktop.setMinimumSize({380, 400}));
    EXPECT_EQ(window.minimumSize(), QSize(380, 400));
    runTask(desktop.setBounds(WindowPosition{100, 120}, WindowSize{440, 600}));
    runTask(desktop.show());
    ASSERT_TRUE(spinUntil([&] { return log.saw("show"); }));
    EXPECT_TRUE(runTask(desktop.isVisible()));
    // The window may reach its place and size some time after show, so the bounds are polled until
    // all four values fit together.
    ASSERT_TRUE(spinUntil([&] {
        const WindowRect r = runTask(desktop.getBounds());
        return r.left == 100 && r.top == 120 && r.width() == 440 && r.height() == 600;
    }));
    EXPECT_TRUE(log.saw("geometryChanged"));

    runTask(desktop.setAlwaysOnTop(true));
    EXPECT_TRUE(runTask(desktop.isAlwaysOnTop()));
    runTask(desktop.setAlwaysOnTop(false));
    EXPECT_FALSE(runTask(desktop.isAlwaysOnTop()));

    // Prevent-close: a close request becomes the "close" event; the window stays.
    runTask(desktop.setPreventClose(true));
    // Prevention has to be in force by now: a QWindow that accepts a close request is hidden, and
    // the visibility check below would fail.
    window.close();
    ASSERT_TRUE(spinUntil([&] { return log.saw("close"); }));
    EXPECT_TRUE(window.isVisible());

    // Qt applies full screen and maximise itself without a window manager.
    runTask(desktop.setFullScreen(true));
    // Waiting for each state's event before asking for the next keeps full screen and maximise
    // from overlapping.
    ASSERT_TRUE(spinUntil([&] { return log.saw("enterFullScreen"); }));
    EXPECT_TRUE(runTask(desktop.isFullScreen()));
    runTask(desktop.setFullScreen(false));
    ASSERT_TRUE(spinUntil([&] { return log.saw("leaveFullScreen"); }));
    runTask(desktop.maximize());
    ASSERT_TRUE(spinUntil([&] { return log.saw("maximize"); }));
    EXPECT_TRUE(runTask(desktop.isMaximized()));
    runTask(desktop.unmaximize());
    ASSERT_TRUE(spinUntil([&] { return log.saw("unmaximize"); }));

    // These two are called on the plugin itself rather than through the channel, yet must reach
    // the listener as events.
    plugin.activate();
    plugin.requestTerminate();
    ASSERT_TRUE(spinUntil([&] { return log.saw("activate") && log.saw("shouldTerminate"); }));

    runTask(desktop.hide());
    runTask(desktop.setSkipTaskbar(true));
    ASSERT_TRUE(spinUntil([&] { return log.saw("hide"); }));
    EXPECT_FALSE(runTask(desktop.isVisible()));
    // Skipping the taskbar shows up as the Qt::Tool flag, and setting it must not bring the hidden
    // window back.
    EXPECT_TRUE(window.flags().testFlag(Qt::Tool));
    // The log is declared after desktop and so destroyed first; the pointer to it has to be
    // withdrawn before that.
    desktop.removeListener(&log);
}

TEST(WindowPlugin, CentresOnTheScreen)
{
    ChannelMessenger messenger;
    QQuickWindow window;
    WindowPlugin plugin(&window, messenger);
    DesktopWindow desktop(messenger);
    QtDisplayService displays;
    desktop.displays = &displays;
    const DisplayInfo primary = displays.primaryDisplay();
    EXPECT_GT(primary.size.width, 0);
    // The sum below places the screen's corner at 0,0, which is why exactly one display is
    // demanded.
    ASSERT_EQ(displays.allDisplays().size(), 1u);
    runTask(desktop.setBounds(std::nullopt, WindowSize{440, 600}));
    runTask(desktop.setAlignment());
    const WindowSize area = *primary.visibleSize;
    // An area of 1280 by 800 would give (1280 - 440) / 2 = 420 and (800 - 600) / 2 = 100; the cast
    // drops a half pixel.
    EXPECT_EQ(window.position(), QPoint(int((area.width - 440) / 2), int((area.height - 600) / 2)));
}
