/*
 * Checks two JSON forms of a proxy group: ProxyGroup, the stored record, and Group, the one read
 * from the core. The tests read with fromJson, write with toJson and compare either the values or
 * the dumped text, which also fixes key order. Bad input is checked through a helper that turns
 * the read error into one line of path and message. The last tests cover which member counts as
 * selected and how a group is found by name.
 */
#include "models/proxy_group.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// An error about the object itself has an empty path, so its text starts with ": ". Exceptions of
// other types are not caught here and fail the test on their own.
std::string readFailure(const std::function<void()> &read)
{
    try {
        read();
    } catch (const JsonReadError &error) {
        return formatJsonPath(error.path()) + ": " + error.what();
    }
    return "no failure";
}

} // namespace

TEST(ProxyGroupRecord, StoredFormRoundTripsByteForByteInKeyOrder)
{
    const Json stored = readGroupsFixture("proxy_group_stored.json");
    const ProxyGroup group = ProxyGroup::fromJson(stored);
    EXPECT_EQ(group.id, 42);
    EXPECT_EQ(group.profileId, 7);
    EXPECT_EQ(group.type, GroupType::URLTest);
    EXPECT_EQ(group.strategy, LoadBalanceStrategy::roundRobin);
    // Relies on the fixture holding this map: the arrow needs a present value, and at() throws if
    // the key is missing.
    EXPECT_EQ(group.usePosition->at("airport"), 1);
    // Text comparison catches a moved key or a dropped null, which comparing the records would not
    // show.
    EXPECT_EQ(dumpJson(group.toJson()), dumpJson(stored));
    EXPECT_EQ(ProxyGroup::fromJson(group.toJson()), group);

    // A bare group writes all 28 keys, nulls included, and never "include-all".
    const Json bare = ProxyGroup::fromJson(parseJson(R"({"id": 1, "name": "G", "type": "select"})")).toJson();
    EXPECT_EQ(bare.size(), 28u);
    EXPECT_TRUE(bare["strategy"].is_null());
    EXPECT_FALSE(bare.contains("include-all"));
}

TEST(ProxyGroupRecord, ReadingRules)
{
    // Without "id" every read takes a new identity.
    const Json noId = parseJson(R"({"name": "G", "type": "select"})");
    // Reading the same JSON twice must give two different ids, so records read without an id never
    // compare equal by identity. An explicit null below is treated like a missing key.
    const ProxyGroup first = ProxyGroup::fromJson(noId);
    const ProxyGroup second = ProxyGroup::fromJson(noId);
    EXPECT_NE(first.id, 0);
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(ProxyGroup::fromJson(parseJson(R"({"id": null, "name": "G", "type": "select"})")).id, 0);

    // The json member is a fragment of key and value pairs that the loop places after name and
    // type, inside one object.
    struct IncludeCase {
        const char *json;
        std::optional<bool> proxies;
        std::optional<bool> providers;
    };
    // A true include-all sets both flags, even over an explicit false. When it is false, each flag
    // keeps its own key's value or stays empty. A value that is not a boolean, such as "yes" or 1,
    // is ignored and causes no failure.
    const IncludeCase includes[] = {
        {R"("include-all": true, "include-all-proxies": false)", true, true},
        {R"("include-all": false, "include-all-providers": true)", std::nullopt, true},
        {R"("include-all": "yes", "include-all-proxies": false)", false, std::nullopt},
        {R"("include-all": 1)", std::nullopt, std::nullopt},
    };
    for (const auto &c : includes) {
        const auto group = ProxyGroup::fromJson(parseJson(std::string(R"({"name": "G", "type": "select", )") + c.json + "}"));
        EXPECT_EQ(group.includeAllProxies, c.proxies) << c.json;
        EXPECT_EQ(group.includeAllProviders, c.providers) << c.json;
    }

    const auto positions = ProxyGroup::fromJson(
        parseJson(R"({"name": "G", "type": "select", "use-position": {"a": 2.9, "b": -1.5}, "interval": 30.7})"));
    // Fractions are cut towards zero: 2.9 becomes 2 and -1.5 becomes -1, where rounding down would
    // give -2.
    EXPECT_EQ(positions.usePosition->at("a"), 2);
    EXPECT_EQ(positions.usePosition->at("b"), -1);
    EXPECT_EQ(positions.interval, 30);

    // Missing keys are reported on the object itself, wrong values under their own key or index.
    // Unlike the core record, this one rejects the spelling Selector. The last row has two wrong
    // values and pins that name is reported before lazy.
    const std::pair<const char *, const char *> failures[] = {
        {R"({"type": "select"})", ": Required keys are missing: name."},
        {R"({"name": "G"})", ": A value must be provided. Supported values: select, url-test, fallback, load-balance, relay"},
        {R"({"name": "G", "type": "Selector"})",
         "type: `Selector` is not one of the supported values: select, url-test, fallback, load-balance, relay"},
        {R"({"name": "G", "type": "select", "strategy": "random"})",
         "strategy: `random` is not one of the supported values: consistent-hashing, round-robin, sticky-sessions"},
        {R"({"name": "G", "type": "select", "proxies": ["a", 3]})", "proxies[1]: Expected a text, found number"},
        {R"({"name": "G", "type": "select", "lazy": "true"})", "lazy: Expected a boolean, found text"},
        {R"({"name": 5, "type": "select", "lazy": "true"})", "name: Expected a text, found number"},
    };
    for (const auto &[json, expected] : failures)
        EXPECT_EQ(readFailure([&] { ProxyGroup::fromJson(parseJson(json)); }), expected) << json;
}

TEST(CoreGroupRecord, ReadsTheCoreSpellingsAndWritesWireNames)
{
    // The core's spellings, their hyphenated forms and other letter case all lead to the same
    // type.
    const std::pair<const char *, GroupType> types[] = {
        {"URLTest", GroupType::URLTest},      {"urltest", GroupType::URLTest},   {"url-test", GroupType::URLTest},
        {"Selector", GroupType::Selector},    {"select", GroupType::Selector},   {"Fallback", GroupType::Fallback},
        {"LoadBalance", GroupType::LoadBalance}, {"load-balance", GroupType::LoadBalance}, {"RELAY", GroupType::Relay},
    };
    for (const auto &[name, type] : types) {
        const Group group = Group::fromJson({{"type", name}, {"name", "G"}});
        EXPECT_EQ(group.type, type) << name;
        // The written spelling can differ from the one read, for instance Selector is written as
        // select, so reading must accept what writing produces.
        EXPECT_EQ(Group::fromJson(group.toJson()), group) << name;
    }
    // Proxy types and the empty string are no group types. Only the six characters of the path
    // prefix are compared, which leaves the wording of the message free.
    for (const char *bad : {"Direct", "Shadowsocks", ""})
        EXPECT_EQ(readFailure([&] { Group::fromJson({{"type", bad}, {"name", "G"}}); }).substr(0, 6), "type: ") << bad;

    // A missing icon becomes an empty string and missing members an empty list, while now, hidden
    // and testUrl stay null and are written as such.
    const Group bare = Group::fromJson({{"type", "Selector"}, {"name", "G"}});
    EXPECT_EQ(bare.icon, "");
    EXPECT_TRUE(bare.all.empty());
    EXPECT_EQ(dumpJson(bare.toJson()),
              R"({"type":"select","all":[],"now":null,"hidden":null,"testUrl":null,"icon":"","name":"G"})");

    EXPECT_EQ(readFailure([] { Group::fromJson({{"type", "Selector"}}); }), ": Required keys are missing: name.");
    // Errors inside a member carry its index in front, so a long report points at the entry that
    // failed.
    EXPECT_EQ(readFailure([] { Group::fromJson(parseJson(R"({"type": "Selector", "name": "G", "all": [{"name": "a"}]})")); }),
              "all[0]: Required keys are missing: type.");
    EXPECT_EQ(readFailure([] { Group::fromJson(parseJson(R"({"type": "Selector", "name": "G", "all": ["a"]})")); }),
              "all[0]: Expected an object, found text");
}

TEST(CoreGroupRecord, SelectedMemberFollowsTheGroupKind)
{
    auto group = [](GroupType type, std::optional<std::string> now, std::vector<std::string> members) {
        Group g{.type = type, .now = std::move(now), .name = "G"};
        for (auto &name : members)
            g.all.push_back(Proxy{.name = name, .type = "Shadowsocks"});
        return g;
    };
    struct Case {
        Group group;
        std::string chosen;
        std::string expected;
    };
    // URL-test and fallback groups use their current member, and the chosen name counts only when
    // that is empty or absent. A selector prefers the chosen name if it is a member, then its
    // current one, then an empty string. The load-balance row, which has no members, returns the
    // chosen name as it is.
    const Case cases[] = {
        {group(GroupType::URLTest, "", {"a", "b"}), "b", "b"},
        {group(GroupType::URLTest, std::nullopt, {"a", "b"}), "b", "b"},
        {group(GroupType::URLTest, "a", {"a", "b"}), "b", "a"},
        {group(GroupType::Fallback, "a", {"a", "b"}), "zzz", "a"},
        {group(GroupType::Selector, "a", {"a", "b"}), "b", "b"},
        {group(GroupType::Selector, "a", {"a", "b"}), "zzz", "a"},
        {group(GroupType::Selector, "a", {"a", "b"}), "", "a"},
        {group(GroupType::Selector, std::nullopt, {"a", "b"}), "", ""},
        {group(GroupType::Selector, std::nullopt, {"a", "b"}), "zzz", ""},
        {group(GroupType::LoadBalance, "a", {}), "anything", "anything"},
        {group(GroupType::Relay, "a", {"a"}), "A", "a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GroupExt::getCurrentSelectedName(c.group, c.chosen), c.expected) << c.group.toString() << " / " << c.chosen;
}

TEST(CoreGroupRecord, LookupByNameTakesTheLastOfTheName)
{
    // Two groups share the name A, so both lookups below must settle on the later one, at index 2.
    const std::vector<Group> groups = {Group{.now = "first", .name = "A"}, Group{.name = "B"},
                                       Group{.now = "second", .name = "A"}};
    EXPECT_EQ(GroupsExt::getGroup(groups, "A")->now, "second");
    EXPECT_FALSE(GroupsExt::getGroup(groups, "C").has_value());
    // The index returns pointers to the vector's own elements, so the vector must outlive it and
    // must not grow or move them while it is in use.
    const GroupIndex index(groups);
    EXPECT_EQ(index.find("A"), &groups[2]);
    EXPECT_EQ(index.find("B"), &groups[1]);
    EXPECT_EQ(index.find("C"), nullptr);

    // This check takes only the core's exact spelling. It is stricter than reading a record, where
    // urltest and select are accepted as well.
    EXPECT_TRUE(GroupTypeExtension::isGroupTypeName("LoadBalance"));
    EXPECT_FALSE(GroupTypeExtension::isGroupTypeName("loadbalance"));
    EXPECT_FALSE(GroupTypeExtension::isGroupTypeName("select"));
}
