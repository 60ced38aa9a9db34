/*
 * Checks the two halves of applying a user's overrides. First the chosen keys of a settings object
 * become a small JSON map holding those keys alone; then that map is laid over the profile's own
 * section. DNS and sniffer settings each have such a pair, and both merges go below the top level
 * for one nested map instead of replacing it whole. The policy splitting and the default DNS keys
 * are checked separately.
 */
#include "config_builder/override_merging.h"

#include <gtest/gtest.h>

namespace {

Json parsed(const char *text)
{
    return Json::parse(text);
}

TEST(OverrideMerging, OverrideMapsHoldOnlyTheChosenKeys)
{
    Dns dns;
    dns.fallback = {};
    dns.nameserver = {};
    dns.listen = "";
    dns.ipv6 = false;
    dns.fallbackFilter.geoip = true;

    using enum DnsOverrideKey;
    struct Case {
        const char *name;
        OrderedSet<DnsOverrideKey> keys;
        bool keepEmpty;
        const char *expected;
    };
    // A key is written because it was chosen, not because it was set: listenRoutingMark is left
    // untouched above and still gives 0. The order in a key set has no effect, as enable comes out
    // ahead of the fallback filter although it is listed second.
    const Case cases[] = {
        {"nothing chosen", {}, true, "{}"},
        {"empty values kept for other profiles, never the name servers",
         {nameserver, fallback, listen}, true, R"({"listen":"","fallback":[]})"},
        {"empty values dropped for custom profiles", {nameserver, fallback, listen}, false, "{}"},
        {"false and zero are values", {ipv6, listenRoutingMark}, false, R"({"listen-routing-mark":0,"ipv6":false})"},
        {"dotted keys go one level down, in key order",
         {fallbackFilterGeoip, enable}, false, R"({"enable":false,"fallback-filter":{"geoip":true}})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DnsOverrideExt::overrideJson(dns, c.keys, c.keepEmpty), parsed(c.expected)) << c.name;
}

TEST(OverrideMerging, PolicyServersSplitIntoListsOfTwoOrMore)
{
    // Commas and semicolons both separate, and blank parts are skipped: " , a ,, b ;" gives a and
    // b. A single server stays plain text instead of becoming a list of one.
    OrderedMap<std::string, std::string> policy{{"+.lan", "10.0.0.1;10.0.0.2"}, {"geosite:cn", "223.5.5.5"},
                                                {"x", " , a ,, b ;"}};
    EXPECT_EQ(splitPolicyServers(policy), parsed(R"({"+.lan":["10.0.0.1","10.0.0.2"],"geosite:cn":"223.5.5.5",
                                                     "x":["a","b"]})"));
}

TEST(OverrideMerging, DnsMergeLaysFallbackFilterMembersOverTheProfiles)
{
    const Json base = parsed(R"({"enable":true,"fallback-filter":{"geoip-code":"CN","ipcidr":["240.0.0.0/4"]},
                                 "nameserver":["a"]})");
    // The nameserver list is replaced as a whole, while geoip joins the filter members the profile
    // already has.
    const Json override = parsed(R"({"nameserver":["b"],"fallback-filter":{"geoip":true}})");
    EXPECT_EQ(mergeDnsOverride(base, override),
              parsed(R"({"enable":true,"fallback-filter":{"geoip-code":"CN","ipcidr":["240.0.0.0/4"],"geoip":true},
                         "nameserver":["b"]})"));
}

TEST(OverrideMerging, SnifferProtocolsAreReplacedOneByOneIgnoringCase)
{
    Sniffer sniffer;
    sniffer.sniff.set("TLS", SnifferConfig{{"443", "8443"}, true});
    const Json tlsOnly = SnifferOverrideExt::overrideJson(sniffer, {SnifferOverrideKey::sniffTls});
    EXPECT_EQ(tlsOnly, parsed(R"({"sniff":{"TLS":{"ports":["443","8443"],"override-destination":true}}})"));
    // A chosen protocol without stored settings still carries its (empty) ports.
    EXPECT_EQ(SnifferOverrideExt::overrideJson(sniffer, {SnifferOverrideKey::sniffHttp}),
              parsed(R"({"sniff":{"HTTP":{"ports":[]}}})"));

    // In the legacy form the protocols are a list sharing one port list. The merge turns http into
    // an HTTP entry with port 443, the override supplies TLS, and the legacy keys themselves stay.
    const Json legacy = parsed(R"({"enable":true,"sniffing":["tls","http"],"port-whitelist":[443]})");
    EXPECT_EQ(mergeSnifferOverride(legacy, tlsOnly),
              parsed(R"({"enable":true,"sniffing":["tls","http"],"port-whitelist":[443],
                         "sniff":{"HTTP":{"ports":[443]},"TLS":{"ports":["443","8443"],"override-destination":true}}})"));

    // The override's HTTP removes the profile's http and is added after QUIC, so one protocol
    // cannot end up listed under two spellings.
    const Json lowerCase = parsed(R"({"sniff":{"http":{"ports":[80]},"QUIC":{"ports":[443]}}})");
    EXPECT_EQ(mergeSnifferOverride(lowerCase, parsed(R"({"sniff":{"HTTP":{"ports":["8080"]}},"enable":false})")),
              parsed(R"({"sniff":{"QUIC":{"ports":[443]},"HTTP":{"ports":["8080"]}},"enable":false})"));
}

TEST(OverrideMerging, DefaultDnsKeysUseTheConfiguredResolvers)
{
    const Json keys = DnsOverrideExt::defaultKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys.begin().key(), "enable");
    EXPECT_EQ(keys["enable"], true);
    EXPECT_EQ(keys["enhanced-mode"], "fake-ip");
    ASSERT_EQ(keys["nameserver"].size(), 2u);
    // The resolver addresses come from configuration, so only their form is checked.
    for (const Json &server : keys["nameserver"]) {
        const std::string text = server.get<std::string>();
        EXPECT_TRUE(text.starts_with("https://") && text.ends_with("/dns-query")) << text;
    }
}

} // namespace
