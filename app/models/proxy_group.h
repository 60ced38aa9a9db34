#pragma once
// Proxy groups in two views:
//   - ProxyGroup: a group of a custom profile as the app stores and edits it
//     (one row of the proxy-groups table; its JSON uses the core's option keys);
//   - Group and Proxy: a group and its members as the running core reports
//     them, with the rule that says which member a group shows as selected and
//     a name index over a list of groups.

#include "enum/enums.h"
#include "models/record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ProxyGroup {
    std::optional<std::int64_t> profileId;
    std::int64_t id = 0;
    std::string name;
    GroupType type = GroupType::Selector;
    std::optional<std::vector<std::string>> proxies;
    std::optional<std::vector<std::string>> use;
    std::optional<OrderedMap<std::string, std::int64_t>> usePosition;
    std::optional<std::int64_t> interval;
    std::optional<bool> lazy;
    std::optional<bool> disableUDP;
    std::optional<std::string> url;
    std::optional<std::int64_t> timeout;
    std::optional<std::int64_t> maxFailedTimes;
    std::optional<std::string> filter;
    std::optional<std::string> excludeFilter;
    std::optional<std::string> excludeType;
    std::optional<std::string> expectedStatus;
    std::optional<std::int64_t> tolerance;
    std::optional<LoadBalanceStrategy> strategy;
    std::optional<std::string> hashKey;
    std::optional<std::string> defaultSelected;
    std::optional<std::string> emptyFallback;
    std::optional<bool> includeAllProxies;
    std::optional<bool> includeAllProviders;
    std::optional<bool> hidden;
    std::optional<std::string> icon;
    std::optional<std::string> order;
    std::optional<std::vector<std::string>> memberLayout;

    // "include-all": true switches both include options on, whatever their
    // own keys say; any other value under it is ignored.
    static Json includeAllProxiesSource(const Json &object, std::string_view &key);
    static Json includeAllProvidersSource(const Json &object, std::string_view &key);

    VELNOR_RECORD(ProxyGroup,
                  VELNOR_FIELD(profileId),
                  VELNOR_FIELD(id),
                  VELNOR_FIELD(name).required(),
                  VELNOR_FIELD(type).required(),
                  VELNOR_FIELD(proxies),
                  VELNOR_FIELD(use),
                  VELNOR_FIELD(usePosition, "use-position"),
                  VELNOR_FIELD(interval),
                  VELNOR_FIELD(lazy),
                  VELNOR_FIELD(disableUDP, "disable-udp"),
                  VELNOR_FIELD(url),
                  VELNOR_FIELD(timeout),
                  VELNOR_FIELD(maxFailedTimes, "max-failed-times"),
                  VELNOR_FIELD(filter),
                  VELNOR_FIELD(excludeFilter, "exclude-filter"),
                  VELNOR_FIELD(excludeType, "exclude-type"),
                  VELNOR_FIELD(expectedStatus, "expected-status"),
                  VELNOR_FIELD(tolerance),
                  VELNOR_FIELD(strategy),
                  VELNOR_FIELD(hashKey, "hash-key"),
                  VELNOR_FIELD(defaultSelected, "default-selected"),
                  VELNOR_FIELD(emptyFallback, "empty-fallback"),
                  VELNOR_FIELD(includeAllProxies, "include-all-proxies").from(&ProxyGroup::includeAllProxiesSource),
                  VELNOR_FIELD(includeAllProviders, "include-all-providers")
                      .from(&ProxyGroup::includeAllProvidersSource),
                  VELNOR_FIELD(hidden),
                  VELNOR_FIELD(icon),
                  VELNOR_FIELD(order),
                  VELNOR_FIELD(memberLayout));

    // Strict reader; a group without "id" (or with null) gets a new row identifier.
    static ProxyGroup fromJson(const Json &json);
    // All 28 keys in declaration order, nulls included; never "include-all".
    Json toJson() const { return records::writeRecord(*this); }
};

// A proxy (or a member group) as the core reports it.
struct Proxy {
    std::string name;
    std::string type;
    // For a member that is itself a group: the member that group uses now.
    std::optional<std::string> now;

    VELNOR_RECORD(Proxy, VELNOR_FIELD(name).required(), VELNOR_FIELD(type).required(), VELNOR_FIELD(now));
    static Proxy fromJson(const Json &json) { return records::readRecord<Proxy>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

// A proxy group as the core reports it.
struct Group {
    GroupType type = GroupType::Selector;
    std::vector<Proxy> all;
    std::optional<std::string> now;
    std::optional<bool> hidden;
    std::optional<std::string> testUrl;
    std::string icon;
    std::string name;

    // "type" in the core's spelling ("URLTest") or as a wire name ("url-test").
    static GroupType readType(const Json &json);

    VELNOR_RECORD(Group,
                  VELNOR_FIELD(type).required().readWith(&Group::readType),
                  VELNOR_FIELD(all),
                  VELNOR_FIELD(now),
                  VELNOR_FIELD(hidden),
                  VELNOR_FIELD(testUrl),
                  VELNOR_FIELD(icon),
                  VELNOR_FIELD(name).required());
    static Group fromJson(const Json &json) { return records::readRecord<Group>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

namespace GroupTypeExtension {
// URLTest and Fallback: the core chooses the member itself.
bool isComputedSelected(GroupType type);
// The names under which the core reports groups: Selector, URLTest,
// Fallback, LoadBalance, Relay.
const std::array<std::string_view, 5> &valueList();
// Whether `type` is one of valueList (compared exactly).
bool isGroupTypeName(std::string_view type);
} // namespace GroupTypeExtension

namespace GroupExt {
// The member the group shows as selected, given the user's pick (possibly
// empty): for URLTest and Fallback the core's `now` unless it is empty; for
// the others the pick when it is a member, else `now` (or the empty text).
std::string getCurrentSelectedName(const Group &group, const std::string &chosen);
// True when the group has no members or one of them has exactly this name.
bool _isMember(const Group &group, const std::string &name);
} // namespace GroupExt

// Groups by name over one list: a later group of the same name replaces an
// earlier one. Built once and then looked up as often as needed; it points
// into the list, which must outlive it unchanged.
class GroupIndex {
public:
    explicit GroupIndex(const std::vector<Group> &groups);
    const Group *find(std::string_view name) const;

private:
    std::unordered_map<std::string_view, const Group *> _byName;
};

namespace GroupsExt {
// The group of that name (the last one when several share it), or none.
// Builds no index; use GroupIndex for many lookups on one list.
std::optional<Group> getGroup(const std::vector<Group> &groups, std::string_view name);
} // namespace GroupsExt
