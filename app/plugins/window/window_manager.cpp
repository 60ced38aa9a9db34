/*
 * Connects window events, app settings and the header's buttons to the window. Work that waits for
 * the platform may finish after its owner is gone or after a newer request, so the coroutines keep
 * their own copy of a shared life flag and test it before touching members. In WindowManagerState,
 * generation counters also sort out stale results: a capture or blur answer is stored only if its
 * number is still the current one. WindowCaptionController keeps a small state fed by events and
 * by direct questions, and reports it only when it changes.
 */
#include "plugins/window/window_manager.h"

#include "common/print.h"
#include "providers/actions/store_action.h"
#include "providers/actions/system_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/shell_state.h"

WindowManagerState::WindowManagerState(state::ProviderContainer &container, DesktopWindow &desktop, Window *window,
                                       std::function<QCoro::Task<void>(bool)> updateAutoLaunch, Clock &clock)
    : _container(container), _desktop(desktop), _window(window), _updateAutoLaunch(std::move(updateAutoLaunch)),
      _clock(clock), _debouncer(clock)
{
    _desktop.addListener(this);
    _autoLaunch = _container.listen(
        appSettingProvider, [](const AppSettingProps &props) { return props.autoLaunch; },
        [this](const bool *, const bool &wanted) {
            if (!_updateAutoLaunch)
                return;
            // Copied into the delayed call, which then does not depend on this object's members.
            auto update = _updateAutoLaunch;
            _debouncer.call("autoLaunch", [update, wanted]() -> QCoro::Task<void> { co_await update(wanted); });
        });
    // The request passed in is ignored, because applyBlur reads the current one from the container
    // itself.
    _blur = _container.listen(
        windowBlurRequestProvider, [this](const WindowBlurRequest *, const WindowBlurRequest &) { applyBlur(); }, true);
}

WindowManagerState::~WindowManagerState()
{
    *_mounted = false;
    // Drops the waiting timer, whose callback holds a plain `this`. Coroutines already waiting see
    // the cleared flag instead.
    invalidateCapture();
    _desktop.removeListener(this);
}

void WindowManagerState::onWindowClose() { _container.notifier(systemActionProvider)->handleClose(true); }
void WindowManagerState::onWindowShouldTerminate() { _container.notifier(systemActionProvider)->handleExit(); }

void WindowManagerState::onWindowMinimize()
{
    // A capture still waiting would measure a minimised window, so it is dropped before the
    // preferences are saved.
    invalidateCapture();
    _container.notifier(storeActionProvider)->savePreferencesDebounce();
}

void WindowManagerState::onWindowMaximize()
{
    invalidateCapture();
    _desktop.setRoundedCorners(false);
}

void WindowManagerState::onWindowUnmaximize()
{
    // Undoes the square corners set on maximise, then captures, since the window is back at its
    // normal size.
    _desktop.setRoundedCorners(true);
    scheduleCapture();
}

void WindowManagerState::onWindowGeometryChanged() { scheduleCapture(); }
void WindowManagerState::onWindowEnterFullScreen() { invalidateCapture(); }

void WindowManagerState::onWindowActivate()
{
    // Goes through Window::show, so it queues behind a hide that is still running.
    if (_window)
        _window->show();
}

// Each call takes a new number and restarts the delay. With moves at 0, 50 and 100 ms, only the
// capture begun at 220 ms can be stored.
void WindowManagerState::scheduleCapture()
{
    const int generation = ++_captureGeneration;
    _captureTimer = _clock.singleShot(kCaptureDelay, [this, generation] {
        auto timer = std::move(_captureTimer); // the slot is free again; the timer goes at the end of this call
        capture(generation);
    });
}

// Both steps are needed: the reset deals with a capture not yet begun, the new number with one
// already waiting for the platform's answers.
void WindowManagerState::invalidateCapture()
{
    ++_captureGeneration;
    _captureTimer.reset();
}

QCoro::Task<void> WindowManagerState::capture(int generation)
{
    if (!_window || !*_mounted)
        co_return;
    auto mounted = _mounted;
    std::optional<WindowProps> props;
    try {
        // The current settings go in, so fields that are not measured keep their values.
        auto captured = _window->captureNormalGeometry(_container.read(windowSettingProvider));
        props = co_await std::move(captured);
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("Window geometry capture failed: ") + error.what());
        co_return;
    }
    // The life flag must be tested first: `_captureGeneration` is a member and may be read only
    // while the object exists. No props means the window was not in its normal state or gave
    // unusable bounds.
    if (!*mounted || generation != _captureGeneration || !props)
        co_return;
    _container.notifier(windowSettingProvider)->setState(*props);
}

QCoro::Task<void> WindowManagerState::applyBlur()
{
    if (!_window)
        co_return;
    const int generation = ++_blurGeneration;
    const WindowBlurRequest request = _container.read(windowBlurRequestProvider);
    auto mounted = _mounted;
    // Stays false when the call fails, so a failure is published as no blur.
    bool blur = false;
    try {
        auto call = _window->setBlur(request.brightness, request.enabled, request.tint);
        blur = co_await std::move(call);
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("Window blur failed: ") + error.what());
    }
    // The same order as in capture: first the flag, then the member. An older request that answers
    // late is ignored.
    if (*mounted && generation == _blurGeneration)
        _container.notifier(windowBlurProvider)->setState(blur);
}

WindowCaptionController::WindowCaptionController(DesktopWindow &desktop) : _desktop(desktop)
{
    _desktop.addListener(this);
}

WindowCaptionController::~WindowCaptionController() { dispose(); }

void WindowCaptionController::dispose()
{
    // May be called more than once; the destructor calls it again after an explicit dispose.
    if (!*_alive)
        return;
    *_alive = false;
    _desktop.removeListener(this);
}

void WindowCaptionController::set(const std::function<void(WindowCaptionState &)> &change)
{
    if (!*_alive)
        return;
    // The change is made on a copy and compared, so an event that repeats what sync already found
    // does not call onChanged. The value is stored first, so the callback reads the new one from
    // value().
    WindowCaptionState next = _value;
    change(next);
    if (next == _value)
        return;
    _value = next;
    if (onChanged)
        onChanged(_value);
}

QCoro::Task<void> WindowCaptionController::sync()
{
    // The test inside set would not be enough after the waits, because `_alive` itself goes with
    // the controller; the copy outlives it.
    auto alive = _alive;
    auto pinned = _desktop.isAlwaysOnTop();
    auto maximized = _desktop.isMaximized();
    auto fullScreen = _desktop.isFullScreen();
    const bool isPinned = co_await std::move(pinned);
    const bool isMaximized = co_await std::move(maximized);
    const bool isFullScreen = co_await std::move(fullScreen);
    if (!*alive)
        co_return;
    set([&](WindowCaptionState &s) { s = {isPinned, isMaximized, isFullScreen}; });
}

// The toggles go on only while the header that owns this controller is
// there: after each answer they look at `alive` (their own copy) before they
// touch the controller or send the next call, as sync does.
QCoro::Task<void> WindowCaptionController::togglePin()
{
    auto alive = _alive;
    DesktopWindow &desktop = _desktop;
    auto before = desktop.isAlwaysOnTop();
    const bool pinned = co_await std::move(before);
    if (!*alive)
        co_return;
    auto change = desktop.setAlwaysOnTop(!pinned);
    co_await std::move(change);
    if (!*alive)
        co_return;
    // No WindowEvent reports pinning, so the result is read back. If the window stayed unpinned
    // after the request, the header shows it unpinned.
    auto after = desktop.isAlwaysOnTop();
    const bool now = co_await std::move(after);
    if (*alive)
        set([now](WindowCaptionState &s) { s.isPinned = now; });
}

QCoro::Task<void> WindowCaptionController::toggleMaximized()
{
    auto alive = _alive;
    DesktopWindow &desktop = _desktop;
    auto fullScreen = desktop.isFullScreen();
    const bool isFullScreen = co_await std::move(fullScreen);
    if (!*alive)
        co_return;
    // Only full screen is left here; whether the window is maximised is not asked or changed.
    if (isFullScreen) {
        auto leave = desktop.setFullScreen(false);
        co_await std::move(leave);
        co_return;
    }
    auto maximized = desktop.isMaximized();
    const bool isMaximized = co_await std::move(maximized);
    if (!*alive)
        co_return;
    // Only the chosen call is started. The caption state is not set here; it follows from the
    // maximise and unmaximise events.
    auto change = isMaximized ? desktop.unmaximize() : desktop.maximize();
    co_await std::move(change);
}
