/*
 * Models the DNS section as one record with a nested filter record. Each record's field list ties
 * its members to JSON keys and serves reading and writing alike, so a new member needs an entry
 * there as well. A default-constructed section is switched off but already names servers to ask.
 * Both readers give the same type and differ in how they treat bad input.
 */
#pragma once
// A complete DNS section of the core configuration, keyed by the core's DNS
// keys; a set of DnsOverrideKey says which of its keys take effect.

#include "enum/enums.h"
#include "models/record.h"

// Only geoip is set from the start; the code and the three lists begin empty.
struct FallbackFilter {
    bool geoip = true;
    std::string geoipCode;
    std::vector<std::string> geosite;
    std::vector<std::string> ipcidr;
    std::vector<std::string> domain;

    // A key is passed only where it differs from the member's name.
    VELNOR_RECORD(FallbackFilter,
                  VELNOR_FIELD(geoip),
                  VELNOR_FIELD(geoipCode, "geoip-code"),
                  VELNOR_FIELD(geosite),
                  VELNOR_FIELD(ipcidr),
                  VELNOR_FIELD(domain));

    static FallbackFilter fromJson(const Json &json) { return records::readRecord<FallbackFilter>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

struct Dns {
    bool enable = false;
    std::string listen;
    std::int64_t listenRoutingMark = 0;
    bool preferH3 = false;
    bool useHosts = true;
    bool useSystemHosts = true;
    bool respectRules = false;
    bool ipv6 = false;
    std::int64_t ipv6Timeout = 100;
    DnsCacheAlgorithm cacheAlgorithm = DnsCacheAlgorithm::lru;
    std::int64_t cacheMaxSize = 4096;
    // All are plain addresses, which can be asked without a lookup; the DoH server in nameserver
    // has a host name that must be resolved first.
    std::vector<std::string> defaultNameserver{"114.114.114.114", "223.5.5.5", "8.8.8.8", "1.0.0.1"};
    // The fake-ip members below carry values although another mode is the default, so switching
    // the mode finds them filled in.
    DnsMode enhancedMode = DnsMode::redirHost;
    std::string fakeIpRange = "198.18.0.1/16";
    std::string fakeIpRange6;
    // Host names of Windows' network connectivity check.
    std::vector<std::string> fakeIpFilter{"www.msftconnecttest.com", "www.msftncsi.com", "dns.msftncsi.com"};
    // Decides how fakeIpFilter is read: as a blacklist, it lists the names that get no fake
    // address.
    FakeIpFilterMode fakeIpFilterMode = FakeIpFilterMode::blacklist;
    // A DNS TTL counts seconds, so a client may cache a fake answer for one second.
    std::int64_t fakeIpTtl = 1;
    // Holds one string for each key; the type has no room for a list of servers.
    OrderedMap<std::string, std::string> nameserverPolicy;
    // One server for DNS over HTTPS and one for DNS over TLS, whose standard port is 853.
    std::vector<std::string> nameserver{"https://doh.pub/dns-query", "tls://223.5.5.5:853"};
    std::vector<std::string> fallback;
    bool fallbackLazyQuery = false;
    std::vector<std::string> proxyServerNameserver;
    OrderedMap<std::string, std::string> proxyServerNameserverPolicy;
    std::vector<std::string> directNameserver;
    bool directNameserverFollowPolicy = false;
    FallbackFilter fallbackFilter;

    // Where a key is given, the member can be renamed freely. The members enable, listen, ipv6,
    // nameserver and fallback have no key of their own here, so renaming one of them changes the
    // JSON.
    VELNOR_RECORD(Dns,
                  VELNOR_FIELD(enable),
                  VELNOR_FIELD(listen),
                  VELNOR_FIELD(listenRoutingMark, "listen-routing-mark"),
                  VELNOR_FIELD(preferH3, "prefer-h3"),
                  VELNOR_FIELD(useHosts, "use-hosts"),
                  VELNOR_FIELD(useSystemHosts, "use-system-hosts"),
                  VELNOR_FIELD(respectRules, "respect-rules"),
                  VELNOR_FIELD(ipv6),
                  VELNOR_FIELD(ipv6Timeout, "ipv6-timeout"),
                  VELNOR_FIELD(cacheAlgorithm, "cache-algorithm"),
                  VELNOR_FIELD(cacheMaxSize, "cache-max-size"),
                  VELNOR_FIELD(defaultNameserver, "default-nameserver"),
                  VELNOR_FIELD(enhancedMode, "enhanced-mode"),
                  VELNOR_FIELD(fakeIpRange, "fake-ip-range"),
                  VELNOR_FIELD(fakeIpRange6, "fake-ip-range6"),
                  VELNOR_FIELD(fakeIpFilter, "fake-ip-filter"),
                  VELNOR_FIELD(fakeIpFilterMode, "fake-ip-filter-mode"),
                  VELNOR_FIELD(fakeIpTtl, "fake-ip-ttl"),
                  VELNOR_FIELD(nameserverPolicy, "nameserver-policy"),
                  VELNOR_FIELD(nameserver),
                  VELNOR_FIELD(fallback),
                  VELNOR_FIELD(fallbackLazyQuery, "fallback-lazy-query"),
                  VELNOR_FIELD(proxyServerNameserver, "proxy-server-nameserver"),
                  VELNOR_FIELD(proxyServerNameserverPolicy, "proxy-server-nameserver-policy"),
                  VELNOR_FIELD(directNameserver, "direct-nameserver"),
                  VELNOR_FIELD(directNameserverFollowPolicy, "direct-nameserver-follow-policy"),
                  VELNOR_FIELD(fallbackFilter, "fallback-filter"));

    // Strict reader.
    static Dns fromJson(const Json &json) { return records::readRecord<Dns>(json); }
    // Salvaging reader (label "dns config").
    static Dns safeDnsFromJson(const Json &json);
    Json toJson() const { return records::writeRecord(*this); }
};
