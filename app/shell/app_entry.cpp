/*
 * Starts the app in a process-wide AppProcess and ends it on request. startApp() stores the host,
 * installs the preferences store and the frame scheduler, builds Bootstrap on the migration store,
 * and launches the guarded start without waiting for it. A failed start comes back through
 * showInitError(), which sets the error screen that exitOnRequest() later checks for.
 */
#include "shell/app_entry.h"

#include "common/app_info.h"
#include "common/files/app_path.h"
#include "common/files/atomic_file_preferences_store.h"
#include "common/print.h"
#include "database/database.h"
#include "database/preferences.h"
#include "shell/init_error_app.h"
#include "shell/window_frame_scheduler.h"
#include "providers/actions/system_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/global_state.h"
#include "providers/shell_services.h"
#include "providers/state/container.h"
#include "startup/error_hook.h"
#include "startup/first_frame_work.h"
#include "startup/migration.h"
#include "startup/product_start.h"
#include "velnor/velnor_bootstrap.h"

#include <QQuickWindow>

namespace {

// Members are destroyed in reverse order, so the bootstrap goes before the migration store it was
// built on.
struct AppProcess {
    AppHost host;
    std::unique_ptr<WindowFrameScheduler> frames;
    std::unique_ptr<AppMigrationStore> migrationStore;
    std::unique_ptr<Bootstrap> bootstrap;
    std::unique_ptr<InitErrorApp> errorApp;
};

// Made on first use and kept until the process exits, so the start's unawaited work can go on
// using these objects after startApp() returns.
AppProcess &process()
{
    static AppProcess app;
    return app;
}

void showInitError(std::exception_ptr error, std::string stack)
{
    AppProcess &app = process();
    auto exitAction = [exitProcess = app.host.exitProcess]() -> QCoro::Task<void> {
        co_await exitAfterInitFailure(exitProcess);
    };
    auto clearData = []() -> QCoro::Task<void> { co_await clearAppData(); };
    // Without a window this also skips showInitFailure below.
    if (!app.host.window)
        return;
    try {
        auto isDark = [brightness = app.host.platformBrightness] {
            // A host without a brightness function counts as not dark.
            return brightness && brightness() == Brightness::dark;
        };
        app.errorApp = InitErrorApp::show(*app.host.window, QString::fromStdString(errorText(error)),
                                          QString::fromStdString(stack), clearData, exitAction, isDark);
    } catch (const std::exception &failure) {
        CommonPrint::log(std::string("start-up error screen failed: ") + failure.what());
    }
    // Runs even when building the error screen threw, so the host can still show its window with
    // an exit on close.
    if (app.host.showInitFailure) {
        app.host.showInitFailure([exitAction] { startUnawaited(exitAction()); });
    }
}

// Without an application root (a host that gives none): the first-frame work
// of the start, then the account part's start (not awaited: it reports its
// own errors). A failed awaited step ends the work before the account part.
QCoro::Task<void> runFirstFrameOnly(state::ProviderContainer &container)
{
    auto attaching = attachFirstFrameWork(productFirstFrameSteps(container));
    co_await std::move(attaching);
    startUnawaited(initVelnor(container));
}

} // namespace

void startApp(AppHost host)
{
    AppProcess &app = process();
    app.host = std::move(host);
    // Nothing reads or writes preferences before this.
    AtomicFilePreferencesStore::install();
    setErrorReporter(nullptr);
    if (app.host.window) {
        app.frames = std::make_unique<WindowFrameScheduler>(*app.host.window);
        // AppProcess keeps ownership; a bare pointer is handed over.
        setFrameScheduler(app.frames.get());
    }

    StartupPlatform platform;
    platform.packageInfo = [] {
        return PackageInfo{AppInfo::productName, AppInfo::productName, VELNOR_VERSION, VELNOR_VERSION};
    };
    platform.accentColor = app.host.accentColor;
    platform.corePalette = app.host.corePalette;
    platform.platformBrightness = app.host.platformBrightness;
    platform.initWindow = app.host.initWindow;
    platform.exitProcess = app.host.exitProcess;
    app.migrationStore = std::make_unique<AppMigrationStore>(preferences(), Database::_database(), appPath());
    app.bootstrap = std::make_unique<Bootstrap>(std::move(platform), *app.migrationStore);

    StartSteps steps = productStartSteps(*app.bootstrap);
    // With a host function the fallback, and with it runFirstFrameOnly(), is not used.
    steps.runApplication = app.host.runApplication ? app.host.runApplication
                                                   : [](state::ProviderContainer &container) -> QCoro::Task<void> {
        // The first-frame work reports its own errors; the start itself succeeded.
        runAfterFrame([&container] { startUnawaited(runFirstFrameOnly(container)); });
        co_return;
    };
    steps.showInitError = showInitError;
    startUnawaited(runGuardedStart(std::move(steps)));
}

QCoro::Task<void> exitOnRequest()
{
    AppProcess &app = process();
    // Tested first, so that a failed start takes the error exit even if a container already
    // exists.
    if (app.errorApp) {
        co_await exitAfterInitFailure(app.host.exitProcess);
    } else if (globalState().hasContainer()) {
        auto exiting = globalState().container().notifier(systemActionProvider)->handleExit();
        co_await std::move(exiting);
    } else if (const auto &end = app.host.exitProcess ? app.host.exitProcess : shellServices().endProcess) {
        // Reached when there is neither an error screen nor a container; with no exit function
        // set, the request does nothing.
        end(0);
    }
}
