#pragma once
// A profile's own overrides of the core configuration: DNS, NTP, sniffer and
// TUN sections, each with the set of keys that take effect, and the options
// of its proxy providers by name.

#include "models/dns.h"
#include "models/override_keys.h"
#include "models/profile_tun.h"
#include "models/proxy_provider_options.h"
#include "models/record.h"
#include "models/sniffer_ntp.h"

struct ProfileOverrides {
    Dns dns;
    OrderedSet<DnsOverrideKey> dnsOverrideKeys;
    Ntp ntp;
    OrderedSet<NtpOverrideKey> ntpOverrideKeys;
    Sniffer sniffer;
    OrderedSet<SnifferOverrideKey> snifferOverrideKeys;
    ProfileTun tun;
    OrderedSet<TunOverrideKey> tunOverrideKeys;
    OrderedMap<std::string, ProxyProviderOptions> proxyProviders;

    VELNOR_RECORD(ProfileOverrides,
                  VELNOR_FIELD(dns).readWith([](const Json &json) { return Dns::safeDnsFromJson(records::requireObject(json)); }),
                  VELNOR_FIELD(dnsOverrideKeys, "dns-override-keys").readWith(&dnsOverrideKeysFromJson),
                  VELNOR_FIELD(ntp).readWith([](const Json &json) { return Ntp::safeNtpFromJson(records::requireObject(json)); }),
                  VELNOR_FIELD(ntpOverrideKeys, "ntp-override-keys").readWith(&ntpOverrideKeysFromJson),
                  VELNOR_FIELD(sniffer).readWith([](const Json &json) {
                      return Sniffer::safeSnifferFromJson(records::requireObject(json));
                  }),
                  VELNOR_FIELD(snifferOverrideKeys, "sniffer-override-keys").readWith(&snifferOverrideKeysFromJson),
                  VELNOR_FIELD(tun).readWith([](const Json &json) { return ProfileTun::safeFromJson(records::requireObject(json)); }),
                  VELNOR_FIELD(tunOverrideKeys, "tun-override-keys").readWith(&tunOverrideKeysFromJson),
                  VELNOR_FIELD(proxyProviders, "proxy-providers"));

    // Strict reader (the sections salvage themselves).
    static ProfileOverrides fromJson(const Json &json) { return records::readRecord<ProfileOverrides>(json); }
    // Salvaging reader (label "profile overrides").
    static ProfileOverrides safeFromJson(const Json &json);
    Json toJson() const { return records::writeRecord(*this); }
};
