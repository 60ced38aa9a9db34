// Server groups and node names: the shown groups, the walk to the node in
// use, display names, country codes, badge colours and latency texts.
#include "velnor/screens/home/server_groups.h"
#include "velnor/screens/home/velnor_nodes.h"

#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/database_providers.h"

#include <gtest/gtest.h>

namespace {

// Members get a name and nothing else. Leaving out now means the group has no selection, which is
// a different input from an empty string.
Group groupOf(const std::string &name, GroupType type, std::vector<std::string> members,
              std::optional<std::string> now = std::nullopt)
{
    Group group;
    group.name = name;
    group.type = type;
    for (auto &member : members) {
        Proxy proxy;
        proxy.name = member;
        group.all.push_back(proxy);
    }
    group.now = std::move(now);
    return group;
}

// Keeps the order of the groups, so comparing the result checks their order as well as their
// names.
std::vector<std::string> namesOf(const std::vector<Group> &groups)
{
    std::vector<std::string> names;
    for (const Group &group : groups)
        names.push_back(group.name);
    return names;
}

} // namespace

TEST(ServerGroups, ShownGroupsAreSelectGroupsWithMembersAndGlobalFirstInGlobalMode)
{
    std::vector<std::string> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back("node " + std::to_string(i));
    // One group for each rule: a select group with members, a url-test group, a select group
    // without members, and GLOBAL placed last.
    const std::vector<Group> groups = {groupOf("Proxy", GroupType::Selector, twelve),
                                       groupOf("Auto", GroupType::URLTest, {"a"}),
                                       groupOf("Empty", GroupType::Selector, {}),
                                       groupOf("GLOBAL", GroupType::Selector, {"Proxy"})};
    // Outside global mode GLOBAL is left out although it is a select group with a member. In
    // global mode it moves from the last place to the front.
    EXPECT_EQ(namesOf(ServerGroups::shownGroups(groups, false)), std::vector<std::string>{"Proxy"});
    EXPECT_EQ(namesOf(ServerGroups::shownGroups(groups, true)), (std::vector<std::string>{"GLOBAL", "Proxy"}));
    EXPECT_TRUE(ServerGroups::shownGroups({}, true).empty());
}

TEST(ServerGroups, TheWalkFollowsNowAtMostFourLevelsAndStopsAtInformation)
{
    const std::vector<Group> shown = {groupOf("Proxy", GroupType::Selector, {"Auto"})};
    // Through a url-test group to its node.
    std::vector<Group> all = {shown[0], groupOf("Auto", GroupType::URLTest, {"🇸🇬 SG 03"}, "🇸🇬 SG 03")};
    // One step: "Auto" is a group whose now is the Singapore node, and as no group has that name
    // the walk ends there.
    EXPECT_EQ(ServerGroups::currentNode(shown, all, "Auto"), "🇸🇬 SG 03");
    // None and empty selections.
    EXPECT_EQ(ServerGroups::currentNode(shown, all, std::nullopt), std::nullopt);
    // An empty selection comes back as an empty string, while a missing selection or an empty list
    // of shown groups gives no value.
    EXPECT_EQ(ServerGroups::currentNode(shown, all, ""), "");
    EXPECT_EQ(ServerGroups::currentNode({}, all, "Auto"), std::nullopt);
    // Five groups in a chain: four steps end at the fifth group's name.
    std::vector<Group> chain;
    // G1 leads to G2, G3, G4 and G5 in four steps, so G5's own now, "leaf", is never reached. The
    // limit also means that groups naming each other in a ring cannot keep the walk going.
    for (int i = 1; i <= 5; ++i)
        chain.push_back(groupOf("G" + std::to_string(i), GroupType::Selector, {"x"},
                                i < 5 ? "G" + std::to_string(i + 1) : std::string("leaf")));
    EXPECT_EQ(ServerGroups::currentNode(shown, chain, "G1"), "G5");
    // An information entry as `now` keeps the group.
    all = {groupOf("Info", GroupType::Selector, {"剩余流量：12 GB"}, "剩余流量：12 GB")};
    // The entry tells the remaining traffic and is no server, so the walk stays at the last real
    // name.
    EXPECT_EQ(ServerGroups::currentNode(shown, all, "Info"), "Info");
    all = {groupOf("Empty now", GroupType::Selector, {"a"}, "")};
    // An empty now ends the walk just as a plain node does, and the group's name is the answer.
    EXPECT_EQ(ServerGroups::currentNode(shown, all, "Empty now"), "Empty now");
    EXPECT_TRUE(ServerGroups::isInfoNode(QStringLiteral("Plan EXPIRE: 2027-01-01")));
}

TEST(ServerGroups, DisplayNamesAndCountryCodes)
{
    EXPECT_EQ(displayNodeName(QStringLiteral("🇸🇬 SG 03")), u"SG 03");
    // Flags are removed wherever they stand and the outer spaces are trimmed, but the space before
    // "01" stays.
    EXPECT_EQ(displayNodeName(QStringLiteral("  🇯🇵Tokyo🇯🇵 01 ")), u"Tokyo 01");
    // "US-LA" gives US because the hyphen ends the run of capitals, whereas "JPN 01" is not cut
    // down to JP. Lower-case "us" does not count as a code, and the "us" inside "Russia" must not
    // turn it into US. "UK" is an alias that maps to GB.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral("🇸🇬 SG 03"), QStringLiteral("SG")},
        {QStringLiteral("日本东京01"), QStringLiteral("JP")},
        {QStringLiteral("Japan 02"), QStringLiteral("JP")},
        {QStringLiteral("US-LA"), QStringLiteral("US")},
        {QStringLiteral("USA"), QStringLiteral("US")},
        {QStringLiteral("Russia"), QStringLiteral("RU")},
        {QStringLiteral("JPN 01"), std::nullopt},
        {QStringLiteral("us west"), std::nullopt},
        {QStringLiteral("🇭🇰 香港"), QStringLiteral("HK")},
        {QStringLiteral("🇨🇳 Shanghai"), QStringLiteral("CN")},
        {QStringLiteral("香港 🇺🇸"), QStringLiteral("US")}, // the flag wins over the table
        {QStringLiteral("UKR-1"), std::nullopt},         // a capital run is taken whole
        {QStringLiteral("London UK"), QStringLiteral("GB")},
        {QStringLiteral("SomethingDE"), std::nullopt},   // a short alias only as a run
        {QString(), std::nullopt},
    };
    for (const auto &[name, code] : cases)
        EXPECT_EQ(countryCodeOf(name), code) << name.toStdString();
}

TEST(ServerGroups, BadgeColoursAndLatencies)
{
    for (const char *code : {"US", "JP", "HK", "SG"})
        EXPECT_EQ(CountryBadges::paletteIndex(QString::fromLatin1(code)), 0) << code;
    EXPECT_EQ(CountryBadges::paletteIndex(QStringLiteral("TW")), 3);
    EXPECT_EQ(CountryBadges::paletteIndex(QStringLiteral("BR")), 1);
    const QColor primary(0x21, 0x96, 0xF3);
    // The colour is looked up from a node name: "Brazil 1" is first recognised as BR. A name
    // without a known country, or no name, takes the primary colour passed in.
    EXPECT_EQ(CountryBadges::colorOf(QStringLiteral("Brazil 1"), primary), QColor::fromRgba(0xFFFF6B3D));
    EXPECT_EQ(CountryBadges::colorOf(QStringLiteral("Mars"), primary), primary);
    EXPECT_EQ(CountryBadges::colorOf(std::nullopt, primary), primary);

    const QColor muted(0x80, 0x80, 0x80), error(0xFF, 0, 0);
    // The rows sit on both sides of each limit: 1 to 299 is green, 300 to 799 yellow, and 800
    // upwards takes the error colour. A missing, zero or negative delay is muted.
    const std::vector<std::pair<std::optional<int>, QColor>> colours = {
        {std::nullopt, muted}, {0, muted}, {-1, muted}, {1, QColor::fromRgba(0xFF34C759)},
        {299, QColor::fromRgba(0xFF34C759)}, {300, QColor::fromRgba(0xFFF8C645)},
        {799, QColor::fromRgba(0xFFF8C645)}, {800, error}};
    // The -99 only labels the missing delay in a failure message; the function itself receives the
    // empty optional.
    for (const auto &[delay, colour] : colours)
        EXPECT_EQ(delayColor(delay, muted, error), colour) << delay.value_or(-99);
    // Missing and zero delays give no text, while a negative one reads as a timeout although its
    // colour is the same muted one.
    EXPECT_EQ(delayText(std::nullopt), QString());
    EXPECT_EQ(delayText(0), QString());
    EXPECT_EQ(delayText(125), u"125 ms");
    // Either wording passes, so the result does not depend on the language in use.
    EXPECT_TRUE(delayText(-1) == u"Timeout" || delayText(-1) == u"超时");
}

TEST(ServerGroups, TheQmlHelperKeepsNamesAsTextAndReadsLatencies)
{
    // Called directly instead of by a QML engine, so the test owns the object and deletes it at
    // the end.
    VelnorNodes *nodes = VelnorNodes::create(nullptr, nullptr);
    // Markup in a name is text like any other: nothing is stripped or read.
    EXPECT_EQ(nodes->displayName(QStringLiteral(" 🇯🇵 <b>Tokyo</b> <img src=x> ")), u"<b>Tokyo</b> <img src=x>");
    // Without a country the helper returns an empty string, where countryCodeOf returns an empty
    // optional.
    EXPECT_EQ(nodes->countryCode(QStringLiteral("<b>Tokyo</b>")), QString());
    EXPECT_EQ(nodes->delayText(QVariant()), QString());
    // QML's undefined arrives as an invalid variant and its null as a variant holding nullptr;
    // both have to read as no delay.
    EXPECT_EQ(nodes->delayText(QVariant::fromValue(nullptr)), QString());
    EXPECT_EQ(nodes->delayText(QVariant(42)), u"42 ms");
    EXPECT_EQ(nodes->delayColor(QVariant(900), Qt::gray, Qt::red), QColor(Qt::red));
    delete nodes;
}

TEST(ServerGroups, TheProvidersFollowTheModeTheGroupsAndTheSelection)
{
    Profile current;
    current.id = 1;
    current.type = ProfileType::url;
    current.label = "Sub";
    // The profile selects "Auto" for the Proxy group, while that group's own now below names the
    // Japanese node. The two differ so that the test can tell which one is followed.
    current.selectedMap = SelectedMap({{"Proxy", "Auto"}});
    state::ProviderContainer container(std::vector<state::Override>{
        profilesProvider.overrideWithValue({current}), currentProfileIdProvider.overrideWithValue(1)});
    Group proxy = groupOf("Proxy", GroupType::Selector, {"Auto", "🇸🇬 SG 03", "🇯🇵 JP 01"}, "🇯🇵 JP 01");
    Group autoGroup = groupOf("Auto", GroupType::URLTest, {"🇸🇬 SG 03", "🇯🇵 JP 01"}, "🇸🇬 SG 03");
    Group global = groupOf("GLOBAL", GroupType::Selector, {"Proxy", "DIRECT"}, "DIRECT");
    for (Group *group : {&proxy, &autoGroup, &global})
        group->hidden = false;
    container.notifier(groupsProvider)->setState({proxy, autoGroup, global});
    // The update function receives the present configuration and returns the changed one, so
    // everything but the mode is kept.
    const auto setMode = [&](Mode mode) {
        container.notifier(patchClashConfigProvider)->update([mode](PatchClashConfig config) {
            config.mode = mode;
            return config;
        });
    };
    setMode(Mode::rule);
    EXPECT_EQ(namesOf(container.read(velnorGroupsProvider)), std::vector<std::string>{"Proxy"});
    // The profile's selection wins over Proxy's now: from "Auto" the walk goes on to that group's
    // now, the Singapore node.
    EXPECT_EQ(container.read(velnorCurrentNodeProvider), "🇸🇬 SG 03");
    // The core moves the url-test group on: the node in use follows.
    container.notifier(groupsProvider)->update([](std::vector<Group> groups) {
        // Index 1 is the Auto group, by the order in which the groups were stored above.
        groups[1].now = "🇯🇵 JP 01";
        return groups;
    });
    EXPECT_EQ(container.read(velnorCurrentNodeProvider), "🇯🇵 JP 01");
    setMode(Mode::global);
    EXPECT_EQ(namesOf(container.read(velnorGroupsProvider)), (std::vector<std::string>{"GLOBAL", "Proxy"}));
    // The profile has no selection for GLOBAL, so the group's own now counts; "DIRECT" names no
    // group and is therefore the node.
    EXPECT_EQ(container.read(velnorCurrentNodeProvider), "DIRECT");
    setMode(Mode::direct);
    // Direct mode shows no groups although the three are still stored, and without a shown group
    // there is no current node.
    EXPECT_TRUE(container.read(velnorGroupsProvider).empty());
    EXPECT_EQ(container.read(velnorCurrentNodeProvider), std::nullopt);
}
