#pragma once
// The window manager's logic and the header's caption state. The manager
// turns window events into app actions (close, exit, rounded corners,
// showing on activation), saves the normal geometry 120 ms after the last
// move or resize (a capture that a maximise, full screen, minimise or a newer
// change overtook is dropped by its generation), keeps start-with-sign-in in
// step with the setting and applies the window's background effect, newest
// request winning. The caption controller follows pinned, maximised and full
// screen for the header's buttons.

#include "plugins/window/window.h"
#include "providers/shell_state.h"
#include "providers/state/container.h"

#include "common/scheduling/clock.h"
#include "common/scheduling/debouncer.h"

#include <functional>
#include <memory>

class WindowManagerState : public WindowListener {
public:
    static constexpr std::chrono::milliseconds kCaptureDelay{120};

    // `window` and `updateAutoLaunch` may be absent (the step is skipped).
    WindowManagerState(state::ProviderContainer &container, DesktopWindow &desktop, Window *window,
                       std::function<QCoro::Task<void>(bool)> updateAutoLaunch, Clock &clock = systemClock());
    ~WindowManagerState() override;

    void onWindowClose() override;
    void onWindowShouldTerminate() override;
    void onWindowMinimize() override;
    void onWindowMaximize() override;
    void onWindowUnmaximize() override;
    void onWindowGeometryChanged() override;
    void onWindowEnterFullScreen() override;
    void onWindowActivate() override;

    void scheduleCapture();
    void invalidateCapture();

private:
    QCoro::Task<void> capture(int generation);
    QCoro::Task<void> applyBlur();

    state::ProviderContainer &_container;
    DesktopWindow &_desktop;
    Window *_window;
    std::function<QCoro::Task<void>(bool)> _updateAutoLaunch;
    Clock &_clock;
    Debouncer _debouncer;
    std::unique_ptr<ClockTimer> _captureTimer;
    int _captureGeneration = 0;
    int _blurGeneration = 0;
    std::shared_ptr<bool> _mounted = std::make_shared<bool>(true);
    state::ProviderSubscription<bool> _autoLaunch;
    state::ProviderSubscription<WindowBlurRequest> _blur;
};

struct WindowCaptionState {
    bool isPinned = false;
    bool isMaximized = false;
    bool isFullScreen = false;
    bool operator==(const WindowCaptionState &) const = default;
};

class WindowCaptionController : public WindowListener {
public:
    explicit WindowCaptionController(DesktopWindow &desktop);
    ~WindowCaptionController() override;

    const WindowCaptionState &value() const { return _value; }
    std::function<void(const WindowCaptionState &)> onChanged;

    // Reads the three states at once.
    QCoro::Task<void> sync();
    QCoro::Task<void> togglePin();
    // Leaves full screen, else restores a maximised window, else maximises.
    QCoro::Task<void> toggleMaximized();
    void dispose();

    void onWindowMaximize() override { set([](auto &s) { s.isMaximized = true; }); }
    void onWindowUnmaximize() override { set([](auto &s) { s.isMaximized = false; }); }
    void onWindowEnterFullScreen() override { set([](auto &s) { s.isFullScreen = true; }); }
    void onWindowLeaveFullScreen() override { set([](auto &s) { s.isFullScreen = false; }); }

private:
    void set(const std::function<void(WindowCaptionState &)> &change);

    DesktopWindow &_desktop;
    WindowCaptionState _value;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
