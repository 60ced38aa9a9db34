// The map home without a window: the highlight and address pill, the bar's
// line and latency texts, the welcome gate, where the connect tap leads, the
// one-time update offer and which download addresses reach the browser.
#include "velnor/screens/home/map_home_model.h"

#include "providers/app_state.h"
#include "providers/outbound_ip_probe.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/screens/home/server_groups.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// Answers come from plain fields that a test may change between two calls. The defaults describe a
// user who is logged in but has neither a profile nor a paid plan.
struct StandInSource : ConnectionSource {
    bool profiles = false, loggedIn = true, paid = false;
    int toggles = 0;
    bool hasProfiles() override { return profiles; }
    bool isLoggedIn() override { return loggedIn; }
    bool hasPaidPlan() override { return paid; }
    void toggleRunning() override { ++toggles; }
    void syncSubscription() override {}
    void showError(const QString &) override {}
    // The callback is dropped, so this source never reports a change of run state; the caller
    // merely gets a handle that is not null.
    std::shared_ptr<void> listenRunState(std::function<void()>) override { return std::make_shared<int>(0); }
};

// Gives a state with one fresh entry holding both address and country. A default RoutedProbeState
// serves as the case without an answer.
RoutedProbeState probeWith(const std::string &ip, const std::string &country)
{
    RoutedProbeState state;
    ProbeEntry entry;
    entry.phase = ProbePhase::fresh;
    entry.value = IpInfo{ip, country};
    state.entries[std::string()] = entry;
    return state;
}

} // namespace

TEST(MapHome, RulesForHighlightLatencyAndWebAddresses)
{
    // The highlight needs both a running connection and a country, and the code comes out in
    // capitals: "jp" becomes "JP".
    EXPECT_EQ(MapHomeRules::highlightCode(true, std::string("jp")), u"JP");
    EXPECT_EQ(MapHomeRules::highlightCode(false, std::string("jp")), QString());
    EXPECT_EQ(MapHomeRules::highlightCode(true, std::nullopt), QString());

    // Zero and negative delays read like a missing one. A real delay is the bare number here,
    // without a unit.
    EXPECT_EQ(MapHomeRules::latencyText(std::nullopt), u"-");
    EXPECT_EQ(MapHomeRules::latencyText(0), u"-");
    EXPECT_EQ(MapHomeRules::latencyText(-1), u"-");
    EXPECT_EQ(MapHomeRules::latencyText(87), u"87");

    const std::pair<const char *, bool> addresses[] = {
        {"https://dl.example.com/VelnorVPN-2.1.exe", true},
        {"http://example.com", true},
        {"HTTPS://example.com/a", true},
        {"https:///no-host", false},
        {"https://", false},
        {"ftp://example.com/a.exe", false},
        {"file:///C:/Windows/system32/calc.exe", false},
        {"javascript:alert(1)", false},
        {"/relative/path", false},
        {"example.com/a.exe", false},
        {"", false},
    };
    for (const auto &[url, web] : addresses)
        EXPECT_EQ(MapHomeRules::isWebAddress(url), web) << url;
}

// The overrides fix the account, notices, run state, node and probe, so the cases differ only in
// whether the connection runs and whether a probe has answered.
TEST(MapHome, StateOfTheScreenFromTheAppState)
{
    ManualClock clock;
    struct Case {
        bool running;
        bool probed;
        const char *highlight;
        const char *ip;
    };
    // The probe answers with "sg" and the model shows "SG". Either condition alone leaves both the
    // highlight and the pill empty.
    const Case cases[] = {
        {true, true, "SG", "203.0.113.7"},
        {true, false, "", ""},  // running, no answer yet: whole world, no pill
        {false, true, "", ""},  // stopped: an older answer shows nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.running ? "running" : "stopped") + (c.probed ? " probed" : ""));
        state::ProviderContainer container(std::vector<state::Override>{
            velnorAuthProvider.overrideWithValue(std::optional<UserInfo>(UserInfo{})),
            velnorNoticesProvider.overrideWithValue(std::vector<NoticeItem>{}),
            isStartProvider.overrideWithValue(c.running),
            velnorCurrentNodeProvider.overrideWithValue(std::optional<std::string>("🇸🇬 Singapore 03")),
            outboundIpProbeProvider.overrideWithValue(c.probed ? probeWith("203.0.113.7", "sg") : RoutedProbeState{})});
        // The environment holds bare pointers, so the container and the clock are declared before
        // the model and outlive it.
        VelnorScreenEnv env;
        env.container = &container;
        env.clock = &clock;
        VelnorMapHomeModel model(env, std::make_unique<StandInSource>(), [](const AppVersionInfo &) {}, false);
        // Even an overridden account passes through a loading phase; the gate is checked only
        // after it has ended.
        testing_support::spinUntil([&] { return !container.read(velnorAuthProvider).isLoading(); });
        EXPECT_FALSE(model.signedOut());
        EXPECT_EQ(model.highlightCode(), QString::fromLatin1(c.highlight));
        EXPECT_EQ(model.ipText(), QString::fromLatin1(c.ip));
        EXPECT_FALSE(model.hasNotice()); // an empty list: no notice action
        EXPECT_TRUE(model.hasNode());
        // A node is known in every case, but the bar names it only while running.
        EXPECT_EQ(model.barShowsNode(), c.running);
        EXPECT_EQ(model.latencyText(), u"-"); // no delay result
    }
}

TEST(MapHome, SignedOutGateTogglePathsAndOneUpdateOffer)
{
    ManualClock clock;
    {
        // An empty optional is a finished answer meaning no user, which differs from an account
        // still loading. The block ends this model and its container before the next pair is made.
        state::ProviderContainer container(
            std::vector<state::Override>{velnorAuthProvider.overrideWithValue(std::optional<UserInfo>())});
        VelnorScreenEnv env;
        env.container = &container;
        env.clock = &clock;
        VelnorMapHomeModel model(env, std::make_unique<StandInSource>(), [](const AppVersionInfo &) {}, false);
        testing_support::spinUntil([&] { return !container.read(velnorAuthProvider).isLoading(); });
        EXPECT_TRUE(model.signedOut());
    }

    AppVersionInfo version{"2.1.0", "https://dl.example.com/VelnorVPN-2.1.exe"};
    state::ProviderContainer container(std::vector<state::Override>{
        velnorAuthProvider.overrideWithValue(std::optional<UserInfo>(UserInfo{})),
        velnorAppUpdateProvider.overrideWithValue(std::optional<AppVersionInfo>(version))});
    VelnorScreenEnv env;
    env.container = &container;
    env.clock = &clock;
    auto source = std::make_unique<StandInSource>();
    // Moving the unique_ptr hands over ownership but leaves the object where it is, so this
    // reference still reaches the source inside the model.
    StandInSource &calls = *source;
    // Declared before the model because the offer callback writes to it by reference.
    std::vector<std::string> offered;
    VelnorMapHomeModel model(env, std::move(source),
                             [&](const AppVersionInfo &info) { offered.push_back(info.windowsVersion); }, false);
    testing_support::spinUntil([&] { return !offered.empty(); });
    container.invalidate(velnorAppUpdateProvider); // a refresh yields the version again
    // Waiting for the refreshed value gives a second offer its chance to appear; the list must
    // still hold one entry.
    testing_support::spinUntil([&] { return !container.read(velnorAppUpdateProvider).isLoading(); });
    EXPECT_EQ(offered, std::vector<std::string>{"2.1.0"});

    QSignalSpy signIn(&model, &VelnorMapHomeModel::signInRequested);
    QSignalSpy plans(&model, &VelnorMapHomeModel::plansRequested);
    // No profile and no plan exist here either, so a single sign-in request shows that the login
    // is checked before the plan.
    calls.loggedIn = false;
    model.toggle();
    EXPECT_EQ(signIn.count(), 1);
    calls.loggedIn = true;
    model.toggle();
    EXPECT_EQ(plans.count(), 1);

    // A profile is enough to pass: paid is still false, yet the next tap reaches the source
    // instead of the plans page.
    calls.profiles = true;
    EXPECT_EQ(model.barText(), MapHomeRules::barText(false));
    model.toggle();
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.barText(), MapHomeRules::barText(true));
    model.toggle(); // busy: nothing more
    // One call in total: the sign-in tap, the plans tap and the tap while busy did not reach the
    // source.
    EXPECT_EQ(calls.toggles, 1);
    clock.advance(VelnorConnectionToggle::busyLimit);
    EXPECT_FALSE(model.busy());
}
