/*
 * Computes values from the settings, profile, group and delay providers: the groups to show, the
 * chosen proxy of a group, its delay and the system proxy settings. A choice runs from the
 * profile's saved map through the group to the resolved proxy, and the delay lookup builds on that
 * result. Selectors narrow much of what is watched to the fields in use. Plain functions at the
 * end turn link data into a proxy name and a port into a shell command.
 */
#include "providers/proxy_state.h"

#include "common/text/string_ext.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/setup_state.h"
#include "groups/group_views.h"

#include <algorithm>

Group withoutSelection(const Group &group)
{
    // Fields are copied one by one, so a field not named here keeps its default in the result; a
    // new field of Group that users of the shown groups need must be added.
    Group shown;
    shown.type = group.type;
    shown.hidden = group.hidden;
    shown.testUrl = group.testUrl;
    shown.icon = group.icon;
    shown.name = group.name;
    shown.all = group.all;
    // A member's current choice is cleared, so a change of that choice alone yields the same shown
    // group. An empty text is left as it is and does not become none.
    for (Proxy &member : shown.all)
        if (member.now && !member.now->empty())
            member.now.reset();
    return shown;
}

const state::Provider<GroupsState> currentGroupsStateProvider(
    "currentGroupsStateProvider", state::Lifetime::autoDispose, [](state::Ref &ref) {
        const Mode mode = ref.watch(patchClashConfigProvider, [](const PatchClashConfig &p) { return p.mode; });
        const std::vector<Group> groups = ref.watch(groupsProvider);
        GroupsState shown;
        // Direct mode gives an empty list whatever groups exist; modes other than rule go on to
        // show the hidden ones too.
        if (mode == Mode::direct)
            return shown;
        for (const Group &group : groups) {
            // Rule mode leaves hidden groups out, and those without the flag too.
            if (mode == Mode::rule && group.hidden.value_or(true))
                continue;
            shown.value.push_back(withoutSelection(group));
        }
        return shown;
    });

const state::Provider<SelectedMap> selectedMapProvider("selectedMapProvider", state::Lifetime::autoDispose,
                                                       [](state::Ref &ref) {
                                                           // Without a current profile the map is empty, so the
                                                           // lookups built on it find no saved choice.
                                                           return ref.watch(currentProfileProvider,
                                                                            [](const std::optional<Profile> &profile) {
                                                                                return profile ? profile->selectedMap
                                                                                               : SelectedMap();
                                                                            });
                                                       });

const state::ProviderFamily<std::optional<std::string>, std::string> proxyNameProvider(
    "proxyNameProvider", state::Lifetime::autoDispose, [](state::Ref &ref, const std::string &groupName) {
        // None tells a group without a saved choice from one whose saved name is empty.
        return ref.watch(selectedMapProvider, [groupName](const SelectedMap &map) -> std::optional<std::string> {
            if (const std::string *chosen = map.find(groupName))
                return *chosen;
            return std::nullopt;
        });
    });

const state::ProviderFamily<std::optional<std::string>, std::string> selectedProxyNameProvider(
    "selectedProxyNameProvider", state::Lifetime::autoDispose,
    [](state::Ref &ref, const std::string &groupName) -> std::optional<std::string> {
        const std::optional<std::string> saved = ref.watch(proxyNameProvider(groupName));
        const std::optional<Group> group = ref.watch(
            groupsProvider, [groupName](const std::vector<Group> &groups) { return GroupsExt::getGroup(groups, groupName); });
        // A saved choice for a group that is not in the list gives none instead of a stale name.
        if (!group)
            return std::nullopt;
        return GroupExt::getCurrentSelectedName(*group, saved.value_or(std::string()));
    });

const state::ProviderFamily<SelectedProxyState, std::string> realSelectedProxyStateProvider(
    "realSelectedProxyStateProvider", state::Lifetime::autoDispose, [](state::Ref &ref, const std::string &name) {
        const std::vector<Group> groups = ref.watch(groupsProvider);
        const SelectedMap selectedMap = ref.watch(selectedMapProvider);
        return computeRealSelectedProxyState(name, groups, selectedMap);
    });

const state::ProviderFamily<std::string, std::optional<std::string>> realTestUrlProvider(
    "realTestUrlProvider", state::Lifetime::autoDispose, [](state::Ref &ref, const std::optional<std::string> &testUrl) {
        const std::string fallback =
            ref.watch(appSettingProvider, [](const AppSettingProps &a) { return a.testUrl; });
        return StringNullExt::takeFirstValid(testUrl, {fallback});
    });

const state::ProviderFamily<std::optional<std::int64_t>, DelayQuery> delayProvider(
    "delayProvider", state::Lifetime::autoDispose, [](state::Ref &ref, const DelayQuery &query) {
        const std::string url = ref.watch(realTestUrlProvider(query.testUrl));
        const SelectedProxyState resolved = ref.watch(realSelectedProxyStateProvider(query.proxyName));
        // The address is picked in three steps: that of the resolved proxy, else the query's, else
        // the app-wide one.
        const std::string effective = StringNullExt::takeFirstValid(resolved.testUrl, {url});
        return ref.watch(delayDataSourceProvider,
                         [effective, name = resolved.proxyName](const DelayMap &delays) -> std::optional<std::int64_t> {
                             // Looks up by address, then by resolved name: a query for group G
                             // that resolves to proxy P gives P's delay. Either one missing gives
                             // none, and the stored delay can itself be none.
                             const auto *byProxy = delays.find(effective);
                             if (!byProxy)
                                 return std::nullopt;
                             const auto *delay = byProxy->find(name);
                             return delay ? *delay : std::nullopt;
                         });
    });

const state::Provider<ProxyState> proxyStateProvider("proxyStateProvider", state::Lifetime::autoDispose,
                                                     [](state::Ref &ref) {
                                                         const bool suspended = ref.watch(suspendProvider);
                                                         const bool running = ref.watch(
                                                             runTimeProvider,
                                                             [](const std::optional<std::int64_t> &runTime) {
                                                                 // Presence counts, not size: a run time of 0 is
                                                                 // still running.
                                                                 return runTime.has_value();
                                                             });
                                                         const SystemProxySelectorState selector = ref.watch(
                                                             networkSettingProvider, [](const NetworkProps &n) {
                                                                 return SystemProxySelectorState{n.systemProxy,
                                                                                                 n.bypassDomain};
                                                             });
                                                         const std::int64_t port = ref.watch(
                                                             patchClashConfigProvider,
                                                             [](const PatchClashConfig &p) { return p.mixedPort; });
                                                         // The first value is true only while running and not
                                                         // suspended; the user's system proxy switch is
                                                         // passed on beside it, not merged into it.
                                                         return ProxyState{running && !suspended, selector.systemProxy,
                                                                           selector.bypassDomain, port};
                                                     });

const state::Provider<NeedUpdateGroupsState> needUpdateGroupsProvider(
    "needUpdateGroupsProvider", state::Lifetime::autoDispose, [](state::Ref &ref) {
        NeedUpdateGroupsState trigger;
        // Changes only on entering or leaving the proxies page; a move between two other pages
        // keeps it false.
        trigger.isProxies =
            ref.watch(currentPageLabelProvider, [](PageLabel label) { return label == PageLabel::proxies; });
        trigger.sortNum = ref.watch(sortNumProvider);
        trigger.sortType =
            ref.watch(proxiesStyleSettingProvider, [](const ProxiesStyleProps &p) { return p.sortType; });
        return trigger;
    });

namespace {

// A JSON value as text: a text as it is, null as nothing, anything else in
// its JSON form (a number 1 is "1").
std::string textOf(const Json *value)
{
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return value->get<std::string>();
    // The replace handler turns invalid UTF-8 into the replacement character, where the default
    // would throw. An indent of -1 keeps the text on one line.
    return value->dump(-1, ' ', false, Json::error_handler_t::replace);
}

const Json *member(const Json &object, const char *key)
{
    // An absent key and a value that is no object both give a null pointer, which textOf reads as
    // empty text. A found pointer leads into object and holds only as long as that does.
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

std::string linkProxyName(const Json &proxy)
{
    // Trimming comes before the test below, so a name of blanks counts as empty and " -12 " as
    // "-12", which is unnamed. A lone "-", "12" and "-1a" remain names.
    const std::string name = QString::fromStdString(textOf(member(proxy, "name"))).trimmed().toStdString();
    // Empty, or a minus sign followed by decimal digits: the link named nothing.
    const bool unnamed = name.empty() || (name.size() > 1 && name[0] == '-' &&
                                          std::all_of(name.begin() + 1, name.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; }));
    if (!unnamed)
        return name;
    // A server that is present but empty is still taken and gives an empty name; the type is used
    // only when server is missing or null.
    if (const Json *server = member(proxy, "server"); server && !server->is_null())
        return textOf(server);
    return textOf(member(proxy, "type"));
}

std::string proxyEnvCommand(std::int64_t port)
{
    // The $env: form is PowerShell's and holds for that session; the inner quotes are part of the
    // command.
    return "$env:all_proxy=\"http://127.0.0.1:" + std::to_string(port) + "\"";
}
