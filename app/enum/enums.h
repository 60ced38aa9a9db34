#pragma once
// The enumerations of the data models and the app's state, with the wire
// names that JSON carries where they differ from the value names
// (enum/enum_support.h explains the declarations and their helpers).

#include "enum/enum_support.h"

#include <string>
#include <string_view>

// Some C libraries define DOMAIN (a math error code) as a macro.
#ifdef DOMAIN
#undef DOMAIN
#endif

// ---------------------------------------------------------------- settings and the core patch

VELNOR_ENUM(Mode, rule, global, direct);
VELNOR_ENUM(LogLevel, debug, info, warning, error, silent);
VELNOR_ENUM(FindProcessMode, always, off);
VELNOR_ENUM(InterfaceNameMode, clear, follow, custom);
VELNOR_ENUM(GeodataLoader, standard, memconservative);
VELNOR_ENUM_WIRE(ExternalControllerStatus, (close, ""), (open, "127.0.0.1:9090"));
VELNOR_ENUM(TunStack, gvisor, system, mixed, mips);
VELNOR_ENUM(DnsCacheAlgorithm, lru, arc);
VELNOR_ENUM_WIRE(DnsMode, (normal), (fakeIp, "fake-ip"), (redirHost, "redir-host"), (hosts));
VELNOR_ENUM(FakeIpFilterMode, blacklist, whitelist, rule);
VELNOR_ENUM(ProxiesType, tab, list);
VELNOR_ENUM(ProxiesSortType, none, delay, name);
VELNOR_ENUM(ProxiesLayout, loose, standard, tight);
VELNOR_ENUM(ProxiesIconStyle, filled, plain, hidden);
VELNOR_ENUM(ProxyCardType, loose, standard, compact);
VELNOR_ENUM(ThemeMode, system, light, dark);
VELNOR_ENUM(Brightness, light, dark);
VELNOR_ENUM(ColorStyle, vivid, tinted, soft, monochrome);
VELNOR_ENUM(LiquidGlassMode, none, standard, ultra);
VELNOR_ENUM(AccessControlMode, acceptSelected, rejectSelected);
VELNOR_ENUM(AccessSortType, none, name, time);
VELNOR_ENUM(TabAnimation, slide, fade);
VELNOR_ENUM(RestoreStrategy, compatible, override);
VELNOR_ENUM(EditorFontSize, standard, large, extraLarge);
VELNOR_ENUM(DashboardWidget, currentOutbound, networkSpeed, outboundMode, vpnButton, networkTakeover, serviceStatus,
            profiles, proxyGroups, connectionStats, intranetIp, memoryInfo);

// The geo-data files; "geox-url" keys (models/patch_clash_config.h reads
// them, with the older spellings "geo-ip" and "geo-site").
VELNOR_ENUM_WIRE(GeoResource, (MMDB, "mmdb"), (ASN, "asn"), (GEOIP, "geoip"), (GEOSITE, "geosite"));

// ---------------------------------------------------------------- profiles, groups, core records

VELNOR_ENUM(ProfileType, file, url, custom);
VELNOR_ENUM(ExtendType, standard, script);
VELNOR_ENUM_WIRE(GroupType, (Selector, "select"), (URLTest, "url-test"), (Fallback, "fallback"),
                 (LoadBalance, "load-balance"), (Relay, "relay"));
VELNOR_ENUM_WIRE(LoadBalanceStrategy, (consistentHashing, "consistent-hashing"), (roundRobin, "round-robin"),
                 (stickySessions, "sticky-sessions"));
VELNOR_ENUM_WIRE(IpVersion, (dual), (ipv4), (ipv6), (ipv4Prefer, "ipv4-prefer"), (ipv6Prefer, "ipv6-prefer"));
VELNOR_ENUM(CoreEventType, log, delay, request, requestTraffic, dns, loaded, crash, geoUpdate, routeChanged,
            dialerLoop);
VELNOR_ENUM(DnsQueryInitiator, app, rule, direct, proxy, other);

// Rule types: name = wire name = database text; the core's text has hyphens
// for underscores (ruleActionCoreText).
VELNOR_ENUM(RuleAction, DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD, DOMAIN_REGEX, DOMAIN_WILDCARD, GEOSITE, IP_CIDR,
            IP_CIDR6, IP_SUFFIX, IP_ASN, GEOIP, SRC_GEOIP, SRC_IP_ASN, SRC_IP_CIDR, SRC_IP_SUFFIX, DST_PORT,
            SRC_PORT, IN_PORT, IN_TYPE, IN_USER, IN_NAME, REMATCH_NAME, PROCESS_PATH, PROCESS_PATH_REGEX,
            PROCESS_PATH_WILDCARD, PROCESS_NAME, PROCESS_NAME_REGEX, PROCESS_NAME_WILDCARD, UID, NETWORK, DSCP,
            RULE_SET, AND, OR, NOT, SUB_RULE, MATCH);

VELNOR_ENUM(ProxyField, username, password, uuid, psk, key, privateKey, publicKey, privateKeyPassphrase,
            preSharedKey, authStr, cipher, alterId, protocol, obfs, transport, up, down, network, flow, wsPath,
            wsHost, grpcServiceName, xhttpPath, xhttpHost, tls, sni, servername, alpn, skipCertVerify,
            clientFingerprint, realityPublicKey, realityShortId, plugin, pluginMode, pluginHost, udpOverTcp,
            protocolParam, obfsParam, obfsPassword, obfsSecret, obfsMode, obfsHost, version, ports, hopInterval,
            congestionController, udpRelayMode, reduceRtt, ip, ipv6, allowedIps, dns, remoteDnsResolve, mtu, tfo,
            mptcp, interfaceName, routingMark, ipVersion);

VELNOR_ENUM(ProviderKind, proxy, rule);
VELNOR_ENUM(RuleProviderBehavior, domain, ipcidr, classical);
VELNOR_ENUM(RuleProviderFormat, yaml, text, mrs);

// ---------------------------------------------------------------- override keys
// The wire name of each value is its key text: a key of the section, or
// "<object>.<member>" for a member of a nested object (overrideKeyField).

VELNOR_ENUM_WIRE(DnsOverrideKey, (enable, "enable"), (listen, "listen"), (listenRoutingMark, "listen-routing-mark"),
                 (useHosts, "use-hosts"), (useSystemHosts, "use-system-hosts"), (ipv6, "ipv6"),
                 (ipv6Timeout, "ipv6-timeout"), (respectRules, "respect-rules"), (preferH3, "prefer-h3"),
                 (cacheAlgorithm, "cache-algorithm"), (cacheMaxSize, "cache-max-size"),
                 (enhancedMode, "enhanced-mode"), (fakeIpRange, "fake-ip-range"), (fakeIpRange6, "fake-ip-range6"),
                 (fakeIpFilter, "fake-ip-filter"), (fakeIpFilterMode, "fake-ip-filter-mode"),
                 (fakeIpTtl, "fake-ip-ttl"), (defaultNameserver, "default-nameserver"),
                 (nameserverPolicy, "nameserver-policy"), (nameserver, "nameserver"), (fallback, "fallback"),
                 (fallbackLazyQuery, "fallback-lazy-query"), (proxyServerNameserver, "proxy-server-nameserver"),
                 (proxyServerNameserverPolicy, "proxy-server-nameserver-policy"),
                 (directNameserver, "direct-nameserver"),
                 (directNameserverFollowPolicy, "direct-nameserver-follow-policy"),
                 (fallbackFilterGeoip, "fallback-filter.geoip"), (fallbackFilterGeoipCode, "fallback-filter.geoip-code"),
                 (fallbackFilterGeosite, "fallback-filter.geosite"), (fallbackFilterIpcidr, "fallback-filter.ipcidr"),
                 (fallbackFilterDomain, "fallback-filter.domain"));

VELNOR_ENUM_WIRE(TunOverrideKey, (mtu, "mtu"), (congestionController, "congestion-controller"),
                 (strictRoute, "strict-route"), (routeAddress, "route-address"),
                 (routeExcludeAddress, "route-exclude-address"), (dnsHijack, "dns-hijack"),
                 (udpTimeout, "udp-timeout"), (disableIcmpForwarding, "disable-icmp-forwarding"), (gso, "gso"),
                 (includeInterface, "include-interface"), (excludeInterface, "exclude-interface"),
                 (includeUid, "include-uid"), (excludeUid, "exclude-uid"), (excludeSrcPort, "exclude-src-port"),
                 (excludeDstPort, "exclude-dst-port"));

VELNOR_ENUM_WIRE(SnifferOverrideKey, (enable, "enable"), (overrideDest, "override-destination"),
                 (forceDnsMapping, "force-dns-mapping"), (parsePureIp, "parse-pure-ip"),
                 (forceDomain, "force-domain"), (skipDomain, "skip-domain"), (skipSrcAddress, "skip-src-address"),
                 (skipDstAddress, "skip-dst-address"), (sniffHttp, "sniff.HTTP"), (sniffTls, "sniff.TLS"),
                 (sniffQuic, "sniff.QUIC"));

VELNOR_ENUM_WIRE(NtpOverrideKey, (enable, "enable"), (server, "server"), (port, "port"), (interval, "interval"),
                 (dialerProxy, "dialer-proxy"), (writeToSystem, "write-to-system"));

template <class E>
concept OverrideKeyEnum = std::is_same_v<E, DnsOverrideKey> || std::is_same_v<E, TunOverrideKey>
                          || std::is_same_v<E, SnifferOverrideKey> || std::is_same_v<E, NtpOverrideKey>;

// The key text of an override key ("fallback-filter.geoip").
template <OverrideKeyEnum E>
constexpr std::string_view overrideKeyText(E key)
{
    return enumWireName(key);
}

// The member an override key selects inside its object: the part after the
// first dot, or the whole key text.
template <OverrideKeyEnum E>
constexpr std::string_view overrideKeyField(E key)
{
    const std::string_view text = enumWireName(key);
    const auto dot = text.find('.');
    return dot == std::string_view::npos ? text : text.substr(dot + 1);
}

// ---------------------------------------------------------------- in memory only

VELNOR_ENUM(CoreStatus, connecting, connected, disconnected);
VELNOR_ENUM(PageLabel, dashboard, proxies, profiles, home, servers, store, account);
VELNOR_ENUM(NavigationItemMode, mobile, desktop);
VELNOR_ENUM(ViewMode, mobile, laptop, desktop);
VELNOR_ENUM(MessageLevel, info, success, warning, error);
VELNOR_ENUM(TrafficUnit, B, KB, MB, GB, TB);
VELNOR_ENUM(DelayTestPhase, queued, running);
VELNOR_ENUM(LoadingTag, profiles, proxies);
VELNOR_ENUM(UpdatingScope, local, core);
VELNOR_ENUM(FunctionTag, applyProfile, autoLaunch, changeProxy, dialerLoopNotifier, loadedProvider, savePreferences,
            suspend, updateConfig, updateDelay, updateGroups);
VELNOR_ENUM(TunAuthorizationState, none, unauthorized, authorized);
VELNOR_ENUM(AuthorizeCode, none, success, error);
VELNOR_ENUM(RuleTarget, DIRECT, REJECT, REJECT_DROP, PASS, PASS_RULE, COMPATIBLE);
VELNOR_ENUM(RulePayloadError, network, numberRange, dscpRange);

// ---------------------------------------------------------------- per-enumeration helpers

// The core's text of a rule type: "DOMAIN-SUFFIX" for DOMAIN_SUFFIX.
std::string ruleActionCoreText(RuleAction action);
// The core's text of a built-in rule target: "REJECT-DROP" for REJECT_DROP.
std::string ruleTargetCoreText(RuleTarget target);

// The group type that the core reports, in any letter case: "url-test" or
// "urltest", "select" or "selector", "fallback", "load-balance" or
// "loadbalance", "relay". Throws std::logic_error ("not implemented") for
// any other text.
GroupType parseGroupType(std::string_view text);

// "geox-url" keys: "mmdb", "asn", "geoip" or "geo-ip", "geosite" or
// "geo-site", compared exactly. Throws JsonReadError (argument) for any
// other text: Invalid argument (value): Invalid geo resource: "<text>".
GeoResource geoResourceFromJson(std::string_view text);
// "geo_resource_" followed by the value's name ("geo_resource_GEOIP").
std::string geoResourceUpdatingKey(GeoResource resource);
