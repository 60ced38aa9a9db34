/*
 * Gathers a provider's options in one record with two nested ones and converts the whole to and
 * from JSON. The readers are strict: a text under `interval` fails with a JsonReadError whose path
 * runs through `health-check`.
 */
#pragma once
// Options of one proxy provider of a custom profile: health check, filters,
// per-proxy override values and a member layout. Every option may be unset.

#include "enum/enums.h"
#include "models/record.h"

struct ProviderHealthCheck {
    std::optional<std::string> url;
    std::optional<std::int64_t> interval;
    std::optional<std::int64_t> timeout;
    std::optional<bool> lazy;
    std::optional<std::string> expectedStatus;

    // Unset options are written as null, not left out, and null reads back as unset, so a default
    // record writes all five keys and survives the round trip.
    VELNOR_RECORD(ProviderHealthCheck,
                  VELNOR_FIELD(url),
                  VELNOR_FIELD(interval),
                  VELNOR_FIELD(timeout),
                  VELNOR_FIELD(lazy),
                  VELNOR_FIELD(expectedStatus, "expected-status"));

    static ProviderHealthCheck fromJson(const Json &json) { return records::readRecord<ProviderHealthCheck>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

struct ProviderOverride {
    std::optional<std::string> additionalPrefix;
    std::optional<std::string> additionalSuffix;
    std::optional<bool> udp;
    std::optional<bool> skipCertVerify;
    // A name that is no wire name of IpVersion fails the read; it does not fall back to unset.
    std::optional<IpVersion> ipVersion;

    VELNOR_RECORD(ProviderOverride,
                  VELNOR_FIELD(additionalPrefix, "additional-prefix"),
                  VELNOR_FIELD(additionalSuffix, "additional-suffix"),
                  VELNOR_FIELD(udp),
                  VELNOR_FIELD(skipCertVerify, "skip-cert-verify"),
                  VELNOR_FIELD(ipVersion, "ip-version"));

    static ProviderOverride fromJson(const Json &json) { return records::readRecord<ProviderOverride>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

struct ProxyProviderOptions {
    // Not optional: without `health-check` in the JSON this is a record with every option unset,
    // and it is written as an object of nulls.
    ProviderHealthCheck healthCheck;
    std::optional<std::string> filter;
    std::optional<std::string> excludeFilter;
    ProviderOverride proxyOverride;
    // No own key is given, so the JSON key is `memberLayout` itself. An unset layout and an empty
    // list compare as different.
    std::optional<std::vector<std::string>> memberLayout;

    VELNOR_RECORD(ProxyProviderOptions,
                  VELNOR_FIELD(healthCheck, "health-check"),
                  VELNOR_FIELD(filter),
                  VELNOR_FIELD(excludeFilter, "exclude-filter"),
                  VELNOR_FIELD(proxyOverride, "override"),
                  VELNOR_FIELD(memberLayout));

    static ProxyProviderOptions fromJson(const Json &json) { return records::readRecord<ProxyProviderOptions>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};
