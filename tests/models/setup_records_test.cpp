/*
 * Checks the records that are sent to the core or stored beside a profile, mainly by comparing
 * their written JSON with fixture files. Both sides are compared as compact text, so a key that is
 * renamed, moved, added or dropped makes a test fail. One filled UpdateParams serves two tests:
 * its JSON must hold the secrets and its text form must not. ProfileBase is also read back, with
 * its defaults for absent values and the inputs it refuses.
 */
#include "models/setup_records.h"

#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace {

// The fixture in compact form: its keys in the file's order.
std::string golden(const char *name)
{
    // Parsing and dumping again removes the file's layout, so what is compared is keys, values and
    // their order.
    return dumpJson(parseJson(testing_support::fixtureText(QStringLiteral("models/core/") + QString::fromUtf8(name))));
}

// Lists the keys in the object's own order, so a caller checks their order as well as their
// presence.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// Sets values for the update that update_params.json records. A change here needs the same change
// in that fixture, and the two secret strings are searched for by SecretsStayOutOfTextForms.
UpdateParams documentedUpdate()
{
    UpdateParams update;
    update.tun.enable = true;
    update.tun.stack = TunStack::gvisor;
    update.tun.mtu = 1500; // no other TUN key reaches the live update
    update.tun.routeAddress = {"10.0.0.0/8"};
    update.mixedPort = 7899;
    update.allowLan = true;
    update.findProcessMode = FindProcessMode::always;
    update.mode = Mode::global;
    update.logLevel = LogLevel::warning;
    update.ipv6 = true;
    update.externalController = ExternalControllerStatus::open;
    update.secret = "controller-secret-42";
    update.unifiedDelay = true;
    update.authentication = {"user:pa55word"};
    update.geoUpdateInterval = 24;
    update.geoXUrl = {{"mmdb", "https://example.com/geoip.metadb"}, {"geosite", "https://example.com/geosite.dat"}};
    update.skipCertVerify = true;
    return update;
}

} // namespace

TEST(SetupRecords, WrittenFormsMatchTheGoldenFiles)
{
    EXPECT_EQ(dumpJson(InitParams{"/home/u/.local/share/Velnor/Velnor VPN", 10}.toJson()), golden("init_params.json"));

    SetupParams setup{{{"Proxy", "HK 01"}, {"Auto", "JP 02"}}, "https://www.gstatic.com/generate_204", false,
                      SetupBase{"/home/u/.local/share/Velnor/Velnor VPN/profiles/17.yaml", "mode: rule\n"}};
    EXPECT_EQ(dumpJson(setup.toJson()), golden("setup_params.json"));
    // Without a base: exactly three keys, no null.
    const SetupParams unbased = setup.copyWith([](SetupParams &p) { p.base = std::nullopt; });
    EXPECT_EQ(keysOf(unbased.toJson()), (std::vector<std::string>{"selected-map", "test-url", "skip-cert-verify"}));

    EXPECT_EQ(dumpJson(documentedUpdate().toJson()), golden("update_params.json"));
    // An update left at its defaults has a fixture of its own, so a changed default shows up here.
    EXPECT_EQ(dumpJson(UpdateParams().toJson()), golden("update_params_empty.json"));

    VpnOptions vpn;
    vpn.enable = true;
    vpn.port = 7890;
    vpn.dnsHijacking = true;
    vpn.accessControlProps = AccessControlProps{true, AccessControlMode::acceptSelected, {"app.one"}, {},
                                                AccessSortType::name, false, true};
    vpn.allowBypass = true;
    vpn.bypassDomain = {"localhost", "*.lan"};
    vpn.stack = "mixed";
    vpn.routeAddress = {"0.0.0.0/1", "128.0.0.0/1"};
    vpn.mtu = 9000;
    vpn.congestionController = "bbr";
    EXPECT_EQ(dumpJson(vpn.toJson()), golden("vpn_options.json"));
}

TEST(SetupRecords, SecretsStayOutOfTextForms)
{
    const std::string shown = documentedUpdate().toString();
    EXPECT_EQ(shown.find("controller-secret-42"), std::string::npos);
    EXPECT_EQ(shown.find("pa55word"), std::string::npos);
    // The field names must be missing too, not just their values.
    EXPECT_EQ(shown.find("secret"), std::string::npos);
    EXPECT_EQ(shown.find("authentication"), std::string::npos);
    // The other fields still print, including geoAutoUpdate, which documentedUpdate leaves at its
    // default.
    EXPECT_NE(shown.find("mixedPort: 7899, allowLan: true, findProcessMode: FindProcessMode.always"), std::string::npos);
    EXPECT_NE(shown.find("unifiedDelay: true, geoAutoUpdate: false"), std::string::npos);
    // ...but both take part in equality: a changed secret is a change to send.
    EXPECT_NE(documentedUpdate(), documentedUpdate().copyWith([](UpdateParams &p) { p.secret = "other"; }));
}

TEST(SetupRecords, SetupParamsCompareBySelection)
{
    const SetupParams a{{{"Proxy", "HK"}}, "u", true, std::nullopt};
    const SetupParams b{{{"Proxy", "JP"}}, "u", true, std::nullopt};
    EXPECT_NE(a, b);
    // Emptying the selection in both makes them equal, which proves that the selection was the
    // only difference and lets a caller compare all but it.
    auto emptied = [](const SetupParams &p) { return p.copyWith([](SetupParams &c) { c.selectedMap = {}; }); };
    EXPECT_EQ(emptied(a), emptied(b));
    EXPECT_EQ(emptied(a).hashCode(), emptied(b).hashCode());
}

TEST(SetupRecords, ProfileBaseReading)
{
    const Json stored = parseJson(golden("profile_base.json"));
    const ProfileBase read = ProfileBase::fromJson(stored);
    EXPECT_EQ(read.digest, "9f86d081884c7d659a2feaa0c55ad015");
    EXPECT_EQ(read.matchRules, (std::vector<std::string>{"MATCH,Proxy", "MATCH,DIRECT"}));
    EXPECT_EQ(read.proxies, 1);
    EXPECT_EQ(read.proxyGroups, 2);
    EXPECT_EQ(read.rules, 3);
    // Writing the record back gives the same text as the fixture, so reading and storing a base
    // does not change it.
    EXPECT_EQ(dumpJson(read.toJson()), golden("profile_base.json"));
    EXPECT_EQ(ProfileBase::fromJson(read.toJson()), read);

    // Only config and digest are given in full. The count 3.7 is cut to 3, the absent counts
    // become 0, and null match rules read as an empty list.
    const ProfileBase minimal = ProfileBase::fromJson(parseJson(R"({"config": {}, "digest": "d", "proxies": 3.7,
                                                                   "match-rules": null})"));
    EXPECT_TRUE(minimal.matchRules.empty());
    EXPECT_EQ(minimal.proxies, 3);
    EXPECT_EQ(minimal.proxyGroups, 0);
    EXPECT_EQ(minimal.rules, 0);

    // Refused are a missing digest, a missing config, a config that is a list, a count given as
    // text, and a rule list with a number in it. One bad rule fails the whole read; it is not
    // skipped.
    for (const char *bad : {R"({"config": {}})", R"({"digest": "d"})", R"({"config": [], "digest": "d"})",
                            R"({"config": {}, "digest": "d", "rules": "3"})",
                            R"({"config": {}, "digest": "d", "match-rules": ["MATCH,A", 1]})"})
        EXPECT_THROW(ProfileBase::fromJson(parseJson(bad)), JsonReadError) << bad;
}
