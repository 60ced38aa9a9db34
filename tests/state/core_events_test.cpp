// The core's events through the core container, profile updates and
// profiles added from links: the stand-in core over the real pipe sends the
// events and answers the checks, the test HTTP server serves subscriptions,
// profiles live in a real SQLite database and files, and timers run on a
// clock the tests step by hand.
#include "providers/core_container.h"

#include "common/text/string_ext.h"
#include "database/profiles_dao.h"
#include "database/proxy_groups_dao.h"
#include "providers/actions/profiles_action.h"
#include "providers/actions/resources_action.h"
#include "providers/route_tracker.h"

#include "core_fixture.h"
#include "shell_recorder.h"
#include "support/log_capture.h"
#include "support/test_http_server.h"

#include <gmock/gmock.h>

#include <limits>

using namespace std::chrono_literals;
using namespace state_testing;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;
using testing_support::TestHttpResponse;
using testing_support::TestHttpServer;

#ifndef _WIN32

namespace {

// Counts the events that reach the listeners after the container.
class EventCounter : public CoreEventListener {
public:
    // Registration lasts as long as the object. As a fixture member it therefore also counts
    // before a test creates its CoreContainer and after that container is gone, which lets cue()
    // work in both phases.
    EventCounter() { coreEventManager().addListener(this); }
    ~EventCounter() override { coreEventManager().removeListener(this); }
    void onDelay(const Delay &) override { ++count; }
    void onLoaded(const std::string &) override { ++count; }
    void onCrash(const std::string &) override { ++count; }
    void onGeoUpdate(const CoreGeoUpdate &) override { ++count; }
    void onRouteChanged(const RouteSnapshot &) override { ++count; }
    void onDialerLoop(const std::string &) override { ++count; }
    // One total over all kinds of event, so tests compare it with an earlier reading or know how
    // many events came before.
    int count = 0;
};

Json event(const std::string &type, Json data) { return {{"type", type}, {"data", std::move(data)}}; }

CoreEvent crashEvent(const std::string &text)
{
    CoreEvent crash;
    crash.type = CoreEventType::crash;
    crash.data = text;
    return crash;
}

// Replaces the id with a fixed one, so tests can work out the file path, the database row and the
// "profile_<id>" key beforehand.
Profile urlProfile(std::int64_t id, std::string label, std::string url)
{
    Profile profile = Profile::normal(std::move(label), std::move(url));
    profile.id = id;
    return profile;
}

QString profileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
}

class CoreEventsTest : public CoreActionsTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, then this class adds its answers to the method table, and
        // writeScript() comes last so that the script it writes includes them. Tests add their own
        // answers before startCore().
        CoreActionsTest::SetUp();
        _methods["validateConfig"] = {{"result", ""}};
        _methods["clearEffect"] = {{"result", ""}};
        _methods["updateConfig"] = {{"result", ""}};
        _methods["getProfileBase"] = {
            {"result", {{"config", {{"port", 1}}}, {"digest", "d"}, {"match-rules", Json::array()}, {"proxies", 1}}}};
        writeScript();
    }
    CoreService::CrashSink crashSink() override { return &CoreService::sendCrashEvent; }

    // The events the core sends when asked to switch the group named `cue`
    // (set before the core starts).
    void onCue(const std::string &cue, Json events)
    {
        // The reply to the switch comes from "result", and the events follow it under "after". One
        // request thus triggers any list of events without a special test command in the protocol.
        _cues[cue] = {{"result", {{"changed", true}}}, {"after", Json::array({{{"events", std::move(events)}}})}};
        // Hands over the whole table collected so far, not just the new cue, so a test can
        // register several cues one after another and they all stay known.
        answer("changeProxy",
               {{"result", {{"changed", true}}}, {"byArgument", {{"name", "group-name"}, {"rules", _cues}}}});
    }
    // Makes the core send the events of `cue` and waits until `count` more
    // events were dispatched.
    void cue(const std::string &cue, int count = 1)
    {
        // Read before the request, because events may arrive before changeProxy returns. With 10
        // events already seen and a count of 10, the wait ends at 20.
        const int before = _seen.count;
        runTask(_controller->changeProxy({cue, "x"}), 10s);
        // A fatal assertion in a helper leaves only the helper: the test records the failure but
        // carries on with its next step.
        ASSERT_TRUE(spinUntil([&] { return _seen.count >= before + count; })) << cue;
    }
    // Sets the status by hand; tests that depend on a connected core call this after startCore().
    void connected() { container->notifier(coreStatusProvider)->setState(CoreStatus::connected); }
    QString profileFile(std::int64_t id) { return runTask(appPath().getProfilePath(id)); }
    // The profile as the state holds it (written to the database after).
    std::optional<Profile> stored(std::int64_t id)
    {
        return ProfilesExt::getProfile(container->read(profilesProvider), id);
    }
    // Reads the row through the DAO, bypassing the state. The row may lag behind a state change,
    // so callers wait for it with spinUntil.
    std::optional<Profile> dbProfile(std::int64_t id) { return runTask(database->profilesDao().get(id).get()); }
    std::shared_ptr<ProfilesAction> profiles() { return container->notifier(profilesActionProvider); }

    // Cues registered so far, keyed by group name; the source of each script that onCue() writes.
    Json _cues = Json::object();
    EventCounter _seen;
};

// ---------------------------------------------------------------- the container

TEST_F(CoreEventsTest, DelayEventsReachTheMapAndRefreshTheGroupsOnceFiveSecondsAfterTheLast)
{
    ShellRecorder shell;
    Json delays = Json::array();
    // Ten results with the values 0 to 9 under the names P0 to P9, so P7 must later read 7.
    for (int i = 0; i < 10; ++i)
        delays.push_back(event("delay", {{"name", std::string("P").append(std::to_string(i))}, {"url", "https://t.test/"}, {"value", i}}));
    onCue("delays", delays);
    useProfiles({}, std::nullopt);
    startCore();
    // Held by pointer so that the test can end the container half way while the core and the
    // provider container live on.
    auto owner = std::make_unique<CoreContainer>(*container);
    // Forgets the requests from start-up, so the counts below start at zero.
    clearFrames();

    cue("delays", 10);
    clock.advance(300ms);
    EXPECT_EQ(resultsFor("https://t.test/"), 10u);
    EXPECT_EQ(delayOf("https://t.test/", "P7"), std::optional<std::int64_t>(7));

    // The clock stood at 300 ms after the events, so this brings it to 4900 ms. The next step of
    // 100 ms reaches 5 s, and 600 ms more let the debounced request go out.
    clock.advance(4600ms);
    // The clock is stepped by hand but the pipe runs in real time. Without this pause a request
    // sent too early might not have arrived yet, and the zero count would prove nothing.
    spinFor(50ms);
    EXPECT_EQ(count("getProxies"), 0u) << "5 s after the last result, not before";
    clock.advance(100ms);
    clock.advance(600ms); // the refresh's own debounce
    EXPECT_TRUE(received("getProxies"));
    clock.advance(10s);
    spinFor(100ms);
    EXPECT_EQ(count("getProxies"), 1u);

    // After the container ends, events are decoded but reach no one, and its
    // pending refresh never runs.
    cue("delays", 10);
    // The events just cued have started a new 5 s wait. Ending the container now must cancel it,
    // otherwise the 10 s step below would send a second getProxies.
    owner.reset();
    clock.advance(10s);
    spinFor(100ms);
    EXPECT_EQ(count("getProxies"), 1u);
    // The cue still completes, because the fixture's own counter is registered separately from the
    // container that ended.
    cue("delays", 10);
    clock.advance(10s);
    spinFor(100ms);
    EXPECT_EQ(count("getProxies"), 1u);
}

TEST_F(CoreEventsTest, ALoadedProviderIsReadAgainOnceKnownAndTheGroupsRefreshOnce)
{
    ShellRecorder shell;
    const Json provider = {{"name", "Sub"},  {"type", "Proxy"},          {"vehicle-type", "HTTP"},
                           {"count", 42},    {"update-at", "2024-01-02T03:04:05Z"}};
    // The answers are used in order: the first question gets the provider, the second gets null,
    // as for a provider the core doesn't know.
    answer("getExternalProvider", Json::array({{{"result", provider}}, {{"result", nullptr}}}));
    onCue("loaded", Json::array({event("loaded", "Sub")}));
    onCue("gone", Json::array({event("loaded", "Gone")}));
    useProfiles({}, std::nullopt);
    startCore();
    ExternalProvider before = ExternalProvider::fromJson(provider);
    // The state starts with 1 and the core answers 42, so the changed count shows that the
    // provider was really read again.
    before.count = 1;
    container->notifier(providersProvider)->setState({before});
    CoreContainer owner(*container);
    clearFrames();

    cue("loaded");
    ASSERT_TRUE(spinUntil([&] { return container->read(providersProvider).front().count == 42; }));
    cue("gone");
    ASSERT_TRUE(received("getExternalProvider", 2));
    // The second request has arrived, but its null answer still has to travel back; the pause
    // gives a wrong change time to show.
    spinFor(50ms);
    ASSERT_EQ(container->read(providersProvider).size(), 1u) << "an unknown provider changes nothing";
    EXPECT_EQ(container->read(providersProvider).front().name, "Sub");

    // The clock did not move between the two loaded events, so both fall into the same 5 s wait.
    // The further 600 ms cover the debounce of the refresh.
    clock.advance(5s);
    clock.advance(600ms);
    EXPECT_TRUE(received("getProxies"));
    clock.advance(10s);
    spinFor(100ms);
    EXPECT_EQ(count("getProxies"), 1u) << "one refresh for both";
}

TEST_F(CoreEventsTest, DialerLoopsGeoUpdatesAndRouteSnapshotsReachTheirTargets)
{
    ShellRecorder shell;
    onCue("loop", Json::array({event("dialerLoop", "Relay")}));
    onCue("geo", Json::array({event("geoUpdate", {{"type", "GeoSite"}, {"updating", true}})}));
    onCue("geoEnd", Json::array({event("geoUpdate", {{"type", "GeoSite"}, {"updating", false}})}));
    onCue("route", Json::array({event("routeChanged", {{"core-epoch", 3}, {"picks-version", 9}, {"picks", {{"G", "A"}}}})}));
    useProfiles({}, std::nullopt);
    startCore();
    connected();
    auto owner = std::make_unique<CoreContainer>(*container);

    // At most one notice per 3 s: events at 0 s, 1 s and 4 s give two.
    cue("loop");
    // The event at 1 s lies within 3 s of the first notice and is dropped. The one at 4 s lies
    // outside it and makes the second notice.
    clock.advance(1s);
    cue("loop");
    clock.advance(3s);
    cue("loop");
    ASSERT_EQ(shell.notices.size(), 2u);
    EXPECT_EQ(shell.notices[0].text, currentAppLocalizations().dialerProxyLoopStopped("Relay").toStdString());
    EXPECT_EQ(shell.notices[0].level, MessageLevel::error);
    // The window is the app's, not one container's.
    owner.reset();
    owner = std::make_unique<CoreContainer>(*container);
    // Now at 5 s, only 1 s after the last notice. A window kept by the container would have
    // started afresh with the new one and let a third notice through.
    clock.advance(1s);
    cue("loop");
    EXPECT_EQ(shell.notices.size(), 2u);

    cue("geo");
    // The event says "GeoSite" while the key ends in upper case. An event with updating set to
    // true takes the key, one with false releases it.
    EXPECT_TRUE(keyHeld("geo_resource_GEOSITE"));
    cue("geoEnd");
    EXPECT_FALSE(keyHeld("geo_resource_GEOSITE"));

    cue("route");
    const RouteState route = container->read(routeTrackerProvider);
    EXPECT_EQ(route.coreEpoch, 3);
    EXPECT_EQ(route.picksVersion, 9);
    EXPECT_EQ(route.picks.at("G"), "A");
    EXPECT_TRUE(route.synced);
}

TEST_F(CoreEventsTest, ACrashOfAConnectedCoreDisconnectsAndShowsItsTextOnlyInFront)
{
    ShellRecorder shell;
    onCue("die", Json::array());
    // Replaces the empty event list with an instruction to crash. The script already written holds
    // the old entry, so the answer has to be set again afterwards.
    _cues["die"]["after"] = Json::array({{{"crash", true}}});
    answer("changeProxy", {{"result", {{"changed", true}}}, {"byArgument", {{"name", "group-name"}, {"rules", _cues}}}});
    useProfiles({}, std::nullopt);
    startCore();
    bool foreground = true;
    // The callback reads the local variable by reference, so the test moves the app to the
    // background later just by changing it.
    CoreContainer owner(*container, coreEventManager(), {.isForeground = [&] { return foreground; }});

    // Not connected: a crash changes nothing.
    container->notifier(coreStatusProvider)->setState(CoreStatus::connecting);
    coreEventManager().sendEvent(crashEvent("early"));
    // Waiting for the counter shows that the event was dispatched; only then does an unchanged
    // status mean that the crash was ignored.
    ASSERT_TRUE(spinUntil([&] { return _seen.count == 1; }));
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connecting);
    EXPECT_TRUE(shell.notices.empty());

    connected();
    std::vector<CoreStatus> statuses;
    // Subscribed after the status became connected, so the list holds just the changes that the
    // crash causes.
    auto subscription = container->listen(coreStatusProvider,
                                          [&](const CoreStatus *, const CoreStatus &next) { statuses.push_back(next); });
    // The stand-in dies while answering.
    try {
        // The process dies around its reply, so the call may return or throw. Both are accepted
        // here, since the test is about the crash event.
        runTask(_controller->changeProxy({"die", "x"}), 10s);
    } catch (...) {
    }
    // The early crash was the first event counted, so this one is the second.
    ASSERT_TRUE(spinUntil([&] { return _seen.count >= 2; }));
    // Leaves time for a repeated report of the same death. The exact comparisons below would then
    // fail on a second status change or notice.
    spinFor(200ms);
    EXPECT_EQ(statuses, std::vector<CoreStatus>{CoreStatus::disconnected});
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0].level, MessageLevel::error);
    EXPECT_FALSE(shell.notices[0].text.empty());

    // In the background the status still follows, without a notice.
    connected();
    foreground = false;
    coreEventManager().sendEvent(crashEvent("core done"));
    ASSERT_TRUE(spinUntil([&] { return container->read(coreStatusProvider) == CoreStatus::disconnected; }));
    EXPECT_EQ(shell.notices.size(), 1u);
}

TEST_F(CoreEventsTest, SettingsChangesReachTheCoreOnceEach)
{
    ShellRecorder shell;
    useProfiles({customProfile(1, "One"), customProfile(2, "Two")}, 1);
    startCore();
    connected();
    // A profile is applied before the container exists, and its requests are cleared below, so the
    // counts contain just what the later changes cause.
    runTask(setup()->applyProfile(false), 20s);
    CoreContainer owner(*container);
    clearFrames();

    // A burst of live changes: one update call.
    for (int port : {7891, 7892, 7893}) {
        // The three changes come 100 ms apart, less than the 600 ms debounce, so they must end in
        // a single request after the last one.
        container->notifier(patchClashConfigProvider)->update([port](PatchClashConfig patch) {
            patch.mixedPort = port;
            return patch;
        });
        clock.advance(100ms);
    }
    clock.advance(600ms);
    EXPECT_TRUE(received("updateConfig"));
    spinFor(100ms);
    EXPECT_EQ(count("updateConfig"), 1u);
    EXPECT_EQ(count("setupConfig"), 0u) << "a live field re-applies nothing";

    // A setup field: one re-application.
    container->notifier(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        // Flips the value instead of setting it, so this is a real change whatever the default is.
        patch.dns.enable = !patch.dns.enable;
        return patch;
    });
    clock.advance(600ms);
    EXPECT_TRUE(received("setupConfig"));
    spinFor(100ms);
    EXPECT_EQ(count("setupConfig"), 1u);
    EXPECT_EQ(count("updateConfig"), 1u);

    // A new current profile: one full setup after the next frame; the same
    // value again: none.
    clearFrames();
    // Two assignments of the same value before the frame: the second is no change and must not add
    // a setup.
    container->notifier(currentProfileIdProvider)->setState(2);
    container->notifier(currentProfileIdProvider)->setState(2);
    spinFor(50ms);
    EXPECT_EQ(count("setupConfig"), 0u) << "waits for the frame";
    // A step of zero still runs what is due now, here the work that was put off to the next frame.
    clock.advance(0ms);
    EXPECT_TRUE(received("setupConfig"));
    // Enough clock time for any debounced second setup to come out, followed by real time for it
    // to cross the pipe.
    clock.advance(1s);
    spinFor(200ms);
    EXPECT_EQ(count("setupConfig"), 1u);
}

// ---------------------------------------------------------------- profile updates

TEST_F(CoreEventsTest, AnUpdateTakesLabelFiguresAndDateFromTheDownload)
{
    ShellRecorder shell;
    TestHttpServer server;
    // One route serves a file name and traffic figures in its headers, the other just the body, so
    // the cases can tell served values from defaults.
    server.route("/named", TestHttpResponse::text(200, "proxies: []\n")
                               .withHeader("content-disposition", "attachment; filename=\"Served\"")
                               .withHeader("subscription-userinfo", "upload=1; download=2; total=30; expire=40"));
    server.route("/plain", TestHttpResponse::text(200, "proxies: []\n"));
    useProfiles({}, std::nullopt);
    startCore();

    struct Case {
        const char *label;
        const char *path;
        const char *wantLabel;
        std::int64_t wantTotal;
    };
    const Case cases[] = {
        {"  ", "/named", "Served", 30},     // a blank label takes the served file name
        {"Mine", "/named", "Mine", 30},     // a label of its own stays
        {"Own", "/plain", "Own", 0},        // no figures: all zero
    };
    std::int64_t id = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + std::string(" ") + c.label);
        // The id is raised before use, so the three cases run with 11, 12 and 13 and share no
        // file, key or state entry.
        const Profile profile = urlProfile(++id, c.label, server.urlText(c.path).toStdString());
        // These profiles are not in the state beforehand, yet they are stored afterwards. The call
        // passes true for that; the test below leaves it out, and there a missing profile stays
        // out.
        runTask(profiles()->updateProfile(profile, true), 20s);
        const std::optional<Profile> now = stored(id);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->label, c.wantLabel);
        ASSERT_TRUE(now->subscriptionInfo);
        EXPECT_EQ(now->subscriptionInfo->total, c.wantTotal);
        EXPECT_TRUE(now->lastUpdateDate.has_value());
        EXPECT_EQ(profileText(profileFile(id)), "proxies: []\n");
        // The key marks an update in progress and must be free again once the update has ended.
        EXPECT_FALSE(keyHeld("profile_" + std::to_string(id)));
    }
}

TEST_F(CoreEventsTest, ADownloadIsDroppedWhenItsProfileWasDeletedOrGotAnotherUrlMeanwhile)
{
    ShellRecorder shell;
    TestHttpServer server;
    TestHttpResponse slow = TestHttpResponse::text(200, "proxies: [new]\n")
                                .withHeader("subscription-userinfo", "upload=1; download=2; total=3; expire=4");
    // Keeps the reply back long enough for the test to change the profile while the download is
    // under way.
    slow.delay = 300ms;
    server.route("/slow", slow);
    const std::string url = server.urlText("/slow").toStdString();
    Profile deleted = urlProfile(1, "", url);
    Profile moved = urlProfile(2, "", url);
    useProfiles({deleted, moved}, 2);
    startCore();

    // Deleted while downloading: it stays deleted and the file goes again.
    auto outcome = std::make_shared<Outcome<bool>>();
    // The coroutine takes its objects as parameters and captures nothing. The lambda is a
    // temporary that is gone after this statement, while the parameters are kept in the coroutine
    // frame until it ends.
    auto first = track([](std::shared_ptr<ProfilesAction> action, Profile profile) -> QCoro::Task<bool> {
        co_await action->updateProfile(profile);
        co_return true;
    }(profiles(), deleted), outcome);
    // Once the server has the request, the download has really begun, so the deletion falls
    // between request and reply.
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
    runTask(container->notifier(profilesProvider)->del(1));
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->error, "");
    EXPECT_FALSE(stored(1));
    EXPECT_FALSE(QFile::exists(profileFile(1)));
    EXPECT_TRUE(received("clearEffect"));

    // Another URL meanwhile: nothing of the download is merged, the file is
    // left alone and nothing is re-applied, although it is current.
    QDir().mkpath(QFileInfo(profileFile(2)).absolutePath());
    {
        // The inner block closes the file, which writes its buffer to disk before the update
        // starts.
        QFile file(profileFile(2));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("proxies: [old]\n");
    }
    outcome = std::make_shared<Outcome<bool>>();
    auto second = track([](std::shared_ptr<ProfilesAction> action, Profile profile) -> QCoro::Task<bool> {
        co_await action->updateProfile(profile);
        co_return true;
    }(profiles(), moved), outcome);
    // Two requests in total: one from the deleted profile and this one.
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 2; }));
    Profile edited = moved;
    edited.url = server.urlText("/elsewhere").toStdString();
    // Same id, different URL: the update finds its profile but must see that the download no
    // longer belongs to it.
    container->notifier(profilesProvider)->put(edited);
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->error, "");
    spinFor(100ms);
    const std::optional<Profile> now = stored(2);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->url, edited.url);
    EXPECT_FALSE(now->lastUpdateDate.has_value());
    // The served total is 3. Having no figures passes as well as having others; what must not
    // appear is the value from this download.
    EXPECT_FALSE(now->subscriptionInfo.has_value() && now->subscriptionInfo->total == 3);
    EXPECT_EQ(profileText(profileFile(2)), "proxies: [old]\n");
    // The clock has not been stepped, so a re-application, had one been requested, would still be
    // waiting here.
    EXPECT_FALSE(container->read(debouncerProvider)->isPending("FunctionTag.applyProfile"));
}

TEST_F(CoreEventsTest, UpdatesReapplyTheCurrentProfileOnceOrACustomProfileThatUsesThem)
{
    ShellRecorder shell;
    TestHttpServer server;
    server.route("/sub", TestHttpResponse::text(200, "proxies: []\n"));
    const std::string url = server.urlText("/sub").toStdString();
    useProfiles({urlProfile(1, "Sub", url), urlProfile(2, "Other", url), customProfile(3, "Mine")}, 1);
    startCore();
    connected();

    // Two updates of the current profile within 600 ms: one application.
    runTask(profiles()->updateProfile(urlProfile(1, "Sub", url)), 20s);
    // The second update comes at 300 ms and starts the wait again. At 899 ms nothing has gone out,
    // at 900 ms one application has; a wait counted from the first update would have ended at 600
    // ms.
    clock.advance(300ms);
    runTask(profiles()->updateProfile(urlProfile(1, "Sub", url)), 20s);
    clock.advance(599ms);
    spinFor(100ms);
    EXPECT_EQ(count("setupConfig"), 0u);
    clock.advance(1ms);
    EXPECT_TRUE(received("setupConfig"));
    clock.advance(2s);
    spinFor(200ms);
    EXPECT_EQ(count("setupConfig"), 1u);

    // A custom current profile whose group uses "Sub": forced re-application
    // (the build is unchanged, so only force hands it over).
    container->notifier(profilesProvider)->put(customProfile(3, "Mine"));
    // The state reaches the database with a delay, so the test waits for the profile's row before
    // it adds a group that names its id.
    ASSERT_TRUE(spinUntil([&] { return dbProfile(3).has_value(); }));
    ProxyGroup group;
    group.profileId = 3;
    group.id = 30;
    group.name = "G";
    // The group refers to the subscription by its label, which is how an update of profile 1
    // concerns profile 3.
    group.use = std::vector<std::string>{"Sub"};
    putRow(ProxyGroupsCompanionExt::toCompanion(group));
    container->notifier(currentProfileIdProvider)->setState(3);
    ASSERT_TRUE(runTask(setup()->applyProfile(false), 20s));
    // Taken after the custom profile was applied, so the checks below measure one more setup and
    // not a fixed total.
    const std::size_t applied = count("setupConfig");
    runTask(profiles()->updateProfile(urlProfile(1, "Sub", url)), 20s);
    clock.advance(600ms);
    EXPECT_TRUE(received("setupConfig", applied + 1));
    // A profile that no group uses re-applies nothing.
    runTask(profiles()->updateProfile(urlProfile(2, "Other", url)), 20s);
    clock.advance(2s);
    spinFor(200ms);
    EXPECT_EQ(count("setupConfig"), applied + 1);
}

TEST_F(CoreEventsTest, TheTimedPassUpdatesOnlyDueUrlProfilesAndGoesOnAfterAFailure)
{
    ShellRecorder shell;
    LogCapture log;
    TestHttpServer server;
    server.route("/ok", TestHttpResponse::text(200, "proxies: []\n"));
    server.route("/fails", TestHttpResponse::text(500, "no"));
    // The query part tells the profiles apart in the server's request list, although they share
    // the route "/ok".
    Profile off = urlProfile(1, "Off", server.urlText("/ok?off").toStdString());
    off.autoUpdate = false;
    Profile recent = urlProfile(2, "Recent", server.urlText("/ok?recent").toStdString());
    // Microseconds divided by 1000 give milliseconds; 3'600'000 of them are one hour, too recent
    // to be due. The 90'000'000 further down are 25 hours, which is due.
    recent.lastUpdateDate = DateTime::fromMillisecondsSinceEpoch(DateTime::now().microsecondsSinceEpoch / 1000 - 3'600'000);
    // Has no last update date, and the pass treats that as due.
    Profile failing = urlProfile(3, "Failing", server.urlText("/fails").toStdString());
    Profile due = urlProfile(4, "Due", server.urlText("/ok?due").toStdString());
    due.lastUpdateDate = DateTime::fromMillisecondsSinceEpoch(DateTime::now().microsecondsSinceEpoch / 1000 - 90'000'000);
    Profile custom = customProfile(5, "Custom");
    // The longest interval that the database still reads: never due.
    Profile longest = urlProfile(6, "Longest", server.urlText("/ok?longest").toStdString());
    longest.lastUpdateDate = recent.lastUpdateDate;
    // Dividing and multiplying by 1000 rounds down to whole milliseconds,
    // 9'223'372'036'854'775'000 microseconds. Adding this to a present-day date overflows 64 bits,
    // and a wrapped sum would make the profile look due.
    longest.autoUpdateDuration = std::chrono::microseconds(std::numeric_limits<std::int64_t>::max() / 1'000 * 1'000);
    useProfiles({off, recent, failing, due, custom, longest}, 5);
    startCore();

    runTask(profiles()->autoUpdateProfiles(), 30s);
    std::vector<std::string> asked;
    for (const auto &request : server.requests())
        asked.push_back(request.target.toStdString());
    // The order counts too: the failing profile comes first, so the request for "/ok?due" shows
    // that the pass went on after the error.
    EXPECT_THAT(asked, ::testing::ElementsAre("/fails", "/ok?due"));
    EXPECT_TRUE(stored(4)->lastUpdateDate > due.lastUpdateDate);
    EXPECT_EQ(log.linesContaining("getFileResponseForUrl error").size(), 1u);
}

TEST_F(CoreEventsTest, DeletingTheOnlyProfileClearsTheCurrentIdAndSwitchesTheVpnOff)
{
    ShellRecorder shell;
    useProfiles({customProfile(1, "A"), customProfile(2, "B")}, 1);
    startCore();
    connected();
    runTask(setup()->setRunning(true), 20s);
    ASSERT_TRUE(running());

    // The current profile is 1, so this deletion must touch neither the current id nor the running
    // state.
    runTask(profiles()->deleteProfile(2), 20s);
    EXPECT_EQ(container->read(currentProfileIdProvider), std::optional<std::int64_t>(1));
    EXPECT_TRUE(running()) << "a non-current profile leaves both alone";

    runTask(profiles()->deleteProfile(1), 20s);
    EXPECT_EQ(container->read(currentProfileIdProvider), std::nullopt);
    EXPECT_FALSE(running());
    EXPECT_TRUE(container->read(profilesProvider).empty());
    // One clean-up request for each of the two deletions, whether the profile was current or not.
    EXPECT_EQ(count("clearEffect"), 2u);
}

// ---------------------------------------------------------------- links

TEST_F(CoreEventsTest, ShareLinksBecomeAValidatedFileProfileWithUniqueNames)
{
    // A share link needs a known scheme in any letter case, something after "://" and no line
    // break. An https address is a subscription, not a share link.
    for (const auto &[text, share] : std::vector<std::pair<const char *, bool>>{
             {"vmess://abc", true}, {"VMESS://abc", true}, {"hy2+realm://x", true}, {"https://sub.test/a", false},
             {"vmess://", false}, {"://abc", false}, {"vmess://a\nb", false}, {"gopher://x", false}})
        EXPECT_EQ(StringExtension::isShareLink(QString::fromUtf8(text)), share) << text;

    ShellRecorder shell;
    // The first call yields five proxies and the second an empty list. "DIRECT" and the repeated
    // "A" can't be kept as they are, so they are expected as "DIRECT-01" and "A-01".
    answer("decodeShareLinks",
           Json::array({{{"result", Json::array({Json::array({{{"name", "DIRECT"}, {"type", "vmess"}, {"server", "a"}},
                                                              {{"name", "A"}, {"type", "vmess"}, {"server", "b"}},
                                                              {{"name", "A"}, {"type", "vmess"}, {"server", "c"}},
                                                              {{"name", " "}, {"type", "ss"}, {"server", "1.2.3.4"}},
                                                              {{"name", "-3"}, {"type", "trojan"}}})})}},
                        {{"result", Json::array({Json::array()})}}}));
    useProfiles({customProfile(9, "Current")}, 9);
    startCore();

    runTask(profiles()->addProfileFromLink("vmess://first"), 20s);
    const std::vector<Profile> list = container->read(profilesProvider);
    ASSERT_EQ(list.size(), 2u);
    // Picks the profile that isn't the existing one with id 9, so the test doesn't depend on the
    // order of the list.
    const Profile &added = list.front().id == 9 ? list.back() : list.front();
    EXPECT_EQ(added.type, ProfileType::file);
    // The label is built from the first proxy's final name and the total count, so it shows the
    // changed name and not "DIRECT".
    EXPECT_EQ(added.label, "DIRECT-01 and others (5 proxies)");
    EXPECT_EQ(container->read(currentProfileIdProvider), std::optional<std::int64_t>(9)) << "the current one stays";
    EXPECT_EQ(container->read(currentPageLabelProvider), PageLabel::profiles);
    const QString text = profileText(profileFile(added.id));
    for (const char *name : {"DIRECT-01", "A-01", "1.2.3.4", "trojan"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name << "\n" << text.toStdString();
    EXPECT_EQ(count("validateConfig"), 1u);

    // Nothing readable: the user is told and nothing is stored.
    runTask(profiles()->addProfileFromLink("trojan://nothing"), 20s);
    EXPECT_EQ(container->read(profilesProvider).size(), 2u);
    ASSERT_FALSE(shell.messages.empty());
    EXPECT_EQ(shell.messages.back().text, "No proxy could be read from the links");
}

TEST_F(CoreEventsTest, AnAgeEncryptedSubscriptionAsksForItsKeyOnceAndStoresItProtected)
{
    ShellRecorder shell;
    LogCapture log;
    TestHttpServer server;
    server.route("/age", TestHttpResponse::text(200, "-----BEGIN AGE ENCRYPTED FILE-----\nxyz\n"));
    server.route("/plain", TestHttpResponse::text(200, "proxies: []\n"));
    answer("decryptConfig", {{"result", "proxies: []\n"}});
    useProfiles({}, std::nullopt);
    startCore();
    std::vector<bool> busy;
    auto subscription = container->listen(loadingProvider(LoadingTag::profiles),
                                          [&](const bool *, const bool &next) { busy.push_back(next); });
    bool busyWhileAsked = false;
    // Runs at the moment the shell is called, so it catches the busy flag while the prompt is
    // open; a look after the task had ended would come too late.
    shell.behaviour = [&](const std::string &call) -> QCoro::Task<void> {
        if (call == "dialogs.ageSecretKey")
            busyWhileAsked = container->read(loadingProvider(LoadingTag::profiles));
        co_return;
    };

    // Cancelled: the user reads why, nothing is stored.
    runTask(profiles()->addProfileFromLink(server.urlText("/age").toStdString()), 20s);
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "dialogs.ageSecretKey"), 1);
    EXPECT_TRUE(busyWhileAsked) << "the busy flag stays on through the prompt";
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, currentAppLocalizations().ageSecretKeyRequiredTip().toStdString());
    EXPECT_TRUE(container->read(profilesProvider).empty());

    // Given: stored with the profile, protected, and never logged.
    const std::string key = "AGE-SECRET-KEY-1QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ";
    // The spaces around the key must be removed: the comparisons below expect the bare key.
    shell.ageSecretKeyAnswer = "  " + key + "  ";
    runTask(profiles()->addProfileFromLink(server.urlText("/age").toStdString()), 20s);
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "dialogs.ageSecretKey"), 2);
    const std::vector<Profile> list = container->read(profilesProvider);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ageSecretKey, key);
    // Nothing was current before, so the new profile becomes current, unlike in the share link
    // test, where profile 9 stays.
    EXPECT_EQ(container->read(currentProfileIdProvider), std::optional<std::int64_t>(list[0].id));
    ASSERT_TRUE(spinUntil([&] { return dbProfile(list[0].id).has_value(); }));
    EXPECT_EQ(dbProfile(list[0].id)->ageSecretKey, key);
    bool clearInTable = false;
    runTask([](Database *db, std::string key, bool *found) -> QCoro::Task<void> {
        // Queries the table directly, because the DAO gives back the readable key, as the check
        // above shows. The wildcards find the key anywhere in the column, so a prefix or suffix
        // around it would not hide it.
        auto look = [key, found](SqliteConnection &connection) {
            *found = !connection.query("SELECT id FROM profiles WHERE age_secret_key LIKE ?", {"%" + key + "%"}).empty();
        };
        co_await db->run(std::move(look));
    }(database.get(), key, &clearInTable));
    EXPECT_FALSE(clearInTable) << "stored protected";
    // Looks for the prefix of the key and not the whole of it, so a shortened key in a log line
    // fails as well.
    for (const std::string &line : log.lines())
        EXPECT_EQ(line.find("AGE-SECRET-KEY"), std::string::npos) << line;

    // A plain subscription asks nothing.
    runTask(profiles()->addProfileFromLink(server.urlText("/plain").toStdString()), 20s);
    // Still 2, the number from the two encrypted downloads: the plain one added no prompt.
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "dialogs.ageSecretKey"), 2);
    EXPECT_EQ(container->read(profilesProvider).size(), 2u);
}

} // namespace

#endif
