#pragma once
// Applying the current profile to the core and switching the VPN: one serial
// queue of profile applications (download a missing profile, authorise TUN,
// build the configuration, hand it over unless the core already runs it), one
// serial queue of listener starts and stops with roll-back, the live-settings
// update, the routing mode, and the run-time ticker that refreshes the run
// time and the traffic once a second while the VPN is on and the window shows.

#include "common/scheduling/clock.h"
#include "common/scheduling/serial_task_scheduler.h"
#include "config_builder/profile_build.h"
#include "enum/enum_support.h"
#include "models/record.h"
#include "models/state_records.h"
#include "models/config.h"
#include "models/profile.h"
#include "models/setup_records.h"
#include "providers/actions/action.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

VELNOR_ENUM(SetupTaskResult, completed, failed, handoffToCoreRestart);

// The inputs of the configuration that the core runs, compared field by field.
struct AppliedInputs {
    SetupState state;
    PatchClashConfig patch;
    NetworkProps network;
    // The setup parameters without the selections (a proxy choice never
    // counts as a changed input).
    SetupParams params;

    VELNOR_RECORD(AppliedInputs, VELNOR_FIELD(state), VELNOR_FIELD(patch), VELNOR_FIELD(network),
                  VELNOR_FIELD(params));
};

struct ApplyProfileOptions {
    // Runs together with the hand-over; its failure (or the application's)
    // then reaches the caller.
    std::function<QCoro::Task<void>()> preloadInvoke;
    // Without the busy flag of the proxies.
    bool silence = false;
};

class SetupAction : public ActionNotifier {
public:
    static constexpr std::chrono::milliseconds debounceDelay{600};
    static constexpr std::chrono::milliseconds tickInterval{1000};

    std::monostate build() override;

    // ---- profile application
    // False only when the application failed. With a preload operation a
    // failure is passed on instead.
    QCoro::Task<bool> applyProfile(bool force, ApplyProfileOptions options = {});
    // One silent application 600 ms after the last call; a forced call keeps
    // the application forced.
    void applyProfileDebounce(bool force = false);
    // After a change of the current profile: cancels the latency tests,
    // empties the delays and applies the profile, forced.
    QCoro::Task<bool> fullSetup();
    // The live settings to the running core (failures become notices).
    QCoro::Task<void> updateConfig();
    void updateConfigDebounce();
    // The first profile made current when the current id names none.
    std::optional<Profile> recoverMissingProfile();
    // The proxy and rule providers that a build injects.
    QCoro::Task<InjectedProviders> _resolveInjectedProviders(SetupState state, std::vector<ProxyGroup> groups,
                                                             std::vector<Rule> rules);
    // The build of a profile's configuration.
    QCoro::Task<ProfileBuildResult> getProfile(PatchClashConfig patch, SetupState state);
    PatchClashConfig _effectivePatchConfig(const PatchClashConfig &patch);

    // ---- start, stop and TUN authorisation
    // The VPN switch: the local state follows at once, the core's listeners
    // in request order; a failed start is rolled back.
    QCoro::Task<bool> setRunning(bool running, bool initialize = false);
    // The first start at launch (auto-run), or the profile applied with the VPN off.
    QCoro::Task<void> initStatus();
    // The listeners follow the suspension 600 ms after the last call.
    void syncSuspend();
    void changeMode(Mode mode);
    // False: the caller must hand over to a core restart.
    QCoro::Task<bool> requestAdmin(bool tunWanted);
    QCoro::Task<AuthorizeCode> authorizeCore();
    QCoro::Task<bool> setCoreRunning(bool running);
    void resetCoreTraffic();

    // ---- used by the core restart
    struct RunRequest {
        bool running = false;
        bool initialize = false;
        std::optional<std::chrono::milliseconds> previousStartTime;
    };
    // A new latest request with the local running state set; for a first
    // start the pending flag is cleared.
    std::shared_ptr<RunRequest> _makeRunRequest(bool running, bool initialize);
    QCoro::Task<bool> _start(std::shared_ptr<RunRequest> request);
    QCoro::Task<bool> _restartCoreAfterAuthorization();

    std::optional<std::chrono::milliseconds> startTime() const { return _startTime; }
    const std::optional<AppliedInputs> &appliedInputs() const { return _appliedInputs; }

private:
    QCoro::Task<SetupTaskResult> _runSetup(bool force, ApplyProfileOptions options);
    QCoro::Task<SetupTaskResult> _setupConfig(bool force, ApplyProfileOptions options);
    QCoro::Task<void> _applied();
    SetupParams _setupParams(std::optional<SetupBase> base);
    AppliedInputs _inputsOf(SetupState state, PatchClashConfig patch, NetworkProps network, SetupParams params);
    QCoro::Task<bool> _inputsApplied();

    QCoro::Task<bool> _stop(std::shared_ptr<RunRequest> request);
    QCoro::Task<void> _startCoreRunning(std::shared_ptr<RunRequest> request);
    QCoro::Task<bool> _setCoreRunning(std::shared_ptr<RunRequest> request);
    QCoro::Task<bool> _setListening(bool listening);
    void _rollbackRunning(const std::shared_ptr<RunRequest> &request);
    bool _isLatest(const std::shared_ptr<RunRequest> &request) const { return _runRequest == request; }
    void _setLocalRunning(bool running);

    void _updateRunTime();
    void _syncTicker();
    void _stopTicker();
    void _tick();

    Clock &_clock();

    SerialTaskScheduler _setupQueue;
    SerialTaskScheduler _runQueue;
    std::shared_ptr<RunRequest> _runRequest;
    std::optional<std::chrono::milliseconds> _startTime;
    std::optional<AppliedInputs> _appliedInputs;
    bool _pendingForce = false;
    std::unique_ptr<ClockTimer> _runtimeTicker;
};

extern const ActionProvider<SetupAction> setupActionProvider;

// "Core did not answer <method>" with the code "no_response".
std::exception_ptr unansweredCoreMethod(const std::string &method);
