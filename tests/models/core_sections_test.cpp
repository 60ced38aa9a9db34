/*
 * Checks the settings sections for TUN, DNS and the patch configuration, together with the
 * override key lists that go with them. Two ways of reading are compared: fromJson throws on a
 * damaged value, while the safe variants replace or drop it and report the damage in one log line,
 * which LogCapture collects. The later tests cover how PatchClashConfig folds older layouts into
 * the override fields, and how equality, text and copying behave.
 */
#include "models/dns.h"
#include "models/override_keys.h"
#include "models/patch_clash_config.h"
#include "models/profile_tun.h"
#include "models/tun.h"

#include "support/log_capture.h"
#include "record_reading.h"

#include <gtest/gtest.h>

using testing_support::LogCapture;

namespace {

// Returns the keys in the order in which items() yields them, so comparing the result with a
// vector checks the order as well as the names.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : object.items())
        keys.push_back(key);
    return keys;
}

} // namespace

TEST(TunSettings, DefaultsBoundsAndCoreJson)
{
    EXPECT_EQ(Tun::fromJson(Json::object()), Tun());
    EXPECT_EQ(keysOf(Tun().toJson()), (std::vector<std::string>{"enable", "device", "stack", "route-address", "mtu",
                                                                  "congestion-controller", "route-exclude-address"}));
    EXPECT_EQ(Tun().toJson()["stack"], "mips");
    // Zero and negative sizes give the default 9000, while other values are held between 1280 and
    // 65535. So 1 is raised to 1280, 1500.9 is cut to 1500, and 1e300, far beyond a 64-bit
    // integer, ends at 65535 instead of overflowing.
    const std::pair<const char *, std::int64_t> mtus[] = {{"0", 9000},    {"-5", 9000},     {"1", 1280},
                                                          {"1279", 1280}, {"1280", 1280},   {"1500.9", 1500},
                                                          {"65535", 65535}, {"65536", 65535}, {"1e300", 65535}};
    for (const auto &[text, expected] : mtus)
        EXPECT_EQ(Tun::fromJson(json((std::string(R"({"mtu": )") + text + "}").c_str())).mtu, expected) << text;
    // An empty controller name is replaced by the default, but an empty device name on the next
    // line is kept as given.
    EXPECT_EQ(Tun::fromJson(json(R"({"congestion-controller": ""})")).congestionController, "cubic");
    EXPECT_EQ(Tun::fromJson(json(R"({"device": ""})")).device, "");
    EXPECT_EQ(Tun::fromJson(json(R"({"stack": "mixed"})")).stack, TunStack::mixed);
    Tun enabled;
    enabled.enable = true;
    // The core gets a smaller object than toJson writes: the MTU, the congestion controller and
    // the default route lists are absent, and auto-route is added although it is not among the
    // keys of toJson.
    EXPECT_EQ(dumpJson(TunExt::coreJson(enabled)),
              R"({"enable":true,"device":"Velnor VPN","stack":"mips","auto-route":true})");
}

TEST(TunSettings, SalvagingDropsBadValues)
{
    // The capture has to exist before the read, or the log line would be missed.
    LogCapture log;
    // Enum names are case-sensitive, so "Mixed" falls back to the default stack. In the list just
    // the bad element goes, leaving a and b, and the valid MTU is untouched.
    const Tun read = Tun::safeFormJson(json(R"({"stack": "Mixed", "route-address": ["a", 1, "b"], "mtu": 1400})"));
    EXPECT_EQ(read.stack, TunStack::mips);
    EXPECT_EQ(read.routeAddress, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read.mtu, 1400);
    ASSERT_EQ(log.lines().size(), 1u);
    // Damage is listed by path, with the index counted in the stored list, so the number 1 is
    // reported as route-address[1]. The reason after the colon belongs to the first path.
    EXPECT_EQ(log.lines()[0], "[APP] Discarded damaged tun config values stack, route-address[1]: `Mixed` is not one "
                              "of the supported values: gvisor, system, mixed, mips");
    EXPECT_EQ(Tun::safeFormJson(Json()), Tun());
}

TEST(DnsSettings, DefaultsListsMapsAndFilter)
{
    const Dns defaults = Dns::fromJson(Json::object());
    EXPECT_EQ(defaults, Dns());
    EXPECT_FALSE(defaults.enable);
    EXPECT_EQ(defaults.enhancedMode, DnsMode::redirHost);
    EXPECT_EQ(defaults.nameserver.size(), 2u);
    const Json written = Dns().toJson();
    EXPECT_EQ(written.size(), 27u);
    EXPECT_EQ(keysOf(written).back(), "fallback-filter");
    EXPECT_EQ(keysOf(written["fallback-filter"]),
              (std::vector<std::string>{"geoip", "geoip-code", "geosite", "ipcidr", "domain"}));
    // An empty list is a choice and stays empty, also when written; the two default servers appear
    // when the key is missing.
    EXPECT_TRUE(Dns::fromJson(json(R"({"nameserver": []})")).nameserver.empty());
    EXPECT_EQ(dumpJson(Dns::fromJson(json(R"({"nameserver": []})")).toJson()["nameserver"]), "[]");
    EXPECT_EQ(Dns::fromJson(json(R"({"enhanced-mode": "fake-ip"})")).enhancedMode, DnsMode::fakeIp);
    EXPECT_EQ(Dns::fromJson(json(R"({"fake-ip-ttl": 2.9})")).fakeIpTtl, 2);
    EXPECT_FALSE(Dns::fromJson(json(R"({"fallback-filter": {"geoip": false}})")).fallbackFilter.geoip);
    EXPECT_EQ(Dns::fromJson(json(R"({"fallback-filter": {}})")).fallbackFilter, FallbackFilter());
    // The strict reader rejects the same misspelt mode that the salvaging test below repairs.
    EXPECT_THROW(Dns::fromJson(json(R"({"enhanced-mode": "fakeip"})")), JsonReadError);

    // Policy maps compare without regard to order.
    const Dns a = Dns::fromJson(json(R"({"nameserver-policy": {"a": "1", "b": "2"}})"));
    const Dns b = Dns::fromJson(json(R"({"nameserver-policy": {"b": "2", "a": "1"}})"));
    EXPECT_EQ(a, b);
    // Since equality ignores the order of the policy entries, the hash has to ignore it too, or
    // equal records could land in different buckets.
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_EQ(Dns::fromJson(a.toJson()), a);
}

TEST(DnsSettings, SalvagingRepairsEachLevel)
{
    LogCapture log;
    // Damage is put at each depth: a plain value, a list element, a map entry and a field of a
    // nested object. Each repair stays local, so policies a and c and the valid geosite list
    // survive beside their broken neighbours.
    const Dns read = Dns::safeDnsFromJson(json(R"({"enhanced-mode": "fakeip", "nameserver": ["x", "y", 3],
        "nameserver-policy": {"a": "1", "b": ["2", "3"], "c": "4"}, "fallback-filter": {"geoip": "no", "geosite": ["cn"]}})"));
    EXPECT_EQ(read.enhancedMode, DnsMode::redirHost);
    EXPECT_EQ(read.nameserver, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(read.nameserverPolicy.size(), 2u);
    EXPECT_FALSE(read.nameserverPolicy.contains("b"));
    EXPECT_TRUE(read.fallbackFilter.geoip);
    EXPECT_EQ(read.fallbackFilter.geosite, (std::vector<std::string>{"cn"}));
    ASSERT_EQ(log.lines().size(), 1u);
    // 128 is the length of the expected text, which stops before the list of supported modes.
    // Changing that text means changing the number as well.
    EXPECT_EQ(log.lines()[0].substr(0, 128),
              "[APP] Discarded damaged dns config values enhanced-mode, nameserver[2], nameserver-policy.b, "
              "fallback-filter.geoip: `fakeip` is ");
}

TEST(OverrideKeys, ReadSkipsUnknownAndKeepsFirstPlace)
{
    EXPECT_EQ(dnsOverrideKeysFromJson(json(R"(["nameserver", "enable", "nameserver"])")),
              (OrderedSet<DnsOverrideKey>{DnsOverrideKey::nameserver, DnsOverrideKey::enable}));
    // The written form makes the order visible: the second "nameserver" neither adds an entry nor
    // moves the first one behind "enable".
    EXPECT_EQ(dumpJson(records::writeValue(dnsOverrideKeysFromJson(json(R"(["nameserver", "enable", "nameserver"])")))),
              R"(["nameserver","enable"])");
    // Names must match exactly, so a capital letter or a trailing space makes a key unknown.
    // Unknown names and elements that are not text are skipped without an error.
    EXPECT_EQ(dnsOverrideKeysFromJson(json(R"(["Enable", "enable ", 3, null, "fallback-filter.geoip"])")),
              (OrderedSet<DnsOverrideKey>{DnsOverrideKey::fallbackFilterGeoip}));
    // Nested keys are known by their full dotted name; "geoip" without the fallback-filter prefix
    // is not recognised.
    EXPECT_TRUE(dnsOverrideKeysFromJson(json(R"(["geoip"])")).empty());
    EXPECT_EQ(tunOverrideKeysFromJson(json(R"(["dns-hijack", "gso"])")).size(), 2u);
    // The tolerance ends at the list itself: a bare text in its place throws, even if it names a
    // valid key.
    EXPECT_THROW(tunOverrideKeysFromJson(json(R"("mtu")")), JsonReadError);
    EXPECT_EQ(appDnsOverrideKeys().size(), 10u);
    EXPECT_EQ(legacyDnsOverrideKeys().size(), 20u);
}

TEST(ProfileTunOverride, DefaultsAndSalvaging)
{
    EXPECT_EQ(ProfileTun::fromJson(Json::object()), ProfileTun());
    EXPECT_EQ(ProfileTun().dnsHijack, (std::vector<std::string>{"any:53"}));
    // As with the DNS servers, an explicit empty list overrides the default any:53 entry.
    EXPECT_TRUE(ProfileTun::fromJson(json(R"({"dns-hijack": []})")).dnsHijack.empty());
    EXPECT_EQ(ProfileTun::fromJson(json(R"({"include-uid": [1000, 2000.5]})")).includeUid,
              (std::vector<std::int64_t>{1000, 2000}));
    EXPECT_EQ(ProfileTun().toJson().size(), 15u);

    LogCapture log;
    // A number stored as text is damage and is not converted, so "1400" gives the default 9000.
    // The ports keep their order once "x" is dropped.
    const ProfileTun read = ProfileTun::safeFromJson(json(R"({"mtu": "1400", "exclude-src-port": [80, "x", 443]})"));
    EXPECT_EQ(read.mtu, 9000);
    EXPECT_EQ(read.excludeSrcPort, (std::vector<std::int64_t>{80, 443}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "[APP] Discarded damaged tun override values mtu, exclude-src-port[1]: Expected a number, found text");
}

TEST(PatchClashConfigRecord, DefaultsAndWrittenForm)
{
    EXPECT_EQ(PatchClashConfig::fromJson(Json::object()), PatchClashConfig());
    // The null key list matters here. It counts as present, so the legacy keys are not filled in;
    // LegacyFolds shows the same null dns without it getting them.
    EXPECT_EQ(PatchClashConfig::fromJson(json(R"({"dns": null, "dns-override-keys": null})")), PatchClashConfig());
    const Json written = PatchClashConfig().toJson();
    EXPECT_EQ(written.size(), 31u);
    // Key lists are written even when empty. Their presence tells a later read that the data is in
    // the current layout.
    EXPECT_EQ(dumpJson(written["dns-override-keys"]), "[]");
    EXPECT_EQ(dumpJson(written["tun-override-keys"]), "[]");
    EXPECT_EQ(keysOf(written["geox-url"]), (std::vector<std::string>{"mmdb", "asn", "geoip", "geosite"}));
    EXPECT_TRUE(written["global-ua"].is_null());
    // A controller that is not open is written as an empty text, not as null or a missing key.
    EXPECT_EQ(written["external-controller"], "");
    EXPECT_EQ(PatchClashConfig::fromJson(written), PatchClashConfig());
}

TEST(PatchClashConfigRecord, ValueRules)
{
    struct Case {
        const char *json;
        bool fails;
    };
    EXPECT_EQ(PatchClashConfig::fromJson(json(R"({"mixed-port": 7890.9})")).mixedPort, 7890);
    // Some settings tolerate values they do not know: "strict" reads as off and the number 3 as
    // clear. The mode is stricter, and "Rule" throws in the loop below.
    EXPECT_EQ(PatchClashConfig::fromJson(json(R"({"find-process-mode": "strict"})")).findProcessMode, FindProcessMode::off);
    EXPECT_EQ(PatchClashConfig::fromJson(json(R"({"interface-name-mode": 3})")).interfaceNameMode,
              InterfaceNameMode::clear);
    // The status is recognised from one exact address; the same host with port 9091 is refused
    // below.
    EXPECT_EQ(PatchClashConfig::fromJson(json(R"({"external-controller": "127.0.0.1:9090"})")).externalController,
              ExternalControllerStatus::open);
    EXPECT_EQ(PatchClashConfig::fromJson(json(R"({"global-ua": ""})")).globalUa, std::optional<std::string>(""));
    // "geo-ip" is accepted as another spelling of "geoip" and is written back in the latter form.
    // The stored map replaces the four default addresses instead of being merged with them, hence
    // the size of 1.
    const PatchClashConfig geo = PatchClashConfig::fromJson(json(R"({"geox-url": {"geo-ip": "a"}})"));
    EXPECT_EQ(geo.geoXUrl.size(), 1u);
    EXPECT_EQ(*geo.geoXUrl.find(GeoResource::GEOIP), "a");
    EXPECT_EQ(dumpJson(geo.toJson()["geox-url"]), R"({"geoip":"a"})");
    // Both spellings lead to one entry, which keeps its first position but takes the last value.
    // So geoip stays ahead of asn and ends up with "c", not "a".
    const PatchClashConfig twice = PatchClashConfig::fromJson(json(R"({"geox-url": {"geo-ip": "a", "asn": "b", "geoip": "c"}})"));
    EXPECT_EQ(dumpJson(twice.toJson()["geox-url"]), R"({"geoip":"c","asn":"b"})");
    for (const char *bad : {R"({"mixed-port": "7890"})", R"({"mode": "Rule"})", R"({"external-controller": "127.0.0.1:9091"})",
                            R"({"geox-url": {"geo": "a"}})", R"({"tun": "x"})", R"({"hosts": {"a": 1}})"}) {
        EXPECT_THROW(PatchClashConfig::fromJson(json(bad)), JsonReadError) << bad;
    }
    // EXPECT_THROW cannot look at the error, so the read is repeated to check its message and
    // path. The loop above already requires this input to throw, which this block relies on, since
    // its checks run inside the catch.
    try {
        PatchClashConfig::fromJson(json(R"({"geox-url": {"geo": "a"}})"));
    } catch (const JsonReadError &error) {
        EXPECT_STREQ(error.what(), R"(Invalid argument (value): Invalid geo resource: "geo")");
        EXPECT_EQ(formatJsonPath(error.path()), "geox-url.geo");
    }
}

TEST(PatchClashConfigRecord, LegacyFolds)
{
    // A "dns" object without a key list gets the twenty legacy keys.
    EXPECT_EQ(PatchClashConfig::fromJson(json(R"({"dns": {}})")).dnsOverrideKeys, legacyDnsOverrideKeys());
    // Presence of the key is what counts, so a null dns triggers the fold just as an empty object
    // does. An explicit key list, even an empty one, prevents it.
    EXPECT_EQ(PatchClashConfig::fromJson(json(R"({"dns": null})")).dnsOverrideKeys, legacyDnsOverrideKeys());
    EXPECT_TRUE(PatchClashConfig::fromJson(json(R"({"dns": {}, "dns-override-keys": []})")).dnsOverrideKeys.empty());

    // A "tun" object without a key list becomes the TUN override.
    const PatchClashConfig folded = PatchClashConfig::fromJson(
        json(R"({"tun": {"mtu": 1500, "strict-route": true, "route-address": ["10.0.0.0/8"]}})"));
    // The values are copied, not moved: they appear in tunOverride and remain readable in tun. The
    // keys found in the object become the override list, which marks them as set on purpose.
    EXPECT_EQ(folded.tunOverride.mtu, 1500);
    EXPECT_TRUE(folded.tunOverride.strictRoute);
    EXPECT_EQ(folded.tunOverride.routeAddress, (std::vector<std::string>{"10.0.0.0/8"}));
    EXPECT_EQ(dumpJson(records::writeValue(folded.tunOverrideKeys)), R"(["mtu","strict-route","route-address"])");
    EXPECT_EQ(folded.tun.mtu, 1500);
    EXPECT_EQ(folded.tun.routeAddress, (std::vector<std::string>{"10.0.0.0/8"}));
    // An MTU of 9000 equals the default, so it is not taken as an override and the key list stays
    // empty.
    EXPECT_TRUE(PatchClashConfig::fromJson(json(R"({"tun": {"mtu": 9000}})")).tunOverrideKeys.empty());

    // What toJson wrote never passes through the folds again.
    EXPECT_EQ(PatchClashConfig::fromJson(folded.toJson()), folded);
}

TEST(PatchClashConfigRecord, EqualityTextAndCopy)
{
    PatchClashConfig a;
    a.hosts = {{"a", "1"}, {"b", "2"}};
    a.tunOverrideKeys = {TunOverrideKey::mtu, TunOverrideKey::gso};
    a.secret = "s3cr3t-controller";
    PatchClashConfig b = a;
    // The same entries in another order must still compare equal and hash alike, for the hosts map
    // as well as for the key set.
    b.hosts = {{"b", "2"}, {"a", "1"}};
    b.tunOverrideKeys = {TunOverrideKey::gso, TunOverrideKey::mtu};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_TRUE(a.toString().starts_with("PatchClashConfig(mixedPort: 7890, "));
    // The text form leaves out both the value and the label of the secret, so printing the record
    // does not reveal that the field exists. A new sensitive field needs the same care.
    EXPECT_EQ(a.toString().find("s3cr3t"), std::string::npos);
    EXPECT_EQ(a.toString().find("secret:"), std::string::npos);

    a.globalUa = "agent";
    // The callback edits a copy through a reference, so an optional can be cleared by assigning
    // nullopt, something a null argument meaning "unchanged" could not express. Fields it leaves
    // alone, such as hosts, carry over.
    const PatchClashConfig cleared = a.copyWith([](PatchClashConfig &p) {
        p.globalUa = std::nullopt;
        p.tun.enable = true;
    });
    EXPECT_FALSE(cleared.globalUa.has_value());
    EXPECT_TRUE(cleared.tun.enable);
    EXPECT_EQ(cleared.hosts, a.hosts);
    EXPECT_EQ(GeoResourceUrlMapExt::raw(defaultGeoXUrl()).size(), 4u);
}
