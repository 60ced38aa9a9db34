#pragma once
// The sniffer and NTP sections of a profile's overrides, keyed by the core's
// keys; sets of SnifferOverrideKey and NtpOverrideKey say which keys take
// effect.

#include "models/record.h"

// "ports" of a sniffer protocol: every element as its text form (a text
// stays, a number becomes its digits, true/false/null their names). The
// value must be a list.
std::vector<std::string> formJsonPorts(const Json &json);

struct SnifferConfig {
    std::vector<std::string> ports;
    std::optional<bool> overrideDest;

    VELNOR_RECORD(SnifferConfig,
                  VELNOR_FIELD(ports).readWith(&formJsonPorts),
                  VELNOR_FIELD(overrideDest, "override-destination").omitIfAbsent());

    static SnifferConfig fromJson(const Json &json) { return records::readRecord<SnifferConfig>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

struct Sniffer {
    bool enable = false;
    bool overrideDest = true;
    bool forceDnsMapping = true;
    bool parsePureIp = true;
    std::vector<std::string> forceDomain;
    std::vector<std::string> skipDomain;
    std::vector<std::string> skipSrcAddress;
    std::vector<std::string> skipDstAddress;
    OrderedMap<std::string, SnifferConfig> sniff;

    VELNOR_RECORD(Sniffer,
                  VELNOR_FIELD(enable),
                  VELNOR_FIELD(overrideDest, "override-destination"),
                  VELNOR_FIELD(forceDnsMapping, "force-dns-mapping"),
                  VELNOR_FIELD(parsePureIp, "parse-pure-ip"),
                  VELNOR_FIELD(forceDomain, "force-domain"),
                  VELNOR_FIELD(skipDomain, "skip-domain"),
                  VELNOR_FIELD(skipSrcAddress, "skip-src-address"),
                  VELNOR_FIELD(skipDstAddress, "skip-dst-address"),
                  VELNOR_FIELD(sniff));

    // Strict reader.
    static Sniffer fromJson(const Json &json) { return records::readRecord<Sniffer>(json); }
    // Salvaging reader (label "sniffer config").
    static Sniffer safeSnifferFromJson(const Json &json);
    Json toJson() const { return records::writeRecord(*this); }
};

struct Ntp {
    bool enable = false;
    std::string server = "time.cloudflare.com";
    std::int64_t port = 123;
    std::int64_t interval = 30;
    std::string dialerProxy;
    bool writeToSystem = false;

    VELNOR_RECORD(Ntp,
                  VELNOR_FIELD(enable),
                  VELNOR_FIELD(server),
                  VELNOR_FIELD(port),
                  VELNOR_FIELD(interval),
                  VELNOR_FIELD(dialerProxy, "dialer-proxy"),
                  VELNOR_FIELD(writeToSystem, "write-to-system"));

    // Strict reader.
    static Ntp fromJson(const Json &json) { return records::readRecord<Ntp>(json); }
    // Salvaging reader (label "ntp config").
    static Ntp safeNtpFromJson(const Json &json);
    Json toJson() const { return records::writeRecord(*this); }
};
