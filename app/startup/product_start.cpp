#include "startup/product_start.h"

#include "common/http/request.h"
#include "core/desktop/native_bridge.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/state/container.h"

#include <QSysInfo>

HttpStateReader httpStateReaderFor(state::ProviderContainer &container)
{
    return [&container]() {
        HttpPolicyState policy;
        policy.isStart = container.read(isStartProvider);
        policy.suspend = container.read(suspendProvider);
        const PatchClashConfig patch = container.read(patchClashConfigProvider);
        policy.mixedPort = static_cast<int>(patch.mixedPort);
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

std::int64_t osBuildNumber()
{
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
#ifdef _WIN32
    if (parts.size() >= 3)
        return parts[2].toLongLong();
#endif
    return parts.isEmpty() ? 0 : parts[0].toLongLong();
}

StartSteps productStartSteps(Bootstrap &bootstrap)
{
    StartSteps steps;
    steps.initNativeBridge = []() -> QCoro::Task<void> { co_await NativeBridge::instance().init(); };
    steps.systemInit = []() -> QCoro::Task<std::int64_t> { co_return osBuildNumber(); };
    steps.bootstrapInit = [&bootstrap](std::int64_t osBuild) { return bootstrap.init(osBuild); };
    steps.trustCoreRoots = [] { QuillexHttpOverrides::trustCoreRoots(); };
    steps.installHttpOverrides = [](state::ProviderContainer &container) {
        QuillexHttpOverrides::install(std::make_shared<QuillexHttpOverrides>(httpStateReaderFor(container)));
    };
    steps.bindRequest = [](state::ProviderContainer &container) { request().setStateReader(httpStateReaderFor(container)); };
    return steps;
}
