// The values derived from the settings, the app state and the database: the
// split of the user's patch between live updates and profile applications,
// the setup state of each kind of profile from real rows, the VPN options
// with the real route subtraction, groups, choices and delays, and the
// tray, navigation and colour values.
#include "providers/proxy_state.h"
#include "providers/setup_state.h"
#include "providers/shell_state.h"
#include "providers/vpn_options.h"

#include "database/proxy_groups_dao.h"
#include "database/resource_daos.h"
#include "database/rules_dao.h"
#include "database/table_info.h"
#include "database/profiles_dao.h"
#include "providers/app_state.h"
#include "providers/config.h"

#include "database_fixture.h"
#include "shell_recorder.h"
#include "support/support.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;
using namespace state_testing;
using testing_support::runTask;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Counts the changes a provider publishes while the counter lives.
template <class P>
struct ChangeCount {
    // Members are initialised in the order they are declared, so count exists before the callback
    // copies it. The callback owns its own reference to the counter and does not depend on the
    // address of this object. Counting starts at zero, and the provider's present value is not
    // counted.
    ChangeCount(state::ProviderContainer &container, const P &provider)
        : count(std::make_shared<int>(0)),
          subscription(container.listen(provider, [count = count](const auto *, const auto &) { ++*count; }))
    {
    }
    int changes() const { return *count; }
    std::shared_ptr<int> count;
    // Declared last and so destroyed first: listening ends before this object's reference to the
    // counter goes.
    state::ProviderSubscription<typename P::State> subscription;
};

// Hands the change function a reference to a copy of the notifier's value, then returns the copy
// as the new state. Callers can set single fields and leave the rest as they were.
template <class N, class F>
void edit(state::ProviderContainer &container, const state::NotifierProvider<N> &provider, F change)
{
    container.notifier(provider)->update([&](auto value) {
        change(value);
        return value;
    });
}

TEST(DerivedState, EachSettingChangeReachesEitherTheLiveUpdateOrTheProfileApplication)
{
    // The two flags say which derived value must publish a change. No case sets both, since a
    // setting in both would be pushed live and also cause the profile to be applied again; a case
    // with neither concerns other parts of the app.
    struct Case {
        const char *name;
        std::function<void(state::ProviderContainer &)> change;
        bool setup;
        bool update;
    };
    // Wraps a change of the patch as a change of a container, so that the table can hold edits of
    // different providers under one function type.
    auto patch = [](std::function<void(PatchClashConfig &)> f) {
        return [f](state::ProviderContainer &c) { edit(c, patchClashConfigProvider, f); };
    };
    auto network = [](std::function<void(NetworkProps &)> f) {
        return [f](state::ProviderContainer &c) { edit(c, networkSettingProvider, f); };
    };
    const std::vector<Case> cases{
        {"mixed-port", patch([](auto &p) { p.mixedPort = 7999; }), false, true},
        {"mode", patch([](auto &p) { p.mode = Mode::global; }), false, true},
        {"log-level", patch([](auto &p) { p.logLevel = LogLevel::debug; }), false, true},
        {"tun enable", patch([](auto &p) { p.tun.enable = true; }), false, true},
        {"external controller", patch([](auto &p) { p.externalController = ExternalControllerStatus::open; }), false,
         true},
        {"geo-auto-update", patch([](auto &p) { p.geoAutoUpdate = true; }), false, true},
        {"dns", patch([](auto &p) { p.dns.enable = !p.dns.enable; }), true, false},
        {"dns-override-keys", patch([](auto &p) { p.dnsOverrideKeys.add(DnsOverrideKey::ipv6); }), true, false},
        {"tun-override", patch([](auto &p) { p.tunOverride.mtu = 1400; }), true, false},
        {"socks-port", patch([](auto &p) { p.socksPort = 7891; }), true, false},
        {"hosts", patch([](auto &p) { p.hosts.set("a.example", "10.0.0.1"); }), true, false},
        {"append system DNS", network([](auto &n) { n.appendSystemDns = !n.appendSystemDns; }), true, false},
        {"bypass private routes", network([](auto &n) { n.bypassPrivateRoute = !n.bypassPrivateRoute; }), true,
         false},
        {"authentication with a user", network([](auto &n) {
             n.authentication = {true, "user", "secret"};
         }),
         false, true},
        {"authentication without a user", network([](auto &n) {
             // With an empty user name, neither derived value changes, even though a password is
             // given. The case before differs only in the name and does reach the live update.
             n.authentication = {true, "", "secret"};
         }),
         false, false},
        {"certificate check", [](auto &c) { edit(c, appSettingProvider, [](auto &a) { a.checkCertificate = false; }); },
         false, true},
        {"theme", [](auto &c) { edit(c, themeSettingProvider, [](auto &t) { t.pureBlack = true; }); }, false, false},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        // A new container for each case keeps earlier edits out and starts both counters at zero,
        // so the expected count is exactly one or zero.
        state::ProviderContainer container;
        ChangeCount setup(container, setupPatchProvider);
        ChangeCount update(container, updateParamsProvider);
        item.change(container);
        EXPECT_EQ(setup.changes(), item.setup ? 1 : 0);
        EXPECT_EQ(update.changes(), item.update ? 1 : 0);
    }

    state::ProviderContainer container;
    edit(container, networkSettingProvider, [](auto &n) { n.authentication = {true, "user", "pass"}; });
    // An enabled user and password are joined with a colon into one entry.
    EXPECT_THAT(container.read(updateParamsProvider).authentication, ElementsAre("user:pass"));
    EXPECT_TRUE(container.read(updateParamsProvider).skipCertVerify == false);
}

Profile profileOf(std::int64_t id, ProfileType type, std::string label, std::string url = {})
{
    Profile profile;
    profile.id = id;
    profile.type = type;
    profile.label = std::move(label);
    profile.url = std::move(url);
    return profile;
}

TEST(DerivedState, ProfileProvidersMapLabelsOfNonCustomProfiles)
{
    const std::vector<Profile> profiles{
        profileOf(1, ProfileType::url, "Sub", "https://one.example/sub"),
        profileOf(2, ProfileType::custom, "Custom"),
        profileOf(3, ProfileType::url, "  ", "https://host.example/path?token=x"),
        profileOf(4, ProfileType::file, ""),
        profileOf(5, ProfileType::file, " Sub "),
    };
    // The list is overridden with fixed profiles, so this derived value is checked without a
    // database.
    state::ProviderContainer container({profilesProvider.overrideWithValue(profiles)});
    const auto providers = container.read(profileProvidersProvider);
    std::vector<std::pair<std::string, std::int64_t>> entries(providers.begin(), providers.end());
    // Labels are trimmed, so profiles 1 and 5 both give "Sub": the later id wins but the entry
    // keeps its first position. Profile 3 has a blank label and falls back to the host of its URL,
    // and profile 4 has neither and falls back to its id. The custom profile 2 is left out.
    EXPECT_THAT(entries, ElementsAre(std::pair<std::string, std::int64_t>{"Sub", 5},
                                     std::pair<std::string, std::int64_t>{"host.example", 3},
                                     std::pair<std::string, std::int64_t>{"4", 4}));
}

// Tests of the setup state built from real rows. The profiles subscription must start after the
// base fixture has created the container and end before that container is destroyed, which fixes
// the order of the calls in SetUp and TearDown.
class SetupStateTest : public DatabaseFixture {
protected:
    void store(const std::vector<Profile> &profiles)
    {
        // All profiles go in one batch, past the notifier, so the list learns of them through its
        // watched query.
        runTask(database->batch([&](SqlBatch &batch) {
            for (const Profile &profile : profiles)
                TableInfoExt::putWithBatch(batch, ProfilesCompanionExt::toCompanion(profile));
        }));
        // The wait compares sizes only, so it works when the number of profiles changes. Storing
        // new versions of the same number of profiles would pass at once with the old list.
        ASSERT_TRUE(testing_support::spinUntil([&] { return container->read(profilesProvider).size() == profiles.size(); }));
    }
    SetupState setupState(std::optional<std::int64_t> id) { return runTask(container->future(setupStateProvider(id))); }

    void SetUp() override
    {
        DatabaseFixture::SetUp();
        profiles = container->listen(profilesProvider, [](auto, auto &) {});
    }
    void TearDown() override
    {
        // Assigning an empty subscription ends the listening while the container still exists; the
        // base TearDown then destroys the container.
        profiles = {};
        DatabaseFixture::TearDown();
    }

    // Keeps the profiles list (and its query) alive.
    state::ProviderSubscription<std::vector<Profile>> profiles;
};

TEST_F(SetupStateTest, EachKindOfProfileReadsItsOwnRows)
{
    // The patch: its DNS keys are cut down for profiles other than custom ones.
    edit(*container, patchClashConfigProvider, [](PatchClashConfig &p) {
        // useHosts is the key expected to be cut: profiles other than custom ones keep listen and
        // nameserver, as checked below for the state without a profile.
        p.dnsOverrideKeys = {DnsOverrideKey::listen, DnsOverrideKey::useHosts, DnsOverrideKey::nameserver};
        p.tunOverride.mtu = 1400;
        p.tunOverrideKeys = {TunOverrideKey::mtu};
    });

    Profile subscribed = profileOf(1, ProfileType::url, "Sub", "https://sub.example/1");
    subscribed.matchTarget = "PROXY";
    // The date is given in microseconds, while the setup state holds milliseconds:
    // 1'700'000'000'000'000 becomes 1'700'000'000'000.
    subscribed.lastUpdateDate = DateTime{1'700'000'000'000'000, true};
    Profile scripted = profileOf(2, ProfileType::url, "Scripted", "https://sub.example/2");
    scripted.extendType = ExtendType::script;
    scripted.scriptId = 7;
    Profile orphan = scripted;
    orphan.id = 4;
    orphan.label = "Orphan";
    orphan.scriptId = 8; // no such script
    Profile custom = profileOf(3, ProfileType::custom, "Mine");
    // The profiles come first because the rules, group and dialer below refer to their ids.
    store({subscribed, scripted, custom, orphan});

    // The three rules share the order key "a0" and differ in owner: none, profile 1 and profile 3.
    // What a setup state contains thus shows which owners it reads.
    runTask(database->rulesDao().putRule(ruleOf(10, "global.example", "a0")));
    runTask(database->rulesDao().putRule(ruleOf(11, "own.example", "a0", 1)));
    runTask(database->rulesDao().putRule(ruleOf(12, "custom.example", "a0", 3)));
    Script script;
    script.id = 7;
    script.label = "filter";
    ProxyGroup group;
    group.id = 20;
    group.profileId = 3;
    group.name = "Auto";
    ClashProvider ruleSet;
    ruleSet.id = 30;
    ruleSet.label = "ads";
    CustomProxy proxy;
    proxy.id = 40;
    proxy.definition = Json{{"name", "home"}, {"type", "socks5"}};
    runTask(database->batch([&](SqlBatch &batch) {
        ScriptsDao::putAllWithBatch(batch, {script});
        ProxyGroupsDao::putAllWithBatch(batch, {group});
        ClashProvidersDao::putAllWithBatch(batch, {ruleSet});
        CustomProxiesDao::putAllWithBatch(batch, {proxy});
        // Links proxy 40, within custom profile 3, to the label "Sub"; the custom state below
        // finds it under the proxy's id.
        ProxyDialersDao::putAllWithBatch(batch, {ProxyDialer{3, 40, "Sub"}});
    }));

    // Without a profile id there is still a usable state: the file type, no rows from the
    // database, and the overrides from the app's patch.
    const SetupState none = setupState(std::nullopt);
    EXPECT_EQ(none.profileId, std::nullopt);
    EXPECT_EQ(none.profileType, ProfileType::file);
    EXPECT_TRUE(none.addedRules.empty() && none.rules.empty() && none.profileProviders.empty());
    EXPECT_EQ(none.overrides.dnsOverrideKeys, (OrderedSet<DnsOverrideKey>{DnsOverrideKey::listen, DnsOverrideKey::nameserver}));
    EXPECT_EQ(none.overrides.tun.mtu, 1400);

    const SetupState standard = setupState(1);
    // The profile's own rule comes before the global one, although both have the same order key,
    // so the owner ranks above the key.
    EXPECT_THAT(contentsOf(standard.addedRules), ElementsAre("own.example", "global.example"));
    EXPECT_TRUE(standard.rules.empty() && standard.proxyGroups.empty() && standard.appProxies.empty());
    EXPECT_EQ(standard.matchTarget, "PROXY");
    EXPECT_EQ(standard.profileLastUpdateDate, 1'700'000'000'000);
    EXPECT_FALSE(standard.script);

    const SetupState withScript = setupState(2);
    ASSERT_TRUE(withScript.script);
    EXPECT_EQ(withScript.script->label, "filter");
    // The global rule exists, yet a profile extended by a script gets no added rules: the script
    // takes their place.
    EXPECT_TRUE(withScript.addedRules.empty());
    EXPECT_EQ(withScript.matchTarget, std::nullopt);
    EXPECT_FALSE(setupState(4).script) << "its script was deleted";

    const SetupState own = setupState(3);
    EXPECT_EQ(own.profileType, ProfileType::custom);
    // A custom profile's rules arrive in rules and not in addedRules, and the global rule is in
    // neither.
    EXPECT_THAT(contentsOf(own.rules), ElementsAre("custom.example"));
    ASSERT_EQ(own.proxyGroups.size(), 1u);
    EXPECT_EQ(own.proxyGroups[0].name, "Auto");
    ASSERT_EQ(own.clashProviders.size(), 1u);
    EXPECT_EQ(own.clashProviders[0].label, "ads");
    ASSERT_EQ(own.appProxies.size(), 1u);
    EXPECT_EQ(own.proxyDialers.at(40), "Sub");
    EXPECT_EQ(own.profileProviders.at("Sub"), 1);
    // Three providers: Sub, Scripted and Orphan. The custom profile itself is not offered as one.
    EXPECT_EQ(own.profileProviders.size(), 3u);
    EXPECT_TRUE(own.addedRules.empty());
    EXPECT_TRUE(own.overrides.tunOverrideKeys.contains(TunOverrideKey::mtu)) << "the app's TUN override beneath";

    // A live setting leaves the state alone; its profile's change builds it anew.
    ChangeCount changes(*container, setupStateProvider(1));
    edit(*container, patchClashConfigProvider, [](PatchClashConfig &p) { p.mixedPort = 7999; });
    // The mixed port belongs to the live updates, so changing it must not publish a new setup
    // state, which would mean applying the profile again.
    EXPECT_EQ(changes.changes(), 0);
    subscribed.matchTarget = "DIRECT";
    container->notifier(profilesProvider)->put(subscribed);
    // The put changes the list at once, but the setup state is built asynchronously, so it is
    // asked for repeatedly until the new target shows.
    ASSERT_TRUE(testing_support::spinUntil([&] { return setupState(1).matchTarget == "DIRECT"; }));
}

// Whether an IPv4 CIDR block overlaps [first, last].
bool overlaps(const std::string &cidr, std::uint32_t first, std::uint32_t last)
{
    // Parses dotted IPv4 with a prefix length; text of another form, such as an IPv6 block, counts
    // as not overlapping. The caller therefore passes only the entries before the first IPv6 one.
    unsigned a, b, c, d, prefix;
    if (std::sscanf(cidr.c_str(), "%u.%u.%u.%u/%u", &a, &b, &c, &d, &prefix) != 5)
        return false;
    const std::uint64_t start = (a << 24) | (b << 16) | (c << 8) | d;
    const std::uint64_t end = start + (std::uint64_t(1) << (32 - prefix)) - 1;
    // Two closed ranges overlap when each starts no later than the other ends.
    return start <= last && first <= end;
}

TEST(DerivedState, VpnRoutesAreSubtractedOnAWorkerAndRecomputedOnlyForTheirInputs)
{
    state::ProviderContainer container;
    auto options = container.listen(vpnOptionsProvider, [](auto, auto &) {});
    const VpnOptions defaults = runTask(container.future(vpnOptionsProvider));
    const auto &routes = defaults.routeAddress;
    ASSERT_FALSE(routes.empty());
    EXPECT_EQ(routes.front(), "1.0.0.0/8");
    // A colon occurs in IPv6 text and not in IPv4, so the first entry with one marks where the
    // second family begins.
    const auto firstV6 = std::find_if(routes.begin(), routes.end(), [](const auto &r) { return r.find(':') != std::string::npos; });
    ASSERT_NE(firstV6, routes.end());
    EXPECT_TRUE(std::all_of(firstV6, routes.end(), [](const auto &r) { return r.find(':') != std::string::npos; }))
        << "IPv6 after IPv4";
    for (auto it = routes.begin(); it != firstV6; ++it) {
        EXPECT_FALSE(overlaps(*it, 0x0A000000, 0x0AFFFFFF)) << *it;
        EXPECT_FALSE(overlaps(*it, 0xC0A80000, 0xC0A8FFFF)) << *it;
    }
    EXPECT_TRUE(defaults.systemProxy);
    EXPECT_EQ(defaults.stack, "mips");

    // Switching the TUN or changing its stack or size keeps the route list.
    const auto builds = container.existing(vpnRouteAddressProvider)->generation();
    edit(container, patchClashConfigProvider, [](PatchClashConfig &p) {
        p.tun.enable = true;
        p.tun.stack = TunStack::gvisor;
        p.tun.mtu = 1500;
    });
    const VpnOptions switched = runTask(container.future(vpnOptionsProvider));
    // The generation shows that the route provider did not run again; comparing the lists alone
    // could not tell a kept list from an equal one computed anew.
    EXPECT_EQ(container.existing(vpnRouteAddressProvider)->generation(), builds);
    EXPECT_EQ(switched.stack, "gvisor");
    EXPECT_EQ(switched.mtu, 1500);
    EXPECT_EQ(switched.routeAddress, routes);

    // Authentication with a user turns the VPN's system proxy off.
    edit(container, networkSettingProvider, [](NetworkProps &n) { n.authentication = {true, "user", "pass"}; });
    // It was on in the defaults above, so the change comes from the authentication edit.
    EXPECT_FALSE(runTask(container.future(vpnOptionsProvider)).systemProxy);

    // No routes, no exclusions and no bypass: the core picks the routes.
    edit(container, networkSettingProvider, [](NetworkProps &n) { n.bypassPrivateRoute = false; });
    EXPECT_THAT(runTask(container.future(vpnOptionsProvider)).routeAddress, IsEmpty());
    // Routes given for IPv4 only: IPv6 is routed whole minus its exclusions.
    edit(container, patchClashConfigProvider, [](PatchClashConfig &p) {
        p.tun.routeAddress = {"10.0.0.0/8"};
        p.tun.routeExcludeAddress = {"10.1.0.0/16", "fe80::/10", "10.2.0.0", "10.3.0.0/33"};
    });
    const auto split = runTask(container.future(vpnOptionsProvider)).routeAddress;
    EXPECT_EQ(split.front(), "10.0.0.0/16");
    EXPECT_THAT(split, ::testing::Contains("10.2.0.0/15")) << "entries without a prefix or beyond 32 are skipped";
    // fe80::/10 lies in the upper half of the IPv6 space, so removing it from ::/0 leaves the
    // lower half as one block.
    EXPECT_THAT(split, ::testing::Contains("::/1"));

    state::ProviderContainer safe({safeModeProvider.overrideWithValue(true)});
    const VpnOptions safeOptions = runTask(safe.future(vpnOptionsProvider));
    // Safe mode turns off both the VPN and its system proxy, although the system proxy is on with
    // the default settings.
    EXPECT_FALSE(safeOptions.enable);
    EXPECT_FALSE(safeOptions.systemProxy);
}

Group groupOf(std::string name, GroupType type, std::vector<std::string> members, std::optional<std::string> now,
              std::optional<bool> hidden = false, std::optional<std::string> testUrl = std::nullopt)
{
    Group group;
    group.name = std::move(name);
    group.type = type;
    // Members carry no choice of their own, even those that name another group; a test that needs
    // one sets it afterwards.
    for (auto &member : members)
        group.all.push_back(Proxy{member, "Shadowsocks", std::nullopt});
    group.now = std::move(now);
    group.hidden = hidden;
    group.testUrl = std::move(testUrl);
    return group;
}

// A set of groups whose saved choices mostly differ from the core's choice in now, so that a
// result shows which of the two was used. It covers nesting, a cycle, an empty group, a saved
// choice that is no longer a member, and both ways of not being plainly visible.
class GroupStateTest : public ::testing::Test {
protected:
    GroupStateTest()
    {
        Profile current = profileOf(1, ProfileType::url, "Sub");
        // The saved choices of the current profile. A leads to B and B to P; C leads through D to
        // P; X and Y point at each other. S names a proxy that is not among its members, and U is
        // a URL test group, where a saved choice is not followed.
        current.selectedMap = SelectedMap({{"A", "B"}, {"B", "P"}, {"U", "P"}, {"E", "anything"}, {"S", "gone"},
                                           {"X", "Y"}, {"Y", "X"}, {"C", "D"}, {"D", "P"}});
        // The profile list and the current id are both overridden, as the saved choices are found
        // through the current profile.
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            profilesProvider.overrideWithValue({current}), currentProfileIdProvider.overrideWithValue(1)});
        container->notifier(groupsProvider)->setState({
            groupOf("A", GroupType::Selector, {"B", "Q"}, "Q"),
            groupOf("B", GroupType::Selector, {"P", "Q"}, "Q", false, "https://b.example/204"),
            groupOf("U", GroupType::URLTest, {"P", "Q"}, "Q"),
            groupOf("E", GroupType::Selector, {}, std::nullopt),
            groupOf("S", GroupType::Selector, {"P", "Q"}, "Q"),
            groupOf("H", GroupType::Selector, {"P"}, "P", true),
            groupOf("N", GroupType::Selector, {"P"}, "P", std::nullopt),
            groupOf("X", GroupType::Selector, {"Y"}, std::nullopt),
            groupOf("Y", GroupType::Selector, {"X"}, std::nullopt),
            groupOf("C", GroupType::Selector, {"D"}, std::nullopt),
            groupOf("D", GroupType::Selector, {"P"}, std::nullopt),
        });
        container->notifier(groupsProvider)->update([](std::vector<Group> groups) {
            groups[0].all[0].now = "Q"; // A's member group B with its current choice
            return groups;
        });
    }
    std::vector<std::string> shownNames()
    {
        std::vector<std::string> names;
        for (const Group &group : container->read(currentGroupsStateProvider).value)
            names.push_back(group.name);
        return names;
    }
    void setMode(Mode mode) { edit(*container, patchClashConfigProvider, [mode](auto &p) { p.mode = mode; }); }

    std::unique_ptr<state::ProviderContainer> container;
};

TEST_F(GroupStateTest, TheModeDecidesWhichGroupsShowAndChoicesDoNotChangeThem)
{
    // H is marked hidden and N leaves the flag unset; rule mode leaves out both, while global mode
    // below shows them.
    EXPECT_THAT(shownNames(), ElementsAre("A", "B", "U", "E", "S", "X", "Y", "C", "D")) << "rule: no hidden ones";
    setMode(Mode::global);
    EXPECT_THAT(shownNames(), ElementsAre("A", "B", "U", "E", "S", "H", "N", "X", "Y", "C", "D"));
    setMode(Mode::direct);
    EXPECT_THAT(shownNames(), IsEmpty());
    setMode(Mode::rule);

    const Group shownA = container->read(currentGroupsStateProvider).value[0];
    // A was set up with the choice Q and its member B with one too. Both are stripped from the
    // shown groups, so a new choice leaves the shown value equal and does not publish a change.
    EXPECT_EQ(shownA.now, std::nullopt);
    EXPECT_EQ(shownA.all[0].now, std::nullopt);
    ChangeCount shown(*container, currentGroupsStateProvider);
    // Changes the choice of group B itself and the choice held in A's member entry, the two places
    // where a choice is kept.
    container->notifier(groupsProvider)->update([](std::vector<Group> groups) {
        groups[1].now = "P";
        groups[0].all[0].now = "P";
        return groups;
    });
    EXPECT_EQ(shown.changes(), 0) << "only choices changed";
}

TEST_F(GroupStateTest, ChoicesResolveThroughNestedGroupsToTheirDelays)
{
    // One step of resolution, in order: a URL test group uses the core's choice; otherwise the
    // saved choice counts if the group has no members or contains it; if not, the core's choice is
    // used. An unknown group has none.
    const std::vector<std::pair<std::string, std::optional<std::string>>> effective{
        {"A", "B"},          // a saved member
        {"U", "Q"},          // url-test: the core's choice
        {"E", "anything"},   // no members: any saved choice
        {"S", "Q"},          // the saved choice is gone: the core's
        {"missing", std::nullopt},
    };
    for (const auto &[group, expected] : effective)
        EXPECT_EQ(container->read(selectedProxyNameProvider(group)), expected) << group;

    struct Resolution {
        std::string name;
        SelectedProxyState expected;
    };
    // The whole walk. From A it goes to B and then to P, and the test URL found on B comes along;
    // from C through D it finds no URL. The flag tells whether the name asked for was a group, so
    // it is false for the plain proxy P and for the empty name.
    const std::vector<Resolution> resolutions{
        {"A", {"P", true, "https://b.example/204"}},
        {"C", {"P", true, std::nullopt}},
        {"X", {"X", true, std::nullopt}}, // X and Y choose each other: the walk stops
        {"P", {"P", false, std::nullopt}},
        {"", {"", false, std::nullopt}},
    };
    for (const auto &item : resolutions)
        EXPECT_EQ(container->read(realSelectedProxyStateProvider(item.name)), item.expected) << item.name;

    // The spaces around the URL must be trimmed, or the lookup below would not match the key in
    // the delay map.
    edit(*container, appSettingProvider, [](auto &a) { a.testUrl = " https://default.example/204 "; });
    container->notifier(delayDataSourceProvider)
        ->setState(DelayMap({{"https://b.example/204", {{"P", 42}}},
                             {"https://default.example/204", {{"P", 7}}},
                             {"https://given.example/", {{"P", 9}}}}));
    // P has a different delay under each of the three URLs, so the number read shows which URL was
    // chosen.
    EXPECT_EQ(container->read(delayProvider(DelayQuery{"A", std::nullopt})), 42) << "the innermost group's URL";
    EXPECT_EQ(container->read(delayProvider(DelayQuery{"C", std::nullopt})), 7) << "no group URL: the default";
    // A URL given in the query is used in place of the default that C gets without one.
    EXPECT_EQ(container->read(delayProvider(DelayQuery{"C", "https://given.example/"})), 9);
    // Q resolves to itself, but no delay is recorded for it under the default URL, so the result
    // is empty and not zero.
    EXPECT_EQ(container->read(delayProvider(DelayQuery{"Q", std::nullopt})), std::nullopt);
    edit(*container, appSettingProvider, [](auto &a) { a.testUrl = "  "; });
    // A blank URL counts as none given, and the default is blank too, so trimming leaves an empty
    // URL. The delay query that follows then finds nothing.
    EXPECT_EQ(container->read(realTestUrlProvider(std::optional<std::string>(" "))), "");
    EXPECT_EQ(container->read(delayProvider(DelayQuery{"C", " "})), std::nullopt);
}

TEST_F(GroupStateTest, ARunTimeTickRebuildsNeitherTrayNorProxyStateAndSuspensionStopsTheProxy)
{
    // The current network is on the excluded list from the start, so from here on only the run
    // time decides when suspension shows.
    edit(*container, excludeSSIDsProvider, [](auto &ssids) { ssids = {"office"}; });
    container->notifier(currentSSIDProvider)->setState("office");
    ChangeCount tray(*container, trayStateProvider);
    ChangeCount proxy(*container, proxyStateProvider);
    EXPECT_FALSE(container->read(trayStateProvider).suspended) << "not while the VPN is off";

    // A run time being present is what counts as started; its amount does not matter to the tray
    // or the proxy state.
    container->notifier(runTimeProvider)->setState(1000);
    EXPECT_TRUE(container->read(trayStateProvider).isStart);
    EXPECT_TRUE(container->read(trayStateProvider).suspended);
    EXPECT_FALSE(container->read(proxyStateProvider).isStart) << "suspended";
    // Taken after both providers were read, so the rebuild due to starting has already happened
    // and later growth could come only from the ticks.
    const auto trayBuilds = container->existing(trayStateProvider)->generation();
    const auto proxyBuilds = container->existing(proxyStateProvider)->generation();
    for (std::int64_t t = 2000; t <= 5000; t += 1000)
        container->notifier(runTimeProvider)->setState(t);
    EXPECT_EQ(container->existing(trayStateProvider)->generation(), trayBuilds);
    EXPECT_EQ(container->existing(proxyStateProvider)->generation(), proxyBuilds);

    // Leaving the excluded network resumes the proxy with no new start: the run time is not
    // touched here.
    container->notifier(currentSSIDProvider)->setState("home");
    EXPECT_TRUE(container->read(proxyStateProvider).isStart);
    EXPECT_EQ(container->read(proxyStateProvider).port, 7890);
}

TEST(DerivedState, ShareLinkNamesAndTheConsoleCommand)
{
    // The name is trimmed and used unless it is missing, empty, not text, or a minus followed only
    // by digits. Then the server is tried and after it the type: "-1" with both gives the server.
    // "-" and "-1a" do not match the number pattern and stay as names.
    const std::vector<std::pair<Json, std::string>> names{
        {Json{{"name", " Tokyo "}, {"server", "1.2.3.4"}}, "Tokyo"},
        {Json{{"name", "-1"}, {"server", "1.2.3.4"}, {"type", "vmess"}}, "1.2.3.4"},
        {Json{{"name", ""}, {"type", "trojan"}}, "trojan"},
        {Json{{"server", "host.example"}}, "host.example"},
        {Json{{"name", -12}, {"server", "5.6.7.8"}}, "5.6.7.8"},
        {Json{{"name", "-"}, {"server", "5.6.7.8"}}, "-"},
        {Json{{"name", "-1a"}}, "-1a"},
        {Json{{"name", "-\u0661"}, {"server", "x"}}, "-\u0661"}, // an Arabic-Indic digit is not one
    };
    for (const auto &[proxy, expected] : names)
        EXPECT_EQ(linkProxyName(proxy), expected) << proxy.dump();
    // This is PowerShell syntax for setting an environment variable in the current session.
    EXPECT_EQ(proxyEnvCommand(7890), "$env:all_proxy=\"http://127.0.0.1:7890\"");
}

NavigationItem itemOf(PageLabel label, std::vector<NavigationItemMode> modes = {NavigationItemMode::mobile,
                                                                               NavigationItemMode::desktop})
{
    NavigationItem item;
    item.label = label;
    item.modes = std::move(modes);
    return item;
}

TEST(DerivedState, NavigationFollowsTheWidthAndThePageFallsBackToTheFirstItem)
{
    ShellRecorder shell(ShellRecorder::Installed{.navigation = true});
    // Two items carry both modes and the third only desktop, so the number of items tells which
    // layout was chosen.
    shell.navigationItems = {itemOf(PageLabel::home), itemOf(PageLabel::servers),
                             itemOf(PageLabel::profiles, {NavigationItemMode::desktop})};
    state::ProviderContainer container;
    auto labels = [&] {
        std::vector<PageLabel> out;
        for (const auto &item : container.read(currentNavigationItemsStateProvider).value)
            out.push_back(item.label);
        return out;
    };
    // The limit of 600 still belongs to the narrow layout, and 600.5 is already wide. NaN must
    // give the wide one; comparisons with NaN are false, so turning the width test around would
    // change that result.
    const std::vector<std::pair<double, std::size_t>> widths{
        {600, 2}, {600.5, 3}, {0, 2}, {std::numeric_limits<double>::quiet_NaN(), 3}};
    for (const auto &[width, count] : widths) {
        container.notifier(viewSizeProvider)->setState(LayoutSize{width, 800});
        EXPECT_EQ(labels().size(), count) << width;
    }
    // The last width in the loop was NaN, so all three items are available here and home is simply
    // the first of them.
    EXPECT_EQ(container.read(shownPageLabelProvider), PageLabel::home) << "the seeded dashboard has no item";
    container.notifier(currentPageLabelProvider)->setState(PageLabel::servers);
    EXPECT_EQ(container.read(shownPageLabelProvider), PageLabel::servers);
    EXPECT_EQ(container.read(overlayTopOffsetProvider), 104.0);

    ShellRecorder withoutNavigation;
    state::ProviderContainer bare;
    bare.notifier(currentPageLabelProvider)->setState(PageLabel::proxies);
    // This container works with a recorder that supplies no navigation items, so there is no first
    // item to fall back to.
    EXPECT_EQ(bare.read(shownPageLabelProvider), PageLabel::proxies) << "no items: the label itself";
}

TEST(DerivedState, BrightnessSeedsAndTheWindowTintFollowTheTheme)
{
    struct Case {
        ThemeMode mode;
        Brightness system;
        Brightness expected;
    };
    // With the system mode the platform's brightness passes through; in the two fixed modes the
    // platform is set to the opposite, so a result that followed it would fail.
    for (const Case &item : std::vector<Case>{{ThemeMode::system, Brightness::light, Brightness::light},
                                              {ThemeMode::system, Brightness::dark, Brightness::dark},
                                              {ThemeMode::light, Brightness::dark, Brightness::light},
                                              {ThemeMode::dark, Brightness::light, Brightness::dark}}) {
        state::ProviderContainer container;
        edit(container, themeSettingProvider, [&](ThemeProps &t) { t.themeMode = item.mode; });
        container.notifier(systemBrightnessProvider)->setState(item.system);
        EXPECT_EQ(container.read(currentBrightnessProvider), item.expected);
    }

    // The seed: the theme's primary colour, else the system's seed of the
    // brightness, else its accent colour.
    auto schemeWith = [](std::optional<std::int64_t> primary, DynamicColors colors, Brightness brightness) {
        // A new container for each call, so that a scheme depends on nothing but the three
        // arguments.
        state::ProviderContainer container;
        edit(container, themeSettingProvider, [&](ThemeProps &t) { t.primaryColor = primary; });
        container.notifier(dynamicColorProvider)->setState(colors);
        return container.read(genColorSchemeProvider(ColorSchemeRequest{brightness, std::nullopt}));
    };
    // The accent comes first, then the seed for dark and the seed for light. Three distinct
    // colours make a mix-up of the sources visible.
    const DynamicColors seeded{0xFF1F5EFF, 0xFF00AA00, 0xFFAA0000};
    const auto accentOnly = [](std::uint32_t accent) { return DynamicColors{accent, std::nullopt, std::nullopt}; };
    // No scheme colours are written out: each result is compared with the scheme made from the
    // expected seed as sole accent. Here the primary colour wins although the system offers seeds
    // as well.
    EXPECT_EQ(schemeWith(0xFF123456, seeded, Brightness::dark), schemeWith(std::nullopt, accentOnly(0xFF123456), Brightness::dark));
    EXPECT_EQ(schemeWith(std::nullopt, seeded, Brightness::dark), schemeWith(std::nullopt, accentOnly(0xFF00AA00), Brightness::dark));
    EXPECT_EQ(schemeWith(std::nullopt, seeded, Brightness::light), schemeWith(std::nullopt, accentOnly(0xFFAA0000), Brightness::light));
    // With no colour from the theme or the system a scheme is still made, and it is not the one of
    // the dark seed.
    EXPECT_NE(schemeWith(std::nullopt, {}, Brightness::light), schemeWith(std::nullopt, accentOnly(0xFF00AA00), Brightness::light));

    state::ProviderContainer container;
    container.notifier(systemBrightnessProvider)->setState(Brightness::dark);
    const WindowBlurRequest request = container.read(windowBlurRequestProvider);
    const ColorScheme dark = container.read(genColorSchemeProvider(ColorSchemeRequest{Brightness::dark, std::nullopt}));
    EXPECT_FALSE(request.enabled);
    EXPECT_EQ(request.brightness, Brightness::dark);
    // The tint follows the brightness now in force, which is dark through the system setting; dark
    // was read before pure black is switched on below.
    EXPECT_EQ(request.tint, dark.get(ColorRole::surfaceContainer));
    edit(container, themeSettingProvider, [](ThemeProps &t) { t.pureBlack = true; });
    EXPECT_EQ(container.read(genColorSchemeProvider(ColorSchemeRequest{Brightness::dark, false})), dark)
        << "the flag given wins over the theme's";
}

TEST(DerivedState, TheSchemeCacheDropsTheLeastRecentlyUsed)
{
    // Records the seed of each computation, so a repeated get() that adds nothing here was
    // answered from the cache.
    std::vector<std::uint32_t> computed;
    ColorSchemeCache cache([&](const ColorSchemeCache::Key &key) {
        computed.push_back(key.seed);
        ColorScheme scheme;
        scheme.set(ColorRole::primary, key.seed);
        return scheme;
    });
    auto key = [](std::uint32_t seed) { return ColorSchemeCache::Key{seed, Brightness::light, ColorStyle::vivid, false}; };
    // Fills the cache to the 64 entries it keeps, with seed 0 as the oldest.
    for (std::uint32_t seed = 0; seed < 64; ++seed)
        cache.get(key(seed));
    EXPECT_EQ(cache.get(key(0)).get(ColorRole::primary), 0u) << "cached, and now the newest";
    cache.get(key(64));
    // 64 fills and seed 64 make 65 computations; reading seed 0 again added none.
    EXPECT_EQ(computed.size(), 65u);
    const auto keys = cache.keys();
    ASSERT_EQ(keys.size(), 64u);
    // Keys run from the oldest use to the newest. Reading seed 0 moved it behind 63, so adding 64
    // dropped 1; the order is now 2 to 63, then 0, then 64.
    EXPECT_EQ(keys.front(), key(2)) << "key 1 was the least recently used";
    EXPECT_EQ(*std::next(keys.rbegin()), key(0));
    // Seed 1 was dropped, so asking for it must call the compute function again and add a 1 at the
    // end of the record.
    cache.get(key(1));
    EXPECT_EQ(computed.back(), 1u) << "computed again";
}

} // namespace
