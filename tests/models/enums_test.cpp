/*
 * Checks the ways an enum value turns into text and back: its C++ name, its wire name, and the
 * separate spellings used for rules and groups. The first test covers the generic helpers and the
 * number of values in several enums; the second covers the converters for rules, group types and
 * geo resources. The two tests share no state and can run in either order.
 */
#include "enum/enums.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Enums, NamesWireNamesAndTextForms)
{
    EXPECT_EQ(enumText(Mode::rule), "Mode.rule");
    EXPECT_EQ(enumWireName(DnsMode::fakeIp), "fake-ip");
    EXPECT_EQ(enumName(DnsMode::fakeIp), "fakeIp");
    EXPECT_EQ(enumWireName(ExternalControllerStatus::close), "");
    EXPECT_EQ(enumWireName(ExternalControllerStatus::open), "127.0.0.1:9090");
    // The empty string is a real wire name here, so the lookup has to find close instead of
    // reporting no match.
    EXPECT_EQ(enumFromWireName<ExternalControllerStatus>(""), ExternalControllerStatus::close);
    EXPECT_FALSE(enumFromWireName<ExternalControllerStatus>("127.0.0.1:9091").has_value());
    EXPECT_FALSE(enumFromWireName<Mode>("Rule").has_value());
    EXPECT_EQ(enumFromName<GroupType>("URLTest"), GroupType::URLTest);
    EXPECT_EQ(enumSupportedValues<IpVersion>(), "dual, ipv4, ipv6, ipv4-prefer, ipv6-prefer");
    EXPECT_EQ(enumSupportedValues<ExternalControllerStatus>(), ", 127.0.0.1:9090") << "the empty name keeps its place";
    // These counts have to change together with the enum when a value is added or removed.
    EXPECT_EQ(enumValues<RuleAction>().size(), 37u);
    EXPECT_EQ(enumValues<ProxyField>().size(), 59u);
    EXPECT_EQ(enumValues<DnsOverrideKey>().size(), 31u);
    EXPECT_EQ(enumValues<TunOverrideKey>().size(), 15u);
    EXPECT_EQ(enumValues<SnifferOverrideKey>().size(), 11u);
    EXPECT_EQ(enumValues<NtpOverrideKey>().size(), 6u);
    EXPECT_EQ(enumName(ProxyField::ipVersion), "ipVersion");
    EXPECT_EQ(overrideKeyField(DnsOverrideKey::fallbackFilterGeoip), "geoip");
    EXPECT_EQ(overrideKeyField(SnifferOverrideKey::sniffTls), "TLS");
    EXPECT_EQ(overrideKeyField(TunOverrideKey::dnsHijack), "dns-hijack");
}

TEST(Enums, RuleTextsGroupTypesAndGeoResources)
{
    EXPECT_EQ(ruleActionCoreText(RuleAction::DOMAIN_SUFFIX), "DOMAIN-SUFFIX");
    EXPECT_EQ(ruleActionCoreText(RuleAction::SUB_RULE), "SUB-RULE");
    // The wire name keeps its underscore; the hyphens belong to the core text.
    EXPECT_EQ(enumWireName(RuleAction::IP_CIDR6), "IP_CIDR6");
    EXPECT_EQ(ruleTargetCoreText(RuleTarget::REJECT_DROP), "REJECT-DROP");
    EXPECT_EQ(parseGroupType("URLTest"), GroupType::URLTest);
    EXPECT_EQ(parseGroupType("Selector"), GroupType::Selector);
    EXPECT_EQ(parseGroupType("LoadBalance"), GroupType::LoadBalance);
    // The hyphenated wire spelling is accepted as well as the enum name.
    EXPECT_EQ(parseGroupType("load-balance"), GroupType::LoadBalance);
    EXPECT_THROW(parseGroupType("direct"), std::logic_error);
    EXPECT_EQ(geoResourceFromJson("geo-site"), GeoResource::GEOSITE);
    EXPECT_EQ(geoResourceFromJson("geoip"), GeoResource::GEOIP);
    EXPECT_THROW(geoResourceFromJson("GEOIP"), std::exception);
    EXPECT_EQ(geoResourceUpdatingKey(GeoResource::MMDB), "geo_resource_MMDB");
}
