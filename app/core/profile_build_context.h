#pragma once
// The context of the app's own profile builds: core control through
// `coreController()`, scripts from their files, the profiles folder of
// `appPath()` and the app's user agent; the rest from the application state.
// It lives beside core control because the builder itself never reaches the
// core (config_builder/profile_build.h).

#include "config_builder/profile_build.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class CoreController;

// What the application state supplies to a build.
struct AppBuildInputs {
    // The controller of the state's container; `coreController()` when none.
    CoreController *core = nullptr;
    std::function<QCoro::Task<InjectedProviders>(SetupState state, std::vector<ProxyGroup> groups,
                                                 std::vector<Rule> rules)>
        resolveInjectedProviders;
    std::function<NetworkProps()> networkSettings;
    std::function<bool()> safeMode;
    std::function<TunAuthorizationState()> tunAuthorization;
};

// The context of the app's builds.
ProfileBuildContext appProfileBuildContext(AppBuildInputs inputs);
