// Driving the core through the app's actions: the stand-in core is started by
// the real CoreService over the real pipe, the profiles and rows live in a
// real SQLite database and the configuration file in a temporary home; timers
// run on a clock the tests step by hand.
#include "l10n/app_localizations.h"
#include "providers/actions/common_action.h"
#include "providers/actions/core_action.h"
#include "providers/actions/clash_providers_action.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/resources_action.h"
#include "providers/actions/scripts_action.h"
#include "providers/actions/setup_action.h"

#include "common/files/app_path.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "core/desktop/core_lifecycle.h"
#include "core/desktop/native_bridge.h"
#include "database/resource_daos.h"
#include "database/table_info.h"
#include "models/resources.h"
#include "models/rule.h"
#include "providers/updating_keys.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/global_state.h"
#include "providers/setup_state.h"

#include "core_fixture.h"
#include "database_fixture.h"
#include "shell_recorder.h"
#include "support/log_capture.h"
#include "support/support.h"
#include "support/test_http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <yaml-cpp/yaml.h>

#include <limits>

using namespace std::chrono_literals;
using namespace state_testing;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;
using testing_support::TestHttpResponse;
using testing_support::TestHttpServer;
using ::testing::ElementsAre;

#ifndef _WIN32

namespace {

// ---------------------------------------------------------------- launch

TEST_F(CoreActionsTest, StartCoreConnectsAndInitialisesOnceAnInitialisedCoreOnlyRefreshesGroups)
{
    ShellRecorder shell;
    // The listed answers are used in order. The question asked during startCore gets false, so the
    // core is initialised; the one asked by the later initCore gets true, and the groups are
    // refreshed instead.
    answer("getIsInit", Json::array({{{"result", false}}, {{"result", true}}}));
    useProfiles({}, std::nullopt);
    std::vector<CoreStatus> statuses;
    // The listener is in place before startCore runs, so the short-lived connecting status is
    // recorded too. Reading the provider afterwards would show just the final status.
    auto subscription = container->listen(coreStatusProvider,
                                          [&](const CoreStatus *, const CoreStatus &next) { statuses.push_back(next); });

    runTask(core()->startCore(), 20s);
    EXPECT_THAT(statuses, ElementsAre(CoreStatus::connecting, CoreStatus::connected));
    EXPECT_EQ(count("initClash"), 1u);
    EXPECT_EQ(count("getProxies"), 0u);

    // A core that is already initialised (the lifecycle kept it) only gets a
    // group refresh.
    clearFrames();
    // The recorded calls were emptied just before, so the counts below belong to this call alone:
    // no initClash and one getProxies.
    runTask(core()->initCore(), 20s);
    EXPECT_EQ(count("initClash"), 0u);
    EXPECT_EQ(count("getProxies"), 1u);
    EXPECT_EQ(container->read(groupsProvider).size(), 1u);
    EXPECT_TRUE(shell.notices.empty());
}

TEST_F(CoreActionsTest, StartCoreFailureLeavesTheCoreDisconnectedWithANotice)
{
    ShellRecorder shell;
    // The controller is built on a reference to the service, so it goes first. The service is then
    // closed and replaced, and a new controller is made on the new service. Replacing the service
    // first would leave the controller with a reference to a destroyed object.
    _controller.reset();
    runTask(_service->close(), 10s);
    // The program path names a file that does not exist, so the start fails at launching the
    // process and not at talking to it.
    _service = CoreService::create(path("no_such_core"), path("responses"), [](const QString &) {});
    _controller = std::make_unique<CoreController>(*_service);
    useProfiles({}, std::nullopt);

    // runTask passes on what a task throws, as the EXPECT_THROW checks further down rely on. That
    // this plain call returns shows that startCore keeps the failure to itself and reports it
    // through the status and one notice.
    runTask(core()->startCore(), 30s);
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::disconnected);
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0].level, MessageLevel::error);
}

namespace {

// A failure that is no std::exception.
struct ForeignFailure {};

} // namespace

// startCore, the full setup and the group refresh never fail, whatever kind of
// failure they meet.
TEST_F(CoreActionsTest, FailuresOfAnyKindStayInsideStartCoreFullSetupAndTheGroupRefresh)
{
    ShellRecorder shell;
    LogCapture log;
    // Replaces the whole container: the old one is disposed, then a new one is built from the
    // fixture's overrides plus the failing one, on the same test clock. State set in the old
    // container is gone afterwards, so a test has to set up what it needs after this call. The
    // global state must be given the new container, because the assignment destroys the old one.
    const auto rebuildWith = [this](state::Override failing) {
        container->dispose();
        auto list = overrides();
        list.push_back(std::move(failing));
        container = std::make_unique<state::ProviderContainer>(std::move(list), clock);
        globalState().setContainer(container.get());
    };

    // The thrown type does not derive from std::exception, so a handler for std::exception alone
    // would let it through. It is thrown while the provider is being built, which is as soon as an
    // action asks for the core handler.
    rebuildWith(coreHandlerProvider.overrideWith([](state::Ref &) -> CoreController * { throw ForeignFailure(); }));
    runTask(core()->startCore(), 20s);
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::disconnected);
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0].level, MessageLevel::error);
    // The user gets the short text for a failure of no known kind.
    EXPECT_EQ(shell.notices[0].text, currentAppLocalizations().unknown().toStdString());

    // The full setup gives false and logs the failure with the stack it was caught on.
    EXPECT_FALSE(runTask(setup()->fullSetup(), 20s));
    const auto fullSetup = log.linesContaining("fullSetup ===> ");
    ASSERT_EQ(fullSetup.size(), 1u);
    EXPECT_THAT(fullSetup[0], ::testing::StartsWith("[APP] fullSetup ===> unknown error, #0 "));

    // This is the fixture's startCore, not the action of the same name tested above. The core runs
    // behind the service, which the rebuild on the next line leaves alone.
    startCore();
    rebuildWith(delayDataSourceProvider.overrideWithBuild([](state::Ref &) -> DelayMap { throw ForeignFailure(); }));
    // A group is put in first, so that the empty list at the end is the work of updateGroups and
    // not just the state the container began with.
    container->notifier(groupsProvider)->setState({Group{}});
    // The action goes into the coroutine lambda as a parameter and not as a capture. Parameters
    // are copied into the coroutine's frame, while captures live in the lambda object, a temporary
    // that is gone once the statement ends. The lambda returns a bool so that the result fits
    // Outcome<bool>.
    auto outcome = std::make_shared<Outcome<bool>>();
    auto refreshing = track([](std::shared_ptr<ProxiesAction> action) -> QCoro::Task<bool> {
        co_await action->updateGroups();
        co_return true;
    }(proxies()), outcome);
    // Each turn first lets the event loop run for 50 ms of real time, so that the attempt can fail
    // and set its retry timer, and then moves the test clock by the 200 ms between attempts.
    // Advancing before the timer is set would not count towards its wait.
    for (int attempt = 0; attempt < 3 && !outcome->done; ++attempt) {
        spinFor(50ms);
        clock.advance(200ms);
    }
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    EXPECT_TRUE(outcome->error.empty()) << outcome->error;
    EXPECT_EQ(log.linesContaining("updateGroups error: unknown error").size(), 3u) << "each attempt logs its failure";
    // After the last failed attempt the list is emptied, so the group set above is not left
    // standing as if it were current.
    EXPECT_TRUE(container->read(groupsProvider).empty());
}

TEST_F(CoreActionsTest, AutoRunAppliesTheProfileWhileStartingTheListenersAndSkipsAnUnchangedApplication)
{
    ShellRecorder shell;
    useProfiles({customProfile(1, "Mine")}, 1);
    // The setting has to be on before initStatus, which reads it to decide whether the start-up
    // also switches the app on.
    container->notifier(appSettingProvider)->update([](AppSettingProps app) {
        app.autoRun = true;
        return app;
    });
    startCore();

    // One call covers the whole path: the profile is built and written to the configuration file,
    // handed over with setupConfig, the listeners are started and the groups refreshed. The checks
    // below look at one trace of each step.
    runTask(setup()->initStatus(), 20s);
    EXPECT_TRUE(running());
    EXPECT_FALSE(globalState().firstStartPending);
    EXPECT_EQ(count("setupConfig"), 1u);
    EXPECT_EQ(count("startListener"), 1u);
    EXPECT_FALSE(configText().isEmpty()) << "the configuration was written";
    ASSERT_TRUE(globalState().lastAppliedDigest.has_value());
    EXPECT_TRUE(setup()->appliedInputs().has_value());
    EXPECT_EQ(count("getProxies"), 1u) << "groups refreshed after the hand-over";

    // initStatus acts once; an unchanged application skips the core.
    runTask(setup()->initStatus(), 20s);
    // The unforced application returns true although nothing was sent: inputs that match the last
    // applied digest count as success. With force the comparison does not stop it, which takes
    // setupConfig from 1 to 2.
    EXPECT_TRUE(runTask(setup()->applyProfile(false), 20s));
    EXPECT_EQ(count("setupConfig"), 1u);
    EXPECT_EQ(count("getProxies"), 1u) << "a skip refreshes nothing";
    // A forced one hands it over again.
    EXPECT_TRUE(runTask(setup()->applyProfile(true), 20s));
    EXPECT_EQ(count("setupConfig"), 2u);
    EXPECT_TRUE(shell.notices.empty());
}

TEST_F(CoreActionsTest, ARestartWithTheVpnOffAppliesTheProfileAgainWithoutStartingTheListeners)
{
    ShellRecorder shell;
    useProfiles({customProfile(1, "Mine")}, 1);
    startCore();
    // Applied once beforehand, so that the digest is known. Without this the second hand-over
    // below would also happen unforced and would prove nothing about force.
    EXPECT_TRUE(runTask(setup()->applyProfile(false), 20s));
    ASSERT_EQ(count("setupConfig"), 1u);
    ASSERT_FALSE(running());

    // The capture begins after the first start, so that the connection made then is not counted.
    // It sits in an optional so that it can be ended by reset() before the test is over.
    std::optional<LogCapture> connections(std::in_place);
    EXPECT_TRUE(runTask(core()->restartCore(), 30s));
    EXPECT_EQ(connections->linesContaining("IPC Connected").size(), 1u) << "the core was restarted";
    connections.reset();
    EXPECT_EQ(count("setupConfig"), 2u) << "the unchanged profile is handed over again (forced)";
    // The switch was off before the restart and is off after it: applying the profile again is
    // separate from starting the listeners.
    EXPECT_EQ(count("startListener"), 0u);
    EXPECT_FALSE(running());
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
    EXPECT_TRUE(shell.notices.empty());
}

TEST_F(CoreActionsTest, SwitchingToGlobalModeAlsoSelectsTheGlobalGroup)
{
    useProfiles({customProfile(1, "Mine")}, 1);
    // Rule mode is chosen first and the group checked, so that GLOBAL below can be put down to the
    // second change. Both calls take effect before they return: the reads follow without a task
    // being run or the clock being moved.
    setup()->changeMode(Mode::rule);
    EXPECT_NE(container->read(currentProfileProvider)->currentGroupName, std::optional<std::string>("GLOBAL"));
    setup()->changeMode(Mode::global);
    EXPECT_EQ(container->read(patchClashConfigProvider).mode, Mode::global);
    EXPECT_EQ(container->read(currentProfileProvider)->currentGroupName, std::optional<std::string>("GLOBAL"));
}

// The providers a build injects: the profile's provider files that its groups
// use, with the user's options merged in, and the rule sets its rules name,
// at the paths the core reads them from.
TEST_F(CoreActionsTest, ABuildInjectsTheProviderFilesAndRuleSetsInUseAtTheirPaths)
{
    // No stored profile is needed, because the build gets its whole input through the SetupState
    // put together below.
    useProfiles({}, std::nullopt);
    SetupState state;
    state.profileId = 5;
    state.profileType = ProfileType::custom;
    ProxyGroup group;
    group.name = "G";
    group.use = std::vector<std::string>{"feed"};
    state.proxyGroups = {group};
    state.rules = {Rule::parse("RULE-SET,ads,REJECT")};
    // The map goes from a provider's name to the id its file is stored under: feed is expected at
    // getProfilePath(41). The group uses feed alone, so spare with id 42 should not reach the
    // result.
    state.profileProviders.set("feed", 41);
    state.profileProviders.set("spare", 42);
    ProxyProviderOptions options;
    options.healthCheck.interval = 120;
    options.filter = "HK";
    // The options are filed under the provider's name, the same key as in profileProviders. That
    // is how the interval of 120 and the filter HK find their way into the entry for feed.
    state.overrides.proxyProviders.set("feed", options);
    ClashProvider ads;
    ads.id = 3;
    ads.label = "ads";
    ads.url = "https://rules.example/ads.yaml";
    // A copy of ads with another id and label. The difference that matters is that no rule names
    // it, so its absence from the result shows that the rules decide what is injected.
    ClashProvider idle = ads;
    idle.id = 4;
    idle.label = "idle";
    state.clashProviders = {ads, idle};
    // The rule set is there already: it is not downloaded again.
    const QString adsPath = runTask(ClashProviderExt::corePath(ads));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(adsPath).absolutePath()));
    {
        // The inner block destroys the QFile, which closes and flushes it, before the build looks
        // for the rule set on disk.
        QFile file(adsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("payload: []\n");
    }

    // The result is parsed again rather than compared as text, so key order and quoting in the
    // written YAML do not matter here.
    const ProfileBuildResult built = runTask(setup()->getProfile(PatchClashConfig(), state), 20s);
    const YAML::Node yaml = YAML::Load(built.yaml);
    const YAML::Node feed = yaml["proxy-providers"]["feed"];
    ASSERT_TRUE(feed.IsMap()) << built.yaml;
    EXPECT_EQ(feed["type"].as<std::string>(), "file");
    EXPECT_EQ(feed["path"].as<std::string>(), runTask(appPath().getProfilePath(41)).toStdString());
    EXPECT_EQ(feed["filter"].as<std::string>(), "HK");
    EXPECT_EQ(feed["health-check"]["interval"].as<int>(), 120);
    // Looking up a missing key in a const YAML node adds nothing and gives an undefined node,
    // which converts to false. The same holds for the check on idle below.
    EXPECT_FALSE(yaml["proxy-providers"]["spare"]) << "a provider file no group uses stays out";
    const YAML::Node rules = yaml["rule-providers"]["ads"];
    ASSERT_TRUE(rules.IsMap()) << built.yaml;
    EXPECT_EQ(rules["type"].as<std::string>(), "file");
    EXPECT_EQ(rules["path"].as<std::string>(), adsPath.toStdString());
    EXPECT_FALSE(yaml["rule-providers"]["idle"]) << "a rule set no rule names stays out";
}

TEST_F(CoreActionsTest, ACoreMessageRefreshesGroupsThenFailsAndTheNextApplicationHandsOverAgain)
{
    ShellRecorder shell;
    // The first application gets the core's message and gives false, the second gets the other
    // answer and gives true.
    answer("setupConfig", Json::array({{{"result", "proxy group X is broken"}}, {{"result", ""}}}));
    useProfiles({customProfile(1, "Mine")}, 1);
    startCore();

    EXPECT_FALSE(runTask(setup()->applyProfile(false), 20s));
    // The refresh of groups and external providers takes place although the application gives
    // false. The core has had the configuration by then, so the lists are read again before the
    // failure is reported.
    EXPECT_EQ(count("getProxies"), 1u);
    EXPECT_EQ(count("getExternalProviders"), 1u);
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0].text, "proxy group X is broken");
    // With a digest left in place, the unforced application that follows would see unchanged
    // inputs and be skipped, and the core would keep the state it complained about.
    EXPECT_FALSE(globalState().lastAppliedDigest.has_value());

    // The digest was cleared: the same configuration goes to the core again.
    EXPECT_TRUE(runTask(setup()->applyProfile(false), 20s));
    EXPECT_EQ(count("setupConfig"), 2u);
    EXPECT_TRUE(globalState().lastAppliedDigest.has_value());
}

TEST_F(CoreActionsTest, AMissingCurrentProfileFallsBackToTheFirst)
{
    ShellRecorder shell;
    LogCapture log;
    // The current id 9 matches neither stored profile, so the application falls back to the first
    // of the list, id 4.
    useProfiles({customProfile(4, "First"), customProfile(5, "Second")}, 9);
    startCore();

    EXPECT_TRUE(runTask(setup()->applyProfile(false), 20s));
    // The fallback is written to the provider too and not just used for this one build, so later
    // readers see profile 4 as the current one.
    EXPECT_EQ(container->read(currentProfileIdProvider), std::optional<std::int64_t>(4));
    EXPECT_EQ(log.linesContaining("profile 9 is missing, falling back to 4").size(), 1u);
    EXPECT_EQ(log.linesContaining("setup ===> First").size(), 1u);
    EXPECT_EQ(count("setupConfig"), 1u);
}

TEST_F(CoreActionsTest, ADebouncedBurstWithOneForcedRequestGivesOneForcedSilentApplication)
{
    ShellRecorder shell;
    useProfiles({customProfile(1, "Mine")}, 1);
    startCore();
    // This application stores the digest of the current inputs. From here on an unforced request
    // would be skipped, so a second setupConfig can come from a forced one alone.
    ASSERT_TRUE(runTask(setup()->applyProfile(false), 20s));
    ASSERT_EQ(count("setupConfig"), 1u);

    std::vector<bool> busy;
    auto subscription = container->listen(loadingProvider(LoadingTag::proxies),
                                          [&](const bool *, const bool &next) { busy.push_back(next); });
    // Ten requests at 0, 50 and so on up to 450 ms, with just the one at 150 ms forced. Each
    // request starts the 600 ms wait anew, so the application is due at 1050 ms. Had the first
    // request's timer been kept, it would fire at 600 ms, inside the 599 ms step below.
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            clock.advance(50ms);
        setup()->applyProfileDebounce(i == 3);
    }
    clock.advance(599ms);
    // The test clock stands still here. The real 100 ms give an application that started too early
    // the time to reach the core, so that the count can catch it.
    spinFor(100ms);
    EXPECT_EQ(count("setupConfig"), 1u) << "still waiting";
    clock.advance(1ms);
    // The forced request was followed by six unforced ones. The flag has to be kept for the whole
    // burst; if the last request alone decided, the unchanged inputs would be skipped and the
    // count would stay at 1.
    EXPECT_TRUE(received("setupConfig", 2)) << "forced: unchanged inputs are handed over";
    // Leaves time for a second application to show up, so that the exact count below means one
    // application for the burst and not merely at least one.
    spinFor(200ms);
    EXPECT_EQ(count("setupConfig"), 2u);
    EXPECT_EQ(std::count(busy.begin(), busy.end(), true), 0) << "silent: no busy flag";
}

TEST_F(CoreActionsTest, AFailedBuildHandsNothingOverKeepsTheDigestAndSwitchesAFirstStartOff)
{
    ShellRecorder shell;
    // A file profile whose base the core cannot give: the build fails.
    Profile broken;
    broken.id = 2;
    broken.label = "Broken";
    broken.type = ProfileType::file;
    // Building a file profile needs its base from the core, and this answer is an error. The
    // custom profile applied first does not depend on it, which is why one test can use both.
    answer("getProfileBase", {{"error", {{"code", "bad"}, {"message", "no base"}}}});
    useProfiles({customProfile(1, "Mine"), broken}, 1);
    startCore();
    ASSERT_TRUE(runTask(setup()->applyProfile(false), 20s));
    // The file text and the digest are kept from the good application, to be compared after the
    // failed one.
    const QString applied = configText();
    const auto digest = globalState().lastAppliedDigest;
    ASSERT_TRUE(digest.has_value());

    container->notifier(currentProfileIdProvider)->setState(2);
    // The second argument marks this as a first start. The profile has to be built before the
    // listeners are started, so when the build fails the call gives false, startListener is not
    // sent and the switch goes back to off.
    EXPECT_FALSE(runTask(setup()->setRunning(true, true), 20s));
    EXPECT_FALSE(running()) << "the first start was switched off again";
    EXPECT_EQ(count("setupConfig"), 1u) << "nothing handed over";
    EXPECT_EQ(count("startListener"), 0u);
    EXPECT_EQ(configText(), applied) << "the file the core runs stays";
    // Digest and applied inputs still describe what the core is running, since nothing new reached
    // it. Clearing them would make an unchanged return to the first profile look like a change.
    EXPECT_EQ(globalState().lastAppliedDigest, digest);
    EXPECT_TRUE(setup()->appliedInputs().has_value());
    ASSERT_FALSE(shell.notices.empty());
    EXPECT_EQ(shell.notices[0].level, MessageLevel::error) << "the build's notice";
}

// ---------------------------------------------------------------- the switch

TEST_F(CoreActionsTest, QuickTogglingEndsInTheLastRequestsStateWithCoreCallsInOrder)
{
    ShellRecorder shell;
    useProfiles({customProfile(1, "Mine")}, 1);
    startCore();
    ASSERT_TRUE(runTask(setup()->applyProfile(false), 20s));

    // The tasks are kept and none is awaited inside the loop, so the five requests overlap. Each
    // has its own outcome, held by a shared pointer because both the test and the tracking task
    // use it.
    std::vector<std::shared_ptr<Outcome<bool>>> outcomes;
    std::vector<QCoro::Task<void>> tasks;
    for (bool on : {true, false, true, false, true}) {
        outcomes.push_back(std::make_shared<Outcome<bool>>());
        tasks.push_back(track(setup()->setRunning(on), outcomes.back()));
        EXPECT_EQ(running(), on) << "the switch follows at once";
    }
    // Requests overtaken by a later one finish as well and without an error, so a caller waiting
    // on an early toggle is not left hanging.
    ASSERT_TRUE(spinUntil([&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto &o) { return o->done; }); }));
    EXPECT_TRUE(running());
    for (const auto &outcome : outcomes)
        EXPECT_EQ(outcome->error, "");
    // The number of calls is left open, since overtaken requests need not reach the core. What
    // counts is that the first and the last call are both startListener, matching the final
    // request.
    const auto calls = methodsNamed({"startListener", "stopListener"});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "startListener");
    EXPECT_EQ(calls.back(), "startListener") << "the core ends in the last request's state";
    EXPECT_TRUE(shell.notices.empty());
}

TEST_F(CoreActionsTest, UnconfirmedStartRollsBackAndUnconfirmedStopStaysOff)
{
    ShellRecorder shell;
    // The first startListener is answered with false and the next with true, while stopListener is
    // answered with false. This gives one refused start, one good start and one refused stop, in
    // that order.
    answer("startListener", Json::array({{{"result", false}}, {{"result", true}}}));
    answer("stopListener", {{"result", false}});
    useProfiles({customProfile(1, "Mine")}, 1);
    startCore();
    ASSERT_TRUE(runTask(setup()->applyProfile(false), 20s));

    // toggleRunning hands back no task to wait for, so its failure shows as a notice. The switch
    // goes on at once and is off again by the time the notice is there.
    container->notifier(commonActionProvider)->toggleRunning();
    EXPECT_TRUE(running());
    ASSERT_TRUE(spinUntil([&] { return !shell.notices.empty(); }));
    EXPECT_FALSE(running());
    EXPECT_EQ(shell.notices[0].text, "Core did not answer startListener");

    ASSERT_TRUE(runTask(setup()->setRunning(true), 20s));
    // The counters are set to something other than zero, so that the reset by the stop can be
    // seen.
    container->notifier(totalTrafficProvider)->setState(Traffic{5, 7});
    // Unlike the toggle above, setRunning passes the failure on to its caller. The switch still
    // stays off and the counters are cleared: after a failed stop the app does not go back to on,
    // whereas a failed start is rolled back.
    EXPECT_THROW(runTask(setup()->setRunning(false), 20s), CoreMethodException);
    EXPECT_FALSE(running()) << "an unconfirmed stop stays off";
    EXPECT_EQ(container->read(totalTrafficProvider), Traffic{});
    EXPECT_TRUE(received("resetTraffic")) << "counters reset in the core";
}

TEST_F(CoreActionsTest, ASuspendedStartCallsNothingUntilTheSuspensionEnds)
{
    ShellRecorder shell;
    useProfiles({customProfile(1, "Mine")}, 1);
    // The current network is on the excluded list, which suspends the app. Both values are in
    // place before the start, so setRunning meets the suspension from the outset.
    container->notifier(excludeSSIDsProvider)->setState({"Office"});
    container->notifier(currentSSIDProvider)->setState("Office");
    startCore();
    ASSERT_TRUE(runTask(setup()->applyProfile(false), 20s));

    // A suspended start counts as a success: the call gives true and the switch is on, while
    // startListener is held back.
    EXPECT_TRUE(runTask(setup()->setRunning(true), 20s));
    EXPECT_TRUE(running());
    EXPECT_EQ(count("startListener"), 0u);

    container->notifier(currentSSIDProvider)->setState("Home");
    // syncSuspend compares the suspension with the new network. The listeners follow after a wait
    // on the test clock, which the 600 ms step lets run out.
    setup()->syncSuspend();
    clock.advance(600ms);
    EXPECT_TRUE(received("startListener"));
}

TEST_F(CoreActionsTest, ChangedBuildInputsGiveAForcedReapplicationAfterTheStart)
{
    ShellRecorder shell;
    useProfiles({customProfile(1, "Mine")}, 1);
    startCore();
    ASSERT_TRUE(runTask(setup()->applyProfile(false), 20s));
    // Flipping the value instead of setting it makes the inputs differ from the applied ones
    // whatever the default is.
    container->notifier(networkSettingProvider)->update([](NetworkProps network) {
        network.appendSystemDns = !network.appendSystemDns;
        return network;
    });

    // The start itself goes ahead with the configuration the core already has, so startListener
    // comes first and setupConfig is still at 1. The changed inputs are then applied through the
    // same 600 ms wait as other debounced requests: nothing at 599 ms, the hand-over at 600.
    EXPECT_TRUE(runTask(setup()->setRunning(true), 20s));
    EXPECT_EQ(count("startListener"), 1u);
    clock.advance(599ms);
    spinFor(100ms);
    EXPECT_EQ(count("setupConfig"), 1u);
    clock.advance(1ms);
    EXPECT_TRUE(received("setupConfig", 2));

    // Unchanged inputs: a later start re-applies nothing.
    ASSERT_TRUE(spinUntil([&] { return setup()->appliedInputs().has_value(); }));
    ASSERT_TRUE(runTask(setup()->setRunning(false), 20s));
    EXPECT_TRUE(runTask(setup()->setRunning(true), 20s));
    // 700 ms is past the 600 ms wait, so a re-application asked for by this second start would
    // have gone out by now. The count stays at 2.
    clock.advance(700ms);
    spinFor(100ms);
    EXPECT_EQ(count("setupConfig"), 2u);
}

TEST_F(CoreActionsTest, TheTickerPollsOnlyWhileOnAndVisibleAndNeverOverlapsASlowPoll)
{
    ShellRecorder shell;
    answer("getTraffic", {{"result", {{"up", 1}, {"down", 2}}}, {"delayMs", 1500}});
    answer("getTotalTraffic", {{"result", {{"up", 10}, {"down", 20}}}});
    useProfiles({customProfile(1, "Mine")}, 1);
    startCore();
    ASSERT_TRUE(runTask(setup()->applyProfile(false), 20s));

    ASSERT_TRUE(runTask(setup()->setRunning(true), 20s));
    EXPECT_TRUE(received("getTraffic", 1)) << "an immediate refresh";
    clock.advance(1000ms);
    clock.advance(1000ms);
    // The run time counts on with each tick, here 2 x 1000 ms, although both ticks skipped their
    // poll because the first had not been answered yet.
    EXPECT_EQ(container->read(runTimeProvider), std::optional<std::int64_t>(2000));
    spinFor(200ms);
    EXPECT_EQ(count("getTraffic"), 1u) << "ticks during a slow poll start none";
    // The slow answer adds one entry to the list: the skipped ticks leave no gaps or copies
    // behind.
    ASSERT_TRUE(spinUntil([&] { return container->read(trafficsProvider).list()->size() == 1; }));
    EXPECT_EQ(container->read(totalTrafficProvider), (Traffic{10, 20}));

    // Hidden, three more seconds of ticks poll nothing. Coming back into view polls at once and
    // does not wait for the next tick, which takes the count from 1 to 2.
    container->notifier(appVisibleProvider)->setState(false);
    clock.advance(3000ms);
    spinFor(200ms);
    EXPECT_EQ(count("getTraffic"), 1u) << "hidden: nothing polled";
    container->notifier(appVisibleProvider)->setState(true);
    EXPECT_TRUE(received("getTraffic", 2)) << "shown: refreshed at once";

    ASSERT_TRUE(runTask(setup()->setRunning(false), 20s));
    EXPECT_EQ(container->read(runTimeProvider), std::nullopt);
    // Counting the timers left on the clock proves more than a missing poll would: a ticker still
    // running but doing nothing would be found as well.
    EXPECT_EQ(clock.pendingTimers(), 0u) << "the ticker stopped";
}

// ---------------------------------------------------------------- TUN

TEST_F(CoreActionsTest, TunAuthorisationOutcomes)
{
    ShellRecorder shell;
    std::vector<AuthorizeCode> codes;
    int asked = 0;
    // Each question takes the next code from the list, and at() throws if more are asked than were
    // scripted. The hook refers to the test's local variables, so it has to be removed before the
    // test returns.
    shellServices().authorizeCore = [&]() -> QCoro::Task<AuthorizeCode> {
        co_return codes.at(static_cast<std::size_t>(asked++));
    };
    useProfiles({customProfile(1, "Mine")}, 1);
    startCore();
    // Called again for each refused case, because a refusal switches TUN off in the settings and
    // the next application would otherwise not ask.
    const auto wantTun = [&] {
        container->notifier(patchClashConfigProvider)->update([](PatchClashConfig patch) {
            patch.tun.enable = true;
            return patch;
        });
    };

    // error: TUN goes off in the settings, the application goes on without it.
    codes = {AuthorizeCode::error};
    wantTun();
    // A refused authorisation does not fail the application: it gives true, with TUN taken out and
    // a notice shown.
    EXPECT_TRUE(runTask(setup()->applyProfile(false), 20s));
    EXPECT_FALSE(container->read(patchClashConfigProvider).tun.enable);
    EXPECT_EQ(container->read(authorizedTunEnableProvider), TunAuthorizationState::none);
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0].text, currentAppLocalizations().tunAuthorizationFailed().toStdString());

    // error, with the reason shown by the authorisation itself (the
    // helper's own notice): that reason first, then that TUN went off.
    shellServices().authorizeCore = [&]() -> QCoro::Task<AuthorizeCode> {
        showNotifier("the helper's reason", MessageLevel::error);
        co_return AuthorizeCode::error;
    };
    wantTun();
    EXPECT_TRUE(runTask(setup()->applyProfile(false), 20s));
    EXPECT_FALSE(container->read(patchClashConfigProvider).tun.enable);
    // One notice from the first case plus two from this one. The order matters to the user: first
    // the reason, then its consequence.
    ASSERT_EQ(shell.notices.size(), 3u);
    EXPECT_EQ(shell.notices[1].text, "the helper's reason");
    EXPECT_EQ(shell.notices[2].text, currentAppLocalizations().tunAuthorizationFailed().toStdString());
    // The list hook is put back. The replacement did not touch the counter, so asked is still 1
    // and the code pushed next, at index 1, is the one handed out.
    shellServices().authorizeCore = [&]() -> QCoro::Task<AuthorizeCode> {
        co_return codes.at(static_cast<std::size_t>(asked++));
    };

    // success: one core restart however many are asked meanwhile, then the
    // start is applied again.
    codes.push_back(AuthorizeCode::success);
    wantTun();
    ASSERT_TRUE(runTask(setup()->setRunning(true), 20s));
    // Each core started connects once (the connection's generation is not a
    // count: it starts again at 1 when the pipe is opened anew).
    std::optional<LogCapture> connections(std::in_place);
    auto outcome = std::make_shared<Outcome<bool>>();
    // The authorisation's success asks for a core restart, and two more restarts are requested
    // before the event loop gets to run. All three callers finish with true, yet one new
    // connection is logged, so they shared a single restart.
    auto applying = track(setup()->applyProfile(true), outcome);
    auto second = core()->restartCore();
    auto third = core()->restartCore();
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }, 30s));
    EXPECT_EQ(outcome->error, "");
    EXPECT_EQ(outcome->value, std::optional<bool>(true));
    EXPECT_TRUE(runTask(std::move(second), 10s));
    EXPECT_TRUE(runTask(std::move(third), 10s));
    EXPECT_EQ(connections->linesContaining("IPC Connected").size(), 1u) << "one restart";
    connections.reset();
    EXPECT_EQ(container->read(authorizedTunEnableProvider), TunAuthorizationState::authorized);
    // The restarted core begins without listeners, so the start has to be applied again for the
    // switch to stay true to what the core does.
    EXPECT_TRUE(running());
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connected);

    // A restart that fails: authorisation back to none, no worker left.
    container->notifier(authorizedTunEnableProvider)->setState(TunAuthorizationState::none);
    codes.push_back(AuthorizeCode::success);
    // With the service closed the restart that follows the authorisation cannot succeed. The
    // exception reaches the caller of applyProfile, and the state goes back to none, so a later
    // application can ask again.
    runTask(_service->close(), 10s);
    EXPECT_THROW(runTask(setup()->applyProfile(true), 20s), std::exception);
    EXPECT_EQ(container->read(authorizedTunEnableProvider), TunAuthorizationState::none);
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::disconnected);
    // The hook holds references to codes and asked, which end with this test, so it must not
    // outlive them.
    shellServices().authorizeCore = nullptr;
}

// After a failed start of the core the set-up calls no core, but it still
// authorises TUN: the helper installed for it restarts the core, which then
// gets the profile. Without TUN nothing more can be done, and what the core
// was known to run is forgotten.
TEST_F(CoreActionsTest, AfterAFailedCoreStartTheSetupStillAuthorisesTunAndTheRestartAppliesTheProfile)
{
    ShellRecorder shell;
    LogCapture log;
    _controller.reset();
    runTask(_service->close(), 10s);
    // Nothing exists at this path yet, so the start fails. The service keeps the path, and a link
    // placed there later lets the same service start the core without being replaced.
    const QString program = path("core_program");
    _service = CoreService::create(program, path("responses"), [](const QString &) {});
    _controller = std::make_unique<CoreController>(*_service, [](const QString &) { return QByteArray("geo"); });
    useProfiles({customProfile(1, "Mine")}, 1);
    runTask(core()->startCore(), 30s);
    ASSERT_TRUE(core()->startFailed());

    // Planted by hand, so that its disappearance can be put down to the application: a core that
    // is not running has no known configuration, and a kept digest could make a later application
    // skip a fresh core.
    globalState().lastAppliedDigest = "digest of an earlier core";
    EXPECT_FALSE(runTask(setup()->applyProfile(false), 20s));
    EXPECT_EQ(globalState().lastAppliedDigest, std::nullopt);
    EXPECT_EQ(log.linesContaining("setup ===> skipped, the core is not running").size(), 1u);
    EXPECT_TRUE(methods().empty());

    // The helper's installation makes the core startable again.
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationDirPath() + QStringLiteral("/velnor_stand_in_core"), program));
    int asked = 0;
    shellServices().authorizeCore = [&]() -> QCoro::Task<AuthorizeCode> {
        ++asked;
        co_return AuthorizeCode::success;
    };
    // The one setting that changes the outcome: with TUN wanted, the application goes on to the
    // authorisation where it stopped before.
    container->notifier(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        patch.tun.enable = true;
        return patch;
    });
    // One call goes all the way: the authorisation succeeds, the restart finds the program at its
    // path, and the new core gets the profile. One question and one setupConfig show that the
    // steps are not repeated after the restart.
    EXPECT_TRUE(runTask(setup()->applyProfile(false), 30s));
    shellServices().authorizeCore = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(core()->startFailed());
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
    EXPECT_EQ(container->read(authorizedTunEnableProvider), TunAuthorizationState::authorized);
    EXPECT_EQ(count("setupConfig"), 1u);
    EXPECT_TRUE(globalState().lastAppliedDigest.has_value());
}

// ---------------------------------------------------------------- proxies

TEST_F(CoreActionsTest, GroupRefreshTriesThreeTimesWhileTheCoreGivesNoGroups)
{
    ShellRecorder shell;
    // A well-formed answer without groups, not an error: an empty result alone is reason enough to
    // try again.
    answer("getProxies", {{"result", {{"proxies", Json::object()}, {"all", Json::array()}}}});
    useProfiles({}, std::nullopt);
    startCore();
    container->notifier(groupsProvider)->setState({Group{}});

    auto outcome = std::make_shared<Outcome<bool>>();
    auto refreshing = track([](std::shared_ptr<ProxiesAction> action) -> QCoro::Task<bool> {
        co_await action->updateGroups();
        co_return true;
    }(proxies()), outcome);
    // Covers the first two attempts, each followed by a 200 ms wait on the clock: one call, step,
    // a second call, step. The third is the last and is not followed by a wait, so the task ends
    // without the clock being moved again.
    for (std::size_t attempt = 1; attempt < 3; ++attempt) {
        ASSERT_TRUE(received("getProxies", attempt));
        spinFor(200ms); // the empty answer arrives; the next attempt waits for the clock
        EXPECT_EQ(count("getProxies"), attempt);
        clock.advance(200ms);
    }
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    EXPECT_EQ(count("getProxies"), 3u);
    EXPECT_TRUE(container->read(groupsProvider).empty());
}

TEST_F(CoreActionsTest, ABurstOfChoicesSendsTheLastAndARefusalRestoresTheChoiceFromBefore)
{
    ShellRecorder shell;
    // An answer that carries a message is a refusal, even though the call itself got through to
    // the core.
    answer("changeProxy", {{"result", {{"message", "no such proxy"}}}});
    Profile profile = customProfile(1, "Mine");
    profile.selectedMap.set("G", "A");
    useProfiles({profile}, 1);
    startCore();
    // Reads the provider anew at each call, so it shows the selection of that moment. It expects
    // an entry for G, which the profile above provides.
    const auto selected = [&] { return *container->read(currentProfileProvider)->selectedMap.find("G"); };

    // Choices at 0, 100 and 200 ms, each shown in the profile at once but not sent. The clock
    // stands at 300 ms after the loop, so the next 600 ms step passes the end of the wait started
    // by the last choice.
    for (const char *name : {"B", "C", "D"}) {
        proxies()->changeProxyDebounce("G", name);
        EXPECT_EQ(selected(), name) << "shown at once";
        clock.advance(100ms);
    }
    clock.advance(600ms);
    ASSERT_TRUE(received("changeProxy"));
    ASSERT_TRUE(spinUntil([&] { return !shell.notices.empty(); }));
    EXPECT_EQ(count("changeProxy"), 1u);
    // The selection goes back to A, the one from before the burst, and not to C, which was merely
    // shown and not accepted by the core.
    EXPECT_EQ(selected(), "A");
    EXPECT_EQ(shell.notices[0].text, "Failed to switch proxy; the previous selection has been restored");
    EXPECT_EQ(count("closeConnections") + count("resetConnections"), 0u);
}

TEST_F(CoreActionsTest, AChangeClosesOrResetsConnectionsByTheSettingAndNotChangedTouchesNone)
{
    ShellRecorder shell;
    // Two changes and then one that changed nothing. The test pairs them with the setting on, the
    // setting off, and the setting still off.
    answer("changeProxy", Json::array({{{"result", {{"changed", true}}}},
                                       {{"result", {{"changed", true}}}},
                                       {{"result", {{"changed", false}}}}}));
    useProfiles({customProfile(1, "Mine")}, 1);
    startCore();

    // With closeConnections as the test finds it, a successful change closes the connections.
    // Switched off, the next change resets them instead, so after two changes each count is 1.
    runTask(proxies()->changeProxy("G", "A"), 10s);
    EXPECT_EQ(count("closeConnections"), 1u);
    container->notifier(appSettingProvider)->update([](AppSettingProps app) {
        app.closeConnections = false;
        return app;
    });
    runTask(proxies()->changeProxy("G", "B"), 10s);
    EXPECT_EQ(count("resetConnections"), 1u);
    // The core reports that nothing changed, so the existing connections still use the right proxy
    // and both counts stay at 1.
    runTask(proxies()->changeProxy("G", "A"), 10s);
    EXPECT_EQ(count("closeConnections"), 1u);
    EXPECT_EQ(count("resetConnections"), 1u);
    EXPECT_TRUE(shell.notices.empty());
}


// ---------------------------------------------------------------- latency tests

// The core's answer to a latency test: the proxy and URL asked for, 42 ms.
Json delayAnswer(int delayMs = 0)
{
    // Name and URL of the result are taken from the arguments of the request, and the fixed value
    // 42 is added. One rule can thus answer for many proxies, with each answer naming the one that
    // was asked for.
    Json rule = {{"resultFromArguments", {{"name", "proxy-name"}, {"url", "test-url"}}}, {"result", {{"value", 42}}}};
    if (delayMs > 0)
        rule["delayMs"] = delayMs;
    return rule;
}

std::vector<Proxy> proxiesNamed(const std::string &prefix, int count)
{
    std::vector<Proxy> proxies;
    // Numbers start at 1, so a prefix P and a count of 3 give P1, P2 and P3.
    for (int i = 1; i <= count; ++i)
        proxies.push_back(Proxy{.name = prefix + std::to_string(i), .type = "Shadowsocks"});
    return proxies;
}

Group selector(std::string name, std::vector<std::string> members, std::optional<std::string> testUrl)
{
    Group group;
    group.name = std::move(name);
    for (const std::string &member : members)
        group.all.push_back(Proxy{.name = member, .type = "Shadowsocks"});
    // The first member is the chosen one, so nested groups are followed through it. The list must
    // not be empty, as front() on an empty vector is undefined.
    group.now = members.front();
    group.testUrl = std::move(testUrl);
    return group;
}

TEST_F(CoreActionsTest, LatencyTestsRunOncePerTestUrlAndFinalProxyThroughNestedGroups)
{
    ShellRecorder shell;
    answer("asyncTestDelay", delayAnswer());
    useProfiles({}, std::nullopt);
    startCore();
    // Read from the settings rather than written out, because it is the URL used when neither a
    // group nor the request brings its own.
    const std::string fallback = container->read(appSettingProvider).testUrl;
    // Outer passes through Inner down to A; Inner's URL is the last one passed.
    container->notifier(groupsProvider)
        ->setState({selector("Outer", {"Inner", "B"}, "https://outer.test/"),
                    selector("Inner", {"A", "B"}, "https://inner.test/"), selector("Plain", {"B"}, std::nullopt)});
    const auto proxy = [](const char *name) { return Proxy{.name = name, .type = "Selector"}; };

    // Six entries come down to three requests. Outer leads through Inner to A with Inner's URL,
    // and Inner itself gives the same pair. The two A entries share one request with the setting's
    // URL. Plain has no URL of its own and leads to B, the same pair as B itself.
    runTask(proxies()->delayTest({proxy("Outer"), proxy("Inner"), proxy("A"), proxy("A"), proxy("Plain"), proxy("B")}),
            20s);

    using Request = std::pair<std::string, std::string>;
    EXPECT_THAT(delayRequests(), ::testing::UnorderedElementsAre(Request{"https://inner.test/", "A"},
                                                                 Request{fallback, "A"}, Request{fallback, "B"}));
    EXPECT_EQ(delayOf("https://inner.test/", "A"), 42);
    EXPECT_EQ(delayOf(fallback, "B"), 42);
    EXPECT_TRUE(phases().empty());
    EXPECT_EQ(container->read(sortNumProvider), 1);

    // A request's own test URL replaces the setting's for plain proxies.
    clearFrames();
    runTask(proxies()->delayTest({proxy("B")}, "https://own.test/"), 20s);
    EXPECT_THAT(delayRequests(), ElementsAre(Request{"https://own.test/", "B"}));

    // Nothing to test: no core call, yet the lists re-sort.
    clearFrames();
    // A proxy without a name is left out before anything is sent. The counter still goes up once
    // for each delayTest call: 1 after the first, 3 after this third one.
    runTask(proxies()->delayTest({proxy("")}), 20s);
    EXPECT_TRUE(delayRequests().empty());
    EXPECT_EQ(container->read(sortNumProvider), 3);
}

TEST_F(CoreActionsTest, LatencyPhasesFollowThePoolsFreeSlotsAndEachFlushPublishesOnce)
{
    ShellRecorder shell;
    answer("asyncTestDelay", delayAnswer(700));
    useProfiles({}, std::nullopt);
    startCore();
    int delayPublications = 0;
    int phasePublications = 0;
    auto delays = container->listen(delayDataSourceProvider, [&](const DelayMap *, const DelayMap &) {
        ++delayPublications;
    });
    auto pending = container->listen(pendingDelayTestsProvider, [&](const PendingDelayPhases *, const PendingDelayPhases &) {
        ++phasePublications;
    });

    // The job is started without being awaited. The phases are checked straight after, before the
    // event loop runs, so they have to be published by the time the call first gives up control.
    auto outcome = std::make_shared<Outcome<bool>>();
    auto testing = track([](std::shared_ptr<ProxiesAction> action) -> QCoro::Task<bool> {
        co_await action->delayTest(proxiesNamed("P", 40));
        co_return true;
    }(proxies()), outcome);
    // The pool has 32 slots, so 40 proxies split into 32 running and 8 queued, published together
    // as one change.
    EXPECT_EQ(phaseCount(DelayTestPhase::running), 32u);
    EXPECT_EQ(phaseCount(DelayTestPhase::queued), 8u);
    EXPECT_EQ(phasePublications, 1);

    // The first 32 answer and hand their slots on; nothing reaches the state
    // before the flush.
    ASSERT_TRUE(received("asyncTestDelay", 40));
    // Time for the hand-over to settle, yet well short of the 700 ms the last 8 answers take. The
    // state still shows 8 queued although all 40 requests are out, because it is updated at a
    // flush alone.
    spinFor(150ms);
    EXPECT_EQ(phaseCount(DelayTestPhase::queued), 8u);
    EXPECT_EQ(delayPublications, 0);
    // The flush is due 300 ms after the first result on the test clock. It brings the 32 results
    // in one publication and the moved phases in another, leaving the last 8 running.
    clock.advance(300ms);
    EXPECT_EQ(delayPublications, 1);
    EXPECT_EQ(phasePublications, 2);
    EXPECT_EQ(phaseCount(DelayTestPhase::running), 8u);
    EXPECT_EQ(phaseCount(DelayTestPhase::queued), 0u);
    EXPECT_EQ(resultsFor(container->read(appSettingProvider).testUrl), 32u);

    // The job's end flushes the rest at once.
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }, 10s));
    EXPECT_EQ(outcome->error, "");
    // The clock was not moved again, so this second publication comes from the end of the job and
    // not from the timer. The phases were published three times: at the start, at the flush and at
    // the end.
    EXPECT_EQ(delayPublications, 2);
    EXPECT_EQ(phasePublications, 3);
    EXPECT_TRUE(phases().empty());
    EXPECT_EQ(resultsFor(container->read(appSettingProvider).testUrl), 40u);
}

TEST_F(CoreActionsTest, ATransportFailureSkipsOnlyTheRestOfItsJob)
{
    ShellRecorder shell;
    LogCapture log;
    Json rule = delayAnswer(500);
    // The answer is chosen by proxy name. P3 gets a transport error and Q1 a normal answer, while
    // the other proxies get the general one after 500 ms. P3 therefore fails while the rest of its
    // batch is still on the way.
    rule["byArgument"] = {{"name", "proxy-name"},
                          {"rules",
                           {{"P3", {{"error", {{"code", "transport_error"}, {"message", "pipe broke"}}}}},
                            {"Q1", delayAnswer()}}}};
    answer("asyncTestDelay", rule);
    useProfiles({}, std::nullopt);
    startCore();
    const std::string url = container->read(appSettingProvider).testUrl;

    auto first = std::make_shared<Outcome<bool>>();
    auto second = std::make_shared<Outcome<bool>>();
    const auto run = [](std::shared_ptr<ProxiesAction> action, std::vector<Proxy> list) -> QCoro::Task<bool> {
        co_await action->delayTest(std::move(list));
        co_return true;
    };
    auto one = track(run(proxies(), proxiesNamed("P", 50)), first);
    // The first job has taken all 32 slots, so Q1 waits in the queue behind it. It has to be sent
    // once the failure frees a slot, which shows that the queue goes on for other jobs.
    auto two = track(run(proxies(), proxiesNamed("Q", 1)), second);
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }, 10s));

    EXPECT_EQ(first->error, "") << "a failed test does not fail its job";
    EXPECT_EQ(second->error, "");
    // 32 went out at once; the 18 queued ones of the failed job were never sent.
    const auto requests = delayRequests();
    EXPECT_EQ(requests.size(), 33u);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), std::pair<std::string, std::string>{url, "Q1"}), 1);
    // The answers of the failed job still in flight are dropped; the other job's stays.
    const DelayMap delays = container->read(delayDataSourceProvider);
    const auto *byProxy = delays.find(url);
    ASSERT_NE(byProxy, nullptr);
    // Q1 is the one entry for this URL: neither P3 nor the late answers of its job leave a value.
    EXPECT_EQ(byProxy->size(), 1u);
    EXPECT_EQ(delayOf(url, "Q1"), 42);
    EXPECT_TRUE(phases().empty());
    EXPECT_EQ(log.linesContaining("Delay test failed for P3: ").size(), 1u);
    // Both jobs raise the counter at their end, the failed one included, so the lists are sorted
    // again for each.
    EXPECT_EQ(container->read(sortNumProvider), 2);
}

TEST_F(CoreActionsTest, ACoreStatusChangeCancelsEveryTestAndDropsQueuedResults)
{
    ShellRecorder shell;
    answer("asyncTestDelay", delayAnswer(500));
    useProfiles({}, std::nullopt);
    startCore();
    // Fixes the starting point, so that setting connecting below is a real change of status and
    // reaches the listeners.
    container->notifier(coreStatusProvider)->setState(CoreStatus::connected);
    auto outcome = std::make_shared<Outcome<bool>>();
    auto testing = track([](std::shared_ptr<ProxiesAction> action) -> QCoro::Task<bool> {
        co_await action->delayTest(proxiesNamed("P", 3));
        co_return true;
    }(proxies()), outcome);
    // A result from outside the job, waiting for the next flush. It shows that a status change
    // also drops queued results that belong to no running test.
    proxies()->setDelay(Delay{.name = "E", .url = "https://event.test/", .value = 7});
    ASSERT_EQ(phaseCount(DelayTestPhase::running), 3u);

    container->notifier(coreStatusProvider)->setState(CoreStatus::connecting);
    EXPECT_TRUE(phases().empty()) << "emptied at once";
    // The first step would flush what was queued before the change. The second, after the job has
    // ended, would flush answers that came in late. The map has to stay empty through both.
    clock.advance(300ms);
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }, 10s));
    clock.advance(300ms);
    EXPECT_EQ(outcome->error, "");
    EXPECT_TRUE(container->read(delayDataSourceProvider).empty()) << "queued and late results dropped";
    EXPECT_TRUE(phases().empty());
}

TEST(PendingDelayTests, PhasesCountTheJobsHoldingAKey)
{
    state::ProviderContainer container;
    auto pending = container.notifier(pendingDelayTestsProvider);
    // Returns the phase by value, with nullopt for a key that is not in the map, so that a queued
    // key and an absent one can be told apart.
    const auto phase = [&](const std::string &key) -> std::optional<DelayTestPhase> {
        const auto &phases = container.read(pendingDelayTestsProvider);
        const auto found = phases.find(key);
        return found == phases.end() ? std::nullopt : std::optional(found->second);
    };
    // Two jobs hold k; only the first starts it at once.
    pending->apply({.acquired = {"k", "other"}, .started = {"k"}});
    pending->apply({.acquired = {"k"}});
    // Two jobs hold k and one has started it, and one started holder is enough for running. Nobody
    // has started other, so it is queued.
    EXPECT_EQ(phase("k"), DelayTestPhase::running);
    EXPECT_EQ(phase("other"), DelayTestPhase::queued);
    pending->apply({.started = {"nobody"}});
    EXPECT_EQ(phase("nobody"), std::nullopt) << "a key no job holds is ignored";
    // Finishing takes away one holder together with its start. For k this leaves one holder and no
    // start, which is why it falls back to queued instead of disappearing.
    pending->apply({.finished = {"k"}});
    EXPECT_EQ(phase("k"), DelayTestPhase::queued) << "the second job still holds it";
    // Releasing drops holders that had not started. The count for both keys reaches zero, and
    // their entries are removed rather than kept at zero.
    pending->apply({.released = {"k", "other"}});
    EXPECT_EQ(phase("k"), std::nullopt);
    EXPECT_TRUE(container.read(pendingDelayTestsProvider).empty());
}

TEST(DelayDataSource, PublishesOnlyChangesAndStartsAfreshFromAReplacedState)
{
    state::ProviderContainer container;
    auto delays = container.notifier(delayDataSourceProvider);
    int publications = 0;
    auto subscription = container.listen(delayDataSourceProvider, [&](const DelayMap *, const DelayMap &) {
        ++publications;
    });
    // Two values in one call make one publication, so listeners are not run once per proxy.
    delays->setDelays({Delay{.name = "A", .url = "u", .value = 1}, Delay{.name = "B", .url = "u", .value = 2}});
    EXPECT_EQ(publications, 1);
    delays->setDelays({Delay{.name = "A", .url = "u", .value = 1}});
    EXPECT_EQ(publications, 1) << "an equal value publishes nothing";
    delays->setDelays({Delay{.name = "A", .url = "u", .value = std::nullopt}});
    EXPECT_EQ(publications, 2) << "none is a value of its own";
    delays->setDelays({Delay{.name = "D", .url = "u", .value = std::nullopt},
                       Delay{.name = "E", .url = "w", .value = std::nullopt}});
    EXPECT_EQ(publications, 2) << "a proxy without an entry holds none already";
    // The write of none for E must not leave an empty map behind for its URL either.
    EXPECT_EQ(container.read(delayDataSourceProvider).find("w"), nullptr);

    DelayMap replaced;
    replaced.set("v", {});
    // The new state has v alone. A later write has to build on it and not on the map the notifier
    // worked with before; otherwise A and B would come back under u, and its size would not be 1.
    delays->setState(replaced);
    delays->setDelays({Delay{.name = "C", .url = "u", .value = 3}});
    const DelayMap &now = container.read(delayDataSourceProvider);
    EXPECT_NE(now.find("v"), nullptr);
    ASSERT_NE(now.find("u"), nullptr);
    EXPECT_EQ(now.find("u")->size(), 1u) << "the old owned map is not written into";
}

std::optional<std::int64_t> valueOf(const DelayMap &map)
{
    // Both lookups can give null. The stored value is itself an optional, so a missing entry and
    // an entry holding none both come out as nullopt.
    const auto *inner = map.find("u");
    const auto *value = inner ? inner->find("A") : nullptr;
    return value ? *value : std::nullopt;
}

// A dependent that selects one value of the delay map.
const state::Provider<std::optional<std::int64_t>> selectedDelayProvider(
    "selectedDelayProvider", state::Lifetime::autoDispose,
    [](state::Ref &ref) { return ref.watch(delayDataSourceProvider, &valueOf); });

TEST(DelayDataSource, WritesInPlaceOnlyWhileNobodyElseHoldsThePublishedMap)
{
    state::ProviderContainer container;
    auto delays = container.notifier(delayDataSourceProvider);
    const auto &selected = selectedDelayProvider;
    std::vector<std::optional<std::int64_t>> seen;
    // The selecting dependent keeps a copy of one value and not the map, so it does not count as a
    // holder and leaves writing in place possible.
    auto watching = container.listen(selected, [&](const auto *, const auto &next) { seen.push_back(next); });

    delays->setDelays({Delay{.name = "A", .url = "u", .value = 1}});
    // Just the address is kept. The shared pointer returned by statePointer() is a temporary that
    // is gone after this line, so it does not hold the map during the next write.
    const DelayMap *first = delays->statePointer().get();
    delays->setDelays({Delay{.name = "A", .url = "u", .value = 2}});
    EXPECT_EQ(delays->statePointer().get(), first) << "nothing else held it: written in place";
    // The map object stayed the same, yet the dependent saw both values. Notification must not
    // rest on comparing map addresses.
    EXPECT_EQ(seen, (std::vector<std::optional<std::int64_t>>{1, 2}));

    // Somebody keeps the map: the next write leaves it as it was.
    const std::shared_ptr<const DelayMap> kept = delays->statePointer();
    delays->setDelays({Delay{.name = "A", .url = "u", .value = 3}});
    // The write went into a new map because kept still held the old one: the holder goes on
    // reading 2 while the provider gives 3.
    EXPECT_NE(delays->statePointer().get(), kept.get());
    EXPECT_EQ(valueOf(*kept), 2);
    EXPECT_EQ(valueOf(container.read(delayDataSourceProvider)), 3);

    // A listener of the whole map gets the value before and the one after.
    std::vector<std::pair<std::int64_t, std::int64_t>> changes;
    auto listening = container.listen(delayDataSourceProvider, [&](const DelayMap *previous, const DelayMap &next) {
        // The dereferences rely on A having a value both before and after, which holds from here
        // on, as it goes from 3 to 4 to 5. With writing in place, previous and next would be the
        // same map and the pairs would read 4, 4 and 5, 5.
        changes.emplace_back(*valueOf(*previous), *valueOf(next));
    });
    delays->setDelays({Delay{.name = "A", .url = "u", .value = 4}});
    delays->setDelays({Delay{.name = "A", .url = "u", .value = 5}});
    EXPECT_EQ(changes, (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 4}, {4, 5}}));
    EXPECT_EQ(seen.back(), std::optional<std::int64_t>(5));
}


// ---------------------------------------------------------------- resources

QString fileText(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives a marker text, so a missing file is not mistaken for an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
}

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT needs a function returning void and leaves just this helper, so the test itself goes
    // on after a failure here.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// An edit made while a download runs, and what must be stored after it.
std::string editStatement(const char *statement, std::int64_t id, const QString &url, const char *table,
                          const char *name)
{
    // Each placeholder is replaced wherever it occurs, and one that is not in the statement
    // changes nothing. The rename for scripts with id 2 becomes: UPDATE scripts SET label =
    // 'Renamed' WHERE id = 2.
    return QString::fromUtf8(statement)
        .replace(QStringLiteral("{id}"), QString::number(id))
        .replace(QStringLiteral("{url}"), url)
        .replace(QStringLiteral("{table}"), QString::fromUtf8(table))
        .replace(QStringLiteral("{name}"), QString::fromUtf8(name))
        .toStdString();
}

// One table serves scripts and icon sets alike; the placeholders take care of the different table
// and column names. The two flags say what the test has to expect, so it need not read the SQL.
struct EditDuringDownload {
    const char *name;
    const char *statement; // "{id}", "{url}" (another url), "{table}", "{name}" (its name column)
    bool deleted;
    bool urlChanged;
};

const EditDuringDownload editsDuringDownload[] = {
    {"none", "", false, false},
    {"renamed", "UPDATE {table} SET {name} = 'Renamed' WHERE id = {id}", false, false},
    {"deleted", "DELETE FROM {table} WHERE id = {id}", true, false},
    {"url changed", "UPDATE {table} SET url = '{url}' WHERE id = {id}", false, true},
};

TEST_F(CoreActionsTest, AScriptRefreshMergesOnlyItsTimeAndDropsItsDownloadAfterADeleteOrNewUrl)
{
    ShellRecorder shell;
    useProfiles({}, std::nullopt);
    TestHttpServer server;
    TestHttpResponse slow = TestHttpResponse::text(200, "fresh();");
    // The delay is real time. It leaves room for the edit between the moment the server has the
    // request and the moment the download ends.
    slow.delay = 300ms;
    server.route("/s.js", slow);
    const DateTime old = DateTime::fromMillisecondsSinceEpoch(1'000'000);
    std::int64_t id = 0;
    for (const EditDuringDownload &edit : editsDuringDownload) {
        SCOPED_TRACE(edit.name);
        // Each pass uses the next id, so rows and files left by earlier passes do not get in the
        // way: no edit has id 1, the rename 2, the delete 3 and the new URL 4.
        Script script{.id = ++id, .label = "S", .lastUpdateTime = old, .url = server.urlText("/s.js").toStdString()};
        putRow(ScriptsCompanionExt::toCompanion(script));
        const QString file = runTask(ScriptExt::path(script));
        // The server's list of requests goes on across the passes, so the wait below compares with
        // the count before this one.
        const std::size_t before = server.requests().size();

        auto outcome = std::make_shared<Outcome<bool>>();
        auto refreshing = track([](std::shared_ptr<ScriptsAction> action, Script given) -> QCoro::Task<bool> {
            co_await action->updateScript(given);
            co_return true;
        }(container->notifier(scriptsActionProvider), script), outcome);
        EXPECT_TRUE(keyHeld("script_" + std::to_string(id)));
        // The edit must come after the refresh has begun. Made earlier, it would test an ordinary
        // change and not one that crosses the download.
        ASSERT_TRUE(spinUntil([&] { return server.requests().size() > before; }));
        if (*edit.statement)
            editRows(editStatement(edit.statement, id, server.urlText("/other.js"), "scripts", "label"));
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        EXPECT_EQ(outcome->error, "");
        EXPECT_FALSE(keyHeld("script_" + std::to_string(id)));

        if (edit.deleted || edit.urlChanged) {
            // A store or a file written late would show up in this time; checking at once could
            // miss it.
            spinFor(100ms);
            EXPECT_EQ(fileText(file), "<none>") << "nothing of the dropped download is left";
            const auto stored = scriptRow(id);
            EXPECT_EQ(stored.has_value(), !edit.deleted);
            if (stored) {
                // With the URL changed the row stays, but with its old time: the download came
                // from the former address and says nothing about the new one.
                EXPECT_EQ(stored->lastUpdateTime, old);
            }
            continue;
        }
        // The row is waited for and not read straight away, because the write may reach the
        // database after the task is done.
        ASSERT_TRUE(spinUntil([&] { return scriptRow(id) && scriptRow(id)->lastUpdateTime != old; }));
        EXPECT_EQ(scriptRow(id)->label, *edit.statement ? "Renamed" : "S") << "the edit made meanwhile stays";
        EXPECT_EQ(fileText(file), "fresh();");
    }

    // A failed download stores nothing and lets the key go.
    Script gone{.id = ++id, .label = "G", .lastUpdateTime = old, .url = server.urlText("/missing.js").toStdString()};
    putRow(ScriptsCompanionExt::toCompanion(gone));
    // No route exists for this path, so the download fails. The caller gets the error, and the key
    // has to be let go on this path too, or the script would go on showing as updating.
    EXPECT_ANY_THROW(runTask(container->notifier(scriptsActionProvider)->updateScript(gone), 10s));
    EXPECT_FALSE(keyHeld("script_" + std::to_string(id)));
    EXPECT_EQ(scriptRow(id)->lastUpdateTime, old);
}

TEST_F(CoreActionsTest, AnIconSetSyncKeepsEditsMadeDuringTheDownload)
{
    ShellRecorder shell;
    useProfiles({}, std::nullopt);
    TestHttpServer server;
    TestHttpResponse slow = TestHttpResponse::text(
        200, R"({"icons": [{"url": "https://i.test/a.png"}, {"url": "https://i.test/a.png"},
                           {"name": "B", "url": "https://i.test/b.png"}]})");
    slow.delay = 300ms;
    server.route("/set.json", slow);
    server.route("/bad.json", TestHttpResponse::text(200, R"({"icons": []})"));
    std::int64_t id = 0;
    for (const EditDuringDownload &edit : editsDuringDownload) {
        SCOPED_TRACE(edit.name);
        IconSet iconSet{.id = ++id, .name = "Set", .url = server.urlText("/set.json").toStdString()};
        putRow(IconSetsCompanionExt::toCompanion(iconSet));
        const std::size_t before = server.requests().size();
        auto outcome = std::make_shared<Outcome<IconSet>>();
        auto syncing = track(container->notifier(iconSetsActionProvider)->sync(iconSet), outcome);
        ASSERT_TRUE(spinUntil([&] { return server.requests().size() > before; }));
        if (*edit.statement)
            editRows(editStatement(edit.statement, id, server.urlText("/other.json"), "icon_sets", "name"));
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        ASSERT_EQ(outcome->error, "");

        if (edit.deleted || edit.urlChanged) {
            spinFor(100ms);
            const auto stored = iconSetRow(id);
            EXPECT_EQ(stored.has_value(), !edit.deleted);
            if (stored) {
                // The set was stored without icons or a time, so anything found here would come
                // from the download that should have been dropped.
                EXPECT_TRUE(stored->icons.empty());
                EXPECT_FALSE(stored->lastUpdateTime.has_value());
            }
            continue;
        }
        ASSERT_TRUE(spinUntil([&] { return iconSetRow(id) && iconSetRow(id)->lastUpdateTime; }));
        EXPECT_EQ(iconSetRow(id)->name, *edit.statement ? "Renamed" : "Set");
        // Three entries are served, two with the same URL, and two are stored: repeats are removed
        // by URL. The entry without a name is kept.
        EXPECT_EQ(iconSetRow(id)->icons.size(), 2u);
    }

    IconSet bad{.id = ++id, .name = "Bad", .url = server.urlText("/bad.json").toStdString()};
    putRow(IconSetsCompanionExt::toCompanion(bad));
    auto outcome = std::make_shared<Outcome<IconSet>>();
    auto syncing = track(container->notifier(iconSetsActionProvider)->sync(bad), outcome);
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    // The answer is valid JSON but its icon list is empty, which is refused instead of being
    // stored as a set with nothing in it.
    EXPECT_EQ(outcome->error, "Not a valid icon set");
    EXPECT_TRUE(iconSetRow(id)->icons.empty());
}

ClashProvider remoteRuleProvider(std::int64_t id, std::string url)
{
    ClashProvider provider;
    provider.id = id;
    provider.label = "R" + std::to_string(id);
    provider.url = std::move(url);
    // Behaviour and format begin as domain and yaml, so a different answer from the compile shows
    // up as a change in the stored row.
    provider.behavior = RuleProviderBehavior::domain;
    provider.format = RuleProviderFormat::yaml;
    return provider;
}

TEST_F(CoreActionsTest, RuleProviderFilesFollowTheCompileAndEditsMadeDuringTheDownload)
{
    ShellRecorder shell;
    answer("compileRuleSet", {{"result", {{"behavior", "classical"}, {"format", "text"}}}, {"delayMs", 300}});
    useProfiles({}, std::nullopt);
    startCore();
    auto action = container->notifier(clashProvidersActionProvider);

    // A provider whose loaded file exists is not compiled again.
    const ClashProvider ready = remoteRuleProvider(1, "https://r.test/ready");
    // The file the core loads is put in place by hand. prepare then gives the provider back
    // unchanged and calls no compile, which the zero count below confirms.
    touch(runTask(ClashProviderExt::corePath(ready)));
    EXPECT_EQ(runTask(action->prepare(ready), 10s), ready);
    EXPECT_EQ(count("compileRuleSet"), 0u);

    // A classical result is loaded from its source: the stale compiled file goes.
    ClashProvider stale = remoteRuleProvider(2, "https://r.test/stale");
    putRow(ClashProvidersCompanionExt::toCompanion(stale));
    touch(runTask(ClashProviderExt::compiledPath(stale)));
    // The first argument is the value to store and the second the one it replaces. Both are the
    // same here, so this is a plain refresh; the next case passes a different URL.
    const ClashProvider compiled = runTask(action->putProvider(stale, stale), 10s);
    EXPECT_EQ(compiled.behavior, RuleProviderBehavior::classical);
    EXPECT_FALSE(QFile::exists(runTask(ClashProviderExt::compiledPath(stale))));
    ASSERT_TRUE(spinUntil([&] { return providerRow(2) && providerRow(2)->behavior == RuleProviderBehavior::classical; }));

    // A new url: the old url's files go once the new value is stored.
    ClashProvider moved = stale;
    moved.url = "https://r.test/moved";
    touch(runTask(ClashProviderExt::path(stale)));
    // The path of the source file depends on the URL, so the file created for the old address
    // would stay behind unused unless the change removed it.
    runTask(action->putProvider(moved, compiled), 10s);
    ASSERT_TRUE(spinUntil([&] { return providerRow(2) && providerRow(2)->url == moved.url; }));
    EXPECT_FALSE(QFile::exists(runTask(ClashProviderExt::path(stale))));

    // Deleted during its download: nothing is stored and the fresh files go.
    const ClashProvider deleted = remoteRuleProvider(3, "https://r.test/deleted");
    putRow(ClashProvidersCompanionExt::toCompanion(deleted));
    auto outcome = std::make_shared<Outcome<ClashProvider>>();
    auto putting = track(action->putProvider(deleted, deleted), outcome);
    // This is the third compile of the test, after stale and moved. Its answer takes 300 ms, which
    // is the time in which the file is created and the row deleted.
    ASSERT_TRUE(received("compileRuleSet", 3));
    touch(runTask(ClashProviderExt::path(deleted))); // what the core downloads
    editRows("DELETE FROM clash_providers WHERE id = 3");
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->error, "");
    spinFor(100ms);
    // The delete wins over the compile's answer: storing the result must not bring the row back.
    EXPECT_FALSE(providerRow(3).has_value());
    EXPECT_FALSE(QFile::exists(runTask(ClashProviderExt::path(deleted))));
}

TEST_F(CoreActionsTest, TheTimedPassFollowsTheSettingAndIntervalAndSkipsRuleProvidersWhileDisconnected)
{
    ShellRecorder shell;
    LogCapture log;
    answer("compileRuleSet", {{"result", {{"behavior", "domain"}, {"format", "yaml"}}}});
    useProfiles({}, std::nullopt);
    startCore();
    TestHttpServer server;
    server.route("/icons.json", TestHttpResponse::text(200, R"({"icons": [{"url": "https://i.test/a.png"}]})"));
    server.route("/s.js", TestHttpResponse::text(200, "fresh();"));
    const auto hoursAgo = [](int hours) {
        // An hour is 3'600'000 ms. The LL suffix makes the multiplication 64 bits wide, so larger
        // hour counts do not overflow an int.
        return DateTime::fromMillisecondsSinceEpoch(DateTime::now().millisecondsSinceEpoch() - hours * 3'600'000LL);
    };
    const std::string icons = server.urlText("/icons.json").toStdString();
    // With the interval of 24 hours set below, 25 hours ago is due and 23 hours ago is not. Both
    // sets share a URL, so one request for it means that just one of them was fetched.
    putRow(IconSetsCompanionExt::toCompanion(IconSet{.id = 1, .name = "Due", .url = icons, .lastUpdateTime = hoursAgo(25)}));
    putRow(IconSetsCompanionExt::toCompanion(IconSet{.id = 2, .name = "Fresh", .url = icons, .lastUpdateTime = hoursAgo(23)}));
    // Without a last update this set is due in each pass, and its URL has no route. It stands
    // before the script in the pass, so it shows whether a failure stops what comes after it.
    putRow(IconSetsCompanionExt::toCompanion(
        IconSet{.id = 3, .name = "Broken", .url = server.urlText("/missing.json").toStdString()}));
    putRow(ScriptsCompanionExt::toCompanion(
        Script{.id = 1, .label = "S", .lastUpdateTime = hoursAgo(25), .url = server.urlText("/s.js").toStdString()}));
    putRow(ClashProvidersCompanionExt::toCompanion(remoteRuleProvider(1, "https://r.test/rules")));
    const auto paths = [&] {
        std::vector<std::string> out;
        for (const auto &request : server.requests())
            out.push_back(request.path.toStdString());
        return out;
    };
    auto resources = container->notifier(resourcesActionProvider);

    runTask(resources->autoUpdate(), 20s);
    EXPECT_TRUE(server.requests().empty()) << "geo-auto-update is off";

    container->notifier(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        patch.geoAutoUpdate = true;
        patch.geoUpdateInterval = 24;
        return patch;
    });
    container->notifier(coreStatusProvider)->setState(CoreStatus::disconnected);
    runTask(resources->autoUpdate(), 20s);
    // Icon sets come before scripts. The set updated 23 hours ago is missing from the list, and
    // the script is fetched although the set before it failed.
    EXPECT_THAT(paths(), ElementsAre("/icons.json", "/missing.json", "/s.js"));
    EXPECT_EQ(log.linesContaining("auto update Broken: ").size(), 1u);
    EXPECT_EQ(count("compileRuleSet"), 0u) << "no rule provider while the core is not connected";
    // The new times have to be in the database before the next pass starts; otherwise it would
    // find the same rows due again and the list of requests below would be longer.
    ASSERT_TRUE(spinUntil([&] { return iconSetRow(1)->lastUpdateTime > hoursAgo(1) && scriptRow(1)->lastUpdateTime > hoursAgo(1); }));

    container->notifier(coreStatusProvider)->setState(CoreStatus::connected);
    runTask(resources->autoUpdate(), 20s);
    EXPECT_EQ(count("compileRuleSet"), 1u);
    // The second pass adds a single request, for the set that failed and so got no time. The other
    // rows are fresh by now.
    EXPECT_THAT(paths(), ElementsAre("/icons.json", "/missing.json", "/s.js", "/missing.json"));
    EXPECT_TRUE(container->read(updatingKeysProvider).empty());

    // An interval beyond any count of microseconds: nothing that has a last
    // update is due, and the set without one is tried again.
    container->notifier(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        // The interval counts hours, so a value this large cannot be turned into a smaller unit
        // within 64 bits. A product that wrapped round to a negative number would make each row
        // due.
        patch.geoUpdateInterval = std::numeric_limits<std::int64_t>::max();
        return patch;
    });
    runTask(resources->autoUpdate(), 20s);
    EXPECT_THAT(paths(), ElementsAre("/icons.json", "/missing.json", "/s.js", "/missing.json", "/missing.json"));
}

TEST_F(CoreActionsTest, GeoEventsHoldCoreScopeKeysUntilTheyEndOrTheCoreGoes)
{
    ShellRecorder shell;
    auto geo = container->notifier(geoResourceActionProvider);
    auto keys = container->notifier(updatingKeysProvider);
    container->notifier(coreStatusProvider)->setState(CoreStatus::connected);

    // The type is matched whatever its case: both spellings lead to the key ending in GEOSITE. The
    // second start finds it held already and adds no second hold, which is why one stop is enough.
    geo->handleCoreUpdate("GeoSite", true);
    geo->handleCoreUpdate("geosite", true);
    EXPECT_TRUE(keyHeld("geo_resource_GEOSITE"));
    EXPECT_EQ(keys->scopeOf("geo_resource_GEOSITE"), UpdatingScope::core);
    geo->handleCoreUpdate("GeoSite", false);
    EXPECT_FALSE(keyHeld("geo_resource_GEOSITE")) << "one stop ends a repeated start";

    // Written as try and catch because the text is checked too. ADD_FAILURE records a failure
    // without throwing, so the handler below does not swallow it.
    try {
        geo->handleCoreUpdate("GeoData", true);
        ADD_FAILURE() << "an unknown type is refused";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), R"(Invalid argument (value): Invalid geo resource: "geodata")");
    }

    // The core going away forgets the tokens (its keys are dropped with
    // it): the next start event holds the key again.
    geo->handleCoreUpdate("MMDB", true);
    container->notifier(coreStatusProvider)->setState(CoreStatus::disconnected);
    // The test drops the key itself, in place of what the app does when the core goes. If the
    // action still remembered its token, the start that follows would count as a repeat and the
    // key would not be held.
    keys->stopKeys({"geo_resource_MMDB"});
    geo->handleCoreUpdate("mmdb", true);
    EXPECT_TRUE(keyHeld("geo_resource_MMDB"));
    EXPECT_TRUE(shell.notices.empty());
}

} // namespace

#endif
