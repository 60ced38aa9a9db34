#pragma once
// The user's app-wide patch over the core configuration ("patchClashConfig"
// of the settings record), keyed by the core's own configuration keys.

#include "enum/enums.h"
#include "models/dns.h"
#include "models/override_keys.h"
#include "models/profile_tun.h"
#include "models/record.h"
#include "models/tun.h"

#include <optional>

using GeoResourceUrlMap = OrderedMap<GeoResource, std::string>;

const GeoResourceUrlMap &defaultGeoXUrl();

// "geox-url": every member in order, keys through geoResourceFromJson (older
// spellings "geo-ip" and "geo-site" included), values texts.
GeoResourceUrlMap geoXUrlFromJson(const Json &json);

namespace GeoResourceUrlMapExt {
// The same entries keyed by the core's texts ("mmdb", "asn", "geoip", "geosite").
OrderedMap<std::string, std::string> raw(const GeoResourceUrlMap &map);
} // namespace GeoResourceUrlMapExt

namespace GeoResourceExt {
// "geo_resource_" followed by the resource's name.
inline std::string updatingKey(GeoResource resource)
{
    return geoResourceUpdatingKey(resource);
}
} // namespace GeoResourceExt

// Older patches: a "dns" object without "dns-override-keys" gets the twenty
// legacy DNS keys; a "tun" object without "tun-override-keys" becomes the
// app-wide TUN override. Each returns the changed copy, or nothing when the
// object needs no fold (then it is read as it is, without a copy). A folded
// copy is read under a ReadingCopyScope (common/json/salvaging.h), so that a
// salvage that is reading finds its entries in the copy too.
std::optional<Json> withLegacyDnsOverrideKeys(const Json &object);
std::optional<Json> withLegacyTunOverride(const Json &object);

struct PatchClashConfig {
    std::int64_t mixedPort = 7890;
    std::int64_t socksPort = 0;
    std::int64_t port = 0;
    std::int64_t redirPort = 0;
    std::int64_t tproxyPort = 0;
    Mode mode = Mode::rule;
    bool allowLan = false;
    LogLevel logLevel = LogLevel::error;
    bool ipv6 = false;
    FindProcessMode findProcessMode = FindProcessMode::off;
    InterfaceNameMode interfaceNameMode = InterfaceNameMode::clear;
    std::string interfaceName;
    std::int64_t keepAliveInterval = 30;
    std::int64_t keepAliveIdle = 15;
    bool disableKeepAlive = false;
    std::int64_t routingMark = 0;
    bool unifiedDelay = true;
    bool tcpConcurrent = true;
    Tun tun;
    Dns dns;
    OrderedSet<DnsOverrideKey> dnsOverrideKeys;
    ProfileTun tunOverride;
    OrderedSet<TunOverrideKey> tunOverrideKeys;
    GeoResourceUrlMap geoXUrl = defaultGeoXUrl();
    GeodataLoader geodataLoader = GeodataLoader::memconservative;
    std::optional<std::string> globalUa;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    std::string secret;
    OrderedMap<std::string, std::string> hosts;
    bool geoAutoUpdate = false;
    std::int64_t geoUpdateInterval = 24;

    VELNOR_RECORD(PatchClashConfig,
                  VELNOR_FIELD(mixedPort, "mixed-port"),
                  VELNOR_FIELD(socksPort, "socks-port"),
                  VELNOR_FIELD(port),
                  VELNOR_FIELD(redirPort, "redir-port"),
                  VELNOR_FIELD(tproxyPort, "tproxy-port"),
                  VELNOR_FIELD(mode),
                  VELNOR_FIELD(allowLan, "allow-lan"),
                  VELNOR_FIELD(logLevel, "log-level"),
                  VELNOR_FIELD(ipv6),
                  VELNOR_FIELD(findProcessMode, "find-process-mode").readWith(&records::readEnumOr<FindProcessMode::off>),
                  VELNOR_FIELD(interfaceNameMode, "interface-name-mode")
                      .readWith(&records::readEnumOr<InterfaceNameMode::clear>),
                  VELNOR_FIELD(interfaceName, "interface-name"),
                  VELNOR_FIELD(keepAliveInterval, "keep-alive-interval"),
                  VELNOR_FIELD(keepAliveIdle, "keep-alive-idle"),
                  VELNOR_FIELD(disableKeepAlive, "disable-keep-alive"),
                  VELNOR_FIELD(routingMark, "routing-mark"),
                  VELNOR_FIELD(unifiedDelay, "unified-delay"),
                  VELNOR_FIELD(tcpConcurrent, "tcp-concurrent"),
                  VELNOR_FIELD(tun).readWith([](const Json &json) { return Tun::safeFormJson(records::requireObject(json)); }),
                  VELNOR_FIELD(dns).readWith([](const Json &json) { return Dns::safeDnsFromJson(records::requireObject(json)); }),
                  VELNOR_FIELD(dnsOverrideKeys, "dns-override-keys").readWith(&dnsOverrideKeysFromJson),
                  VELNOR_FIELD(tunOverride, "tun-override").readWith([](const Json &json) {
                      return ProfileTun::safeFromJson(records::requireObject(json));
                  }),
                  VELNOR_FIELD(tunOverrideKeys, "tun-override-keys").readWith(&tunOverrideKeysFromJson),
                  VELNOR_FIELD(geoXUrl, "geox-url").readWith(&geoXUrlFromJson),
                  VELNOR_FIELD(geodataLoader, "geodata-loader"),
                  VELNOR_FIELD(globalUa, "global-ua"),
                  VELNOR_FIELD(externalController, "external-controller"),
                  VELNOR_FIELD(secret).secret(),
                  VELNOR_FIELD(hosts),
                  VELNOR_FIELD(geoAutoUpdate, "geo-auto-update"),
                  VELNOR_FIELD(geoUpdateInterval, "geo-update-interval"));

    // Strict reader, with the two legacy folds in front.
    static PatchClashConfig fromJson(const Json &json);
    Json toJson() const { return records::writeRecord(*this); }
};
