/*
 * Reads proxy groups out of a JSON report, sorts their members, and finds the proxy at which a
 * chain of nested choices ends. buildGroups joins the two main steps: readReportedGroups indexes
 * the report by name and copies out the groups, then computeSort reorders their members. Sorting
 * by delay uses the chain walk, since a member that is itself a group is ranked by the proxy it
 * leads to. Overloads taking a plain vector build a GroupIndex for that one call, so code with
 * many lookups should build one index and pass it along, as computeSort does.
 */
#include "groups/group_views.h"

#include "common/text/string_ext.h"

#include "common/scheduling/run_on_worker.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <unordered_map>

namespace {

// The keys of a reported group that Group reads; everything else the core
// reports with it (history, flags) is left behind instead of being copied.
constexpr std::string_view groupKeys[] = {"type", "now", "hidden", "testUrl", "icon", "name"};

// Members are not nested in the report: "all" holds only names, and each is looked up in byName,
// which must cover the whole report.
Group readReportedGroup(const Json &entry, const std::unordered_map<std::string_view, const Json *> &byName)
{
    Json head = Json::object();
    for (const auto key : groupKeys) {
        // A key the entry lacks is left out of head too, so Group::fromJson sees it as missing
        // rather than null.
        if (const Json *value = findMember(entry, key))
            appendMember(head, std::string(key), *value);
    }
    Group group = Group::fromJson(head);
    const Json *members = findMember(entry, "all");
    if (!members || !members->is_array())
        return group;
    group.all.reserve(members->size());
    for (const Json &member : members->get_ref<const Json::array_t &>()) {
        if (!member.is_string())
            continue;
        const auto found = byName.find(member.get_ref<const std::string &>());
        if (found == byName.end())
            continue;
        try {
            if (!found->second->is_object())
                jsonTypeError("an object", *found->second);
            group.all.push_back(Proxy::fromJson(*found->second));
        } catch (JsonReadError &error) {
            // The index counts the members kept so far, not the names in the report: if the first
            // name has no entry and the second cannot be read, the index is 0. It is added before
            // "all" because each part goes in front of the last.
            error.prependIndex(group.all.size());
            error.prependKey("all");
            throw;
        }
    }
    return group;
}

// Code point of the UTF-8 sequence at `text[at]`, or -1 when it is not valid.
std::int32_t decodeAt(std::string_view text, std::size_t at)
{
    // Plain char may be signed, so bytes are made unsigned before they are masked and compared.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int length;
    std::int32_t cp;
    if (lead < 0x80)
        return lead;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return -1;
    }
    // A sequence cut off by the end of the text is invalid; this check also keeps the loop below
    // within bounds.
    if (at + length > text.size())
        return -1;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return -1;
        // Each continuation byte adds six bits. For C3 A9 the lead gives 3, and 3 << 6 is C0; with
        // 29 from the second byte the result is E9.
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    return cp;
}

// A key that orders code points as their UTF-16 forms do: the characters
// beyond U+FFFF (surrogate pairs, D800-DFFF) come before U+E000-U+FFFF.
std::int64_t utf16Key(std::int32_t cp)
{
    // The offset exceeds any value four bytes can decode to (at most 0x1FFFFF). U+FF01 becomes
    // 0x20FF01 and so sorts after U+1F600, which keeps its value.
    return cp >= 0xE000 && cp <= 0xFFFF ? cp + 0x200000 : cp;
}

} // namespace

int compareUtf16(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && a[i] == b[i])
        ++i;
    // One text is a prefix of the other, so the shorter comes first: "ab" against "abc" gives -1.
    if (i == common)
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    std::size_t start = i;
    // The first difference may fall inside a character, so step back to its lead byte. C3 A9 and
    // C3 A8 differ at index 1, but decoding must start at 0. All bytes before i are equal, so the
    // same start serves both texts.
    while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80)
        --start;
    const std::int32_t cpA = decodeAt(a, start);
    const std::int32_t cpB = decodeAt(b, start);
    if (cpA >= 0 && cpB >= 0 && cpA != cpB)
        return utf16Key(cpA) < utf16Key(cpB) ? -1 : 1;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
}

std::vector<Group> readReportedGroups(const Json &proxies, const std::vector<std::string> &all)
{
    std::vector<Group> groups;
    if (!proxies.is_object() || proxies.empty())
        return groups;
    // The report is an ordered object, whose lookups are linear: index it once.
    std::unordered_map<std::string_view, const Json *> byName;
    byName.reserve(proxies.size());
    // The index holds views of the report's names and pointers to its entries, so proxies must
    // stay alive and unchanged while byName is in use.
    for (const auto &[name, entry] : proxies.get_ref<const Json::object_t &>())
        byName.emplace(name, &entry);
    // Names that are missing, not objects or not of a group type are skipped quietly, but a group
    // that passes these checks and then cannot be read ends the whole call with an error.
    for (const std::string &name : all) {
        const auto found = byName.find(name);
        if (found == byName.end() || !found->second->is_object())
            continue;
        const Json *type = findMember(*found->second, "type");
        if (!type || !type->is_string() || !GroupTypeExtension::isGroupTypeName(type->get_ref<const std::string &>()))
            continue;
        groups.push_back(readReportedGroup(*found->second, byName));
    }
    return groups;
}

// If A picks B and B picks p1, with A and B groups, the name goes from A to B to p1. The result is
// p1 with group true and B's test URL. A name that is no group comes back unchanged.
SelectedProxyState getRealSelectedProxyState(SelectedProxyState state, const GroupIndex &groups,
                                             const SelectedMap &selectedMap)
{
    // A named empty string lets the conditional below yield a reference in both cases, without
    // copying the picked name.
    static const std::string none;
    // Chains are short; a small list of the groups passed is enough.
    std::vector<const Group *> passed;
    while (!state.proxyName.empty()) {
        const Group *group = groups.find(state.proxyName);
        // Groups are compared by address, so they must not move during the walk. If A and B pick
        // each other, the walk passes both, returns to A and stops there with A as the name.
        if (!group || std::find(passed.begin(), passed.end(), group) != passed.end())
            break;
        passed.push_back(group);
        state.group = true;
        const std::string *picked = selectedMap.find(state.proxyName);
        std::string choice = GroupExt::getCurrentSelectedName(*group, picked ? *picked : none);
        // With no choice the group itself is the result: its name stays and group is already true,
        // but its test URL is not taken over.
        if (choice.empty())
            break;
        state.proxyName = std::move(choice);
        // Replaces the outer group's URL even when this group has none, so the caller's fallback
        // then applies.
        state.testUrl = group->testUrl;
    }
    return state;
}

SelectedProxyState getRealSelectedProxyState(SelectedProxyState state, const std::vector<Group> &groups,
                                             const SelectedMap &selectedMap)
{
    return getRealSelectedProxyState(std::move(state), GroupIndex(groups), selectedMap);
}

SelectedProxyState computeRealSelectedProxyState(const std::string &proxyName, const GroupIndex &groups,
                                                 const SelectedMap &selectedMap)
{
    return getRealSelectedProxyState(SelectedProxyState{.proxyName = proxyName, .group = false, .testUrl = std::nullopt},
                                     groups, selectedMap);
}

SelectedProxyState computeRealSelectedProxyState(const std::string &proxyName, const std::vector<Group> &groups,
                                                 const SelectedMap &selectedMap)
{
    return computeRealSelectedProxyState(proxyName, GroupIndex(groups), selectedMap);
}

DelayState computeProxyDelayState(const DelayMap &delayMap, const GroupIndex &groups, const std::string &proxyName,
                                  const SelectedMap &selectedMap, const std::string &testUrl)
{
    const SelectedProxyState resolved = computeRealSelectedProxyState(proxyName, groups, selectedMap);
    const std::string url = StringNullExt::takeFirstValid(resolved.testUrl, {testUrl});
    // Stays 0 when the URL has no table, the proxy has no entry in it, or the entry holds no
    // value.
    std::int64_t delay = 0;
    if (const auto *byProxy = delayMap.find(url)) {
        if (const auto *value = byProxy->find(resolved.proxyName); value && *value)
            delay = **value;
    }
    return DelayState{.delay = delay, .group = resolved.group};
}

DelayState computeProxyDelayState(const DelayMap &delayMap, const std::vector<Group> &groups,
                                  const std::string &proxyName, const SelectedMap &selectedMap,
                                  const std::string &testUrl)
{
    return computeProxyDelayState(delayMap, GroupIndex(groups), proxyName, selectedMap, testUrl);
}

std::vector<Group> computeSort(const std::string &defaultTestUrl, const DelayMap &delayMap, std::vector<Group> groups,
                               const SelectedMap &selectedMap, ProxiesSortType sortType)
{
    switch (sortType) {
    case ProxiesSortType::none:
        return groups;
    case ProxiesSortType::name:
        for (Group &group : groups) {
            // A stable sort, so members with equal names keep the order of the report.
            std::stable_sort(group.all.begin(), group.all.end(),
                             [](const Proxy &a, const Proxy &b) { return compareUtf16(a.name, b.name) < 0; });
        }
        return groups;
    case ProxiesSortType::delay:
        break;
    }
    // The keys are computed against the groups as the core listed them (a
    // member group's choice depends on its members); the new orders are
    // applied only once every key is known.
    const GroupIndex index(groups);
    // One list of member positions per group. An order of 2, 0, 1 puts the third member first,
    // then the first, then the second.
    std::vector<std::vector<std::uint32_t>> orders(groups.size());
    std::vector<DelayState> keys;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const Group &group = groups[g];
        const std::string testUrl = StringNullExt::takeFirstValid(group.testUrl, {defaultTestUrl});
        // A member that names no group resolves to itself under this URL: its
        // delay is read straight from the URL's table.
        const auto *delays = delayMap.find(testUrl);
        // The buffer is reused, so it must be emptied: keys[i] has to belong to member i of the
        // current group.
        keys.clear();
        keys.reserve(group.all.size());
        for (const Proxy &member : group.all) {
            DelayState key;
            if (index.find(member.name)) {
                key = computeProxyDelayState(delayMap, index, member.name, selectedMap, testUrl);
            } else if (delays) {
                if (const auto *value = delays->find(member.name); value && *value)
                    key.delay = **value;
            }
            keys.push_back(key);
        }
        std::vector<std::uint32_t> &order = orders[g];
        order.resize(group.all.size());
        std::iota(order.begin(), order.end(), std::uint32_t{0});
        // Sorts positions instead of proxies, so keys and members stay matched while nothing
        // moves. Equal keys keep the order of the report.
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return DelayStateExt::compareTo(keys[a], keys[b]) < 0;
        });
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::vector<Proxy> sorted;
        sorted.reserve(orders[g].size());
        // Every position occurs exactly once in the order, so no member is moved from twice.
        for (const std::uint32_t i : orders[g])
            sorted.push_back(std::move(groups[g].all[i]));
        groups[g].all = std::move(sorted);
    }
    return groups;
}

std::vector<Group> buildGroups(const ComputeGroupsState &state)
{
    return computeSort(state.defaultTestUrl, state.delayMap,
                       readReportedGroups(state.proxiesData.proxies, state.proxiesData.all), state.selectedMap,
                       state.sortType);
}

// The groups are moved back, not copied, and a report that cannot be read
// fails with its reader's own error.
QCoro::Task<std::vector<Group>> toGroupsTask(ComputeGroupsState state)
{
    // The lambda owns the state. Capturing it by reference would leave the worker with a dangling
    // parameter once this function has returned its task.
    return runOnWorker([state = std::move(state)] { return buildGroups(state); });
}
