#pragma once
// The app's copy of the core's route picks (which member each proxy group
// routes through) with the facts that decide whether a measurement made
// through the core still holds: the core epoch and picks version of the last
// snapshot, a host epoch that moves with the machine's network, whether
// traffic is proxied, and a count of returns to the foreground. The tracker
// subscribes to the core's route snapshots only while it is watched, the
// window shows, the app is initialised and the core is connected, and retries
// a failed subscription after 1, 2, 5, 10 and then every 30 seconds.

#include "common/scheduling/clock.h"
#include "models/core_call_records.h"
#include "providers/state/providers.h"

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The route under which an answer was obtained.
struct RouteStamp {
    std::int64_t coreEpoch = 0;
    std::int64_t picksVersion = 0;
    std::int64_t hostEpoch = 0;
    bool proxied = false;
    // The proxy chain the core used: the final proxy first, the outermost
    // group last.
    std::vector<std::string> chain;

    bool operator==(const RouteStamp &) const = default;
};

struct RouteState {
    std::int64_t coreEpoch = 0;
    std::int64_t picksVersion = 0;
    // Group name to the member the core picks.
    std::map<std::string, std::string> picks;
    std::int64_t hostEpoch = 0;
    // The VPN is on and not suspended.
    bool proxied = false;
    // A snapshot was applied since the core last connected.
    bool synced = false;
    // Snapshots are being received.
    bool live = false;
    std::int64_t resumes = 0;

    bool operator==(const RouteState &) const = default;

    // Whether an answer stamped so still holds under this route: same core
    // and host epochs and proxied flag (and synced); with a chain, every
    // group on it still picks the member after it; without one, the same
    // picks version.
    bool isFresh(const RouteStamp &stamp) const;
};

class RouteTracker : public state::Notifier<RouteState> {
public:
    // The waits before the retries of a failed subscription.
    static constexpr std::array<std::chrono::milliseconds, 5> retryLadder{
        std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(10),
        std::chrono::seconds(30)};

    RouteState build() override;

    // A watcher more; the first one subscribes.
    void attach();
    // A watcher less (nothing without one); the last one releases.
    void detach();
    // One snapshot of the core (from the subscription or a route event).
    void applySnapshot(const RouteSnapshot &snapshot);
    // The app came back to the foreground.
    void markResumed();
    // The machine's network changed.
    void bumpHostEpoch();

    // A subscription attempt (also asked for by the outbound probe when an
    // answer shows the core ahead of this copy).
    void _subscribe();

    int watcherCount() const { return _watchers; }
    int retryAttempts() const { return _attempts; }
    bool retryPending() const { return static_cast<bool>(_retryTimer); }

private:
    QCoro::Task<void> _subscribeCall(std::uint64_t generation);
    void _unsubscribe();
    void _retryLater();
    void _cancelRetry();
    void _dropSync();
    void _scheduleSyncProxied();
    void _syncProxied();
    bool _ready() const;
    bool _proxied() const;

    int _watchers = 0;
    std::uint64_t _generation = 0;
    bool _subscribing = false;
    bool _resubscribeWanted = false;
    std::unique_ptr<ClockTimer> _retryTimer;
    int _attempts = 0;
};

extern const state::NotifierProvider<RouteTracker> routeTrackerProvider;
