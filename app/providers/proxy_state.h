#pragma once
// What the screens, the tray and the system-proxy manager derive from the
// core's groups, the user's choices and the latency results: the groups of
// the current mode, the saved and the effective choice of a group, the proxy
// a chain of nested groups finally uses, the test URL and delay that apply,
// the system-proxy state and the trigger of a group refresh. Also the name of
// a proxy imported from a share link and the console proxy command.

#include "models/group_states.h"
#include "models/proxy_group.h"
#include "models/record.h"
#include "models/state_records.h"
#include "providers/state/providers.h"

#include <cstdint>
#include <optional>
#include <string>

// The groups to show: none in direct mode, all in global mode, the ones not
// hidden in rule mode; members that are groups lose their current choice, so
// the list stays equal while only choices change.
extern const state::Provider<GroupsState> currentGroupsStateProvider;
// The current profile's saved choices by group name (empty without one).
extern const state::Provider<SelectedMap> selectedMapProvider;
// The saved choice of a group, or none.
extern const state::ProviderFamily<std::optional<std::string>, std::string> proxyNameProvider;
// The choice a group shows (see GroupExt::getCurrentSelectedName), or none
// when no group has that name.
extern const state::ProviderFamily<std::optional<std::string>, std::string> selectedProxyNameProvider;
// The proxy a group or proxy name finally uses through nested groups, with
// the test URL of the last group passed; the walk stops at a group already
// passed.
extern const state::ProviderFamily<SelectedProxyState, std::string> realSelectedProxyStateProvider;
// The URL to test with: the given one trimmed, else the app's test URL
// trimmed, else the empty text.
extern const state::ProviderFamily<std::string, std::optional<std::string>> realTestUrlProvider;

// A delay to show: of a proxy (or group) under a test URL.
struct DelayQuery {
    std::string proxyName;
    std::optional<std::string> testUrl;

    VELNOR_RECORD(DelayQuery, VELNOR_FIELD(proxyName), VELNOR_FIELD(testUrl));
};
// The delay in milliseconds of the proxy the name finally uses, under the
// test URL of the last group passed or else the given (or default) one; none
// without a result. Changes only when that one delay changes.
extern const state::ProviderFamily<std::optional<std::int64_t>, DelayQuery> delayProvider;

// What the system proxy must be; not running while suspended.
extern const state::Provider<ProxyState> proxyStateProvider;

// The trigger of a group refresh: a change by value refreshes the groups.
struct NeedUpdateGroupsState {
    bool isProxies = false;
    std::int64_t sortNum = 0;
    ProxiesSortType sortType = ProxiesSortType::none;

    VELNOR_RECORD(NeedUpdateGroupsState, VELNOR_FIELD(isProxies), VELNOR_FIELD(sortNum), VELNOR_FIELD(sortType));
};
extern const state::Provider<NeedUpdateGroupsState> needUpdateGroupsProvider;

// The group as shown: members that are groups lose their current choice,
// and so does the group itself.
Group withoutSelection(const Group &group);

// The display name of a proxy read from a share link: its trimmed "name";
// when that is empty or a minus sign with digits (the link had no name),
// its "server", else its "type".
std::string linkProxyName(const Json &proxy);

// The command that points a Windows console's proxy variable at the core's
// mixed port: $env:all_proxy="http://127.0.0.1:<port>" (PowerShell). Not
// "set $env:all_proxy=http://…": PowerShell expands the variable into the
// name of a new shell variable and cmd makes a variable literally named
// "$env:all_proxy", so neither would set the proxy.
std::string proxyEnvCommand(std::int64_t port);
