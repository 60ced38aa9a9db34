/*
 * Keeps at most one subscribing call to the core in flight and turns its snapshots into a
 * RouteState against which stamped answers are checked. Watchers, window visibility,
 * initialisation and the core's status all lead to _subscribe, _unsubscribe or _dropSync, and
 * _subscribe checks _ready again before it calls. A new attempt, a release and a lost core each
 * raise _generation, so a result that arrives late is dropped. Failures go through _retryLater
 * back to _subscribe.
 */
#include "providers/route_tracker.h"

#include "common/print.h"
#include "common/scheduling/microtask.h"
#include "common/scheduling/scheduled_task.h"
#include "providers/app_state.h"
#include "providers/core_handler.h"

#include <algorithm>

bool RouteState::isFresh(const RouteStamp &stamp) const
{
    if (!synced || stamp.coreEpoch != coreEpoch || stamp.hostEpoch != hostEpoch || stamp.proxied != proxied)
        return false;
    // Without a chain nothing tells which groups mattered, so a change of picksVersion alone makes
    // the stamp stale.
    if (stamp.chain.empty())
        return stamp.picksVersion == picksVersion;
    // The chain is not empty here, so size() - 1 cannot wrap. For {"HK", "Auto", "Main"} this
    // checks that Main picks Auto, then that Auto picks HK; a group absent from picks does not
    // make the stamp stale.
    for (std::size_t i = stamp.chain.size() - 1; i >= 1; --i) {
        const auto pick = picks.find(stamp.chain[i]);
        if (pick != picks.end() && pick->second != stamp.chain[i - 1])
            return false;
    }
    return true;
}

RouteState RouteTracker::build()
{
    ref().onDispose([this] { _cancelRetry(); });
    ref().listen(isStartProvider, [this](const bool *, const bool &) { _scheduleSyncProxied(); });
    ref().listen(suspendProvider, [this](const bool *, const bool &) { _scheduleSyncProxied(); });
    ref().listen(initProvider, [this](const bool *, const bool &) { _subscribe(); });
    ref().listen(appVisibleProvider, [this](const bool *, const bool &visible) {
        if (visible)
            _subscribe();
        else if (_watchers > 0)
            _unsubscribe();
    });
    ref().listen(coreStatusProvider, [this](const CoreStatus *, const CoreStatus &status) {
        if (status == CoreStatus::connected)
            _subscribe();
        else
            _dropSync();
    });
    RouteState initial;
    initial.proxied = _proxied();
    return initial;
}

bool RouteTracker::_ready() const
{
    return _watchers > 0 && ref().read(appVisibleProvider) && ref().read(initProvider)
        && ref().read(coreStatusProvider) == CoreStatus::connected;
}

bool RouteTracker::_proxied() const
{
    return ref().read(isStartProvider) && !ref().read(suspendProvider);
}

void RouteTracker::attach()
{
    if (_watchers++ == 0)
        _subscribe();
}

void RouteTracker::detach()
{
    if (_watchers == 0)
        return;
    if (--_watchers == 0)
        _unsubscribe();
}

void RouteTracker::_subscribe()
{
    if (!mounted())
        return;
    _retryTimer.reset();
    if (!_ready())
        return;
    // One call at a time: a request made meanwhile is only noted, and _subscribeCall acts on it
    // when the running call ends.
    if (_subscribing) {
        _resubscribeWanted = true;
        return;
    }
    _subscribing = true;
    _resubscribeWanted = false;
    const std::uint64_t generation = ++_generation;
    auto self = keepAlive(this);
    runAndReport("watchRoute", [self, generation] { return self->_subscribeCall(generation); });
}

QCoro::Task<void> RouteTracker::_subscribeCall(std::uint64_t generation)
{
    auto self = keepAlive(this);
    CoreController *core = ref().read(coreHandlerProvider);
    std::optional<RouteSnapshot> snapshot;
    try {
        snapshot = co_await core->watchRoute(true);
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("watchRoute failed: ") + error.what());
    }
    // Cleared before the _subscribe below, which would otherwise only note the wish again.
    _subscribing = false;
    if (!mounted())
        co_return;
    // A different generation means a release or a lost core during the wait: the result is dropped
    // and not retried.
    if (_generation == generation) {
        if (snapshot) {
            _attempts = 0;
            applySnapshot(*snapshot);
        } else if (!_resubscribeWanted) {
            _retryLater();
        }
    }
    if (_resubscribeWanted)
        _subscribe();
}

void RouteTracker::_retryLater()
{
    // The sixth failure in a row finds _attempts at 5, which the cap turns into index 4, the last
    // wait.
    const auto delay = retryLadder[static_cast<std::size_t>(std::min(_attempts, 4))];
    ++_attempts;
    _retryTimer = ref().container().clock().singleShot(delay, [this] {
        _retryTimer.reset();
        _subscribe();
    });
}

void RouteTracker::_cancelRetry()
{
    _retryTimer.reset();
    _attempts = 0;
}

void RouteTracker::_unsubscribe()
{
    _cancelRetry();
    // If a new attempt starts before the microtask runs, the generation differs and live stays
    // untouched. synced and the picks remain, so stamps can still be checked against the last
    // copy.
    const std::uint64_t generation = ++_generation;
    std::weak_ptr<state::NotifierBase> weak = weak_from_this();
    scheduleMicrotask([weak, generation] {
        auto self = std::static_pointer_cast<RouteTracker>(weak.lock());
        if (!self || !self->mounted() || self->_generation != generation || !self->state().live)
            return;
        RouteState next = self->state();
        next.live = false;
        self->setState(std::move(next));
    });
    if (ref().read(coreStatusProvider) != CoreStatus::connected)
        return;
    CoreController *core = ref().read(coreHandlerProvider);
    runAndReport("watchRoute", [core]() -> QCoro::Task<void> {
        try {
            co_await core->watchRoute(false);
        } catch (const std::exception &error) {
            CommonPrint::log(std::string("watchRoute release failed: ") + error.what());
        }
    });
}

void RouteTracker::_dropSync()
{
    _cancelRetry();
    // Raised even when the state needs no change, so a call still in flight cannot mark a lost
    // core as synced.
    ++_generation;
    if (!state().synced && !state().live)
        return;
    RouteState next = state();
    next.synced = false;
    next.live = false;
    setState(std::move(next));
}

void RouteTracker::applySnapshot(const RouteSnapshot &snapshot)
{
    if (!mounted())
        return;
    RouteState next = state();
    // The first snapshot after a lost sync moves hostEpoch, say from 3 to 4, so stamps taken
    // before stay stale even if the core reports the same epoch and picks.
    if (!next.synced)
        ++next.hostEpoch;
    next.coreEpoch = snapshot.coreEpoch;
    next.picksVersion = snapshot.picksVersion;
    next.picks.clear();
    for (const auto &[group, member] : snapshot.picks)
        next.picks[group] = member;
    next.synced = true;
    next.live = true;
    setState(std::move(next));
}

void RouteTracker::markResumed()
{
    update([](RouteState state) {
        ++state.resumes;
        return state;
    });
}

void RouteTracker::bumpHostEpoch()
{
    update([](RouteState state) {
        ++state.hostEpoch;
        return state;
    });
}

// The microtask holds the tracker weakly, and _syncProxied reads both providers anew, so two
// changes in a row end in at most one state change.
void RouteTracker::_scheduleSyncProxied()
{
    std::weak_ptr<state::NotifierBase> weak = weak_from_this();
    scheduleMicrotask([weak] {
        auto self = std::static_pointer_cast<RouteTracker>(weak.lock());
        if (self && self->mounted())
            self->_syncProxied();
    });
}

void RouteTracker::_syncProxied()
{
    const bool proxied = _proxied();
    if (state().proxied == proxied)
        return;
    RouteState next = state();
    next.proxied = proxied;
    setState(std::move(next));
}

const state::NotifierProvider<RouteTracker> routeTrackerProvider("routeTrackerProvider", state::Lifetime::keepAlive);
