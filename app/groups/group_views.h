#pragma once
// The proxy-group views of the server list: the core's flat proxies report
// turned into Group records, every group's members sorted as the user chose
// (as the core lists them, by name, or by latency), and the proxy that a
// choice really uses when it passes through nested groups.
//
// The building runs on a background worker (toGroupsTask): the input is
// moved there and the result moved back; nothing is shared with the caller.

#include "enum/enums.h"
#include "models/group_states.h"
#include "models/proxy_group.h"

#include <qcoro/qcorotask.h>

#include <string>
#include <string_view>
#include <vector>

// The groups of the report, each with its members sorted as the state asks,
// built on a background worker: the state is moved there, the groups back.
QCoro::Task<std::vector<Group>> toGroupsTask(ComputeGroupsState state);

// The same on the calling thread.
std::vector<Group> buildGroups(const ComputeGroupsState &state);

// Step 1-3 of the building: every entry named in `all` (in that order) that
// is an object of one of the five group types, as a Group whose members are
// the report's entries of its member names (names without an entry dropped).
// Fails with the record reader's error on a group or member it cannot read.
std::vector<Group> readReportedGroups(const Json &proxies, const std::vector<std::string> &all);

// Every group with its members ordered by `sortType`; the groups keep their order.
std::vector<Group> computeSort(const std::string &defaultTestUrl, const DelayMap &delayMap, std::vector<Group> groups,
                               const SelectedMap &selectedMap, ProxiesSortType sortType);

// The latency sort key of a member: the delay of the proxy it finally uses,
// under the innermost group's test URL when it has one, else `testUrl`.
DelayState computeProxyDelayState(const DelayMap &delayMap, const GroupIndex &groups, const std::string &proxyName,
                                  const SelectedMap &selectedMap, const std::string &testUrl);
DelayState computeProxyDelayState(const DelayMap &delayMap, const std::vector<Group> &groups,
                                  const std::string &proxyName, const SelectedMap &selectedMap,
                                  const std::string &testUrl);

// The proxy that choosing `proxyName` really uses, starting without a test URL.
SelectedProxyState computeRealSelectedProxyState(const std::string &proxyName, const GroupIndex &groups,
                                                 const SelectedMap &selectedMap);
SelectedProxyState computeRealSelectedProxyState(const std::string &proxyName, const std::vector<Group> &groups,
                                                 const SelectedMap &selectedMap);

// Follows the selections from `state` through nested groups. Stops at a name
// that is no group, at an empty choice, and at a group already passed (groups
// that choose each other in a cycle).
SelectedProxyState getRealSelectedProxyState(SelectedProxyState state, const GroupIndex &groups,
                                             const SelectedMap &selectedMap);
SelectedProxyState getRealSelectedProxyState(SelectedProxyState state, const std::vector<Group> &groups,
                                             const SelectedMap &selectedMap);

// Orders UTF-8 texts as their UTF-16 forms compare, code unit by code unit
// (so U+FF01 sorts after U+1F600, unlike in byte order). Invalid UTF-8 falls
// back to byte order at the first difference.
int compareUtf16(std::string_view a, std::string_view b);
