/*
 * Looks up public addresses per key and keeps the answers in step with a moving route. Watching a
 * key without a fresh entry puts it in a pending list, a microtask launches that list as one
 * batch, and _run files what comes back after checking its stamp against the latest route. Route
 * changes pass through _onRoute, which drops or queues again the entries that no longer hold. The
 * in-flight map ties a key to the run number whose answer still counts, so a superseded probe ends
 * without effect. OutboundIpProbe supplies the lookup through the core.
 */
#include "providers/outbound_ip_probe.h"

#include "common/http/ip_sources.h"
#include "common/print.h"
#include "common/scheduling/microtask.h"
#include "common/scheduling/scheduled_task.h"
#include "providers/app_state.h"
#include "providers/core_handler.h"

#include <algorithm>
#include <memory>

bool ProbeEntry::operator==(const ProbeEntry &other) const
{
    if (phase != other.phase || stamp != other.stamp || value.has_value() != other.value.has_value())
        return false;
    return !value || (value->ip == other.value->ip && value->countryCode == other.value->countryCode);
}

ProbeEntry RoutedProbeState::entryOf(const std::string &key) const
{
    const auto found = entries.find(key);
    return found == entries.end() ? ProbeEntry{} : found->second;
}

RoutedProbeState RoutedProbe::build()
{
    _lastRoute = ref().read(routeTrackerProvider);
    ref().listen(routeTrackerProvider, [this](const RouteState *previous, const RouteState &next) {
        _onRoute(previous ? *previous : _lastRoute, next);
    });
    ref().listen(appVisibleProvider, [this](const bool *, const bool &visible) {
        if (visible && !_pending.empty())
            _schedule();
    });
    return {};
}

void RoutedProbe::watch(const std::string &key)
{
    // The count before this call decides: 0 is a new key, which goes on to the probe, while 1 or
    // more just adds a watcher.
    if (_watchers[key]++ > 0)
        return;
    // A new key in a map of size 1 is the first of all, so the tracker is attached once, matching
    // the detach in unwatch.
    if (_watchers.size() == 1)
        ref().notifier(routeTrackerProvider)->attach();
    if (state().entryOf(key).phase != ProbePhase::fresh)
        _mark(key);
}

void RoutedProbe::unwatch(const std::string &key)
{
    const auto found = _watchers.find(key);
    if (found == _watchers.end())
        return;
    if (found->second >= 2) {
        --found->second;
        return;
    }
    _watchers.erase(found);
    const bool pending = std::any_of(_pending.begin(), _pending.end(), [&](const auto &p) { return p.first == key; });
    if (pending) {
        _removePending(key);
        // The probing entry is dropped in a microtask, and _forget checks again, so a watch made
        // in between keeps it.
        std::weak_ptr<state::NotifierBase> weak = weak_from_this();
        scheduleMicrotask([weak, key] {
            if (auto self = std::static_pointer_cast<RoutedProbe>(weak.lock()))
                self->_forget(key);
        });
    }
    if (_watchers.empty() && mounted())
        ref().notifier(routeTrackerProvider)->detach();
}

void RoutedProbe::_forget(const std::string &key)
{
    if (!mounted() || _watched(key) || _inFlight.count(key))
        return;
    if (std::any_of(_pending.begin(), _pending.end(), [&](const auto &p) { return p.first == key; }))
        return;
    // Only a probing entry goes, since no probe is left to finish it; fresh and failed ones stay
    // with their stamps for a later watch.
    if (state().entryOf(key).phase != ProbePhase::probing)
        return;
    RoutedProbeState next = state();
    next.entries.erase(key);
    setState(std::move(next));
}

void RoutedProbe::_mark(const std::string &key)
{
    if (_inFlight.count(key))
        return;
    _addPending(key, false);
    _schedule();
}

void RoutedProbe::_addPending(const std::string &key, bool supersede)
{
    for (auto &[pendingKey, pendingSupersede] : _pending) {
        if (pendingKey == key) {
            // A supersede request sticks: false merged with true gives true, whatever the order.
            pendingSupersede = pendingSupersede || supersede;
            return;
        }
    }
    _pending.emplace_back(key, supersede);
}

void RoutedProbe::_removePending(const std::string &key)
{
    _pending.erase(std::remove_if(_pending.begin(), _pending.end(), [&](const auto &p) { return p.first == key; }),
                   _pending.end());
}

void RoutedProbe::_schedule()
{
    if (_launchScheduled)
        return;
    _launchScheduled = true;
    std::weak_ptr<state::NotifierBase> weak = weak_from_this();
    scheduleMicrotask([weak] {
        if (auto self = std::static_pointer_cast<RoutedProbe>(weak.lock()))
            self->_launch();
    });
}

void RoutedProbe::_launch()
{
    _launchScheduled = false;
    // The keys stay pending here; a later route change or the window showing schedules the launch
    // again.
    if (!mounted() || !_lastRoute.live || !ref().read(appVisibleProvider))
        return;
    const RouteState route = _lastRoute;
    RoutedProbeState next = state();
    std::vector<std::string> selected;
    for (const auto &[key, supersede] : _pending) {
        if (!_watched(key))
            continue;
        // Without supersede the running probe is left to answer; with it a second one starts, and
        // the new run number below disowns the first.
        if (_inFlight.count(key) && !supersede)
            continue;
        selected.push_back(key);
        next.entries[key] = ProbeEntry{ProbePhase::probing, std::nullopt, std::nullopt};
    }
    _pending.clear();
    if (selected.empty())
        return;
    setState(std::move(next));
    const std::uint64_t run = ++_runCounter;
    for (const std::string &key : selected)
        _inFlight[key] = run;
    auto self = keepAlive(this);
    for (const std::string &key : selected)
        runAndReport("probe", [self, key, route, run] { return self->_run(key, route, run); });
}

RouteStamp RoutedProbe::_stampOf(const ProbeAnswer &answer, const RouteState &route)
{
    // The core may have moved on since the launch, so its own epoch goes first: launched at 4 and
    // answered at 5, the stamp says 5. Host epoch and proxied flag are those at launch.
    return RouteStamp{answer.coreEpoch.value_or(route.coreEpoch), answer.picksVersion.value_or(route.picksVersion),
                      route.hostEpoch, route.proxied, answer.chain};
}

QCoro::Task<void> RoutedProbe::_run(std::string key, RouteState route, std::uint64_t run)
{
    auto self = keepAlive(this);
    std::map<std::string, ProbeAnswer> answers;
    try {
        auto lookup = probe(key, route);
        answers = co_await std::move(lookup);
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("probe failed: ") + error.what());
    }
    if (!mounted())
        co_return;
    const auto flying = _inFlight.find(key);
    // A key launched in run 3 and superseded in run 4 holds 4, so the answer of run 3 stops here.
    if (flying == _inFlight.end() || flying->second != run)
        co_return;
    _inFlight.erase(flying);

    const auto found = answers.find(key);
    const ProbeAnswer answer = found == answers.end() ? ProbeAnswer{} : found->second;
    const RouteStamp stamp = _stampOf(answer, route);
    RoutedProbeState next = state();
    // Judged against the latest route, which may have changed during the wait, not the one the
    // probe started with.
    const bool fresh = _lastRoute.isFresh(stamp);
    if (fresh) {
        _retriedRoutes.erase(key);
        next.entries[key] = answer.value ? ProbeEntry{ProbePhase::fresh, answer.value, stamp}
                                         : ProbeEntry{ProbePhase::failed, std::nullopt, stamp};
    } else if (const auto retried = _retriedRoutes.find(key);
               retried != _retriedRoutes.end() && retried->second == _lastRoute) {
        // A second stale answer under the same route ends in a failure; without this the key could
        // be probed again and again.
        if (_watched(key))
            next.entries[key] = ProbeEntry{ProbePhase::failed, std::nullopt, stamp};
        else
            next.entries.erase(key);
    } else {
        _retriedRoutes[key] = _lastRoute;
        _invalidate(key, next.entries);
    }
    // One lookup through the current route also answers for the final proxy.
    for (const auto &[otherKey, other] : answers) {
        if (otherKey == key || !other.value)
            continue;
        const RouteStamp otherStamp = _stampOf(other, route);
        if (!_lastRoute.isFresh(otherStamp))
            continue;
        // Without its run number, a probe of the other key that is still running drops its answer;
        // a queued one is spared below.
        _inFlight.erase(otherKey);
        _removePending(otherKey);
        next.entries[otherKey] = ProbeEntry{ProbePhase::fresh, other.value, otherStamp};
    }
    setState(std::move(next));
    const bool ahead = (answer.coreEpoch && *answer.coreEpoch > _lastRoute.coreEpoch)
        || (answer.picksVersion && *answer.picksVersion > _lastRoute.picksVersion);
    // The core answered with a newer epoch or picks version than the tracker has delivered, for
    // example 6 against 5. Equal values leave the tracker alone.
    if (!fresh && ahead)
        ref().notifier(routeTrackerProvider)->_subscribe();
    if (!_pending.empty())
        _schedule();
}

void RoutedProbe::_invalidate(const std::string &key, std::map<std::string, ProbeEntry> &entries)
{
    if (_watched(key)) {
        entries[key] = ProbeEntry{ProbePhase::probing, std::nullopt, std::nullopt};
        _addPending(key, true);
    } else {
        // Nobody watches the key, so a late answer must not bring its entry back.
        _inFlight.erase(key);
        entries.erase(key);
    }
}

void RoutedProbe::_onRoute(const RouteState &previous, const RouteState &next)
{
    _lastRoute = next;
    const bool resumed = previous.resumes != next.resumes;
    const bool movedHard = previous.coreEpoch != next.coreEpoch || previous.hostEpoch != next.hostEpoch
        || previous.proxied != next.proxied;
    const RoutedProbeState before = state();
    RoutedProbeState after = before;
    for (const auto &[key, entry] : before.entries) {
        const bool inFlight = _inFlight.count(key) != 0;
        if (!inFlight) {
            if (!entry.stamp)
                continue;
            if (next.isFresh(*entry.stamp)) {
                // A resume gives watched failed keys another try even though the route still
                // matches their stamp.
                if (resumed && entry.phase == ProbePhase::failed && _watched(key))
                    _addPending(key, false);
                continue;
            }
            _invalidate(key, after.entries);
        } else if (movedHard) {
            // A change of picks version alone does not come here: the running probe may finish,
            // and _run checks its stamp on arrival.
            _invalidate(key, after.entries);
        }
    }
    if (!(after == before))
        setState(std::move(after));
    // Also starts keys that were waiting for a live route, even when no entry changed.
    if (!_pending.empty())
        _schedule();
}

QCoro::Task<std::map<std::string, ProbeAnswer>> OutboundIpProbe::probe(std::string key, RouteState route)
{
    CoreController *core = ref().read(coreHandlerProvider);
    const QString proxyName = key.empty() && !route.proxied ? QStringLiteral("DIRECT") : QString::fromStdString(key);
    // Keeps the core's full reply beside the callback, because the answer built there is given no
    // epochs or chain.
    auto result = std::make_shared<std::optional<OutboundIpResult>>();
    OutboundIpCall call = [core, result](OutboundIpQuery query) -> QCoro::Task<std::optional<OutboundIpAnswer>> {
        OutboundIpParams params;
        params.proxyName = query.proxyName.toStdString();
        for (const QString &url : query.urls)
            params.urls.push_back(url.toStdString());
        params.timeout = query.timeout.count();
        *result = co_await core->outboundIp(std::move(params));
        if (!*result)
            co_return std::nullopt;
        const OutboundIpResult &got = **result;
        std::optional<QString> error;
        if (got.error)
            error = QString::fromStdString(*got.error);
        co_return OutboundIpAnswer{QString::fromStdString(got.url), QString::fromStdString(got.body), error};
    };
    auto lookup = lookupOutboundIp(std::move(call), proxyName);
    const std::optional<OutboundIpAnswer> answer = co_await std::move(lookup);
    std::map<std::string, ProbeAnswer> answers;
    ProbeAnswer mine;
    if (const std::optional<OutboundAddress> address = parseOutboundIp(answer))
        mine.value = IpInfo{address->ip, address->countryCode};
    if (*result) {
        mine.coreEpoch = (*result)->coreEpoch;
        mine.picksVersion = (*result)->picksVersion;
        mine.chain = (*result)->chains;
    }
    answers[key] = mine;
    // With the empty key and a chain starting with A, the same address is returned under the empty
    // key and under A, so _run can spare A a probe of its own.
    if (mine.value && !mine.chain.empty() && mine.chain.front() != key)
        answers[mine.chain.front()] = ProbeAnswer{mine.value, mine.coreEpoch, mine.picksVersion, {mine.chain.front()}};
    co_return answers;
}

const state::NotifierProvider<OutboundIpProbe> outboundIpProbeProvider("outboundIpProbeProvider",
                                                                       state::Lifetime::keepAlive);
