#pragma once
// Proxy groups, proxy choice and latency tests. The group list is read from
// the core (up to three attempts) and replaced whole. A choice is recorded in
// the current profile at once and sent to the core 600 ms after the last one
// of its group, with the choice from before the burst restored when the core
// refuses. Latency tests run as jobs on one pool of 32 core calls, one test per
// (test URL, final proxy) of a request; results and the queued or running
// phases reach the state in one batch per 300 ms.

#include "common/scheduling/clock.h"
#include "common/scheduling/task_pool.h"
#include "models/core_call_records.h"
#include "models/proxy_group.h"
#include "providers/actions/action.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// The test phase of each (test URL, proxy) key under test; an absent key is
// not under test.
using PendingDelayPhases = std::unordered_map<std::string, DelayTestPhase>;

class PendingDelayTests : public state::Notifier<PendingDelayPhases> {
public:
    PendingDelayPhases build() override { return {}; }
    // Keys taken by a job ("acquired"), whose test began ("started"), whose
    // test ended ("finished"), or let go without a test ("released").
    struct Changes {
        std::vector<std::string> acquired {};
        std::vector<std::string> started {};
        std::vector<std::string> finished {};
        std::vector<std::string> released {};
    };
    void apply(const Changes &changes);
    void clear();

private:
    std::unordered_map<std::string, int> _acquired;
    std::unordered_map<std::string, int> _running;
    PendingDelayPhases _phases;
};

extern const state::NotifierProvider<PendingDelayTests> pendingDelayTestsProvider;

// The key of a test: the test URL, U+0000, the proxy name.
std::string delayTestKey(const std::string &testUrl, const std::string &proxyName);

class ProxiesAction : public ActionNotifier {
public:
    static constexpr std::chrono::milliseconds flushDelay{300};
    static constexpr int delayPoolSize = 32;

    std::monostate build() override;

    // ---- groups and choice
    // Never fails: errors are logged and the list stays.
    QCoro::Task<void> updateGroups();
    void updateGroupsDebounce();
    void changeProxyDebounce(const std::string &groupName, const std::string &proxyName);
    QCoro::Task<void> changeProxy(std::string groupName, std::string proxyName);
    void updateCurrentGroupName(const std::string &groupName);

    // ---- latency tests
    struct DelayRequest {
        std::vector<Proxy> proxies;
        std::optional<std::string> testUrl;
    };
    // One job over the proxies; the sort counter goes up once it ended.
    QCoro::Task<void> delayTest(std::vector<Proxy> proxies, std::optional<std::string> testUrl = std::nullopt);
    QCoro::Task<void> _runDelayTests(std::vector<DelayRequest> requests);
    void setDelay(const Delay &delay);
    void cancelDelayTests();
    // Publishes what waits for the flush now.
    void _flushDelayResults();

    const TaskPool &delayPool() const { return _delayPool; }

private:
    struct Target {
        std::string proxyName;
        std::string testUrl;
        std::string testKey;
    };
    struct Job {
        std::set<std::string> pendingKeys;
        std::set<std::string> startedAtOnce;
        bool cancelled = false;
    };

    std::vector<Target> _resolveDelayTestTargets(const std::vector<DelayRequest> &requests);
    QCoro::Task<void> _runDelayTest(std::shared_ptr<Job> job, Target target);
    void _scheduleDelayFlush();
    std::string _currentSelectedName(const std::string &groupName);

    std::map<std::string, std::string> _selectionBeforeChange;

    TaskPool _delayPool{delayPoolSize};
    std::vector<std::shared_ptr<Job>> _delayJobs;
    std::vector<Delay> _pendingDelays;
    std::vector<std::string> _startedKeys;
    std::vector<std::string> _finishedKeys;
    std::unique_ptr<ClockTimer> _delayFlushTimer;
};

extern const ActionProvider<ProxiesAction> proxiesActionProvider;
