/*
 * Reads the app-wide patch and brings older layouts into the current one before the strict record
 * reader sees them. fromJson runs the DNS fold, then the TUN fold on its result; each fold returns
 * a changed copy or nothing, so an up-to-date patch is read without copying.
 */
#include "models/patch_clash_config.h"

#include "common/json/salvaging.h"

const GeoResourceUrlMap &defaultGeoXUrl()
{
    static const GeoResourceUrlMap urls{
        {GeoResource::MMDB, "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.metadb"},
        {GeoResource::ASN, "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/GeoLite2-ASN.mmdb"},
        {GeoResource::GEOIP, "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.dat"},
        {GeoResource::GEOSITE, "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geosite.dat"},
    };
    return urls;
}

GeoResourceUrlMap geoXUrlFromJson(const Json &json)
{
    GeoResourceUrlMap urls;
    records::forEachMember(json, [&](const std::string &key, const Json &value) {
        const GeoResource resource = geoResourceFromJson(key);
        // Two spellings of one resource share an entry: the later URL wins, but the entry keeps
        // the earlier place.
        urls.set(resource, records::readValue<std::string>(value));
    });
    return urls;
}

OrderedMap<std::string, std::string> GeoResourceUrlMapExt::raw(const GeoResourceUrlMap &map)
{
    OrderedMap<std::string, std::string> raw;
    for (const auto &[resource, url] : map)
        raw.set(std::string(enumWireName(resource)), url);
    return raw;
}

std::optional<Json> withLegacyDnsOverrideKeys(const Json &object)
{
    // An existing key list, even an empty one, is the user's choice and stops the fold.
    if (!object.is_object() || findMember(object, "dns-override-keys") || !findMember(object, "dns"))
        return std::nullopt;
    Json copy = object;
    Json keys = Json::array();
    for (DnsOverrideKey key : legacyDnsOverrideKeys())
        keys.push_back(std::string(overrideKeyText(key)));
    appendMember(copy, "dns-override-keys", std::move(keys));
    return copy;
}

std::optional<Json> withLegacyTunOverride(const Json &object)
{
    if (!object.is_object() || findMember(object, "tun-override-keys"))
        return std::nullopt;
    const Json *tun = findMember(object, "tun");
    if (!tun || !tun->is_object())
        return std::nullopt;
    // Salvaged rather than read strictly, so that a damaged member need not cost the other TUN
    // values.
    const Tun read = decodeSalvaging("tun config", *tun, &Tun::fromJson);
    const Json *strict = findMember(*tun, "strict-route");
    // Taken from the raw object; absent or not a boolean counts as false.
    const bool strictRoute = strict && strict->is_boolean() && strict->get<bool>();

    ProfileTun fromTun;
    fromTun.mtu = read.mtu;
    fromTun.congestionController = read.congestionController;
    fromTun.strictRoute = strictRoute;
    fromTun.routeAddress = read.routeAddress;
    fromTun.routeExcludeAddress = read.routeExcludeAddress;

    // Only values that differ from 9000, "cubic", false or an empty list become active overrides.
    // With mtu 1500 and the rest at those values the list is ["mtu"].
    Json keys = Json::array();
    if (read.mtu != 9000)
        keys.push_back("mtu");
    if (read.congestionController != "cubic")
        keys.push_back("congestion-controller");
    if (strictRoute)
        keys.push_back("strict-route");
    if (!read.routeAddress.empty())
        keys.push_back("route-address");
    if (!read.routeExcludeAddress.empty())
        keys.push_back("route-exclude-address");

    Json copy = object;
    // Replaces any "tun-override" already present, while "tun" itself stays in the copy.
    copy["tun-override"] = fromTun.toJson();
    appendMember(copy, "tun-override-keys", std::move(keys));
    return copy;
}

PatchClashConfig PatchClashConfig::fromJson(const Json &json)
{
    // Both optionals must outlive the read, because `withDns` and `folded` may refer into them.
    const std::optional<Json> dnsFolded = withLegacyDnsOverrideKeys(json);
    const Json &withDns = dnsFolded ? *dnsFolded : json;
    const std::optional<Json> tunFolded = withLegacyTunOverride(withDns);
    const Json &folded = tunFolded ? *tunFolded : withDns;
    // Must be in place before readRecord starts, since it ties the folded copy to the object the
    // caller is reading.
    const ReadingCopyScope readingCopy(json, folded);
    return records::readRecord<PatchClashConfig>(folded);
}
