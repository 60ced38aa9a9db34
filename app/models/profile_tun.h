/*
 * Holds one set of TUN option values and maps them to and from JSON through a field list that also
 * drives equality, hash and text form. The struct does not record which values were given: a
 * missing key and an explicit default read the same.
 */
#pragma once
// The TUN options that an override may set over the app's own TUN settings;
// a set of TunOverrideKey says which of them take effect.

#include "models/record.h"

struct ProfileTun {
    // Any JSON number is accepted and truncated: 1400.9 reads as 1400, while the text "1400"
    // fails.
    std::int64_t mtu = 9000;
    std::string congestionController = "cubic";
    bool strictRoute = false;
    std::vector<std::string> routeAddress;
    std::vector<std::string> routeExcludeAddress;
    // A missing or null `dns-hijack` keeps this entry, but an empty list in the JSON replaces it
    // with no entries.
    std::vector<std::string> dnsHijack{"any:53"};
    std::int64_t udpTimeout = 300;
    bool disableIcmpForwarding = false;
    bool gso = false;
    std::vector<std::string> includeInterface;
    std::vector<std::string> excludeInterface;
    std::vector<std::int64_t> includeUid;
    std::vector<std::int64_t> excludeUid;
    std::vector<std::int64_t> excludeSrcPort;
    std::vector<std::int64_t> excludeDstPort;

    // A new member must be listed here too, or it is neither read, written nor compared.
    VELNOR_RECORD(ProfileTun,
                  VELNOR_FIELD(mtu),
                  VELNOR_FIELD(congestionController, "congestion-controller"),
                  VELNOR_FIELD(strictRoute, "strict-route"),
                  VELNOR_FIELD(routeAddress, "route-address"),
                  VELNOR_FIELD(routeExcludeAddress, "route-exclude-address"),
                  VELNOR_FIELD(dnsHijack, "dns-hijack"),
                  VELNOR_FIELD(udpTimeout, "udp-timeout"),
                  VELNOR_FIELD(disableIcmpForwarding, "disable-icmp-forwarding"),
                  VELNOR_FIELD(gso),
                  VELNOR_FIELD(includeInterface, "include-interface"),
                  VELNOR_FIELD(excludeInterface, "exclude-interface"),
                  VELNOR_FIELD(includeUid, "include-uid"),
                  VELNOR_FIELD(excludeUid, "exclude-uid"),
                  VELNOR_FIELD(excludeSrcPort, "exclude-src-port"),
                  VELNOR_FIELD(excludeDstPort, "exclude-dst-port"));

    // Strict reader.
    static ProfileTun fromJson(const Json &json) { return records::readRecord<ProfileTun>(json); }
    // Salvaging reader (label "tun override").
    static ProfileTun safeFromJson(const Json &json);
    Json toJson() const { return records::writeRecord(*this); }
};
