#pragma once
// The remote-configuration state: its build loads the stored state, fetches
// the remote configuration and races its addresses, once per run of the app;
// refresh() runs that sequence again. Whoever awaits the value waits for the
// run in progress (a refresh included) and, once a run has finished, gets its
// outcome at once without starting another.
//
// The state is a plain object here; the app's state container holds the one
// instance and tells watchers of its changes.

#include "velnor/models/velnor_remote_config.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

class VelnorConfig;

class VelnorRemoteConfigNotifier {
public:
    enum class Phase { loading, data, error };

    explicit VelnorRemoteConfigNotifier(VelnorConfig &config);

    // The outcome of the current run (starting the first run when none has
    // started): the fetched document, the cached one, or none; fails with the
    // run's error.
    QCoro::Task<std::optional<VelnorRemoteConfig>> future();
    // Starts the build unless it has started; does not wait.
    void build();
    // Sets the state to loading, runs the sequence again and takes its outcome.
    QCoro::Task<void> refresh();

    Phase phase() const;
    // The value of the last finished run that succeeded (kept while loading).
    const std::optional<VelnorRemoteConfig> &value() const { return _value; }
    std::exception_ptr error() const;

    // Before a sign-in: waits for an address when none is chosen yet (the
    // current run, or the first one). Afterwards `activeApi` may still be
    // empty; the backend client then refuses the request.
    QCoro::Task<void> _ensureApi();

private:
    struct Run;
    std::shared_ptr<Run> start();
    QCoro::Task<std::optional<VelnorRemoteConfig>> _load();

    VelnorConfig &_config;
    std::shared_ptr<Run> _current;
    std::optional<VelnorRemoteConfig> _value;
};
