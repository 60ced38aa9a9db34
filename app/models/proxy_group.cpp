/*
 * Reads proxy groups from JSON and settles which member a group shows as selected.
 * getCurrentSelectedName decides by the group's type and, for a user's pick, by _isMember.
 * GroupIndex and getGroup both let the last group of a name win, so they agree on duplicates.
 */
#include "models/proxy_group.h"

#include "common/identifiers.h"

namespace {

// An `include-all` of true wins even over an own key of false, while the text "true" is no boolean
// and is passed over. A missing own key gives null, which leaves the option unset.
Json includeAllOr(const Json &object, std::string_view ownKey)
{
    if (const Json *all = findMember(object, "include-all"); all && all->is_boolean() && all->get<bool>())
        return true;
    const Json *own = findMember(object, ownKey);
    return own ? *own : Json(nullptr);
}

} // namespace

Json ProxyGroup::includeAllProxiesSource(const Json &object, std::string_view &key)
{
    return includeAllOr(object, key);
}

Json ProxyGroup::includeAllProvidersSource(const Json &object, std::string_view &key)
{
    return includeAllOr(object, key);
}

ProxyGroup ProxyGroup::fromJson(const Json &json)
{
    ProxyGroup group = records::readRecord<ProxyGroup>(json);
    // Tested on the JSON and not on group.id, because a missing id leaves the default 0 and would
    // look like a stored 0.
    if (const Json *id = findMember(json, "id"); !id || id->is_null())
        group.id = snowflake().id();
    return group;
}

GroupType Group::readType(const Json &json)
{
    if (!json.is_string())
        jsonTypeError("a text", json);
    return parseGroupType(json.get_ref<const std::string &>());
}

bool GroupTypeExtension::isComputedSelected(GroupType type)
{
    return type == GroupType::URLTest || type == GroupType::Fallback;
}

const std::array<std::string_view, 5> &GroupTypeExtension::valueList()
{
    // Filled at compile time from the first five GroupType values, so the order follows the enum.
    static constexpr std::array<std::string_view, 5> names = [] {
        std::array<std::string_view, 5> out{};
        const auto values = enumValues<GroupType>();
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = enumName(values[i]);
        return out;
    }();
    return names;
}

bool GroupTypeExtension::isGroupTypeName(std::string_view type)
{
    for (const auto name : valueList()) {
        if (name == type)
            return true;
    }
    return false;
}

bool GroupExt::_isMember(const Group &group, const std::string &name)
{
    if (group.all.empty())
        return true;
    for (const Proxy &member : group.all) {
        if (member.name == name)
            return true;
    }
    return false;
}

// With members A and B, `now` B and a pick of C, a Selector shows B; a URLTest with an empty `now`
// shows C, without a member check.
std::string GroupExt::getCurrentSelectedName(const Group &group, const std::string &chosen)
{
    if (GroupTypeExtension::isComputedSelected(group.type))
        return group.now && !group.now->empty() ? *group.now : chosen;
    if (!chosen.empty() && _isMember(group, chosen))
        return chosen;
    return group.now.value_or(std::string());
}

GroupIndex::GroupIndex(const std::vector<Group> &groups)
{
    _byName.reserve(groups.size());
    for (const Group &group : groups)
        _byName[group.name] = &group;
}

const Group *GroupIndex::find(std::string_view name) const
{
    const auto found = _byName.find(name);
    return found == _byName.end() ? nullptr : found->second;
}

std::optional<Group> GroupsExt::getGroup(const std::vector<Group> &groups, std::string_view name)
{
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        if (it->name == name)
            return *it;
    }
    return std::nullopt;
}
