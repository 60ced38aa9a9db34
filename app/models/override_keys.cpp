/*
 * Provides three fixed key sets, each built on the first call and then shared by const reference.
 * OrderedSet iterates in insertion order, so the order of the enumerators is the order callers see
 * and write out.
 */
#include "models/override_keys.h"

const OrderedSet<DnsOverrideKey> &appDnsOverrideKeys()
{
    using enum DnsOverrideKey;
    static const OrderedSet<DnsOverrideKey> keys{listen,   ipv6,          enhancedMode, fakeIpFilter,
                                                 fakeIpFilterMode, defaultNameserver, nameserver, fallback,
                                                 proxyServerNameserver, directNameserver};
    return keys;
}

const OrderedSet<DnsOverrideKey> &legacyDnsOverrideKeys()
{
    using enum DnsOverrideKey;
    // withLegacyDnsOverrideKeys stores these as the key list of older patches, so a change here
    // alters what those patches override. fakeIpFilterMode and directNameserver belong to the app
    // set only.
    static const OrderedSet<DnsOverrideKey> keys{
        enable,       listen,           useHosts,          useSystemHosts,      ipv6,
        respectRules, preferH3,         enhancedMode,      fakeIpRange,         fakeIpFilter,
        defaultNameserver, nameserverPolicy, nameserver,   fallback,            proxyServerNameserver,
        fallbackFilterGeoip, fallbackFilterGeoipCode, fallbackFilterGeosite, fallbackFilterIpcidr,
        fallbackFilterDomain};
    return keys;
}

const OrderedSet<TunOverrideKey> &editableTunOverrideKeys()
{
    using enum TunOverrideKey;
    static const OrderedSet<TunOverrideKey> keys{mtu,         congestionController, strictRoute, routeAddress,
                                                 routeExcludeAddress, dnsHijack,   udpTimeout,  disableIcmpForwarding};
    return keys;
}
