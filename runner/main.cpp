// VelnorVPN: reads the command line, runs the stale-proxy clean-up when
// asked, hands the launch over to a running instance, else creates the host
// window hidden and runs the app's entry point in it.
#include "color/color_scheme.h"
#include "common/app_info.h"
#include "common/heap_trim.h"
#include "models/theme_props.h"
#include "startup/runner_arguments.h"
#include "plugins/desktop_services.h"
#include "plugins/links/app_links.h"
#include "plugins/window/window.h"
#include "platform/runner_start.h"
#include "platform/system_theme.h"
#include "runner/plugins/app_link_plugin.h"
#include "runner/plugins/proxy_plugin.h"
#include "runner/plugins/qt_display_service.h"
#include "runner/plugins/tray_plugin.h"
#include "runner/plugins/wifi_ssid_plugin.h"
#include "runner/plugins/window_plugin.h"
#include "providers/shell_services.h"
#include "root/root_app.h"
#include "runner_plugins.h"
#include "shell/app_entry.h"
#include "shell/system_brightness.h"
#include "shell/termination_watch.h"
#include "startup/error_hook.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// Themes the title bar again when the window manager's colours change (as
// they do when the system switches between light and dark apps).
class AppsThemeFollower : public QAbstractNativeEventFilter {
public:
    explicit AppsThemeFollower(QWindow &window) : _window(window) {}
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType == "windows_generic_MSG" && platform::isTitleBarThemeMessage(message))
            platform::updateTitleBarTheme(_window.winId());
        return false;
    }

private:
    QWindow &_window;
};

void exitProcess(int code)
{
    std::fflush(nullptr);
    std::exit(code);
}

} // namespace

int main(int argc, char *argv[])
{
    const std::vector<std::string> arguments = readCommandLineArguments(argc, argv);
    if (wantsStaleProxyCleanUp(arguments))
        return ProxyPluginClearStaleProxy() ? 0 : 1;

    if (const RunningWindow running = WindowPluginFindRunningWindow()) {
        SendAppLink(running, arguments);
        WindowPluginActivateWindow(running);
        return 0;
    }

    // The default theme's colour schemes are built meanwhile on a worker.
    prewarmSeededColorSchemes(static_cast<std::uint32_t>(defaultPrimaryColor));
    prewarmKitColorScheme();

    // Windows: the parent's console for the output, and COM on this thread.
    platform::attachConsole();
    const platform::ComApartment comApartment;

    QApplication app(argc, argv);
    // The app ends the process itself at the end of its exit sequence: the
    // window's close is one of that sequence's steps, and the core is closed
    // after it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setApplicationName(QString::fromUtf8(AppInfo::productName));
    QGuiApplication::setOrganizationName(QString::fromUtf8(AppInfo::companyName));
    // The root's QML is read meanwhile on the engine's loader thread; its
    // types load the app's fonts here.
    auto rootLoad = std::make_unique<ApplicationRootLoad>();

    // The host window: created hidden; the app shows it after its first frame.
    QQuickWindow window;
    window.setTitle(QString::fromUtf8(AppInfo::productName));
    window.setGeometry(10, 10, 1280, 720);
    window.create();
    if (!window.handle())
        return 1;
    platform::applyProgramIcon(window.winId());
    platform::updateTitleBarTheme(window.winId());
    AppsThemeFollower themeFollower(window);
    app.installNativeEventFilter(&themeFollower);
    // Ctrl+C, the session's end and a closed terminal run the app's exit
    // sequence, as the tray's Exit does: the system proxy is not left behind.
    TerminationWatch terminations([] { return exitOnRequest(); });
    app.installNativeEventFilter(&terminations);

    // The native sides of the plug-in channels, on this window.
    WindowPlugin windowPlugin(&window);
    TrayPlugin trayPlugin;
    ProxyPlugin proxyPlugin;
    WifiSsidPlugin wifiSsidPlugin;
    // Later launches hand their links over here and bring the window up;
    // this launch's own link waits for the app's first listener.
    AppLinkPlugin appLinkPlugin([&windowPlugin] { windowPlugin.activate(); });
    if (const std::optional<std::string> link = launchAppLink(arguments))
        appLinks().setInitialLink(QString::fromStdString(*link));

    QtDisplayService displays;
    desktopWindow().displays = &displays;
    Window windowService(desktopWindow(), &displays);
    windowService.windowScale = [&window] { return window.devicePixelRatio(); };
    installDesktopServices(&windowService);
    shellServices().platformBrightness = systemBrightness;

    AppHost host;
    host.window = &window;
    // An end before the root runs (another instance owns the data) stops the
    // engine's loader thread first.
    host.exitProcess = [&rootLoad](int code) {
        rootLoad.reset();
        exitProcess(code);
    };
    host.platformBrightness = systemBrightness;
    host.accentColor = [] { return platform::systemAccentColor(); };
    // The desktop systems keep an accent colour but no tonal palette: the
    // plug-in's "getCorePalette" answers null, and the seeds come from the accent.
    host.corePalette = [] { return Json(); };
    host.initWindow = [&windowService](WindowProps props) { return windowService.init(std::move(props)); };
    host.showInitFailure = [&windowService](std::function<void()> exitAction) {
        startUnawaited(windowService.showInitFailure(std::move(exitAction)));
    };
    // The application root, once the state container exists.
    std::unique_ptr<ApplicationRootRun> root;
    host.runApplication = [&root, &window, &rootLoad](state::ProviderContainer &) -> QCoro::Task<void> {
        root = runApplicationRoot(window, std::move(rootLoad));
        co_return;
    };
    startApp(std::move(host));
    // Start-up's peak (the profile's parse among it) is over by then.
    HeapTrim::returnFreeMemorySoon(std::chrono::seconds(5));
    const int code = app.exec();
    root.reset();
    return code;
}
