#pragma once
// The app's controller of its one main window: the first set-up at start-up
// (URL schemes, hidden title bar, size, minimum size, position, close turned
// into an event), show and hide through one serial queue that also takes a
// hidden window out of the taskbar (or, with no tray icon to bring it back,
// minimises it instead), the normal geometry for the settings, the
// background effect and the small window of a failed start.

#include "plugins/window/desktop_window.h"
#include "providers/shell_services.h"

#include "common/scheduling/serial_task_scheduler.h"
#include "models/theme_props.h"

#include <functional>
#include <optional>
#include <vector>

inline constexpr WindowSize kDefaultWindowSize{440, 600};
inline constexpr double kWindowScreenShare = 0.9;
inline constexpr WindowSize kMinimumWindowSize{380, 400};
inline constexpr WindowSize kInitFailureWindowSize{680, 580};
inline constexpr double kHeaderHeight = 32.0;
inline constexpr double kSidebarBlurOpacity = 0.5;
inline constexpr WindowSize getCaptionButtonSize() { return {46, 32}; }

// At most 440 by 600 and at most 0.9 of the display in each axis.
WindowSize fittedWindowSize(WindowSize display);
// The saved position in the current scale, or none when no display holds its
// top-left or bottom-right corner (a display that is gone).
std::optional<WindowPosition> restoredWindowPosition(const WindowProps &props, const std::vector<DisplayInfo> &displays,
                                                     double currentScale);

class Window : public WindowService {
public:
    Window(DesktopWindow &window, DisplayService *displays);

    // Registers the URL schemes (through `registerScheme`, none: skipped), then
    // sets the window up with the saved geometry. A scheme that cannot be
    // registered fails it before the window is touched.
    QCoro::Task<void> init(WindowProps props);
    QCoro::Task<void> show() override;
    QCoro::Task<void> hide() override;
    QCoro::Task<void> close() override;
    QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps current) override;
    // Asks for no effect (none is ever switched on here), tinted at 0.5
    // alpha; gives false.
    QCoro::Task<bool> setBlur(Brightness brightness, bool enabled, std::uint32_t tint);
    // Never fails; `exitAfterFailure` runs on the window's terminate request.
    QCoro::Task<void> showInitFailure(std::function<void()> exitAfterFailure);

    WindowSize _defaultSize();
    QCoro::Task<void> _windowPosition(WindowProps props);
    bool initialized() const { return _initialized; }

    // The URL scheme registration of init (by default the system's, through
    // `protocol()`); the device-pixel ratio of the view.
    std::function<void(const QString &scheme)> registerScheme;
    std::function<double()> windowScale;
    // Whether a tray icon shows now, through which a hidden window comes
    // back (unset: taken as shown). Without one, hide minimises the window
    // and keeps it in the taskbar, so that it stays reachable.
    std::function<bool()> trayShown;

private:
    QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> operation);

    DesktopWindow &_window;
    DisplayService *_displays;
    bool _initialized = false;
    SerialTaskScheduler _visibility;
    std::unique_ptr<WindowListener> _failureListener;
};
