/*
 * Checks how a proxies report turns into sorted groups and how a group name is resolved to the
 * proxy it finally uses. The report tests read fixtures from disk and compare a direct build with
 * one run as a task; the others build small groups in code. Delays are stored by test URL and then
 * by proxy name, so sorting and delay lookup first have to resolve a nested group to both its
 * proxy and its URL. Cyclic groups are included because resolving follows names from group to
 * group and has to end.
 */
#include "groups/group_views.h"

#include "fixtures.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> memberNames(const Group &group)
{
    std::vector<std::string> names;
    for (const Proxy &member : group.all)
        names.push_back(member.name);
    return names;
}

Proxy proxy(const std::string &name)
{
    return Proxy{.name = name, .type = "Shadowsocks"};
}

// Members are given by name only and become plain proxies; one that shares its name with another
// group in the list acts as a nested group.
Group group(const std::string &name, GroupType type, std::vector<std::string> members,
            std::optional<std::string> now = std::nullopt, std::optional<std::string> testUrl = std::nullopt)
{
    Group g{.type = type, .now = std::move(now), .testUrl = std::move(testUrl), .name = name};
    for (const auto &member : members)
        g.all.push_back(proxy(member));
    return g;
}

} // namespace

TEST(GroupViews, ReportBecomesGroupsInTheCoreOrderAndWritesTheGoldenForm)
{
    const Json report = readGroupsFixture("proxies_report.json");
    // The proxies entry is looked up by name, while the all list supplies the order of the
    // resulting groups.
    const std::vector<Group> groups =
        readReportedGroups(report["proxies"], report["all"].get<std::vector<std::string>>());
    const Json golden = readGroupsFixture("groups_written.json");
    ASSERT_EQ(groups.size(), golden.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Comparing the dumped text also pins key order and nulls. The next line checks the other
        // direction, from the golden form back to an equal group.
        EXPECT_EQ(dumpJson(groups[i].toJson()), dumpJson(golden[i]));
        EXPECT_EQ(Group::fromJson(golden[i]), groups[i]);
    }

    // A listed name without an entry is skipped, not treated as an error.
    EXPECT_TRUE(readReportedGroups(Json::object(), {"a"}).empty());
    // A member whose entry cannot be read as a proxy fails the read, naming it.
    const Json broken = parseJson(R"({"G": {"type": "Selector", "name": "G", "all": ["x", "y"]},
                                      "x": {"name": "x", "type": "Direct"}, "y": ["not an object"]})");
    // Member x reads well at index 0 and y, an array, fails at index 1, so the path is all[1]. The
    // path is relative to the group and does not contain G.
    try {
        readReportedGroups(broken, {"G"});
        FAIL() << "no failure";
    } catch (const JsonReadError &error) {
        EXPECT_EQ(formatJsonPath(error.path()), "all[1]");
    }
}

TEST(GroupViews, BuildsOnAWorkerAndSortsTheReport)
{
    const Json report = readGroupsFixture("proxies_report.json");
    ComputeGroupsState state{.proxiesData = ProxiesData::fromJson(report),
                             .sortType = ProxiesSortType::name,
                             .defaultTestUrl = "https://probe.example/default"};
    const std::vector<Group> expected = buildGroups(state);
    // The same state goes through the direct call and the task, so the two paths cannot drift
    // apart in sorting or content.
    const std::vector<Group> groups = testing_support::runTask(toGroupsTask(state));
    EXPECT_EQ(groups, expected);
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(memberNames(groups[2]), (std::vector<std::string>{"Auto", "Backup", "DIRECT", "Z\xC3\xBCrich"}));

    // Only the entries are removed; the rest of the report stays as read. The task must then yield
    // an empty list, not fail.
    state.proxiesData.proxies = Json::object();
    EXPECT_TRUE(testing_support::runTask(toGroupsTask(state)).empty());
}

TEST(GroupViews, DelayOrderClassesAndTies)
{
    // The stable sort keeps input order for states that compare equal. The comparator turns the
    // three-way result into the strict less-than the algorithm needs.
    auto sorted = [](std::vector<DelayState> states) {
        std::stable_sort(states.begin(), states.end(),
                         [](const DelayState &a, const DelayState &b) { return DelayStateExt::compareTo(a, b) < 0; });
        std::vector<std::int64_t> delays;
        for (const auto &s : states)
            delays.push_back(s.delay);
        return delays;
    };
    // Measured delays ascend first, then 0, then -1, and after it the other negatives in ascending
    // order. Plain numeric order would put -5 at the front.
    EXPECT_EQ(sorted({{120}, {0}, {-1}, {35}, {-2}, {-5}}), (std::vector<std::int64_t>{35, 120, 0, -1, -5, -2}));
    // At equal delays the state whose second field is true goes first. Swapping the arguments must
    // flip the sign, or the sort would have no consistent order.
    EXPECT_LT(DelayStateExt::compareTo({80, true}, {80, false}), 0);
    EXPECT_GT(DelayStateExt::compareTo({80, false}, {80, true}), 0);
    EXPECT_EQ(DelayStateExt::compareTo({80, false}, {80, false}), 0);
    // The delay class outranks that flag: a measured 1 still beats an unmeasured 0 that has it
    // set.
    EXPECT_LT(DelayStateExt::compareTo({1}, {0, true}), 0);
}

TEST(GroupViews, SortKinds)
{
    const std::string url = "https://probe.example/default";
    // Member names: ASCII upper and lower case, a Latin-1 letter, a character
    // beyond U+FFFF and one from the top of the basic plane.
    std::vector<Group> groups = {
        group("Names", GroupType::Selector, {"b", "\xEF\xBC\x81", "a", "\xF0\x9F\x98\x80", "\xC3\xA9", "B"}),
        group("Delays", GroupType::Selector, {"none", "m120", "fail1", "m35", "fail5", "nullish", "fail2", "fail3", "Auto"}),
        group("Auto", GroupType::URLTest, {"m35", "m50"}, "m50", "https://probe.example/auto"),
    };
    DelayMap delays;
    // m50 is 999 here but 50 under Auto's own URL. Looking Auto up under the default URL would
    // therefore place it after m120 and show the mistake.
    delays.set(url, {{"m120", 120}, {"m35", 35}, {"fail1", -1}, {"fail5", -5}, {"fail2", -2}, {"fail3", -3},
                     {"nullish", std::nullopt}, {"m50", 999}});
    delays.set("https://probe.example/auto", {{"m50", 50}, {"m35", 35}});

    const auto none = computeSort(url, delays, groups, {}, ProxiesSortType::none);
    EXPECT_EQ(none, groups);

    const auto byName = computeSort(url, delays, groups, {}, ProxiesSortType::name);
    // The order follows UTF-16 code units: B, a, b, then 0xE9, then the surrogate 0xD83D, then
    // 0xFF01. Comparing UTF-8 bytes would swap the last two.
    EXPECT_EQ(memberNames(byName[0]),
              (std::vector<std::string>{"B", "a", "b", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xEF\xBC\x81"}));
    EXPECT_EQ(byName[1].name, "Delays");

    // The member group Auto uses m50, measured under Auto's own test URL (50 ms).
    const auto byDelay = computeSort(url, delays, groups, {}, ProxiesSortType::delay);
    // The leading delays are 35, 50 and 120. A missing entry and a null one both count as 0, so
    // none and nullish tie and keep their input order. The failures follow as -1, -5, -3, -2.
    EXPECT_EQ(memberNames(byDelay[1]), (std::vector<std::string>{"m35", "Auto", "m120", "none", "nullish", "fail1",
                                                                 "fail5", "fail3", "fail2"}));
    EXPECT_EQ(memberNames(byDelay[2]), (std::vector<std::string>{"m35", "m50"}));
    // Sorting changes only the member order.
    EXPECT_EQ(byDelay[1].copyWith([&](Group &g) { g.all = groups[1].all; }), groups[1]);
}

TEST(GroupViews, ResolvesThroughNestedGroupsAndStopsOnCycles)
{
    // A and B choose each other and Self chooses itself. Backup has an empty current choice, so
    // only a pick can give it a member.
    const std::vector<Group> groups = {
        group("GLOBAL", GroupType::Selector, {"Proxy", "Auto"}, "Proxy"),
        group("Proxy", GroupType::Selector, {"Auto", "Backup", "HK"}, "HK"),
        group("Auto", GroupType::URLTest, {"JP", "SG"}, "SG", "https://probe.example/auto"),
        group("Backup", GroupType::Fallback, {"US"}, "", "https://probe.example/backup"),
        group("A", GroupType::Selector, {"B"}, "B"),
        group("B", GroupType::Selector, {"A"}, "A"),
        group("Self", GroupType::Selector, {"Self"}, "Self"),
    };
    // From GLOBAL the path is Proxy, then the picked Auto, then SG. The JP pick for Auto has no
    // effect, because a URL-test group goes by its own current choice.
    const SelectedMap picks = {{"Proxy", "Auto"}, {"Backup", "US"}, {"Auto", "JP"}};
    struct Case {
        std::string start;
        SelectedMap picks;
        // Holds the final name, whether the start name is a group, and the test URL if one was
        // found on the way. A cycle or a group without a choice gives back the start name with no
        // URL.
        SelectedProxyState expected;
    };
    const Case cases[] = {
        {"GLOBAL", picks, {"SG", true, "https://probe.example/auto"}},
        {"GLOBAL", {}, {"HK", true, std::nullopt}},
        // A pick that is no member gives the group's own choice.
        {"Proxy", {{"Proxy", "Nowhere"}}, {"HK", true, std::nullopt}},
        {"Backup", picks, {"US", true, "https://probe.example/backup"}},
        {"Backup", {}, {"Backup", true, std::nullopt}},
        {"HK", picks, {"HK", false, std::nullopt}},
        {"", picks, {"", false, std::nullopt}},
        {"A", {}, {"A", true, std::nullopt}},
        {"B", {}, {"B", true, std::nullopt}},
        {"Self", {}, {"Self", true, std::nullopt}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(computeRealSelectedProxyState(c.start, groups, c.picks), c.expected) << c.start;

    DelayMap delays;
    // The delay is stored only under Auto's URL, so the 42 expected below proves that the resolved
    // URL is used in place of the default passed in.
    delays.set("https://probe.example/auto", {{"SG", 42}});
    EXPECT_EQ(computeProxyDelayState(delays, groups, "GLOBAL", picks, "https://probe.example/default"),
              (DelayState{42, true}));
    // A cyclic group has no delay to look up and reports 0, still marked as a group.
    EXPECT_EQ(computeProxyDelayState(delays, groups, "A", {}, "https://probe.example/default"), (DelayState{0, true}));
    // A cyclic report still sorts.
    EXPECT_EQ(computeSort("u", delays, groups, {}, ProxiesSortType::delay).size(), groups.size());
}

TEST(GroupViews, NameOrderFollowsUtf16CodeUnits)
{
    // U+1F600 starts with the surrogate 0xD83D, which lies between 0xD7FF and 0xFF01. That is why
    // it sorts after the one and before the other, although its first UTF-8 byte is larger than
    // both of theirs.
    const std::tuple<std::string, std::string, int> cases[] = {
        {"a", "a", 0},
        {"a", "ab", -1},
        {"Z", "a", -1},
        {"\xEF\xBC\x81", "\xF0\x9F\x98\x80", 1},   // U+FF01 after U+1F600
        {"\xED\x9F\xBF", "\xF0\x9F\x98\x80", -1},  // U+D7FF before U+1F600
        {"x\xC3\xA9", "x\xC3\xA8", 1},             // differing in a continuation byte
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", -1},
        {"\xFF", "a", 1},                          // invalid UTF-8: byte order
    };
    for (const auto &[a, b, expected] : cases) {
        EXPECT_EQ(compareUtf16(a, b), expected) << a << " / " << b;
        // The swapped call must give the exact opposite, so the results are pinned to -1, 0 and 1
        // and not merely to a sign.
        EXPECT_EQ(compareUtf16(b, a), -expected) << b << " / " << a;
    }
}
