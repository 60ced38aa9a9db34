/*
 * Fills a build context with callbacks into the core, the script files and the application state.
 */
#include "core/profile_build_context.h"

#include "common/files/app_path.h"
#include "common/http/request.h"
#include "core/core_controller.h"

ProfileBuildContext appProfileBuildContext(AppBuildInputs inputs)
{
    ProfileBuildContext context;
    // The callbacks below hold this bare pointer, so the controller must outlive the context and
    // its copies.
    CoreController *core = inputs.core ? inputs.core : &coreController();
    context.getConfig = [core](std::int64_t profileId) { return core->getConfig(profileId); };
    context.getProfileBase = [core](std::int64_t profileId) { return core->getProfileBase(profileId); };
    context.scriptContent = [](Script script) { return ScriptExt::content(std::move(script)); };
    context.profilesPath = [] { return appPath().profilesPath(); };
    context.resolveInjectedProviders = std::move(inputs.resolveInjectedProviders);
    context.networkSettings = std::move(inputs.networkSettings);
    context.safeMode = std::move(inputs.safeMode);
    context.tunAuthorization = std::move(inputs.tunAuthorization);
    // Read once here, unlike the callbacks, which fetch their values when the build calls them.
    context.userAgent = PackageInfoExtension::ua().toStdString();
    return context;
}
