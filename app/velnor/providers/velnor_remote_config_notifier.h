#pragma once
// The remote-configuration state: its build loads the stored state, fetches
// the remote configuration and races its addresses, once per run of the app;
// refresh() runs that sequence again. Whoever awaits the value waits for the
// run in progress (a refresh included) and, once a run has finished, gets its
// outcome at once without starting another.

#include "providers/state/providers.h"
#include "velnor/models/velnor_remote_config.h"

#include <qcoro/qcorotask.h>

#include <optional>

class VelnorConfig;

class VelnorRemoteConfigNotifier : public state::AsyncNotifier<std::optional<VelnorRemoteConfig>> {
public:
    // The fetched document, the cached one, or none.
    state::AsyncBuild<std::optional<VelnorRemoteConfig>> build() override;
    // Loading again (the last value kept meanwhile), then the new outcome,
    // its error included; never fails.
    QCoro::Task<void> refresh();

    static QCoro::Task<std::optional<VelnorRemoteConfig>> _load(VelnorConfig &config);
};

extern const state::AsyncNotifierProvider<VelnorRemoteConfigNotifier> velnorRemoteConfigProvider;

// Before a sign-in: waits for an address when none is chosen yet (the run in
// progress, or the first one). Afterwards `activeApi` may still be empty; the
// backend client then refuses the request.
QCoro::Task<void> _ensureApi(state::ProviderContainer &container);
