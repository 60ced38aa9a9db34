#include "models/config.h"

#include "common/json/salvaging.h"

#include <optional>

namespace {

// The object with the older route mode folded in, or nothing when it needs
// no fold (then it is read as it is, without a copy).
std::optional<Json> routeModeFolded(const Json &object)
{
    const Json *network = findMember(object, "networkProps");
    if (!network || !network->is_object())
        return std::nullopt;
    const Json *routeMode = findMember(*network, "routeMode");
    if (!routeMode || findMember(*network, "bypassPrivateRoute"))
        return std::nullopt;
    const bool bypassPrivate = routeMode->is_string() && *routeMode == "bypassPrivate";

    Json copy = object;
    copy["networkProps"]["bypassPrivateRoute"] = bypassPrivate;
    if (bypassPrivate) {
        const Json *patch = findMember(object, "patchClashConfig");
        const Json *tun = patch ? findMember(*patch, "tun") : nullptr;
        if (patch && patch->is_object() && tun && tun->is_object())
            copy["patchClashConfig"]["tun"]["route-address"] = Json::array();
    }
    return copy;
}

} // namespace

Json withLegacyRouteMode(const Json &object)
{
    std::optional<Json> folded = routeModeFolded(object);
    return folded ? std::move(*folded) : object;
}

Config withLegacyOverrideDns(Config config, const Json &object)
{
    const Json *overrideDns = findMember(object, "overrideDns");
    if (!overrideDns)
        return config;
    OrderedSet<DnsOverrideKey> keys;
    if (overrideDns->is_boolean() && overrideDns->get<bool>()) {
        for (DnsOverrideKey key : config.patchClashConfig.dnsOverrideKeys) {
            if (appDnsOverrideKeys().contains(key))
                keys.add(key);
        }
    }
    config.patchClashConfig.dnsOverrideKeys = std::move(keys);
    return config;
}

Config Config::strictFromJson(const Json &json)
{
    // Read in place when there is nothing to fold; a salvage that is reading
    // finds its own entries in the folded copy as well.
    const std::optional<Json> folded = routeModeFolded(json);
    const Json &read = folded ? *folded : json;
    const ReadingCopyScope readingCopy(json, read);
    return withLegacyOverrideDns(records::readRecord<Config>(read), json);
}

Config Config::fromJson(const Json &json)
{
    return decodeSalvaging("config", json, &Config::strictFromJson);
}

Config Config::realFromJson(const Json &json)
{
    if (json.is_null())
        return Config();
    return fromJson(json);
}
