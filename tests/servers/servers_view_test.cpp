// The server list without a window, over the real state: which members are
// listed (search, information entries, chips and the group that is shown),
// the selection mark, a pick that reaches the stand-in core 600 ms later (and
// a refused one whose mark returns), and "Test latency" testing every member
// of the group with the group's test URL, results reaching the rows.
#include "velnor/screens/servers/servers_view_model.h"

#include "l10n/app_localizations.h"
#include "providers/app_state.h"
#include "providers/config.h"

#include "core_fixture.h"
#include "servers_fixture.h"
#include "shell_recorder.h"

#include <gmock/gmock.h>

#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace state_testing;
using testing_support::spinFor;
using testing_support::spinUntil;

namespace {

std::vector<std::string> namesOf(const VelnorServersModel &model)
{
    std::vector<std::string> names;
    for (const auto &row : model.rows())
        names.push_back(row.name);
    return names;
}

std::optional<std::string> selectedOf(const VelnorServersModel &model)
{
    for (const auto &row : model.rows())
        if (row.selected)
            return row.name;
    return std::nullopt;
}

const VelnorServerRows::Row *rowNamed(const VelnorServersModel &model, const std::string &name)
{
    for (const auto &row : model.rows())
        if (row.name == name)
            return &row;
    return nullptr;
}

} // namespace

TEST(ServerListRules, ListedMembersAndTheShownGroup)
{
    const Group proxy = serverListing::selectGroup(
        "Proxy", {serverListing::tokyo, serverListing::osaka, serverListing::info, "官网 example.com", "Auto",
                  serverListing::hongKong});
    struct Case {
        const char *query;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"", {serverListing::tokyo, serverListing::osaka, "Auto", serverListing::hongKong}},
        {"   ", {serverListing::tokyo, serverListing::osaka, "Auto", serverListing::hongKong}},
        {"tokyo", {serverListing::tokyo}},
        {"  TOKYO ", {serverListing::tokyo}},
        {"香港", {serverListing::hongKong}},
        {"12 GB", {}},    // an information entry is never listed
        {"example", {}},  // nor is the official website
        {"zzz", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ServerListRules::listedMembers(proxy, QString::fromUtf8(c.query)), c.listed) << c.query;

    const std::vector<Group> groups = {proxy, serverListing::selectGroup("Streaming", {"A"})};
    EXPECT_EQ(ServerListRules::shownGroup(groups, std::nullopt)->name, "Proxy");
    EXPECT_EQ(ServerListRules::shownGroup(groups, std::string("Streaming"))->name, "Streaming");
    EXPECT_EQ(ServerListRules::shownGroup(groups, std::string("Gone"))->name, "Proxy");
    EXPECT_EQ(ServerListRules::shownGroup({}, std::string("Proxy")), nullptr);

    const std::pair<GroupType, const char *> subtitles[] = {
        {GroupType::URLTest, "Picks the fastest route"},
        {GroupType::LoadBalance, "Picks the fastest route"},
        {GroupType::Fallback, "Switches over when a route fails"},
        {GroupType::Selector, "Route group"},
        {GroupType::Relay, "Route group"},
    };
    for (const auto &[type, text] : subtitles)
        EXPECT_EQ(ServerListRules::groupSubtitle(type), QString::fromUtf8(text)) << enumName(type);
}

class ServerListTest : public CoreActionsTest {
protected:
    VelnorScreenEnv env()
    {
        VelnorScreenEnv made;
        made.container = container.get();
        made.clock = &clock;
        return made;
    }
    void setMode(Mode mode)
    {
        container->notifier(patchClashConfigProvider)->update([mode](PatchClashConfig config) {
            config.mode = mode;
            return config;
        });
    }
};

TEST_F(ServerListTest, GroupsChipsSearchMarksAndEmptyStates)
{
    Profile profile = customProfile(1, "Velnor VPN");
    profile.selectedMap.set("Proxy", serverListing::osaka);
    useProfiles({profile}, 1);
    container->notifier(groupsProvider)->setState(serverListing::groups());

    VelnorServersModel model(env());
    // The url-test group is not shown as a group of its own: two chips.
    EXPECT_EQ(model.groupNames(), (QStringList{"Proxy", "Streaming"}));
    EXPECT_TRUE(model.showsChips());
    EXPECT_EQ(model.shownGroupName(), u"Proxy");
    EXPECT_EQ(namesOf(model),
              (std::vector<std::string>{serverListing::tokyo, serverListing::osaka, "Auto", serverListing::hongKong}));
    EXPECT_EQ(selectedOf(model), serverListing::osaka);
    EXPECT_EQ(model.emptyText(), QString());
    // A member that is a url-test group gets the group's line instead of a country.
    const auto *automatic = rowNamed(model, "Auto");
    ASSERT_TRUE(automatic);
    EXPECT_EQ(automatic->groupType, GroupType::URLTest);
    EXPECT_FALSE(rowNamed(model, serverListing::tokyo)->groupType);

    model.setQuery(QStringLiteral(" tokyo "));
    EXPECT_EQ(model.query(), u"tokyo");
    EXPECT_EQ(namesOf(model), std::vector<std::string>{serverListing::tokyo});
    model.setQuery(QStringLiteral("nowhere"));
    EXPECT_TRUE(model.rows().empty());
    EXPECT_EQ(model.emptyText(), ServerListRules::noMatchText());
    model.setQuery(QString());

    // A chip shows its group, with that group's choice.
    model.chooseGroup(QStringLiteral("Streaming"));
    EXPECT_EQ(model.shownGroupName(), u"Streaming");
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{serverListing::losAngeles, serverListing::hongKong}));
    EXPECT_EQ(selectedOf(model), serverListing::losAngeles);

    // The chosen group goes away: the first is shown; it comes back: shown again.
    std::vector<Group> without = serverListing::groups();
    without.erase(without.begin() + 2);
    container->notifier(groupsProvider)->setState(without);
    EXPECT_EQ(model.shownGroupName(), u"Proxy");
    EXPECT_FALSE(model.showsChips()); // one group: no chips
    EXPECT_EQ(selectedOf(model), serverListing::osaka);
    container->notifier(groupsProvider)->setState(serverListing::groups());
    EXPECT_EQ(model.shownGroupName(), u"Streaming");

    // A change of language reaches the page's texts and the rows' lines at once.
    model.chooseGroup(QStringLiteral("Proxy"));
    QSignalSpy rowTexts(model.rowModel(), &QAbstractItemModel::dataChanged);
    EXPECT_EQ(model.title(), u"Choose server");
    AppLocalizations::load(LocaleValue(QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")));
    container->notifier(loadedLocaleProvider)->setState(LocaleValue(QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")));
    EXPECT_EQ(model.title(), u"选择节点");
    ASSERT_EQ(rowTexts.count(), 1);
    const QModelIndex automaticRow = model.rowModel()->index(2, 0); // "Auto"
    ASSERT_EQ(automaticRow.data(VelnorServerRows::NameRole).toString(), u"Auto");
    EXPECT_EQ(automaticRow.data(VelnorServerRows::SubtitleRole).toString(), u"自动选择最优线路");
    AppLocalizations::load(LocaleValue(QStringLiteral("en")));

    // Direct mode: no group, no test, the first empty text.
    setMode(Mode::direct);
    EXPECT_FALSE(model.hasGroup());
    EXPECT_TRUE(model.rows().empty());
    EXPECT_EQ(model.emptyText(), ServerListRules::noServersText());
    model.testAll();
    EXPECT_FALSE(model.testing());
    setMode(Mode::global);
    EXPECT_EQ(model.groupNames(), (QStringList{"GLOBAL", "Proxy", "Streaming"}));
}

TEST_F(ServerListTest, APickReachesTheCore600MsLaterAndARefusalPutsTheMarkBack)
{
    ShellRecorder shell;
    answer("changeProxy", Json::array({{{"result", {{"changed", true}}}}, {{"result", {{"message", "no such proxy"}}}}}));
    Profile profile = customProfile(1, "Velnor VPN");
    profile.selectedMap.set("Proxy", serverListing::tokyo);
    useProfiles({profile}, 1);
    answer("getProxies", serverListing::keepGroups());
    startCore();
    container->notifier(groupsProvider)->setState(serverListing::groups());
    VelnorServersModel model(env());
    ASSERT_EQ(selectedOf(model), serverListing::tokyo);

    model.pick(QString::fromStdString(serverListing::osaka));
    EXPECT_EQ(selectedOf(model), serverListing::osaka) << "the mark moves at once";
    clock.advance(599ms);
    spinFor(150ms);
    EXPECT_EQ(count("changeProxy"), 0u);
    clock.advance(1ms);
    ASSERT_TRUE(received("changeProxy"));
    EXPECT_EQ(argumentsOf("changeProxy", "group-name"), std::vector<std::string>{"Proxy"});
    EXPECT_EQ(argumentsOf("changeProxy", "proxy-name"), std::vector<std::string>{serverListing::osaka});

    // The core refuses the next one: the mark returns and the user is told.
    model.pick(QString::fromStdString(serverListing::hongKong));
    EXPECT_EQ(selectedOf(model), serverListing::hongKong);
    clock.advance(600ms);
    ASSERT_TRUE(received("changeProxy", 2));
    ASSERT_TRUE(spinUntil([&] { return !shell.notices.empty(); }));
    EXPECT_EQ(selectedOf(model), serverListing::osaka);
    EXPECT_EQ(shell.notices[0].text, "Failed to switch proxy; the previous selection has been restored");

    // The group refreshes the picks asked for run to their end before the
    // core goes: past their debounce and any retry wait on the test's clock,
    // with time for the core's answers (a refresh cut off by the core's close
    // would wait for its retry for ever).
    for (int step = 0; step < 10; ++step) {
        clock.advance(300ms);
        spinFor(50ms);
    }
}

TEST_F(ServerListTest, TestLatencyTestsEveryMemberOnceAndTheRowsTakeTheResults)
{
    ShellRecorder shell;
    answer("asyncTestDelay", serverListing::delayAnswers());
    useProfiles({customProfile(1, "Velnor VPN")}, 1);
    answer("getProxies", serverListing::keepGroups());
    startCore();
    container->notifier(groupsProvider)->setState(serverListing::groups());
    VelnorServersModel model(env());

    // With a search on, the hidden members are tested too; a second press
    // while the test runs does nothing.
    model.setQuery(QStringLiteral("tokyo"));
    model.testAll();
    EXPECT_TRUE(model.testing());
    model.testAll();
    ASSERT_TRUE(spinUntil([&] { return !model.testing(); }, 10s));
    std::vector<std::string> tested;
    for (const auto &[url, name] : delayRequests()) {
        EXPECT_EQ(url, serverListing::probeUrl) << name;
        tested.push_back(name);
    }
    // "Auto" is tested through the node it uses; each final node once.
    EXPECT_THAT(tested, ::testing::UnorderedElementsAre(serverListing::tokyo, serverListing::osaka, serverListing::info,
                                                        serverListing::singapore, serverListing::hongKong));

    model.setQuery(QString());
    struct Expected {
        std::string name;
        std::int64_t delay;
        const char *text;
    };
    const Expected expected[] = {
        {serverListing::tokyo, 120, "120 ms"},
        {serverListing::osaka, 450, "450 ms"},
        {"Auto", -1, "Timeout"}, // through its node, Singapore
        {serverListing::hongKong, 900, "900 ms"},
    };
    ASSERT_EQ(model.rows().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(model.rows()[i].delay, expected[i].delay) << expected[i].name;
        const QModelIndex index = model.rowModel()->index(int(i), 0);
        EXPECT_EQ(index.data(VelnorServerRows::DelayTextRole).toString(), QString::fromUtf8(expected[i].text))
            << expected[i].name;
    }
}
