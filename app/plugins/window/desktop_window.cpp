/*
 * Speaks to the platform's window through one method channel, in both directions. Outgoing calls
 * go through command when the answer does not matter, through query when a value must come back,
 * and through boolQuery when that value must be a bool. Incoming "onEvent" calls are decoded in
 * the constructor's handler and passed by dispatch to the registered listeners, in the order they
 * were added. Centring joins the two kinds of call: it asks for the present size, works out a
 * position from the displays, then sends that position.
 */
#include "plugins/window/desktop_window.h"

#include <algorithm>

// Half of the space left over goes on each side. A 440 by 600 window on a visible area of 1920 by
// 1040 at (0, 0) lands at (740, 220). A window wider than the area gets a negative offset: 440 in
// 400 starts 20 to the left of the origin.
WindowPosition calcWindowPosition(DisplayService &displays, WindowSize size)
{
    const DisplayInfo primary = displays.primaryDisplay();
    const std::vector<DisplayInfo> all = displays.allDisplays();
    const WindowPosition cursor = displays.cursorScreenPoint();
    // Points at `primary` or into `all`, so both locals must live, and `all` must not change,
    // until the position is worked out.
    const DisplayInfo *chosen = &primary;
    for (const auto &display : all) {
        // Without an origin the cursor cannot be tested against the display, so it can be chosen
        // only as the primary fallback.
        if (!display.visiblePosition)
            continue;
        const auto &origin = *display.visiblePosition;
        // The ranges leave out the far edge. With two displays 1920 wide side by side, a cursor at
        // x = 1920 belongs to the second one alone.
        if (cursor.x >= origin.x && cursor.x < origin.x + display.size.width && cursor.y >= origin.y &&
            cursor.y < origin.y + display.size.height) {
            chosen = &display;
            break;
        }
    }
    const WindowSize area = chosen->visibleSize.value_or(chosen->size);
    // A primary display that reports no origin is taken to start at (0, 0).
    const WindowPosition origin = chosen->visiblePosition.value_or(WindowPosition{});
    return {origin.x + (area.width - size.width) / 2, origin.y + (area.height - size.height) / 2};
}

DesktopWindow::DesktopWindow(ChannelMessenger &messenger) : _channel("window", messenger)
{
    _channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<ChannelValue> {
        // The handler is a coroutine, so this exception is carried by the task it returns rather
        // than thrown at the caller.
        if (call.method != "onEvent")
            throw MissingPluginException(call.method + " is not an event");
        const ChannelValue &name = call.arguments["name"];
        // A name that is not a string or matches no WindowEvent is dropped, and the call is still
        // answered normally.
        if (const std::string *text = name.toString())
            if (auto event = enumFromWireName<WindowEvent>(*text))
                dispatch(*event);
        co_return ChannelValue();
    });
}

void DesktopWindow::dispatch(WindowEvent event)
{
    // Walks a copy, because a listener may add or remove listeners while it is called, which would
    // invalidate iterators into `_listeners`. One added during an event first hears the next
    // event.
    const std::vector<WindowListener *> listeners = _listeners;
    for (WindowListener *listener : listeners) {
        if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
            continue; // removed by an earlier listener of this event
        // There is no default case: an enumerator added to WindowEvent needs a line here, or its
        // event reaches nobody.
        switch (event) {
        case WindowEvent::close: listener->onWindowClose(); break;
        case WindowEvent::focus: listener->onWindowFocus(); break;
        case WindowEvent::blur: listener->onWindowBlur(); break;
        case WindowEvent::show: listener->onWindowShow(); break;
        case WindowEvent::hide: listener->onWindowHide(); break;
        case WindowEvent::maximize: listener->onWindowMaximize(); break;
        case WindowEvent::unmaximize: listener->onWindowUnmaximize(); break;
        case WindowEvent::minimize: listener->onWindowMinimize(); break;
        case WindowEvent::restore: listener->onWindowRestore(); break;
        case WindowEvent::geometryChanged: listener->onWindowGeometryChanged(); break;
        case WindowEvent::enterFullScreen: listener->onWindowEnterFullScreen(); break;
        case WindowEvent::leaveFullScreen: listener->onWindowLeaveFullScreen(); break;
        case WindowEvent::shouldTerminate: listener->onWindowShouldTerminate(); break;
        case WindowEvent::activate: listener->onWindowActivate(); break;
        }
    }
}

// The pointer is not owned, so a listener has to be removed before it is destroyed. One added
// twice is called twice for each event.
void DesktopWindow::addListener(WindowListener *listener) { _listeners.push_back(listener); }

void DesktopWindow::removeListener(WindowListener *listener)
{
    // Takes out every entry of the listener, duplicates too; an unknown pointer changes nothing.
    _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
}

// Takes its parameters by value so that they live in the coroutine while it waits. The answer is
// thrown away, but a failed call still fails the returned task.
QCoro::Task<void> DesktopWindow::command(std::string method, ChannelValue arguments)
{
    auto call = _channel.invokeMethod(std::move(method), std::move(arguments));
    co_await std::move(call);
}

QCoro::Task<ChannelValue> DesktopWindow::query(std::string method)
{
    // `method` is copied here, not moved, because the error text below needs it after the wait.
    auto call = _channel.invokeMethod(method);
    ChannelValue answer = co_await std::move(call);
    if (answer.isNull())
        throw PlatformException("bad_result", method + " answered null");
    co_return answer;
}

// Builds on query, so a null answer has already failed there; what is left to catch is an answer
// that toBool cannot turn into a bool.
QCoro::Task<bool> DesktopWindow::boolQuery(std::string method)
{
    auto call = query(method);
    const ChannelValue answer = co_await std::move(call);
    if (auto value = answer.toBool())
        co_return *value;
    throw PlatformException("bad_result", method + " answered " + answer.debugText());
}

namespace {
ChannelValue valueMap(bool value) { return ChannelValue::Map{{"value", value}}; }
} // namespace

// These wrappers are not coroutines themselves: they hand on the task of command. QCoro tasks
// start at once, so the call is under way before anyone awaits it.
QCoro::Task<void> DesktopWindow::ensureInitialized() { return command("ensureInitialized"); }
QCoro::Task<void> DesktopWindow::show() { return command("show", ChannelValue::Map{{"inactive", false}}); }
QCoro::Task<void> DesktopWindow::hide() { return command("hide"); }
QCoro::Task<void> DesktopWindow::focus() { return command("focus"); }
QCoro::Task<void> DesktopWindow::close() { return command("close"); }
QCoro::Task<void> DesktopWindow::minimize() { return command("minimize"); }
QCoro::Task<void> DesktopWindow::maximize() { return command("maximize"); }
QCoro::Task<void> DesktopWindow::unmaximize() { return command("unmaximize"); }
QCoro::Task<void> DesktopWindow::startDragging() { return command("startDragging"); }
QCoro::Task<void> DesktopWindow::setFullScreen(bool value) { return command("setFullScreen", valueMap(value)); }
QCoro::Task<void> DesktopWindow::setAlwaysOnTop(bool value) { return command("setAlwaysOnTop", valueMap(value)); }
QCoro::Task<void> DesktopWindow::setSkipTaskbar(bool value) { return command("setSkipTaskbar", valueMap(value)); }
QCoro::Task<void> DesktopWindow::setPreventClose(bool value) { return command("setPreventClose", valueMap(value)); }
QCoro::Task<void> DesktopWindow::setRoundedCorners(bool value)
{
    return command("setRoundedCorners", valueMap(value));
}

QCoro::Task<void> DesktopWindow::setTitleBarStyle(TitleBarStyle style, bool windowButtonVisibility)
{
    return command("setTitleBarStyle", ChannelValue::Map{{"style", style == TitleBarStyle::hidden ? "hidden" : "normal"},
                                                         {"windowButtonVisibility", windowButtonVisibility}});
}

// A missing argument leaves its two keys out, which lets Window set the size and the position in
// separate calls.
QCoro::Task<void> DesktopWindow::setBounds(std::optional<WindowPosition> position, std::optional<WindowSize> size)
{
    ChannelValue::Map arguments;
    if (position) {
        arguments["x"] = position->x;
        arguments["y"] = position->y;
    }
    if (size) {
        arguments["width"] = size->width;
        arguments["height"] = size->height;
    }
    return command("setBounds", std::move(arguments));
}

QCoro::Task<void> DesktopWindow::setMinimumSize(WindowSize size)
{
    return command("setMinimumSize", ChannelValue::Map{{"width", size.width}, {"height", size.height}});
}

QCoro::Task<void> DesktopWindow::setEffect(std::string effect, std::uint32_t tint, Brightness brightness)
{
    // The tint is widened to 64 bits because a high alpha does not fit a signed 32-bit number:
    // 0x80FFFFFF is 2164260735, above 2147483647.
    return command("setEffect", ChannelValue::Map{{"effect", std::move(effect)},
                                                  {"tint", static_cast<std::int64_t>(tint)},
                                                  {"brightness", std::string(enumName(brightness))}});
}

// Centres the window at the size it has now, so a new size must be set before this is called. Only
// the position is sent back. `displays` is used again after the wait and must still be valid then.
QCoro::Task<void> DesktopWindow::setAlignment()
{
    if (!displays)
        throw PlatformException("no_displays", "no display service");
    auto sizeQuery = getSize();
    const WindowSize size = co_await std::move(sizeQuery);
    auto move = setBounds(calcWindowPosition(*displays, size), std::nullopt);
    co_await std::move(move);
}

// Turns the origin and size of the answer into edges: x 100, y 50, width 440, height 600 become
// left 100, top 50, right 540, bottom 650.
QCoro::Task<WindowRect> DesktopWindow::getBounds()
{
    auto call = query("getBounds");
    const ChannelValue answer = co_await std::move(call);
    // A key that is missing or not a number fails the whole query and is named in the error; no
    // zero is put in its place.
    auto number = [&](const char *key) {
        if (auto value = answer[key].toDouble())
            return *value;
        throw PlatformException("bad_result", std::string("getBounds answered without ") + key);
    };
    const double x = number("x"), y = number("y");
    co_return WindowRect{x, y, x + number("width"), y + number("height")};
}

QCoro::Task<WindowSize> DesktopWindow::getSize()
{
    auto call = getBounds();
    const WindowRect rect = co_await std::move(call);
    co_return WindowSize{rect.width(), rect.height()};
}

QCoro::Task<bool> DesktopWindow::isVisible() { return boolQuery("isVisible"); }
QCoro::Task<bool> DesktopWindow::isMinimized() { return boolQuery("isMinimized"); }
QCoro::Task<bool> DesktopWindow::isMaximized() { return boolQuery("isMaximized"); }
QCoro::Task<bool> DesktopWindow::isFullScreen() { return boolQuery("isFullScreen"); }
QCoro::Task<bool> DesktopWindow::isAlwaysOnTop() { return boolQuery("isAlwaysOnTop"); }

DesktopWindow &desktopWindow()
{
    // Built at the first call and shared from then on, so the channel's handler is not set before
    // something asks for the window.
    static DesktopWindow window;
    return window;
}
