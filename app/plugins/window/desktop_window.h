#pragma once
// The app's end of the window plug-in (channel "window"): the facade that
// moves, shows, hides, sizes and decorates the main window, and the window's
// events ("onEvent" {"name": <wire name>}) handed to registered listeners.
// Commands ignore the answer; queries fail with "bad_result" on a null answer.

#include "plugins/channel/method_channel.h"

#include "enum/enums.h"
#include "models/theme_props.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

VELNOR_ENUM(WindowEvent, close, focus, blur, show, hide, maximize, unmaximize, minimize, restore, geometryChanged,
            enterFullScreen, leaveFullScreen, shouldTerminate, activate);

enum class TitleBarStyle { hidden, normal };

struct WindowRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};
struct WindowPosition {
    double x = 0, y = 0;
    bool operator==(const WindowPosition &) const = default;
};

// A display as the display service reports it, in logical pixels.
struct DisplayInfo {
    WindowSize size;
    std::optional<WindowPosition> visiblePosition;
    std::optional<WindowSize> visibleSize;
    std::optional<double> scaleFactor;
};

// Lists the displays and tells where the cursor is.
class DisplayService {
public:
    virtual ~DisplayService() = default;
    virtual DisplayInfo primaryDisplay() = 0;
    virtual std::vector<DisplayInfo> allDisplays() = 0;
    virtual WindowPosition cursorScreenPoint() = 0;
};

// Receives window events; every operation does nothing unless overridden.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowClose() {}
    virtual void onWindowFocus() {}
    virtual void onWindowBlur() {}
    virtual void onWindowShow() {}
    virtual void onWindowHide() {}
    virtual void onWindowMaximize() {}
    virtual void onWindowUnmaximize() {}
    virtual void onWindowMinimize() {}
    virtual void onWindowRestore() {}
    virtual void onWindowGeometryChanged() {}
    virtual void onWindowEnterFullScreen() {}
    virtual void onWindowLeaveFullScreen() {}
    virtual void onWindowShouldTerminate() {}
    virtual void onWindowActivate() {}
};

// Where a window of `size` is centred: on the display under the cursor (the
// primary one when none holds it), inside its visible area; not clamped.
WindowPosition calcWindowPosition(DisplayService &displays, WindowSize size);

class DesktopWindow {
public:
    explicit DesktopWindow(ChannelMessenger &messenger = channelMessenger());

    // The display service of setAlignment (none: setAlignment fails).
    DisplayService *displays = nullptr;

    QCoro::Task<void> ensureInitialized();
    QCoro::Task<void> show();
    QCoro::Task<void> hide();
    QCoro::Task<void> focus();
    QCoro::Task<void> close();
    QCoro::Task<void> minimize();
    QCoro::Task<void> maximize();
    QCoro::Task<void> unmaximize();
    QCoro::Task<void> startDragging();
    QCoro::Task<void> setFullScreen(bool value);
    QCoro::Task<void> setAlwaysOnTop(bool value);
    QCoro::Task<void> setSkipTaskbar(bool value);
    QCoro::Task<void> setPreventClose(bool value);
    QCoro::Task<void> setRoundedCorners(bool value);
    QCoro::Task<void> setTitleBarStyle(TitleBarStyle style, bool windowButtonVisibility = true);
    // Sends only the keys that are given.
    QCoro::Task<void> setBounds(std::optional<WindowPosition> position, std::optional<WindowSize> size);
    QCoro::Task<void> setMinimumSize(WindowSize size);
    QCoro::Task<void> setEffect(std::string effect, std::uint32_t tint, Brightness brightness);
    QCoro::Task<void> setAlignment();

    QCoro::Task<WindowRect> getBounds();
    QCoro::Task<WindowSize> getSize();
    QCoro::Task<bool> isVisible();
    QCoro::Task<bool> isMinimized();
    QCoro::Task<bool> isMaximized();
    QCoro::Task<bool> isFullScreen();
    QCoro::Task<bool> isAlwaysOnTop();

    void addListener(WindowListener *listener);
    void removeListener(WindowListener *listener);

private:
    QCoro::Task<void> command(std::string method, ChannelValue arguments = {});
    QCoro::Task<ChannelValue> query(std::string method);
    QCoro::Task<bool> boolQuery(std::string method);
    void dispatch(WindowEvent event);

    MethodChannel _channel;
    std::vector<WindowListener *> _listeners;
};

DesktopWindow &desktopWindow();
