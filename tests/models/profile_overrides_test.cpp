/*
 * Checks how the override sections of a profile are read, repaired and written. Plain fromJson
 * throws JsonReadError on damage in the record's own members, while the safe readers drop the
 * damaged value, keep the rest and log what was discarded. ProfileOverrides combines both: its
 * strict reader still lets a section such as dns repair itself. A LogCapture has to exist before
 * the reads whose log lines are checked, and the line counts depend on the order of those reads.
 */
#include "models/profile_overrides.h"

#include "support/log_capture.h"
#include "record_reading.h"

#include <gtest/gtest.h>

using testing_support::LogCapture;

TEST(SnifferAndNtp, DefaultsPortsAndOmittedOverride)
{
    EXPECT_EQ(Sniffer::fromJson(Json::object()), Sniffer());
    EXPECT_TRUE(Sniffer().overrideDest && Sniffer().forceDnsMapping && Sniffer().parsePureIp);
    EXPECT_EQ(Sniffer().toJson().size(), 9u);
    // Ports are kept as text, so numbers, booleans and null are converted to their written form.
    // An override-destination that was not given is left out of the output.
    EXPECT_EQ(dumpJson(SnifferConfig::fromJson(json(R"({"ports": [443, "8000-9000", 1.5, true, null]})")).toJson()),
              R"({"ports":["443","8000-9000","1.5","true","null"]})");
    // An explicit false differs from an absent value and has to be written back.
    EXPECT_EQ(dumpJson(SnifferConfig::fromJson(json(R"({"override-destination": false})")).toJson()),
              R"({"ports":[],"override-destination":false})");
    // The protocol key keeps the case it was stored with; http is not turned into HTTP.
    const Sniffer cased = Sniffer::fromJson(json(R"({"sniff": {"http": {"ports": [80]}}})"));
    EXPECT_TRUE(cased.sniff.contains("http"));
    EXPECT_FALSE(cased.sniff.contains("HTTP"));
    EXPECT_EQ(Ntp::fromJson(Json::object()), Ntp());
    EXPECT_EQ(Ntp::fromJson(json(R"({"port": 123.7})")).port, 123);

    LogCapture log;
    // The text "123" is not converted. It is discarded, as the log line below shows, and 123 is
    // the default port.
    EXPECT_EQ(Ntp::safeNtpFromJson(json(R"({"port": "123", "enable": true})")).port, 123);
    // Repair is as narrow as the damage: TLS loses its override-destination but keeps its ports,
    // and QUIC is untouched.
    const Sniffer repaired = Sniffer::safeSnifferFromJson(
        json(R"({"sniff": {"TLS": {"ports": [443], "override-destination": "x"}, "QUIC": {"ports": [443]}}})"));
    EXPECT_EQ(repaired.sniff.at("TLS").ports, (std::vector<std::string>{"443"}));
    EXPECT_FALSE(repaired.sniff.at("TLS").overrideDest.has_value());
    EXPECT_TRUE(repaired.sniff.contains("QUIC"));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "[APP] Discarded damaged ntp config values port: Expected a number, found text");
    EXPECT_EQ(log.lines()[1],
              "[APP] Discarded damaged sniffer config values sniff.TLS.override-destination: Expected a boolean, found text");
}

TEST(ProviderOptions, OptionalValuesRoundTrip)
{
    const ProxyProviderOptions empty = ProxyProviderOptions::fromJson(Json::object());
    EXPECT_EQ(empty, ProxyProviderOptions());
    // Absent options are written as explicit nulls, and a null reads back as absent, which is what
    // lets the round trip below hold.
    EXPECT_EQ(dumpJson(empty.toJson()),
              R"({"health-check":{"url":null,"interval":null,"timeout":null,"lazy":null,"expected-status":null},)"
              R"("filter":null,"exclude-filter":null,"override":{"additional-prefix":null,"additional-suffix":null,)"
              R"("udp":null,"skip-cert-verify":null,"ip-version":null},"memberLayout":null})");
    EXPECT_EQ(ProxyProviderOptions::fromJson(empty.toJson()), empty);
    // An empty url is a value and stays distinct from an absent one. The interval 300.5 loses its
    // fraction, and the empty memberLayout list must not collapse into null.
    const ProxyProviderOptions set = ProxyProviderOptions::fromJson(json(
        R"({"health-check": {"url": "", "interval": 300.5}, "override": {"ip-version": "ipv4-prefer"}, "memberLayout": []})"));
    EXPECT_EQ(set.healthCheck.url, std::optional<std::string>(""));
    EXPECT_EQ(set.healthCheck.interval, std::optional<std::int64_t>(300));
    EXPECT_EQ(set.proxyOverride.ipVersion, std::optional<IpVersion>(IpVersion::ipv4Prefer));
    EXPECT_EQ(dumpJson(set.toJson()["memberLayout"]), "[]");
    EXPECT_THROW(ProxyProviderOptions::fromJson(json(R"({"override": {"ip-version": "IPv4"}})")), JsonReadError);
    EXPECT_TRUE(set.toString().starts_with("ProxyProviderOptions(healthCheck: ProviderHealthCheck(url: , interval: 300"));
    EXPECT_NE(set.toString().find("proxyOverride: "), std::string::npos);
}

TEST(ProfileOverridesRecord, ReadWriteAndKeyLists)
{
    EXPECT_EQ(ProfileOverrides::fromJson(Json::object()), ProfileOverrides());
    EXPECT_EQ(ProfileOverrides::fromJson(json(R"({"unknown": 1, "dns": null, "proxy-providers": null})")), ProfileOverrides());
    // The key lists tolerate bad elements: the repeated enable collapses, and 5, nope and the
    // wrongly cased SNIFF.TLS are dropped, which leaves two keys in their first-seen order.
    const ProfileOverrides keys = ProfileOverrides::fromJson(
        json(R"({"sniffer-override-keys": ["enable", "enable", 5, "nope", "sniff.TLS", "SNIFF.TLS"],
                 "ntp-override-keys": ["port", "enable"]})"));
    EXPECT_EQ(dumpJson(keys.toJson()["sniffer-override-keys"]), R"(["enable","sniff.TLS"])");
    EXPECT_EQ(dumpJson(keys.toJson()["ntp-override-keys"]), R"(["port","enable"])");
    ProfileOverrides swapped = keys;
    // Key lists compare as sets, so the hash must not depend on insertion order either.
    swapped.ntpOverrideKeys = {NtpOverrideKey::enable, NtpOverrideKey::port};
    EXPECT_EQ(swapped, keys);
    EXPECT_EQ(swapped.hashCode(), keys.hashCode());

    const Json written = ProfileOverrides().toJson();
    std::vector<std::string> names;
    for (const auto &[key, value] : written.items())
        names.push_back(key);
    EXPECT_EQ(names, (std::vector<std::string>{"dns", "dns-override-keys", "ntp", "ntp-override-keys", "sniffer",
                                               "sniffer-override-keys", "tun", "tun-override-keys", "proxy-providers"}));
    EXPECT_EQ(dumpJson(written["proxy-providers"]), "{}");
    EXPECT_EQ(ProfileOverrides::fromJson(keys.toJson()), keys);
}

TEST(ProfileOverridesRecord, SalvagingKeepsProvidersAndLogsOuterLabel)
{
    LogCapture log;
    EXPECT_THROW(ProfileOverrides::fromJson(json(R"({"tun-override-keys": "mtu"})")), JsonReadError);
    const ProfileOverrides noKeys = ProfileOverrides::safeFromJson(json(R"({"tun-override-keys": "mtu"})"));
    EXPECT_TRUE(noKeys.tunOverrideKeys.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "[APP] Discarded damaged profile overrides values tun-override-keys: Expected a list, found text");

    // bad is not an object and disappears. partly keeps its filter, but the unknown ip-version v4
    // resets its whole override to the defaults, so two providers remain.
    const ProfileOverrides providers = ProfileOverrides::safeFromJson(
        json(R"({"proxy-providers": {"good": {}, "bad": 5, "partly": {"filter": "x", "override": {"ip-version": "v4"}}}})"));
    EXPECT_EQ(providers.proxyProviders.size(), 2u);
    EXPECT_EQ(providers.proxyProviders.at("partly").filter, std::optional<std::string>("x"));
    EXPECT_EQ(providers.proxyProviders.at("partly").proxyOverride, ProviderOverride());
    // One line names both damaged paths, but the reason at its end belongs to the first, the
    // number stored under bad.
    EXPECT_EQ(log.lines().back(), "[APP] Discarded damaged profile overrides values proxy-providers.bad, "
                                  "proxy-providers.partly.override: Expected an object, found number");

    // Damage inside a section is repaired by the section's own reader.
    const std::size_t before = log.lines().size();
    const ProfileOverrides dns = ProfileOverrides::fromJson(json(R"({"dns": {"ipv6": "yes", "enable": true}})"));
    EXPECT_TRUE(dns.dns.enable);
    EXPECT_FALSE(dns.dns.ipv6);
    ASSERT_EQ(log.lines().size(), before + 1);
    EXPECT_EQ(log.lines().back(), "[APP] Discarded damaged dns config values ipv6: Expected a boolean, found text");
}
