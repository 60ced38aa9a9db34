// The route tracker and the outbound address probe against the stand-in
// core: it answers watchRoute with route snapshots and outboundIp with bodies
// in the IP sources' own formats; retries run on a clock stepped by hand.
#include "providers/outbound_ip_probe.h"
#include "providers/route_tracker.h"

#include "common/http/ip_sources.h"

#include "core_fixture.h"
#include "shell_recorder.h"
#include "support/log_capture.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using namespace state_testing;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;

#ifndef _WIN32

namespace {

Json snapshot(std::int64_t coreEpoch, std::int64_t picksVersion, Json picks)
{
    return {{"core-epoch", coreEpoch}, {"picks-version", picksVersion}, {"picks", std::move(picks)}};
}

RouteSnapshot snapshotOf(std::int64_t coreEpoch, std::int64_t picksVersion, Json picks)
{
    return RouteSnapshot::fromJson(snapshot(coreEpoch, picksVersion, std::move(picks)));
}

class RouteProbeTest : public CoreActionsTest {
protected:
    void connect()
    {
        startCore();
        container->notifier(coreStatusProvider)->setState(CoreStatus::connected);
    }
    std::shared_ptr<RouteTracker> tracker() { return container->notifier(routeTrackerProvider); }
    RouteState route() { return container->read(routeTrackerProvider); }
    std::shared_ptr<OutboundIpProbe> probe() { return container->notifier(outboundIpProbeProvider); }
    ProbeEntry entry(const std::string &key = "") { return container->read(outboundIpProbeProvider).entryOf(key); }
    // Runs the microtasks and calls now due.
    void settle() { spinFor(150ms); }
    // The proxy names of the outbound probes the core received.
    std::vector<std::string> probedNames() const { return argumentsOf("outboundIp", "proxy-name"); }
};

// ---------------------------------------------------------------- route tracker

TEST_F(RouteProbeTest, TheTrackerSubscribesOnlyWhenReadyAndRetriesOnItsLadder)
{
    ShellRecorder shell;
    Json answers = Json::array();
    for (int i = 0; i < 6; ++i)
        answers.push_back({{"result", nullptr}});
    answers.push_back({{"result", snapshot(1, 1, {{"G", "A"}})}});
    answer("watchRoute", answers);
    useProfiles({}, std::nullopt);
    connect();
    tracker();
    settle();
    EXPECT_EQ(count("watchRoute"), 0u) << "no watcher, no subscription";

    container->notifier(appVisibleProvider)->setState(false);
    tracker()->attach();
    settle();
    EXPECT_EQ(count("watchRoute"), 0u) << "hidden";
    container->notifier(appVisibleProvider)->setState(true);
    ASSERT_TRUE(received("watchRoute", 1));

    // Empty answers: 1, 2, 5, 10, 30, 30 s; then a snapshot ends the ladder.
    std::size_t calls = 1;
    for (const auto wait : {1s, 2s, 5s, 10s, 30s, 30s}) {
        settle();
        clock.advance(wait - 1ms);
        settle();
        EXPECT_EQ(count("watchRoute"), calls) << wait.count();
        clock.advance(1ms);
        EXPECT_TRUE(received("watchRoute", ++calls)) << wait.count();
    }
    ASSERT_TRUE(spinUntil([&] { return route().synced; }));
    EXPECT_TRUE(route().live);
    EXPECT_EQ(route().hostEpoch, 1);
    EXPECT_EQ(tracker()->retryAttempts(), 0);
    EXPECT_FALSE(tracker()->retryPending());

    // Hidden: released, still synced; shown again: the next snapshot keeps
    // the host epoch.
    container->notifier(appVisibleProvider)->setState(false);
    ASSERT_TRUE(received("watchRoute", ++calls)) << "the release";
    ASSERT_TRUE(spinUntil([&] { return !route().live; }));
    EXPECT_TRUE(route().synced);
    container->notifier(appVisibleProvider)->setState(true);
    ASSERT_TRUE(spinUntil([&] { return route().live; }));
    EXPECT_EQ(route().hostEpoch, 1);

    // Core lost: unsynced; reconnected: the first snapshot moves the host epoch.
    container->notifier(coreStatusProvider)->setState(CoreStatus::disconnected);
    EXPECT_FALSE(route().synced);
    EXPECT_FALSE(route().live);
    container->notifier(coreStatusProvider)->setState(CoreStatus::connected);
    ASSERT_TRUE(spinUntil([&] { return route().synced; }));
    EXPECT_EQ(route().hostEpoch, 2);

    // Proxied follows the switch and the suspension.
    EXPECT_FALSE(route().proxied);
    container->notifier(runTimeProvider)->setState(0);
    ASSERT_TRUE(spinUntil([&] { return route().proxied; }));
    container->notifier(currentSSIDProvider)->setState("Home");
    container->notifier(excludeSSIDsProvider)->setState({"Home"});
    ASSERT_TRUE(spinUntil([&] { return !route().proxied; }));
}

TEST_F(RouteProbeTest, AnAnswerOvertakenByAReleaseOrAFailureResetIsDropped)
{
    ShellRecorder shell;
    // A slow snapshot, the release's answer, then failures.
    answer("watchRoute", Json::array({{{"result", snapshot(4, 4, {{"G", "A"}})}, {"delayMs", 300}},
                                      {{"result", nullptr}},
                                      {{"error", {{"code", "busy"}, {"message", "busy"}}}}}));
    useProfiles({}, std::nullopt);
    connect();

    tracker()->attach();
    ASSERT_TRUE(received("watchRoute", 1));
    tracker()->detach();
    spinFor(500ms);
    EXPECT_FALSE(route().synced) << "released before the answer came";

    // A failing core: the ladder starts, and hiding resets it.
    tracker()->attach();
    ASSERT_TRUE(spinUntil([&] { return tracker()->retryPending(); }));
    EXPECT_EQ(tracker()->retryAttempts(), 1);
    container->notifier(appVisibleProvider)->setState(false);
    EXPECT_EQ(tracker()->retryAttempts(), 0);
    EXPECT_FALSE(tracker()->retryPending());
}

// ---------------------------------------------------------------- outbound probe

class OutboundProbeTest : public RouteProbeTest {
protected:
    void SetUp() override
    {
        RouteProbeTest::SetUp();
        const std::vector<IpInfoSource> sources = ipInfoSources();
        const std::string trace = sources[0].url.toStdString();
        const std::string json = sources[2].url.toStdString();
        // DIRECT answers through the trace source, the current route through
        // a JSON source with the chain HK <- GLOBAL.
        const Json direct = {{"url", trace},
                             {"body", "fl=1\nip=203.0.113.7\nloc=DE\n"},
                             {"chains", {"DIRECT"}},
                             {"core-epoch", 1},
                             {"picks-version", 1}};
        _rules = Json::object();
        _rules["DIRECT"] = {{"result", direct}};
        _rules[""] = answerVia(json, 1, 1);
        setProbeAnswers();
        _methods["watchRoute"] = {{"result", snapshot(1, 1, {{"GLOBAL", "HK"}, {"Other", "X"}})}};
        writeScript();
    }
    static Json answerVia(const std::string &url, std::int64_t coreEpoch, std::int64_t picksVersion)
    {
        const Json result = {{"url", url},
                             {"body", R"({"ip":"198.51.100.9","country":"HK"})"},
                             {"chains", {"HK", "GLOBAL"}},
                             {"core-epoch", coreEpoch},
                             {"picks-version", picksVersion}};
        return {{"result", result}, {"delayMs", 50}};
    }
    void setProbeAnswers()
    {
        _methods["outboundIp"] = {{"result", nullptr}, {"byArgument", {{"name", "proxy-name"}, {"rules", _rules}}}};
        writeScript();
    }
    Json _rules;
};

TEST_F(OutboundProbeTest, AnswersHoldWhileTheirRouteHoldsAndAreProbedAgainWhenItMoves)
{
    ShellRecorder shell;
    useProfiles({}, std::nullopt);
    connect();

    // VPN off: the empty key asks "DIRECT"; two watchers make one probe.
    probe()->watch("");
    probe()->watch("");
    ASSERT_TRUE(spinUntil([&] { return entry().phase == ProbePhase::fresh; }));
    EXPECT_EQ(entry().value->ip, "203.0.113.7");
    EXPECT_EQ(entry().value->countryCode, "DE");
    EXPECT_THAT(probedNames(), ::testing::ElementsAre("DIRECT"));
    probe()->unwatch("");
    EXPECT_EQ(tracker()->watcherCount(), 1) << "only the last unwatch detaches";

    // VPN on: proxied flips, the entry is probed again through the route; the
    // final proxy's own key is answered by the same lookup.
    container->notifier(runTimeProvider)->setState(0);
    ASSERT_TRUE(spinUntil([&] { return entry().phase == ProbePhase::fresh && entry().value->ip == "198.51.100.9"; }));
    EXPECT_THAT(probedNames(), ::testing::ElementsAre("DIRECT", ""));
    EXPECT_EQ(entry("HK").phase, ProbePhase::fresh);

    // Another group's pick: still fresh. A pick on the chain: probed again;
    // the answer still names the old pick, so once more, then failed.
    tracker()->applySnapshot(snapshotOf(1, 2, {{"GLOBAL", "HK"}, {"Other", "Y"}}));
    settle();
    EXPECT_EQ(entry().phase, ProbePhase::fresh);
    EXPECT_EQ(probedNames().size(), 2u);
    tracker()->applySnapshot(snapshotOf(1, 3, {{"GLOBAL", "JP"}, {"Other", "Y"}}));
    ASSERT_TRUE(spinUntil([&] { return entry().phase == ProbePhase::failed; }));
    EXPECT_EQ(probedNames().size(), 4u);
    EXPECT_FALSE(entry().value.has_value());

    // A resume probes failed entries again.
    tracker()->markResumed();
    ASSERT_TRUE(spinUntil([&] { return probedNames().size() >= 5; }));
    ASSERT_TRUE(spinUntil([&] { return entry().phase == ProbePhase::failed; }));

    // The pick back: a network change invalidates and probes again.
    tracker()->applySnapshot(snapshotOf(1, 4, {{"GLOBAL", "HK"}}));
    settle();
    const std::size_t before = probedNames().size();
    tracker()->bumpHostEpoch();
    ASSERT_TRUE(spinUntil([&] { return probedNames().size() == before + 1 && entry().phase == ProbePhase::fresh; }));
    EXPECT_EQ(entry("HK").phase, ProbePhase::fresh) << "the lookup answered for the final proxy too";

    probe()->unwatch("");
    EXPECT_EQ(tracker()->watcherCount(), 0);
}

TEST_F(OutboundProbeTest, AProbeInFlightRestartsOnANewEpochAndAnAnswerAheadResubscribes)
{
    ShellRecorder shell;
    _rules[""] = answerVia(ipInfoSources()[2].url.toStdString(), 1, 1);
    _rules[""]["delayMs"] = 400;
    setProbeAnswers();
    useProfiles({}, std::nullopt);
    connect();
    container->notifier(runTimeProvider)->setState(0);

    probe()->watch("");
    ASSERT_TRUE(spinUntil([&] { return probedNames().size() == 1; }));
    tracker()->bumpHostEpoch();
    ASSERT_TRUE(spinUntil([&] { return probedNames().size() == 2; })) << "restarted at once";
    ASSERT_TRUE(spinUntil([&] { return entry().phase == ProbePhase::fresh; }, 5s));
    EXPECT_EQ(entry().stamp->hostEpoch, route().hostEpoch);

    // An answer from a newer core epoch than the tracker knows: the tracker
    // asks for a snapshot again.
    const std::size_t subscriptions = count("watchRoute");
    _rules[""] = answerVia(ipInfoSources()[2].url.toStdString(), 7, 1);
    setProbeAnswers();
    ASSERT_TRUE(runTask(_service->restart(), 20s).outcome == CoreLifecycleOutcome::applied);
    tracker()->bumpHostEpoch();
    EXPECT_TRUE(received("watchRoute", subscriptions + 1));
}

} // namespace

#endif
