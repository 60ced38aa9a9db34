/*
 * Feeds hand-built states through makeRealProfile and checks the YAML text, digest and counts that
 * come back. Tests of the text go through yamlOf, which fills a minimal state and lets a callback
 * adjust it before the state is moved into the build; tests of the worker task, the digest or the
 * state's own text form fill a state themselves. The YAML is matched by prefix, suffix or
 * substring, so key order and quoting are pinned without fixing the whole document. The last two
 * tests skip the assembly and check the counting and the group definitions directly.
 */
#include "config_builder/make_real_profile.h"

#include "common/text/string_ext.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace {

using testing_support::runTask;

// The YAML text of one assembly of `raw` (adjusted by `adjust`).
std::string yamlOf(Json raw, const std::function<void(MakeRealProfileState &)> &adjust = {})
{
    MakeRealProfileState state;
    state.profilesPath = "/p";
    state.profileId = 1;
    state.rawConfig = std::move(raw);
    // An empty std::function converts to false. Calling the default argument without this test
    // would throw std::bad_function_call.
    if (adjust)
        adjust(state);
    return makeRealProfile(std::move(state)).yaml;
}

TEST(MakeRealProfile, RawKeysKeepTheirPlaceAndNewKeysFollowInStepOrder)
{
    const std::string yaml = yamlOf(Json::parse(R"({"mixed-port": 1, "custom-key": "x", "mode": "global"})"));
    // The three raw keys keep their order, but the two known ones get new values: 1 becomes 7890
    // and "global" becomes "rule". The first key the raw config lacked, external-controller, comes
    // right after them.
    EXPECT_TRUE(yaml.starts_with("mixed-port: 7890\ncustom-key: \"x\"\nmode: \"rule\"\nexternal-controller: \"\"\n"))
        << yaml;
    // The leading newline ties each search to an unindented key, so a nested key of the same name
    // cannot match.
    EXPECT_LT(yaml.find("\nsecret:"), yaml.find("\ntun:"));
    EXPECT_NE(yaml.find("\nprofile:\n  store-selected: false\n"), std::string::npos);
    // The raw config has no rules, yet the section is still written, as an empty list and in last
    // place.
    EXPECT_TRUE(yaml.ends_with("\nrules: []\n")) << yaml;
}

TEST(MakeRealProfile, EnabledProfileDnsGetsNoDefaultKeys)
{
    const std::string yaml = yamlOf(Json::parse(R"({"dns": {"enable": true, "nameserver": ["1.1.1.1"]}})"));
    EXPECT_NE(yaml.find("dns:\n  enable: true\n  nameserver:\n    - \"1.1.1.1\"\n"), std::string::npos) << yaml;
    // A raw DNS section that is switched on keeps just its own keys, so a default such as
    // enhanced-mode must not show up.
    EXPECT_EQ(yaml.find("enhanced-mode"), std::string::npos);
}

TEST(MakeRealProfile, AddedRulesAimedAtTheFinalMatch)
{
    const Json raw = Json::parse(R"({"rules": ["DOMAIN,a.com,DIRECT", "MATCH,Proxy"]})");
    auto withAdded = [](std::optional<std::string> target) {
        return [target](MakeRealProfileState &state) {
            // The target is the lower-case word "match", which asks for the target of the
            // profile's final MATCH rule.
            state.addedRules = {Rule::parse("DOMAIN,ads.example,match", 1)};
            state.matchTarget = target;
        };
    };
    // Without a chosen target the word is replaced by Proxy, taken from "MATCH,Proxy". The added
    // rule also goes ahead of the profile's own rules.
    EXPECT_NE(yamlOf(raw, withAdded(std::nullopt)).find("rules:\n  - \"DOMAIN,ads.example,Proxy\"\n  - \"DOMAIN,a.com"),
              std::string::npos);
    // A chosen target wins over the profile's MATCH rule and is trimmed first: " Auto " gives
    // Auto.
    EXPECT_NE(yamlOf(raw, withAdded(" Auto ")).find("  - \"DOMAIN,ads.example,Auto\"\n"), std::string::npos);
    // With neither a chosen target nor a MATCH rule there is nothing to put in, so the word stays
    // as written.
    EXPECT_NE(yamlOf(Json::parse(R"({"rules": ["DOMAIN,a.com,DIRECT"]})"), withAdded(std::nullopt))
                  .find("  - \"DOMAIN,ads.example,match\"\n"),
              std::string::npos);
}

TEST(MakeRealProfile, BadRawValuesFailTheWholeBuild)
{
    EXPECT_THROW(yamlOf(Json::parse(R"({"rules": ["MATCH,DIRECT", 3]})")), JsonReadError);
    // The number in the name server list is met with appendSystemDns switched on.
    EXPECT_THROW(yamlOf(Json::parse(R"({"dns": {"enable": true, "nameserver": [1]}})"),
                        [](MakeRealProfileState &state) { state.appendSystemDns = true; }),
                 JsonReadError);
    // A "profile" section that is no map fails with the same kind of message
    // as the other malformed sections.
    for (const auto &[raw, message] : {std::pair{R"({"profile": "x"})", "Expected a map of profile settings, found text"},
                                       std::pair{R"({"profile": [1]})", "Expected a map of profile settings, found list"}}) {
        try {
            yamlOf(Json::parse(raw));
            // Reached only when nothing was thrown. ADD_FAILURE records the case and lets the loop
            // go on to the next one.
            ADD_FAILURE() << raw;
        } catch (const JsonReadError &error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
    // The worker hands the very error back.
    MakeRealProfileState state;
    state.rawConfig = Json::parse(R"({"rules": [null]})");
    // The exception has to cross the task with its type intact, so that the caller can still catch
    // JsonReadError.
    EXPECT_THROW(runTask(makeRealProfileTask(std::move(state))), JsonReadError);
}

TEST(MakeRealProfile, InputTextFormKeepsCredentialsOut)
{
    MakeRealProfileState state;
    state.authentication = {"alice:Hunter2-credential"};
    state.realPatchConfig.secret = "controller-Secret-9";
    const std::string text = state.toString();
    EXPECT_TRUE(text.starts_with("MakeRealProfileState(profilesPath: ")) << text;
    EXPECT_EQ(text.find("Hunter2-credential"), std::string::npos) << text;
    EXPECT_EQ(text.find("controller-Secret-9"), std::string::npos) << text;
}

// A large text is hashed on a second thread while the tree is freed: the
// digest is still that of the text handed back.
TEST(MakeRealProfile, DigestOfALargeTextIsThatOfTheText)
{
    Json rules = Json::array();
    // Each rule takes more than 40 bytes as a YAML line, so 60000 of them come to over 2.4 MB.
    for (int i = 0; i < 60000; ++i)
        rules.push_back("DOMAIN-SUFFIX,site" + std::to_string(i) + ".example,DIRECT");
    MakeRealProfileState state;
    state.rawConfig = Json{{"rules", std::move(rules)}};
    const RealProfile result = makeRealProfile(std::move(state));
    // Guards the test itself: with a text of 1 MiB or less, the checks below would not cover the
    // large case.
    ASSERT_GT(result.yaml.size(), std::size_t{1} << 20);
    EXPECT_EQ(result.md5, StringExtension::toMd5(result.yaml));
    EXPECT_EQ(result.counts.rules, 60000);
}

TEST(MakeRealProfile, CountsOfListsOnly)
{
    EXPECT_EQ(configCountsOf(Json::object()), ConfigCounts{});
    // The counts stand in the order groups, proxies, rules. The proxies section is a map here, so
    // it counts as 0.
    EXPECT_EQ(configCountsOf(Json::parse(R"({"proxies": {}, "proxy-groups": [1], "rules": [1, 2]})")),
              (ConfigCounts{1, 0, 2}));
}

TEST(MakeRealProfile, GroupDefinitionsWriteOnlyWhatTheTypeUses)
{
    struct Case {
        const char *group;
        const char *definition;
    };
    // In the url-test case there are two proxies, so positions run from 0: p at -3 is raised to 0,
    // r at 1 stays, and q at 2, the end of the list, is left out. A select group drops the
    // tolerance, and a hash key is dropped under round-robin but kept when no strategy is given.
    // An explicit "hidden": false is written, while a false include-all-proxies is not.
    const Case cases[] = {
        {R"({"name": "S", "type": "select", "proxies": [], "use": ["p1", "p2"], "use-position": {"p1": 0},
             "tolerance": 10, "default-selected": "x"})",
         R"({"name": "S", "type": "select", "use": ["p1", "p2"], "default-selected": "x"})"},
        {R"({"name": "U", "type": "url-test", "proxies": ["a", "b"], "use": ["p", "q", "r"],
             "use-position": {"p": -3, "q": 2, "r": 1}, "tolerance": 10, "url": "", "filter": "HK",
             "include-all-proxies": false, "include-all-providers": true, "hidden": false})",
         R"({"name": "U", "type": "url-test", "proxies": ["a", "b"], "use": ["p", "q", "r"],
             "use-position": {"p": 0, "r": 1}, "filter": "HK", "include-all-providers": true, "hidden": false,
             "tolerance": 10})"},
        {R"({"name": "L", "type": "load-balance", "strategy": "round-robin", "hash-key": "k", "interval": 60})",
         R"({"name": "L", "type": "load-balance", "interval": 60, "strategy": "round-robin"})"},
        {R"({"name": "C", "type": "load-balance", "hash-key": "k"})",
         R"({"name": "C", "type": "load-balance", "hash-key": "k"})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProxyGroupExt::definition(ProxyGroup::fromJson(Json::parse(c.group))), Json::parse(c.definition))
            << c.group;
}

} // namespace
