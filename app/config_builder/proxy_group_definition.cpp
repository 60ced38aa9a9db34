/*
 * Turns a proxy group of the app's model into its JSON definition, adding members in a fixed order
 * and leaving out what is unset. Provider positions first pass through effectiveUsePosition, which
 * drops those that do not fit the group, and the last members depend on the group's type.
 */
#include "config_builder/make_real_profile.h"

namespace {

bool present(const std::optional<std::string> &text)
{
    return text && !text->empty();
}

} // namespace

// Goes through `use` rather than the stored positions, so a position kept for a provider the group
// no longer uses is ignored. With three proxies, position 2 stays, 3 is dropped and -2 becomes 0.
std::optional<OrderedMap<std::string, std::int64_t>> ProxyGroupExt::effectiveUsePosition(const ProxyGroup &group)
{
    if (!group.use || !group.usePosition)
        return std::nullopt;
    // Signed on purpose of the comparison below: against an unsigned size, -1 would turn into a
    // huge number and be dropped instead of raised to 0.
    const auto proxyCount = static_cast<std::int64_t>(group.proxies ? group.proxies->size() : 0);
    OrderedMap<std::string, std::int64_t> positions;
    for (const std::string &provider : *group.use) {
        const std::int64_t *position = group.usePosition->find(provider);
        if (!position || *position >= proxyCount)
            continue;
        positions.set(provider, std::max<std::int64_t>(*position, 0));
    }
    // No position left is reported as no map, so definition() writes no "use-position" at all.
    if (positions.empty())
        return std::nullopt;
    return positions;
}

Json ProxyGroupExt::definition(const ProxyGroup &group)
{
    Json definition = Json::object();
    auto add = [&definition](const char *key, Json value) { appendMember(definition, key, std::move(value)); };

    add("name", group.name);
    add("type", std::string(enumWireName(group.type)));
    if (group.proxies && !group.proxies->empty())
        add("proxies", *group.proxies);
    if (group.use && !group.use->empty())
        add("use", *group.use);
    if (const auto positions = effectiveUsePosition(group)) {
        Json map = Json::object();
        for (const auto &[provider, position] : *positions)
            appendMember(map, provider, position);
        add("use-position", std::move(map));
    }
    if (present(group.url))
        add("url", *group.url);
    if (group.interval)
        add("interval", *group.interval);
    if (group.timeout)
        add("timeout", *group.timeout);
    if (group.maxFailedTimes)
        add("max-failed-times", *group.maxFailedTimes);
    if (present(group.emptyFallback))
        add("empty-fallback", *group.emptyFallback);
    // Only presence is tested here, so an explicit false is written too.
    if (group.lazy)
        add("lazy", *group.lazy);
    if (group.disableUDP)
        add("disable-udp", *group.disableUDP);
    if (present(group.filter))
        add("filter", *group.filter);
    if (present(group.excludeFilter))
        add("exclude-filter", *group.excludeFilter);
    if (present(group.excludeType))
        add("exclude-type", *group.excludeType);
    if (present(group.expectedStatus))
        add("expected-status", *group.expectedStatus);
    // Unlike `lazy`, false and unset are the same here: both leave the key out.
    if (group.includeAllProxies.value_or(false))
        add("include-all-proxies", true);
    if (group.includeAllProviders.value_or(false))
        add("include-all-providers", true);
    if (group.hidden)
        add("hidden", *group.hidden);
    if (present(group.icon))
        add("icon", *group.icon);
    // A value that belongs to another type is ignored, so a tolerance of 50 on a Selector group
    // does not reach the output.
    if (group.type == GroupType::URLTest && group.tolerance)
        add("tolerance", *group.tolerance);
    if (group.type == GroupType::Selector && present(group.defaultSelected))
        add("default-selected", *group.defaultSelected);
    if (group.type == GroupType::LoadBalance) {
        if (group.strategy)
            add("strategy", std::string(enumWireName(*group.strategy)));
        // An unset strategy also differs from roundRobin, so the hash key is written then as well.
        if (group.strategy != LoadBalanceStrategy::roundRobin && present(group.hashKey))
            add("hash-key", *group.hashKey);
    }
    return definition;
}
