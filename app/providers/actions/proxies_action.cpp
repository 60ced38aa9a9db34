/*
 * Fetches proxy groups from the core, records and sends proxy choices, and runs latency tests
 * whose results and phases are published in batches. A choice goes into the current profile first
 * and to the core after a debounce; the name from before the burst is kept per group until the
 * send takes it. A latency request is resolved to unique targets, registered as a job and run on
 * the shared pool, while its reports wait in lists for one flush timer. PendingDelayTests counts
 * the holders of each key, so overlapping jobs can share one. When the core leaves the connected
 * state, jobs are cancelled and those lists emptied.
 */
#include "providers/actions/proxies_action.h"

#include "common/print.h"
#include "common/scheduling/debouncer.h"
#include "common/scheduling/retry.h"
#include "common/text/string_ext.h"
#include "core/core_controller.h"
#include "core/core_method_exception.h"
#include "groups/group_views.h"
#include "l10n/app_localizations.h"
#include "providers/actions/profiles_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/database_providers.h"
#include "providers/proxy_state.h"
#include "providers/setup_state.h"
#include "providers/shell_services.h"

#include <utility>

// The zero character keeps the two parts apart, so "ab" with "c" and "a" with "bc" give different
// keys. It is added with push_back because appending "\0" as a C string would add nothing.
std::string delayTestKey(const std::string &testUrl, const std::string &proxyName)
{
    std::string key = testUrl;
    key.push_back('\0');
    key += proxyName;
    return key;
}

// ---------------------------------------------------------------- PendingDelayTests

namespace {

// Takes one from the key's count; the key goes when it held less than two.
void takeOne(std::unordered_map<std::string, int> &counts, const std::string &key)
{
    auto found = counts.find(key);
    if (found == counts.end())
        return;
    if (found->second < 2)
        counts.erase(found);
    else
        --found->second;
}

} // namespace

// Adjusts the counts in the order acquired, started, finished, released, then works out the phase
// of the touched keys alone. The order lets one batch carry both the start and the end of a short
// test. Example: two jobs acquire K (count 2) and one starts it (running 1); when that test
// finishes, running is gone and one holder is left, so K goes back to queued. Listeners hear of a
// batch once, and not at all when no phase changed.
void PendingDelayTests::apply(const Changes &changes)
{
    std::set<std::string> touched;
    for (const std::string &key : changes.acquired) {
        ++_acquired[key];
        touched.insert(key);
    }
    for (const std::string &key : changes.started) {
        touched.insert(key);
        // A start for a key without a holder is ignored; counting it would leave a running entry
        // with no acquisition behind it.
        if (_acquired.count(key))
            ++_running[key];
    }
    for (const std::string &key : changes.finished) {
        touched.insert(key);
        takeOne(_running, key);
        takeOne(_acquired, key);
    }
    for (const std::string &key : changes.released) {
        touched.insert(key);
        takeOne(_acquired, key);
    }
    bool changed = false;
    for (const std::string &key : touched) {
        std::optional<DelayTestPhase> phase;
        // A key without a holder has no phase. With several holders, one running test is enough to
        // show the key as running.
        if (_acquired.count(key))
            phase = _running.count(key) ? DelayTestPhase::running : DelayTestPhase::queued;
        const auto found = _phases.find(key);
        if (!phase) {
            if (found != _phases.end()) {
                _phases.erase(found);
                changed = true;
            }
        } else if (found == _phases.end() || found->second != *phase) {
            _phases[key] = *phase;
            changed = true;
        }
    }
    if (changed)
        setState(_phases);
}

// With no key acquired there is no phase to withdraw, so listeners are left alone.
void PendingDelayTests::clear()
{
    if (_acquired.empty())
        return;
    _acquired.clear();
    _running.clear();
    _phases.clear();
    setState(_phases);
}

// ---------------------------------------------------------------- ProxiesAction

std::monostate ProxiesAction::build()
{
    ref().listen(coreStatusProvider, [this](const CoreStatus *, const CoreStatus &status) {
        if (status != CoreStatus::connected)
            cancelDelayTests();
    });
    // The timer's callback uses a plain this, so the timer must not outlive the notifier's use.
    ref().onDispose([this] { _delayFlushTimer.reset(); });
    return {};
}

QCoro::Task<void> ProxiesAction::updateGroups()
{
    // Keeps the object alive across the suspensions below; mounted() must still be asked after
    // them before ref() is used.
    auto self = keepAlive(this);
    try {
        state::ProviderContainer *container = &ref().container();
        // One attempt. It reads the settings, delays and selection afresh, so a repeat sees what
        // changed during the one before. An error is logged and turned into an empty list, the
        // same value that asks retry for another attempt.
        std::function<QCoro::Task<std::vector<Group>>()> attempt = [container]() -> QCoro::Task<std::vector<Group>> {
            try {
                const ProxiesSortType sortType = container->read(proxiesStyleSettingProvider).sortType;
                DelayMap delays = container->read(delayDataSourceProvider);
                std::string testUrl = container->read(appSettingProvider).testUrl;
                const std::optional<Profile> profile = container->read(currentProfileProvider);
                SelectedMap selected = profile ? profile->selectedMap : SelectedMap();
                CoreController *core = container->read(coreHandlerProvider);
                co_return co_await core->getProxiesGroups(std::move(testUrl), std::move(delays), std::move(selected),
                                                          sortType);
            } catch (const std::exception &error) {
                CommonPrint::log(std::string("updateGroups error: ") + error.what());
            } catch (...) {
                CommonPrint::log("updateGroups error: " + compactError(std::current_exception()));
            }
            co_return std::vector<Group>{};
        };
        std::function<bool(const std::vector<Group> &)> empty = [](const std::vector<Group> &groups) {
            return groups.empty();
        };
        std::vector<Group> groups = co_await retry(std::move(attempt), std::move(empty), container->clock());
        if (mounted())
            ref().notifier(groupsProvider)->setState(std::move(groups));
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("updateGroups failed: ") + error.what());
    } catch (...) {
        CommonPrint::log("updateGroups failed: " + compactError(std::current_exception()));
    }
}

void ProxiesAction::updateGroupsDebounce()
{
    // The waiting call holds a weak reference, so it does not keep the notifier alive, and it does
    // nothing once the notifier is gone or unmounted.
    std::weak_ptr<state::NotifierBase> weak = weak_from_this();
    ref().read(debouncerProvider)->call(enumText(FunctionTag::updateGroups), [weak]() -> QCoro::Task<void> {
        auto self = std::static_pointer_cast<ProxiesAction>(weak.lock());
        if (self && self->mounted())
            co_await self->updateGroups();
    });
}

// Gives an empty name both without a current profile and when the profile holds no choice for the
// group.
std::string ProxiesAction::_currentSelectedName(const std::string &groupName)
{
    const std::optional<Profile> profile = ref().read(currentProfileProvider);
    if (!profile)
        return "";
    const std::string *selected = profile->selectedMap.find(groupName);
    return selected ? *selected : "";
}

// Shows the choice in the profile at once and leaves the core call to the debouncer. Example: with
// A selected, picking B and then C quickly notes A once, because the second call finds the entry.
// The profile goes from A to B to C, the core is told C alone, and a refusal brings back A.
void ProxiesAction::changeProxyDebounce(const std::string &groupName, const std::string &proxyName)
{
    // Must come before the profile is updated, or the new name would be noted as the old one.
    if (!_selectionBeforeChange.count(groupName))
        _selectionBeforeChange[groupName] = _currentSelectedName(groupName);
    ref().notifier(profilesActionProvider)->updateCurrentSelectedMap(groupName, proxyName);
    std::weak_ptr<state::NotifierBase> weak = weak_from_this();
    // One debounce per group, keyed "(changeProxy, <group>)". Appended piece
    // by piece: GCC 12 misreads `"(" + std::string&&` as an oversized copy.
    std::string key = "(";
    key.append(enumText(FunctionTag::changeProxy)).append(", ").append(groupName).append(")");
    ref().read(debouncerProvider)
        ->call(key,
               [weak, groupName, proxyName]() -> QCoro::Task<void> {
                   auto self = std::static_pointer_cast<ProxiesAction>(weak.lock());
                   if (!self || !self->mounted())
                       co_return;
                   co_await self->changeProxy(groupName, proxyName);
                   if (self->mounted())
                       self->updateGroupsDebounce();
               });
}

QCoro::Task<void> ProxiesAction::changeProxy(std::string groupName, std::string proxyName)
{
    auto self = keepAlive(this);
    std::string target;
    if (auto held = _selectionBeforeChange.find(groupName); held != _selectionBeforeChange.end()) {
        // Taking the entry out ends the burst, so the next change notes its own starting name. A
        // call that did not come through the debounce finds no entry and uses the name stored now.
        target = held->second;
        _selectionBeforeChange.erase(held);
    } else {
        target = _currentSelectedName(groupName);
    }
    auto profiles = ref().notifier(profilesActionProvider);
    // Records the choice for a direct call. After a debounce it is normally there already, unless
    // an earlier refused change has put an older name back in the meantime.
    profiles->updateCurrentSelectedMap(groupName, proxyName);
    const std::string what = "changeProxy(" + groupName + " -> " + proxyName + ")";
    CoreController *core = ref().read(coreHandlerProvider);
    ChangeProxyResult result;
    try {
        ChangeProxyParams params{groupName, proxyName};
        result = co_await core->changeProxy(std::move(params));
        // A refusal arrives as a message, not as an exception. Throwing it here sends both kinds
        // of failure the same way: log, restore the old name, tell the user.
        if (!result.message.empty())
            throw MessageException(result.message);
    } catch (const std::exception &error) {
        CommonPrint::log(what + " failed: " + error.what());
        if (mounted())
            profiles->updateCurrentSelectedMap(groupName, target);
        showNotifier(currentAppLocalizations().changeProxyFailedTip().toStdString(), MessageLevel::error);
        co_return;
    }
    if (!result.changed || !mounted())
        co_return;
    // The core has accepted the choice by now, so a failure to close or reset connections is
    // logged and the selection is not rolled back.
    try {
        if (ref().read(appSettingProvider).closeConnections)
            co_await core->closeConnections();
        else
            co_await core->resetConnections();
    } catch (const std::exception &error) {
        CommonPrint::log(what + " connection reset failed: " + error.what());
    }
}

void ProxiesAction::updateCurrentGroupName(const std::string &groupName)
{
    std::optional<Profile> profile = ref().read(currentProfileProvider);
    if (!profile || profile->currentGroupName == groupName)
        return;
    // The profile read above is a copy; the new name reaches the state through put.
    profile->currentGroupName = groupName;
    ref().notifier(profilesProvider)->put(*profile);
}

// ---------------------------------------------------------------- latency tests

std::vector<ProxiesAction::Target> ProxiesAction::_resolveDelayTestTargets(const std::vector<DelayRequest> &requests)
{
    // Groups and selection are read once, so all proxies are resolved against the same snapshot.
    state::ProviderContainer &container = ref().container();
    const std::vector<Group> groups = container.read(groupsProvider);
    const std::optional<Profile> profile = container.read(currentProfileProvider);
    const SelectedMap selected = profile ? profile->selectedMap : SelectedMap();
    std::set<std::string> seen;
    std::vector<Target> targets;
    for (const DelayRequest &request : requests) {
        const std::string defaultUrl = container.read(realTestUrlProvider(request.testUrl));
        for (const Proxy &proxy : request.proxies) {
            SelectedProxyState start;
            start.proxyName = proxy.name;
            const SelectedProxyState resolved = getRealSelectedProxyState(start, groups, selected);
            if (resolved.proxyName.empty())
                continue;
            // A test URL that comes with the resolved proxy goes before the one derived from the
            // request.
            const std::string testUrl = StringNullExt::takeFirstValid(resolved.testUrl, {defaultUrl});
            std::string key = delayTestKey(testUrl, resolved.proxyName);
            // Example: when group G leads to proxy P and the request names both with the same URL,
            // both give the same key and one target is made.
            if (!seen.insert(key).second)
                continue;
            targets.push_back(Target{resolved.proxyName, testUrl, std::move(key)});
        }
    }
    return targets;
}

// The counter goes up after the last result is flushed, and also when there was nothing to test;
// an exception from the job skips it.
QCoro::Task<void> ProxiesAction::delayTest(std::vector<Proxy> proxies, std::optional<std::string> testUrl)
{
    auto self = keepAlive(this);
    std::vector<DelayRequest> requests{DelayRequest{std::move(proxies), std::move(testUrl)}};
    co_await _runDelayTests(std::move(requests));
    if (mounted())
        ref().notifier(sortNumProvider)->add();
}

// Registers the targets as one job, hands them to the pool, waits for all of them and then settles
// the keys that no test has reported.
QCoro::Task<void> ProxiesAction::_runDelayTests(std::vector<DelayRequest> requests)
{
    auto self = keepAlive(this);
    const std::vector<Target> targets = _resolveDelayTestTargets(requests);
    if (targets.empty())
        co_return;
    auto job = std::make_shared<Job>();
    std::vector<std::string> keys;
    keys.reserve(targets.size());
    for (const Target &target : targets) {
        job->pendingKeys.insert(target.testKey);
        keys.push_back(target.testKey);
    }
    _delayJobs.push_back(job);
    // Idle slots decide which tests are announced as running straight away. Example: with 32
    // slots, 30 of them busy, and 5 targets, the first 2 keys are started together with the
    // acquisition and the other 3 show as queued until their test reports its start.
    const std::size_t atOnce = std::min<std::size_t>(static_cast<std::size_t>(_delayPool.idleSlots()), targets.size());
    std::vector<std::string> started(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(atOnce));
    job->startedAtOnce.insert(started.begin(), started.end());
    auto pending = ref().notifier(pendingDelayTestsProvider);
    // Applied before a task exists, so that the later start and finish reports find their keys
    // acquired.
    pending->apply({.acquired = keys, .started = started});

    // QCoro tasks begin when they are created, so all are created before the first is awaited;
    // awaiting inside this loop would run the tests one by one.
    std::vector<QCoro::Task<void>> tasks;
    tasks.reserve(targets.size());
    for (const Target &target : targets) {
        std::function<QCoro::Task<void>()> test = [this, job, target]() { return _runDelayTest(job, target); };
        tasks.push_back(_delayPool.run(std::move(test)));
    }
    // The first exception is kept until each task has been awaited and the keys are settled, then
    // rethrown. Leaving earlier would strand the job's keys in their phases.
    std::exception_ptr failure;
    for (auto &task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    std::erase(_delayJobs, job);
    if (mounted()) {
        // Reports still waiting for the timer go out first, ahead of the leftovers below.
        _flushDelayResults();
        std::vector<std::string> finished;
        std::vector<std::string> released;
        // Keys left here were not reported by their test, for example because a transport error
        // cancelled the job before they ran. One announced at once was counted as running and must
        // be finished, which lowers both counts; the others were acquired only and are released.
        for (const std::string &key : std::exchange(job->pendingKeys, {}))
            (job->startedAtOnce.count(key) ? finished : released).push_back(key);
        if (!finished.empty() || !released.empty())
            ref().notifier(pendingDelayTestsProvider)->apply({.finished = finished, .released = released});
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ProxiesAction::_runDelayTest(std::shared_ptr<Job> job, Target target)
{
    auto self = keepAlive(this);
    // A queued test of a cancelled job ends without a core call and leaves its key for
    // _runDelayTests to settle.
    if (job->cancelled)
        co_return;
    if (!job->startedAtOnce.count(target.testKey)) {
        _startedKeys.push_back(target.testKey);
        _scheduleDelayFlush();
    }
    try {
        CoreController *core = ref().read(coreHandlerProvider);
        const std::optional<Delay> delay = co_await core->getDelay(target.testUrl, target.proxyName);
        // An answer that arrives after the job was cancelled is dropped.
        if (delay && !job->cancelled && mounted())
            setDelay(*delay);
    } catch (const std::exception &error) {
        // With the transport broken, the tests still queued are skipped instead of failing in
        // turn. Other core errors concern this one test and the job goes on.
        if (const auto *core = dynamic_cast<const CoreMethodException *>(&error))
            if (core->code() == CoreErrorCode::transportDisconnected || core->code() == CoreErrorCode::transportError)
                job->cancelled = true;
        CommonPrint::log("Delay test failed for " + target.proxyName + ": " + error.what());
    }
    // The erase finds nothing when cancelDelayTests has emptied the set; the phases were cleared
    // with it, so no finish is reported. Otherwise it keeps _runDelayTests from reporting the key
    // a second time.
    if (job->pendingKeys.erase(target.testKey) && mounted()) {
        _finishedKeys.push_back(target.testKey);
        _scheduleDelayFlush();
    }
}

void ProxiesAction::setDelay(const Delay &delay)
{
    _pendingDelays.push_back(delay);
    _scheduleDelayFlush();
}

// A running timer is not restarted, so steady results cannot push the flush back. Example: entries
// at 0 ms and 250 ms both go out at about 300 ms.
void ProxiesAction::_scheduleDelayFlush()
{
    if (_delayFlushTimer || !mounted())
        return;
    _delayFlushTimer = ref().container().clock().singleShot(flushDelay, [this] { _flushDelayResults(); });
}

void ProxiesAction::_flushDelayResults()
{
    // Dropped first, so that entries arriving from now on can arm a new timer.
    _delayFlushTimer.reset();
    if (!mounted())
        return;
    // The list is emptied before the state is told, so a result added during the notification
    // belongs to the next batch.
    if (!_pendingDelays.empty())
        ref().notifier(delayDataSourceProvider)->setDelays(std::exchange(_pendingDelays, {}));
    if (_startedKeys.empty() && _finishedKeys.empty())
        return;
    PendingDelayTests::Changes changes;
    changes.started = std::exchange(_startedKeys, {});
    changes.finished = std::exchange(_finishedKeys, {});
    ref().notifier(pendingDelayTestsProvider)->apply(changes);
}

// Core calls under way are not interrupted; the flag and the emptied key sets make their late
// answers count for nothing. The jobs stay listed until _runDelayTests has awaited their tasks.
// The waiting lists are emptied too, so no old report can alter the counts of a later job.
void ProxiesAction::cancelDelayTests()
{
    for (const auto &job : _delayJobs) {
        job->cancelled = true;
        job->pendingKeys.clear();
    }
    _delayFlushTimer.reset();
    _pendingDelays.clear();
    _startedKeys.clear();
    _finishedKeys.clear();
    if (mounted())
        ref().notifier(pendingDelayTestsProvider)->clear();
}

const state::NotifierProvider<PendingDelayTests> pendingDelayTestsProvider(
    "pendingDelayTestsProvider", state::Lifetime::keepAlive);

const ActionProvider<ProxiesAction> proxiesActionProvider("proxiesActionProvider", state::Lifetime::keepAlive);
