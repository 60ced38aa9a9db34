/*
 * Links one QWindow to the window channel in both directions. Signals and the event filter turn
 * window changes into "onEvent" messages, while handle() applies the app's commands and answers
 * its queries. Closing depends on two shared flags: _preventClose turns a close into a "close"
 * event for the app to decide on, and _closing lets the app's own close command through. The
 * window's changes come back as events even when a command caused them.
 */
#include "runner/plugins/window_plugin.h"

#include <QCloseEvent>
#include <QGuiApplication>

WindowPlugin::WindowPlugin(QWindow *window, ChannelMessenger &messenger) : _window(window), _channel("window", messenger)
{
    // Taken before the signal is connected, so the first change is compared with the window's real
    // state.
    _state = window->windowStates();
    window->installEventFilter(this);
    // The signal carries a single state; windowStates() is read instead because flags can be
    // combined, such as minimized with maximized.
    connect(window, &QWindow::windowStateChanged, this, [this](Qt::WindowState) {
        if (_window)
            onStateChanged(_window->windowStates());
    });
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) { sendEvent(visible ? "show" : "hide"); });
    connect(window, &QWindow::activeChanged, this, [this] {
        if (_window)
            sendEvent(_window->isActive() ? "focus" : "blur");
    });
    // The four signals are separate, so one move and resize can send up to four "geometryChanged"
    // events.
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, this, [this] { sendEvent("geometryChanged"); });
    // Qt emits this when the session manager asks applications to save their data, as at log-off.
    // The connection uses qApp, so the application object must exist before this plugin.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { requestTerminate(); });
    _channel.setMethodCallHandler([this](const MethodCall &call, std::shared_ptr<NativeResult> result) {
        // handle() dereferences _window without a check of its own and relies on this one.
        if (!_window) {
            result->error("no_window", "the window is gone");
            return;
        }
        handle(call, *result);
    });
}

WindowPlugin::~WindowPlugin()
{
    if (_window)
        _window->removeEventFilter(this);
}

void WindowPlugin::sendEvent(const char *name)
{
    _channel.invokeMethod("onEvent", ChannelValue::Map{{"name", ChannelValue(name)}});
}

// Compares the old and new flags and sends an event for each one that flipped. Going from
// maximized to full screen alone sends "enterFullScreen" and then "unmaximize"; adding minimized
// to maximized sends just "minimize". The exchange stores the new state first, so a repeated
// signal with the same flags sends nothing.
void WindowPlugin::onStateChanged(Qt::WindowStates state)
{
    const Qt::WindowStates before = std::exchange(_state, state);
    auto had = [&](Qt::WindowState s) { return before.testFlag(s); };
    auto has = [&](Qt::WindowState s) { return state.testFlag(s); };
    if (!had(Qt::WindowFullScreen) && has(Qt::WindowFullScreen))
        sendEvent("enterFullScreen");
    if (had(Qt::WindowFullScreen) && !has(Qt::WindowFullScreen))
        sendEvent("leaveFullScreen");
    if (!had(Qt::WindowMaximized) && has(Qt::WindowMaximized))
        sendEvent("maximize");
    if (had(Qt::WindowMaximized) && !has(Qt::WindowMaximized))
        sendEvent("unmaximize");
    if (!had(Qt::WindowMinimized) && has(Qt::WindowMinimized))
        sendEvent("minimize");
    if (had(Qt::WindowMinimized) && !has(Qt::WindowMinimized))
        sendEvent("restore");
}

bool WindowPlugin::eventFilter(QObject *watched, QEvent *event)
{
    // Ignoring the event refuses the close, and returning true keeps it from the window. The app
    // gets a "close" event instead and can hide the window or send the "close" command.
    if (watched == _window && event->type() == QEvent::Close && _preventClose && !_closing) {
        event->ignore();
        sendEvent("close");
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void WindowPlugin::setFlag(Qt::WindowType flag, bool on)
{
    // Leaves early when nothing would change, which spares a visible window the needless flag
    // change and second show().
    if (_window->flags().testFlag(flag) == on)
        return;
    // Read before the change, so that a window that was hidden stays hidden.
    const bool visible = _window->isVisible();
    _window->setFlag(flag, on);
    if (visible)
        _window->show(); // a flag change may unmap the window
}

void WindowPlugin::handle(const MethodCall &call, NativeResult &result)
{
    QWindow &window = *_window;
    const std::string &method = call.method;
    const ChannelValue &arguments = call.arguments;
    // A missing or non-boolean "value" counts as false, so such a call switches the option off.
    const bool value = arguments["value"].toBool().value_or(false);
    // Accepted without effect: the empty branch falls through to the success answer at the end
    // rather than to notImplemented.
    if (method == "ensureInitialized" || method == "setRoundedCorners" || method == "setEffect") {
    } else if (method == "show") {
        // Clears just the minimized flag, so a window that was maximized before it was minimized
        // comes back maximized.
        if (window.windowStates().testFlag(Qt::WindowMinimized))
            window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
        window.show();
        if (!arguments["inactive"].toBool().value_or(false))
            window.requestActivate();
    } else if (method == "hide") {
        window.hide();
    } else if (method == "focus") {
        window.raise();
        window.requestActivate();
    } else if (method == "close") {
        // close() delivers its event to eventFilter() before it returns. Without the flag, a
        // window with _preventClose set would refuse the app's own command and report "close"
        // again. It is reset at once so that a later close by the user is held back as before.
        _closing = true;
        window.close();
        _closing = false;
    } else if (method == "minimize") {
        window.showMinimized();
    } else if (method == "maximize") {
        window.showMaximized();
    } else if (method == "unmaximize") {
        window.showNormal();
    } else if (method == "startDragging") {
        window.startSystemMove();
    } else if (method == "setFullScreen") {
        if (value)
            window.showFullScreen();
        else
            window.showNormal();
    } else if (method == "setAlwaysOnTop") {
        setFlag(Qt::WindowStaysOnTopHint, value);
    } else if (method == "setSkipTaskbar") {
        // A tool window has no taskbar button; changed while hidden, it never flickers.
        setFlag(Qt::Tool, value);
    } else if (method == "setPreventClose") {
        _preventClose = value;
    } else if (method == "setTitleBarStyle") {
        const std::string *style = arguments["style"].toString();
        // A missing style, or one other than "hidden", brings the system title bar back.
        setFlag(Qt::FramelessWindowHint, style && *style == "hidden");
    } else if (method == "setBounds") {
        const auto x = arguments["x"].toDouble(), y = arguments["y"].toDouble();
        const auto width = arguments["width"].toDouble(), height = arguments["height"].toDouble();
        // Position and size are each applied only as a full pair: x without y leaves the window
        // where it is, yet width and height in the same call still take effect.
        if (x && y)
            window.setPosition(qRound(*x), qRound(*y));
        if (width && height)
            window.resize(qRound(*width), qRound(*height));
    } else if (method == "setMinimumSize") {
        // A missing dimension becomes 0, which sets no minimum in that direction.
        window.setMinimumSize(QSize(qRound(arguments["width"].toDouble().value_or(0)),
                                    qRound(arguments["height"].toDouble().value_or(0))));
    } else if (method == "getBounds") {
        // geometry() excludes the window frame, as setPosition() and resize() do, so these values
        // can be passed back to "setBounds" without the window drifting.
        const QRect frame = window.geometry();
        result.success(ChannelValue::Map{{"x", double(frame.x())},
                                         {"y", double(frame.y())},
                                         {"width", double(frame.width())},
                                         {"height", double(frame.height())}});
        return;
    } else if (method == "isVisible") {
        result.success(window.isVisible());
        return;
    } else if (method == "isMinimized") {
        result.success(window.windowStates().testFlag(Qt::WindowMinimized));
        return;
    } else if (method == "isMaximized") {
        result.success(window.windowStates().testFlag(Qt::WindowMaximized));
        return;
    } else if (method == "isFullScreen") {
        result.success(window.windowStates().testFlag(Qt::WindowFullScreen));
        return;
    } else if (method == "isAlwaysOnTop") {
        result.success(window.flags().testFlag(Qt::WindowStaysOnTopHint));
        return;
    } else {
        result.notImplemented();
        return;
    }
    // Reached by commands only; queries and unknown methods have answered and returned above, so a
    // call is not answered twice.
    result.success();
}
