/*
 * Runs the start sequence of the remote configuration: stored state, fetch, then the race between
 * the candidate addresses. Callers share one run through the provider's future, and _ensureApi
 * joins it only while no address is active.
 */
#include "velnor/providers/velnor_remote_config_notifier.h"

#include "velnor/config/velnor_config.h"
#include "velnor/providers/velnor_services.h"

QCoro::Task<std::optional<VelnorRemoteConfig>> VelnorRemoteConfigNotifier::_load(VelnorConfig &config)
{
    co_await config.init();
    std::optional<VelnorRemoteConfig> fetched = co_await config.fetchRemoteConfig();
    // Asked for after the fetch, so the race works with what the config holds by then. An empty
    // list skips the race, not the result.
    const QStringList candidates = config.apiCandidates();
    if (!candidates.isEmpty()) {
        auto race = config.selectFastestApi(candidates);
        co_await std::move(race);
    }
    co_return fetched;
}

state::AsyncBuild<std::optional<VelnorRemoteConfig>> VelnorRemoteConfigNotifier::build()
{
    return _load(*ref().read(velnorConfigProvider));
}

QCoro::Task<void> VelnorRemoteConfigNotifier::refresh()
{
    auto self = keepAlive(this);
    // A new build: the run before it can no longer set the state.
    state::ProviderContainer &container = ref().container();
    // Must come before the future is requested, which would otherwise give the finished run's
    // outcome at once.
    ref().invalidateSelf();
    try {
        co_await container.future(velnorRemoteConfigProvider);
    } catch (...) {
        // The state holds the error.
    }
}

QCoro::Task<void> _ensureApi(state::ProviderContainer &container)
{
    VelnorConfig &config = *container.read(velnorConfigProvider);
    co_await config.init();
    if (config.activeApi().isEmpty()) {
        auto value = container.future(velnorRemoteConfigProvider);
        co_await std::move(value);
    }
}

const state::AsyncNotifierProvider<VelnorRemoteConfigNotifier> velnorRemoteConfigProvider(
    "velnorRemoteConfigProvider", state::Lifetime::keepAlive);
