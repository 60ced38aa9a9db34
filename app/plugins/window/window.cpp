/*
 * Drives the main window through DesktopWindow, one awaited step after another. At start-up init
 * prepares the platform window, sizes it and then places it, either where the saved geometry says
 * or centred. Later show and hide run as whole operations in one queue, so their steps do not mix.
 * captureNormalGeometry produces the values that restoredWindowPosition reads back at a later
 * start, with the scale they were measured in. When start-up fails, showInitFailure does a shorter
 * set-up of its own and ties closing the window to the exit callback.
 */
#include "plugins/window/window.h"

#include "common/print.h"
#include "plugins/links/protocol.h"

#include <cmath>
#include <utility>

// Each axis is limited by itself: a 1024 by 600 display gives 440 by 540, since 0.9 * 600 is 540
// while 0.9 * 1024 is well above 440.
WindowSize fittedWindowSize(WindowSize display)
{
    auto fit = [](double wanted, double side) {
        const double share = kWindowScreenShare * side;
        // std::min(wanted, NaN) would give `wanted` and hide the bad display size, so NaN is
        // passed on explicitly.
        return std::isnan(share) ? share : std::min(wanted, share);
    };
    return {fit(kDefaultWindowSize.width, display.width), fit(kDefaultWindowSize.height, display.height)};
}

// Compares in physical pixels, because the saved position and the displays may use different
// scales. A left of 100 saved at scale 2 is 200 physical, which at a current scale of 1.25 comes
// back as 160.
std::optional<WindowPosition> restoredWindowPosition(const WindowProps &props, const std::vector<DisplayInfo> &displays,
                                                     double currentScale)
{
    if (!props.left || !props.top)
        return std::nullopt;
    // With no saved scale the current one is used, and the position comes back unchanged.
    const double s = props.scale.value_or(currentScale);
    const WindowSize size = WindowPropsExt::size(props);
    const WindowPosition topLeft{*props.left * s, *props.top * s};
    const WindowPosition bottomRight{topLeft.x + size.width * s, topLeft.y + size.height * s};
    for (const auto &display : displays) {
        if (!display.visiblePosition)
            continue;
        // Logical units become physical by the display's own factor: 1920 by 1080 at 1.5 covers
        // 2880 by 1620. No factor counts as 1.
        const double factor = display.scaleFactor.value_or(1);
        const double left = display.visiblePosition->x * factor, top = display.visiblePosition->y * factor;
        const double right = left + display.size.width * factor, bottom = top + display.size.height * factor;
        auto contains = [&](WindowPosition p) { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; };
        if (contains(topLeft) || contains(bottomRight))
            return WindowPosition{topLeft.x / currentScale, topLeft.y / currentScale};
    }
    return std::nullopt;
}

Window::Window(DesktopWindow &window, DisplayService *displays)
    : registerScheme([](const QString &scheme) { protocol().registerScheme(scheme); }), _window(window),
      _displays(displays)
{
}

// Falls back to 440 by 600 when there is no display service or it throws, so a display failure
// does not stop init.
WindowSize Window::_defaultSize()
{
    try {
        if (!_displays)
            return kDefaultWindowSize;
        const DisplayInfo primary = _displays->primaryDisplay();
        return fittedWindowSize(primary.visibleSize.value_or(primary.size));
    } catch (const std::exception &) {
        return kDefaultWindowSize;
    }
}

QCoro::Task<void> Window::init(WindowProps props)
{
    if (registerScheme)
        for (const char *scheme : {"clash", "clashmeta", "quillex"})
            registerScheme(QString::fromLatin1(scheme));
    // The order matters from here. `_initialized` must be set before _windowPosition, which
    // otherwise returns at once, and the size must be set before the position, since centring
    // reads the current size. A step that fails ends init and leaves out those after it.
    co_await _window.ensureInitialized();
    _initialized = true;
    co_await _window.setTitleBarStyle(TitleBarStyle::hidden, true);
    // value_or evaluates its argument first, so the display service is asked even when a saved
    // size wins.
    const WindowSize size = WindowPropsExt::savedSize(props).value_or(_defaultSize());
    co_await _window.setBounds(std::nullopt, size);
    co_await _window.setMinimumSize(kMinimumWindowSize);
    co_await _windowPosition(props);
    co_await _window.setPreventClose(true);
}

QCoro::Task<void> Window::_windowPosition(WindowProps props)
{
    if (!_initialized)
        co_return;
    std::optional<WindowPosition> position;
    // Needs both coordinates and a display service. Everything else, including a position no
    // display holds any more, is centred by setAlignment, which uses DesktopWindow's own
    // `displays` pointer, not `_displays`.
    if (props.left && props.top && _displays)
        position = restoredWindowPosition(props, _displays->allDisplays(), windowScale ? windowScale() : 1.0);
    if (position)
        co_await _window.setBounds(position, std::nullopt);
    else
        co_await _window.setAlignment();
}

QCoro::Task<void> Window::enqueue(std::function<QCoro::Task<void>()> operation)
{
    co_await _visibility.run<void>(std::move(operation));
}

QCoro::Task<void> Window::show()
{
    // The lambda is a coroutine that reaches `this` through its closure, so the closure must live
    // until the last step is done.
    auto operation = [this]() -> QCoro::Task<void> {
        co_await _window.show();
        co_await _window.focus();
        co_await _window.setSkipTaskbar(false);
    };
    co_await enqueue(std::move(operation));
}

QCoro::Task<void> Window::hide()
{
    auto operation = [this]() -> QCoro::Task<void> {
        // Asked when the operation's turn comes, not when hide is called, so it sees the tray as
        // it is by then.
        if (trayShown && !trayShown()) {
            co_await _window.minimize();
            co_return;
        }
        co_await _window.hide();
        co_await _window.setSkipTaskbar(true);
    };
    co_await enqueue(std::move(operation));
}

QCoro::Task<void> Window::close() { co_await _window.close(); }

QCoro::Task<std::optional<WindowProps>> Window::captureNormalGeometry(WindowProps current)
{
    // All three questions are sent before the first wait, so the answers describe nearly the same
    // moment. In any of these states the bounds are not the normal ones, and nothing is captured.
    auto maximized = _window.isMaximized();
    auto fullScreen = _window.isFullScreen();
    auto minimized = _window.isMinimized();
    const bool isMaximized = co_await std::move(maximized);
    const bool isFullScreen = co_await std::move(fullScreen);
    const bool isMinimized = co_await std::move(minimized);
    if (isMaximized || isFullScreen || isMinimized)
        co_return std::nullopt;
    const WindowRect bounds = co_await _window.getBounds();
    const double width = bounds.width(), height = bounds.height();
    // The finite checks are needed beside the sign checks, because NaN <= 0 is false.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        co_return std::nullopt;
    WindowProps result = current;
    result.width = width;
    result.height = height;
    // Left, top and scale change together, as the position means nothing without its scale.
    // Otherwise the old three stay and only the size is new.
    if (std::isfinite(bounds.left) && std::isfinite(bounds.top) && _initialized) {
        result.left = bounds.left;
        result.top = bounds.top;
        result.scale = windowScale ? windowScale() : 1.0;
    }
    co_return result;
}

QCoro::Task<bool> Window::setBlur(Brightness brightness, bool enabled, std::uint32_t tint)
{
    (void)enabled; // no blur is ever switched on
    // 0.5 * 255 is 127.5, which lround takes to 128. The tint's own alpha is replaced: 0xFF112233
    // becomes 0x80112233.
    const auto alpha = static_cast<std::uint32_t>(std::lround(kSidebarBlurOpacity * 255));
    auto call = _window.setEffect("none", (tint & 0x00FFFFFFu) | (alpha << 24), brightness);
    co_await std::move(call);
    co_return false;
}

namespace {
class InitFailureListener : public WindowListener {
public:
    explicit InitFailureListener(std::function<void()> exit) : _exit(std::move(exit)) {}
    // The close button and Alt+F4 (the close is held back, so they arrive as
    // a close event) end the app as the system's terminate request does.
    void onWindowClose() override { runExit(); }
    void onWindowShouldTerminate() override { runExit(); }

private:
    // The callback is taken out before it runs, so a close event raised during the exit finds
    // nothing to call.
    void runExit()
    {
        // Once: a close and a terminate request may both arrive.
        if (auto done = std::exchange(_exit, nullptr))
            done();
    }

    std::function<void()> _exit;
};
} // namespace

QCoro::Task<void> Window::showInitFailure(std::function<void()> exitAfterFailure)
{
    try {
        // Registered before the first wait, so a close during the set-up is already heard. A
        // second call keeps the first listener and its callback; the new callback is not used.
        if (!_failureListener) {
            _failureListener = std::make_unique<InitFailureListener>(std::move(exitAfterFailure));
            _window.addListener(_failureListener.get());
        }
        co_await _window.ensureInitialized();
        co_await _window.setPreventClose(true);
        co_await _window.setTitleBarStyle(TitleBarStyle::normal, true);
        // A window already on screen keeps its size and place.
        if (co_await _window.isVisible())
            co_return;
        co_await _window.setBounds(std::nullopt, kInitFailureWindowSize);
        co_await _window.setAlignment();
        co_await _window.show();
        co_await _window.focus();
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("show init failure window failed ") + error.what());
    }
}
