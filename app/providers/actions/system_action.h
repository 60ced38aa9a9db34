#pragma once
// The app's bridge to the desktop for the tray menu's toggles, the window's
// close button and shortcuts, and the exit sequence: save the settings, hide
// the tray, clear the system proxy, close the window, close the core and end
// the process, once, in that order, past failing steps, and within three
// seconds whatever hangs.

#include "common/scheduling/clock.h"
#include "common/scheduling/completion.h"
#include "providers/actions/action.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

// Runs the exit sequence once. The watchdog ends the process `timeout` after
// the sequence began when a step hangs; the process is ended once either way.
class SystemExitCoordinator {
public:
    using Step = std::function<QCoro::Task<void>()>;

    SystemExitCoordinator(Clock &clock, std::chrono::milliseconds timeout, Step closeWindow, Step closeCore,
                          Step exitApplication);
    ~SystemExitCoordinator();
    SystemExitCoordinator(const SystemExitCoordinator &) = delete;
    SystemExitCoordinator &operator=(const SystemExitCoordinator &) = delete;

    // The first call runs `cleanup`, the window and core steps and the
    // process end; every call (the first included) completes when that run
    // has, failing with the first step's failure when one failed.
    QCoro::Task<void> exit(Step cleanup);

private:
    // One run shared by every caller.
    struct Shared {
        Completion done;
        std::exception_ptr error;
    };
    static QCoro::Task<void> awaitShared(std::shared_ptr<Shared> shared);
    static QCoro::Task<void> _run(SystemExitCoordinator *self, std::shared_ptr<bool> alive, Step cleanup);
    QCoro::Task<void> _exitApplicationOnce();

    Clock &_clock;
    std::chrono::milliseconds _timeout;
    Step _closeWindow;
    Step _closeCore;
    Step _exitApplication;
    std::shared_ptr<Shared> _runFuture;
    std::shared_ptr<Shared> _exitFuture;
    std::unique_ptr<ClockTimer> _watchdog;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class SystemAction : public ActionNotifier {
public:
    static constexpr std::chrono::milliseconds exitTimeout{3000};

    // Closing the window: hides it (after saving the settings) when
    // minimise-on-exit is set or `allowExit` is false; exits otherwise.
    QCoro::Task<void> handleClose(bool allowExit = true);
    // Exits the app; `savePreferences` false leaves the preferences file
    // alone (start-up found it damaged).
    QCoro::Task<void> handleExit(bool savePreferences = true);

    // The steps of the exit sequence.
    QCoro::Task<void> cleanupExitResources(bool savePreferences);
    QCoro::Task<void> closeWindow();
    QCoro::Task<void> closeCore();
    QCoro::Task<void> exitApplication();

    // Captures the window's normal geometry into the window settings and
    // saves the settings record to the preferences file.
    QCoro::Task<void> savePreferences();
    // Shows the tray state and the newest traffic sample in the tray.
    QCoro::Task<void> updateTray();
    // The tray menu's toggles: each negates its setting.
    void updateSystemProxy();
    void updateTun();
    void updateAutoLaunch();
    // Puts the console command that points the proxy variable at the mixed
    // port on the clipboard.
    void copyProxyEnv();
    // Clears the local address, and sets it again 300 ms later.
    QCoro::Task<void> updateLocalIp();

private:
    QCoro::Task<void> _savePreferencesSafely();

    std::unique_ptr<SystemExitCoordinator> _exitCoordinator;
};

extern const ActionProvider<SystemAction> systemActionProvider;
