#pragma once
// The app's start-up before the application root: the guarded start routine
// and Bootstrap, which claims the home folder, migrates the settings, asks
// the boot guard, builds the state container with its seeded state, loads
// the profiles and the locale and prepares the window.
//
// What start-up asks of the platform and of the shell comes in through
// StartupPlatform and StartSteps, so the order and the failures are tested
// without a window.

#include "models/config.h"
#include "plugins/system/single_instance_lock.h"
#include "providers/global_state.h"
#include "providers/shell_state.h"
#include "startup/boot_guard.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AppMigrationStore;

namespace state {
class ProviderContainer;
}

// The platform facts and services that Bootstrap reads; an empty function
// means the platform has none.
struct StartupPlatform {
    // Claims the home folder for this process: true when it holds the lock,
    // false when another process does; any other failure throws. By default
    // the process-wide SingleInstanceLock on "VelnorVPN.lock".
    std::function<QCoro::Task<bool>()> claimDataDirectory = [] { return singleInstanceLock().acquire(); };
    std::function<PackageInfo()> packageInfo;
    // The system accent colour (ARGB); none (or no function) when the system
    // has none, which is not logged; a failed query throws, which is.
    std::function<std::optional<std::uint32_t>()> accentColor;
    // The accent-colour plug-in's answer to "getCorePalette".
    std::function<Json()> corePalette;
    std::function<Brightness()> platformBrightness;
    // Window::init with the stored window settings; empty without a window.
    std::function<QCoro::Task<void>(WindowProps)> initWindow;
    // Ends the process at once.
    std::function<void(int code)> exitProcess;
};

// The tones 40 and 80 of a "getCorePalette" answer: a list of at least 13
// integers (the 13 common tones) makes a palette; anything else is none.
struct TonalSeeds {
    std::uint32_t tone40 = 0;
    std::uint32_t tone80 = 0;
};
std::optional<TonalSeeds> tonalSeedsFromCorePalette(const Json &answer);

class Bootstrap {
public:
    static constexpr std::uint32_t defaultAccentColor = 0xFF1F5EFF;

    Bootstrap(StartupPlatform platform, AppMigrationStore &migrationStore);
    ~Bootstrap();

    // The state container, kept by Bootstrap for the life of the process.
    QCoro::Task<state::ProviderContainer *> init(std::int64_t osVersion);
    QCoro::Task<DynamicColors> _initDynamicColor();
    std::optional<TonalSeeds> _getSystemPrimaryPalette();
    QCoro::Task<state::ProviderContainer *> _initData(std::int64_t osVersion, DynamicColors colors);
    // Returns when the lock was taken; ends the process with 0 when another
    // process holds it; throws any other failure.
    QCoro::Task<void> _claimDataDirectory();
    // The first-frame work's crash-recovery tip, by the recovery kind of this
    // launch's decision: none shows nothing.
    QCoro::Task<void> _showCrashRecoveryTip();

    // The process's Bootstrap (the start routine's) while it exists.
    static Bootstrap *current();

    // The boot guard's decision of this launch (neutral until it is asked).
    const BootDecision &decision() const { return _decision; }
    // The settings start-up ended with.
    const Config &config() const { return _config; }

private:
    StartupPlatform _platform;
    AppMigrationStore &_migrationStore;
    BootDecision _decision = BootDecision::neutral();
    Config _config;
    std::unique_ptr<state::ProviderContainer> _container;
};

// The steps of the start routine, in their order; the shell fills them.
struct StartSteps {
    std::function<QCoro::Task<void>()> initNativeBridge;
    std::function<QCoro::Task<std::int64_t>()> systemInit;
    std::function<QCoro::Task<state::ProviderContainer *>(std::int64_t osVersion)> bootstrapInit;
    std::function<void()> trustCoreRoots;
    std::function<void(state::ProviderContainer &)> installHttpOverrides;
    std::function<void(state::ProviderContainer &)> bindRequest;
    // Runs the application root around the container.
    std::function<QCoro::Task<void>(state::ProviderContainer &)> runApplication;
    // The start-up error screen for the error and its stack trace.
    std::function<void(std::exception_ptr error, std::string stack)> showInitError;
};

// The guarded block of the start routine: each step awaited before the next;
// any error shows the start-up error screen. Never throws.
QCoro::Task<void> runGuardedStart(StartSteps steps);

// The exit of the error screen and of the failure window's close: System::exit
// (nothing here), then the process ends with 0.
QCoro::Task<void> exitAfterInitFailure(std::function<void(int code)> exitProcess);
