// VelnorVPN: reads the command line, runs the stale-proxy clean-up when
// asked, hands the launch over to a running instance, else creates the host
// window hidden and runs the app's entry point in it.
#include "common/app_info.h"
#include "common/print.h"
#include "startup/runner_arguments.h"
#include "runner_plugins.h"
#include "shell/app_entry.h"
#include "ui/text/app_fonts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickWindow>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

namespace {

Brightness platformBrightness()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? Brightness::dark : Brightness::light;
}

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

    // MERGE(desktop): console attach, COM apartment and the dark title bar
    // are the platform's start steps of the host window.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QString::fromUtf8(AppInfo::productName));
    QGuiApplication::setOrganizationName(QString::fromUtf8(AppInfo::companyName));
    AppFonts::load();

    // The host window: created hidden; the app shows it after its first frame.
    QQuickWindow window;
    window.setTitle(QString::fromUtf8(AppInfo::productName));
    window.setGeometry(10, 10, 1280, 720);
    window.create();
    if (!window.handle())
        return 1;

    AppHost host;
    host.window = &window;
    host.exitProcess = exitProcess;
    host.platformBrightness = platformBrightness;
    // MERGE(desktop): Window::showInitFailure of the window service replaces
    // this stand-in.
    host.showInitFailure = [&window](std::function<void()> exitAction) {
        QObject::connect(&window, &QWindow::visibleChanged, &window, [exitAction](bool visible) {
            if (!visible)
                exitAction();
        });
        if (window.isVisible())
            return;
        window.resize(680, 580);
        if (QScreen *screen = window.screen())
            window.setPosition(screen->availableGeometry().center() - QPoint(340, 290));
        window.show();
        window.requestActivate();
    };
    startApp(std::move(host));
    return app.exec();
}
