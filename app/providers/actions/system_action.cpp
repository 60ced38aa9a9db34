/*
 * Runs the app's exit as one shared sequence and carries smaller desktop actions such as hiding
 * the window, saving with its geometry, feeding the tray and flipping settings. handleClose()
 * either hides the window or goes on to handleExit(), which hands cleanup, window, core and
 * process end to a SystemExitCoordinator that is created once and kept. The coordinator runs these
 * steps one after another, remembers the first failure and gives it to the callers waiting on the
 * same Shared record. Desktop services come from shellServices() as pointers that may be null, and
 * a null one is skipped.
 */
#include "providers/actions/system_action.h"

#include "common/local_address.h"
#include "database/preferences.h"
#include "plugins/system/helper_elevation.h"
#include "common/print.h"
#include "core/desktop/core_lifecycle.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/proxy_state.h"
#include "providers/shell_services.h"
#include "providers/shell_state.h"

#include <optional>
#include <utility>

namespace {

// Awaits a step; its failure is kept in `first` when none was kept before.
QCoro::Task<void> runStep(SystemExitCoordinator::Step step, std::exception_ptr *first)
{
    try {
        // The call sits inside the try as well, so a step that throws before it returns a task is
        // caught like one that fails while awaited.
        auto running = step();
        co_await std::move(running);
    } catch (...) {
        if (!*first)
            *first = std::current_exception();
    }
}

// Takes the task by value, so the coroutine's own frame keeps it alive when the caller drops the
// result, as the watchdog does.
QCoro::Task<void> ignoringFailure(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

// ---------------------------------------------------------------- SystemExitCoordinator

SystemExitCoordinator::SystemExitCoordinator(Clock &clock, std::chrono::milliseconds timeout, Step closeWindow,
                                             Step closeCore, Step exitApplication)
    : _clock(clock), _timeout(timeout), _closeWindow(std::move(closeWindow)), _closeCore(std::move(closeCore)),
      _exitApplication(std::move(exitApplication))
{
}

// The run and the watchdog hold their own copies of this flag and test it before they touch the
// coordinator again.
SystemExitCoordinator::~SystemExitCoordinator() { *_alive = false; }

QCoro::Task<void> SystemExitCoordinator::awaitShared(std::shared_ptr<Shared> shared)
{
    // The by-value pointer keeps the record alive through the wait, even if the coordinator is
    // destroyed meanwhile.
    co_await shared->done.wait();
    if (shared->error)
        std::rethrow_exception(shared->error);
}

QCoro::Task<void> SystemExitCoordinator::exit(Step cleanup)
{
    // Only the first caller's cleanup is used; a later one is dropped and its caller just waits.
    // The record is stored before _run() starts, because _run() reads it at once and a step that
    // calls exit() again must find it.
    if (!_runFuture) {
        _runFuture = std::make_shared<Shared>();
        _run(this, _alive, std::move(cleanup));
    }
    auto shared = _runFuture;
    co_await awaitShared(std::move(shared));
}

QCoro::Task<void> SystemExitCoordinator::_run(SystemExitCoordinator *self, std::shared_ptr<bool> alive, Step cleanup)
{
    // A local copy, so the waiters can still be released at the end when the coordinator is gone.
    const std::shared_ptr<Shared> shared = self->_runFuture;
    std::exception_ptr first;
    // A hanging step cannot hold the app: the process ends when the watchdog fires.
    self->_watchdog = self->_clock.singleShot(self->_timeout, [self, alive] {
        if (*alive)
            ignoringFailure(self->_exitApplicationOnce());
    });
    // Copied into the coroutine's frame, so the loop does not read the members after a wait.
    const Step steps[] = {std::move(cleanup), self->_closeWindow, self->_closeCore};
    for (const Step &step : steps) {
        co_await runStep(step, &first);
        if (!*alive)
            break;
    }
    if (*alive) {
        self->_watchdog.reset();
        // If the watchdog fired while a step hung and that step ends later, this joins the ending
        // already under way instead of starting a second one.
        co_await runStep([self] { return self->_exitApplicationOnce(); }, &first);
    }
    // The error is set before the completion, since awaitShared() looks at it as soon as it wakes.
    // This also runs after an early break, so no caller is left waiting.
    shared->error = first;
    shared->done.complete();
}

QCoro::Task<void> SystemExitCoordinator::_exitApplicationOnce()
{
    if (!_exitFuture) {
        _exitFuture = std::make_shared<Shared>();
        // The lambda captures nothing and takes its data as parameters: these are copied into the
        // coroutine's frame, while captures would die with the temporary lambda at the end of this
        // statement.
        [](Step exitApplication, std::shared_ptr<Shared> shared) -> QCoro::Task<void> {
            try {
                auto ending = exitApplication();
                co_await std::move(ending);
            } catch (...) {
                shared->error = std::current_exception();
            }
            shared->done.complete();
        }(_exitApplication, _exitFuture);
    }
    auto shared = _exitFuture;
    co_await awaitShared(std::move(shared));
}

// ---------------------------------------------------------------- SystemAction

QCoro::Task<void> SystemAction::handleClose(bool allowExit)
{
    auto self = keepAlive(this);
    const bool minimizeOnExit = ref().read(appSettingProvider, [](const AppSettingProps &a) { return a.minimizeOnExit; });
    // Only minimizeOnExit off together with allowExit true reaches the exit below; the other three
    // combinations hide the window.
    if (minimizeOnExit || !allowExit) {
        co_await _savePreferencesSafely();
        auto goingBack = System::back();
        co_await std::move(goingBack);
        if (WindowService *window = shellServices().window)
            co_await window->hide();
        co_return;
    }
    auto exiting = handleExit();
    co_await std::move(exiting);
}

QCoro::Task<void> SystemAction::handleExit(bool savePreferences)
{
    auto self = keepAlive(this);
    if (!_exitCoordinator) {
        // The coordinator belongs to this action, so its steps may call it.
        _exitCoordinator = std::make_unique<SystemExitCoordinator>(
            ref().container().clock(), exitTimeout, [this] { return closeWindow(); }, [this] { return closeCore(); },
            [this] { return exitApplication(); });
    }
    // On a second call while the app is exiting, the coordinator ignores this new cleanup, so the
    // savePreferences value of the first call decides.
    auto exiting = _exitCoordinator->exit([this, savePreferences] { return cleanupExitResources(savePreferences); });
    co_await std::move(exiting);
}

QCoro::Task<void> SystemAction::cleanupExitResources(bool savePreferences)
{
    auto self = keepAlive(this);
    std::optional<QCoro::Task<void>> saving;
    // A QCoro task starts when it is called, so the save is already under way while the tray shuts
    // down; it is awaited in the loop below.
    if (savePreferences)
        saving.emplace(_savePreferencesSafely());
    const ShellServices &services = shellServices();
    if (TrayService *tray = services.tray) {
        // A tray failure is only logged and does not count towards the failure passed on at the
        // end.
        try {
            auto shuttingDown = tray->shutdown();
            co_await std::move(shuttingDown);
        } catch (...) {
            CommonPrint::log("Tray shutdown failed: " + compactError(std::current_exception()));
        }
    }
    // The save, the boot guard's step and the system proxy's clearing run
    // side by side; the first failure is passed on once all have ended.
    std::optional<QCoro::Task<void>> guard;
    std::optional<QCoro::Task<void>> proxy;
    if (BootGuardService *bootGuard = shellServices().bootGuard)
        guard.emplace(bootGuard->exitStep());
    if (SystemProxyService *queue = shellServices().systemProxyQueue)
        proxy.emplace(queue->close());
    std::exception_ptr first;
    // The tasks are already running, so this order only decides whose failure is kept: if both
    // guard and proxy fail, the guard's is passed on, even when the proxy failed earlier. A
    // failure does not stop the wait for the remaining tasks.
    for (std::optional<QCoro::Task<void>> *task : {&saving, &guard, &proxy}) {
        if (!*task)
            continue;
        try {
            co_await std::move(**task);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

QCoro::Task<void> SystemAction::closeWindow()
{
    // Without a window service the step completes at once and the exit moves on to the core.
    auto self = keepAlive(this);
    if (WindowService *window = shellServices().window)
        co_await window->close();
}

QCoro::Task<void> SystemAction::closeCore()
{
    auto self = keepAlive(this);
    // The core goes away with this step, and the state says so from its start:
    // what lets go of the core later in the exit (a screen's route watcher as
    // the window is torn down) sees no connected core and leaves it alone,
    // instead of calling a closed client and logging its failure.
    ref().notifier(coreStatusProvider)->setState(CoreStatus::disconnected);
    CoreController *controller = ref().read(coreHandlerProvider);
    auto closing = controller->close();
    co_await std::move(closing);
    CommonPrint::log("exit");
}

QCoro::Task<void> SystemAction::exitApplication()
{
    auto exiting = System::exit();
    co_await std::move(exiting);
    const ShellServices &services = shellServices();
    // The process is ended directly only when both a window service and an endProcess function are
    // set; otherwise the step is over once System::exit() has completed.
    if (services.window && services.endProcess)
        services.endProcess(0);
    co_return;
}

QCoro::Task<void> SystemAction::savePreferences()
{
    auto self = keepAlive(this);
    if (WindowService *window = shellServices().window) {
        // A failed capture, or one that yields nothing, leaves the stored window settings as they
        // were, and the save still goes ahead.
        try {
            auto capturing = window->captureNormalGeometry(ref().read(windowSettingProvider));
            const std::optional<WindowProps> captured = co_await std::move(capturing);
            if (captured)
                ref().notifier(windowSettingProvider)->setState(*captured);
        } catch (...) {
            CommonPrint::log("Window geometry capture failed: " + compactError(std::current_exception()));
        }
    }
    // Read after the capture's wait, so changes made to the settings meanwhile are part of the
    // save.
    const Config config = ref().read(configProvider);
    co_await preferences().saveConfig(config);
}

QCoro::Task<void> SystemAction::_savePreferencesSafely()
{
    // Lets hiding and exiting go on when the preferences cannot be written.
    try {
        auto saving = savePreferences();
        co_await std::move(saving);
    } catch (...) {
        CommonPrint::log("Preferences save failed: " + compactError(std::current_exception()));
    }
}

QCoro::Task<void> SystemAction::updateTray()
{
    auto self = keepAlive(this);
    TrayService *tray = shellServices().tray;
    if (!tray)
        co_return;
    state::ProviderContainer &container = ref().container();
    TrayState trayState = container.read(trayStateProvider);
    const auto samples = container.read(trafficsProvider).list();
    // The newest sample is the last in the list; before the first sample a default Traffic is
    // shown.
    Traffic newest = samples->empty() ? Traffic() : samples->back();
    co_await tray->update(container, std::move(newest), std::move(trayState));
}

void SystemAction::updateSystemProxy()
{
    ref().notifier(networkSettingProvider)->update([](NetworkProps network) {
        network.systemProxy = !network.systemProxy;
        return network;
    });
}

void SystemAction::updateTun()
{
    ref().notifier(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        patch.tun.enable = !patch.tun.enable;
        return patch;
    });
}

void SystemAction::updateAutoLaunch()
{
    ref().notifier(appSettingProvider)->update([](AppSettingProps app) {
        app.autoLaunch = !app.autoLaunch;
        return app;
    });
}

void SystemAction::copyProxyEnv()
{
    const std::int64_t port = ref().read(patchClashConfigProvider, [](const PatchClashConfig &p) { return p.mixedPort; });
    // Without a clipboard function the call does nothing.
    if (const auto &setClipboardText = shellServices().setClipboardText)
        setClipboardText(proxyEnvCommand(port));
}

QCoro::Task<void> SystemAction::updateLocalIp()
{
    auto self = keepAlive(this);
    ref().notifier(localIpProvider)->setState(std::nullopt);
    co_await ref().container().clock().sleep(std::chrono::milliseconds(300));
    // The action may have been unmounted during the 300 ms, and its ref must not be used then.
    if (!mounted())
        co_return;
    const QString address = getLocalIpAddress();
    // An empty address is stored as no value, so the provider stays as cleared above.
    ref().notifier(localIpProvider)->setState(address.isEmpty() ? std::nullopt
                                                                : std::optional<std::string>(address.toStdString()));
}

const ActionProvider<SystemAction> systemActionProvider("systemActionProvider", state::Lifetime::keepAlive);
