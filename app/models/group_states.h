#pragma once
// Run-time records of the proxy-group views: the proxy a choice finally
// resolves to through nested groups, and the sort key of a latency ordering.

#include "enum/enums.h"
#include "models/core_call_records.h"
#include "models/record.h"

#include <cstdint>
#include <optional>
#include <string>

// Latency in milliseconds by test URL, then by proxy name; a value may be
// absent (no result yet).
using DelayMap = OrderedMap<std::string, OrderedMap<std::string, std::optional<std::int64_t>>>;
// The user's pick by group name.
using SelectedMap = OrderedMap<std::string, std::string>;

struct SelectedProxyState {
    std::string proxyName;
    // Set once the resolution passed through a group, that is when the name
    // it started from names a group.
    bool group = false;
    // The test URL of the last group passed, or the one given at the start.
    std::optional<std::string> testUrl;

    VELNOR_RECORD(SelectedProxyState, VELNOR_FIELD(proxyName), VELNOR_FIELD(group), VELNOR_FIELD(testUrl));
};

struct DelayState {
    // Milliseconds; 0 = no result, negative = a recorded failure.
    std::int64_t delay = 0;
    bool group = false;

    VELNOR_RECORD(DelayState, VELNOR_FIELD(delay), VELNOR_FIELD(group));
};

// The input of the background building of the group views: the core's
// proxies report and what the sorting needs.
struct ComputeGroupsState {
    ProxiesData proxiesData;
    ProxiesSortType sortType = ProxiesSortType::none;
    DelayMap delayMap;
    SelectedMap selectedMap;
    std::string defaultTestUrl;

    VELNOR_RECORD(ComputeGroupsState, VELNOR_FIELD(proxiesData), VELNOR_FIELD(sortType), VELNOR_FIELD(delayMap),
                  VELNOR_FIELD(selectedMap), VELNOR_FIELD(defaultTestUrl));
};

namespace DelayStateExt {
// The latency order: measured (> 0) ascending, then no result (0), then -1,
// then other failures ascending; equal delays put groups first.
// Negative when `a` sorts before `b`, positive after, 0 for a tie.
int compareTo(const DelayState &a, const DelayState &b);
} // namespace DelayStateExt
