/*
 * Builds the sets of callbacks for the start routine, the first frame and the damaged-preferences
 * question over the real services. Building a set runs none of its steps: a step looks up its
 * notifier, service or singleton when it is called, so the shell services may be installed after
 * the set is built. The launch settings are the exception, read once while the first-frame set is
 * built. Steps hold the container or the bootstrap by reference, so both must outlive the sets
 * made from them.
 */
#include "startup/product_start.h"

#include "common/files/app_path.h"
#include "common/http/request.h"
#include "common/print.h"
#include "core/desktop/native_bridge.h"
#include "database/preferences.h"
#include "l10n/app_localizations.h"
#include "providers/actions/core_action.h"
#include "providers/actions/profiles_action.h"
#include "providers/actions/resources_action.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/system_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/location_permissions.h"
#include "providers/shell_services.h"
#include "providers/state/container.h"
#include "plugins/system/auto_launch.h"
#include "plugins/system/helper_elevation.h"
#include "startup/boot_guard.h"

#include <QFile>

// The reader keeps a reference to the container rather than a copy of its state, so a settings
// change shows at the next call. The container must outlive whatever holds the reader.
HttpStateReader httpStateReaderFor(state::ProviderContainer &container)
{
    return [&container]() {
        HttpPolicyState policy;
        policy.isStart = container.read(isStartProvider);
        policy.suspend = container.read(suspendProvider);
        const PatchClashConfig patch = container.read(patchClashConfigProvider);
        policy.mixedPort = static_cast<int>(patch.mixedPort);
        // With no global user agent set, the policy keeps its own default for the field.
        if (patch.globalUa)
            policy.globalUa = QString::fromStdString(*patch.globalUa);
        const AuthenticationProps authentication = container.read(networkSettingProvider).authentication;
        policy.authentication.enable = authentication.enable;
        policy.authentication.username = QString::fromStdString(authentication.username);
        policy.authentication.password = QString::fromStdString(authentication.password);
        policy.checkCertificate = container.read(appSettingProvider).checkCertificate;
        return policy;
    };
}

// The HTTP steps take the container as an argument instead of capturing it, because it does not
// exist yet when this set is built.
StartSteps productStartSteps(Bootstrap &bootstrap)
{
    StartSteps steps;
    steps.initNativeBridge = []() -> QCoro::Task<void> { co_await NativeBridge::instance().init(); };
    steps.systemInit = []() -> QCoro::Task<std::int64_t> {
        auto reading = System::init();
        co_return co_await std::move(reading);
    };
    steps.bootstrapInit = [&bootstrap](std::int64_t osVersion) { return bootstrap.init(osVersion); };
    steps.trustCoreRoots = [] { QuillexHttpOverrides::trustCoreRootsInBackground(); };
    steps.installHttpOverrides = [](state::ProviderContainer &container) {
        QuillexHttpOverrides::install(std::make_shared<QuillexHttpOverrides>(httpStateReaderFor(container)));
    };
    steps.bindRequest = [](state::ProviderContainer &container) { request().setStateReader(httpStateReaderFor(container)); };
    return steps;
}

FirstFrameSteps productFirstFrameSteps(state::ProviderContainer &container)
{
    // A snapshot: `autoLaunch` and `silentLaunch` below keep these values even if the settings
    // change before the steps run.
    const AppSettingProps settings = container.read(appSettingProvider);
    FirstFrameSteps steps;
    // The capturing lambdas here are plain functions that hand back the action's task. A lambda
    // that is itself a coroutine reads its captures through the closure, which would have to live
    // until the coroutine ends; the coroutine lambdas in this set capture nothing.
    steps.updateTray = [&container]() { return container.notifier(systemActionProvider)->updateTray(); };
    steps.autoUpdateProfiles = [&container]() { return container.notifier(profilesActionProvider)->autoUpdateProfiles(); };
    steps.updateAutoLaunch = [](bool wanted) -> QCoro::Task<void> { co_await autoLaunch().updateStatus(wanted); };
    steps.autoLaunch = settings.autoLaunch;
    steps.silentLaunch = settings.silentLaunch;
    // Without an installed window service, showing and hiding finish at once and do nothing.
    steps.showWindow = []() -> QCoro::Task<void> {
        if (WindowService *window = shellServices().window)
            co_await window->show();
    };
    steps.hideWindow = []() -> QCoro::Task<void> {
        if (WindowService *window = shellServices().window)
            co_await window->hide();
    };
    steps.handleFailedPreference = [&container]() {
        return handleFailedPreference(productFailedPreferenceSteps(container));
    };
    steps.showCrashRecoveryTip = []() -> QCoro::Task<void> {
        if (Bootstrap *bootstrap = Bootstrap::current())
            co_await bootstrap->_showCrashRecoveryTip();
    };
    steps.startCore = [&container]() { return container.notifier(coreActionProvider)->startCore(); };
    steps.initStatus = [&container]() { return container.notifier(setupActionProvider)->initStatus(); };
    steps.setInit = [&container] { container.notifier(initProvider)->setState(true); };
    steps.resourcesAutoUpdate = [&container]() { return container.notifier(resourcesActionProvider)->autoUpdate(); };
    steps.launchStep = []() { return bootGuard().launchStep(); };
    steps.refreshLocationPermissions = [&container]() {
        return container.notifier(locationPermissionsProvider)->refresh();
    };
    return steps;
}

FailedPreferenceSteps productFailedPreferenceSteps(state::ProviderContainer &container)
{
    FailedPreferenceSteps steps;
    steps.isInit = []() { return preferences().isInit(); };
    // An empty answer means that the question could not be put, which keeps it apart from a plain
    // yes or no.
    steps.askToClear = []() -> QCoro::Task<std::optional<bool>> {
        DialogsService *dialogs = shellServices().dialogs;
        if (!dialogs)
            co_return std::nullopt;
        const AppLocalizations &texts = currentAppLocalizations();
        auto asking = dialogs->showMessage(texts.cacheCorrupt().toStdString(), texts.tip().toStdString());
        co_return co_await std::move(asking);
    };
    steps.deletePreferencesFile = []() -> QCoro::Task<void> {
        auto resolving = appPath().sharedPreferencesPath();
        const QString path = co_await std::move(resolving);
        // Existence is tested first, so a file that is already gone is not logged as a failure. A
        // failed removal is logged and the step still completes normally.
        if (QFile::exists(path) && !QFile::remove(path))
            CommonPrint::log("delete the preferences file failed: " + path.toStdString());
    };
    steps.exitWithoutSaving = [&container]() { return container.notifier(systemActionProvider)->handleExit(false); };
    return steps;
}

// QCoro tasks start running when they are called, so the resources update is called only after the
// profiles task has been awaited; calling both first would let them overlap. An exception from the
// profiles update leaves the resources untouched in this pass.
QCoro::Task<void> autoUpdatePass(state::ProviderContainer &container)
{
    auto profiles = container.notifier(profilesActionProvider)->autoUpdateProfiles();
    co_await std::move(profiles);
    auto resources = container.notifier(resourcesActionProvider)->autoUpdate();
    co_await std::move(resources);
}
