// The location permission behind the Wi-Fi suspension, against a scripted
// Wi-Fi name plug-in.
#include "providers/location_permissions.h"

#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/shell_services.h"

#include "support/log_capture.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <deque>

using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// Answers checks with `checkAnswer` and requests from a queue (or with a
// channel failure); a request can be held open until released.
class ScriptedWifi : public WifiSsidService {
public:
    QCoro::Task<WifiSsidPermission> checkPermission() override
    {
        // Counted before the failure is thrown, so a failed check still adds to the total.
        ++checks;
        if (checkFails)
            throw PlatformChannelException("no plug-in");
        co_return checkAnswer;
    }
    QCoro::Task<WifiSsidPermission> requestPermission() override
    {
        // Counted before the failure or the wait, so the total includes requests that throw and
        // one that is still held open.
        ++requests;
        if (requestFails)
            throw PlatformChannelException("channel closed");
        if (hold) {
            // The coroutine waits on its own copy. Completing `released` from the test wakes it,
            // so the copy shares its state with the member.
            Completion release = released;
            co_await release.wait();
        }
        co_return requestAnswer;
    }

    WifiSsidPermission checkAnswer = WifiSsidPermission::denied;
    WifiSsidPermission requestAnswer = WifiSsidPermission::denied;
    bool checkFails = false;
    bool requestFails = false;
    bool hold = false;
    Completion released;
    int checks = 0;
    int requests = 0;
};

class LocationPermissionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service slot is global and outlives the fixture. TearDown puts the old pointer back,
        // or the slot would keep pointing at a destroyed `wifi`.
        _previous = shellServices().wifiSsid;
        shellServices().wifiSsid = &wifi;
    }
    void TearDown() override { shellServices().wifiSsid = _previous; }

    std::shared_ptr<LocationPermissions> permissions() { return container.notifier(locationPermissionsProvider); }
    WifiSsidPermission permission() { return container.read(locationPermissionsProvider); }
    void refresh() { runTask(permissions()->refresh()); }
    void exclude(std::vector<std::string> names) { container.notifier(excludeSSIDsProvider)->setState(std::move(names)); }

    ScriptedWifi wifi;
    // Declared before the container, which is built with this clock. Members are destroyed in
    // reverse order, so the clock also outlasts it.
    ManualClock clock;
    state::ProviderContainer container{{}, clock};
    WifiSsidService *_previous = nullptr;
};

TEST_F(LocationPermissionsTest, OneAutomaticRequestWhileNetworksAreExcluded)
{
    refresh();
    EXPECT_EQ(wifi.requests, 0) << "no excluded networks: never asked";

    exclude({"Cafe"});
    refresh();
    refresh();
    EXPECT_EQ(wifi.requests, 1) << "asked once while the list stays";
    // Each refresh checks once, with or without excluded networks: one before the list was set and
    // two after it make 3.
    EXPECT_EQ(wifi.checks, 3);

    // Emptying the list (seen by a refresh) allows one more.
    exclude({});
    refresh();
    exclude({"Cafe"});
    refresh();
    EXPECT_EQ(wifi.requests, 2);

    // Granted: asked no more, and the state says so.
    wifi.checkAnswer = WifiSsidPermission::granted;
    // The refresh with an empty list allows an automatic request again. The count staying at 2 is
    // therefore due to the grant, not to the limit of one request per list.
    exclude({});
    refresh();
    exclude({"Cafe"});
    refresh();
    EXPECT_EQ(wifi.requests, 2);
    EXPECT_EQ(permission(), WifiSsidPermission::granted);
}

TEST_F(LocationPermissionsTest, PermanentlyDeniedGivesWayOnlyToGranted)
{
    wifi.checkAnswer = WifiSsidPermission::permanentlyDenied;
    refresh();
    EXPECT_EQ(permission(), WifiSsidPermission::permanentlyDenied);
    // A later plain denial must not overwrite the stored permanent one, so the state read below
    // differs from the latest check answer.
    wifi.checkAnswer = WifiSsidPermission::denied;
    refresh();
    EXPECT_EQ(permission(), WifiSsidPermission::permanentlyDenied);

    // With excluded networks a permanent denial never asks.
    exclude({"Cafe"});
    wifi.checkAnswer = WifiSsidPermission::permanentlyDenied;
    refresh();
    EXPECT_EQ(wifi.requests, 0);

    wifi.checkAnswer = WifiSsidPermission::granted;
    refresh();
    EXPECT_EQ(permission(), WifiSsidPermission::granted);
    EXPECT_EQ(wifi.requests, 0);
}

TEST_F(LocationPermissionsTest, FailuresAreLoggedAndSafeModeAsksNothing)
{
    LogCapture log;
    // With a network excluded and a default answer of denied, a refresh has reason to ask. Zero
    // requests below then shows that the failed check stopped it.
    exclude({"Cafe"});
    wifi.checkFails = true;
    refresh();
    EXPECT_EQ(log.linesContaining("checkPermission error no plug-in").size(), 1u);
    EXPECT_EQ(wifi.requests, 0);

    // A channel failure of the request leaves the automatic request to come.
    wifi.checkFails = false;
    wifi.requestFails = true;
    refresh();
    EXPECT_EQ(log.linesContaining("requestPermission error channel closed").size(), 1u);
    EXPECT_FALSE(permissions()->autoRequested());
    wifi.requestFails = false;
    refresh();
    // The request that threw counts as the first and the retry as the second. Only the retry,
    // which got an answer, sets `autoRequested`.
    EXPECT_EQ(wifi.requests, 2);
    EXPECT_TRUE(permissions()->autoRequested());

    ManualClock safeClock;
    // A second container carries the overrides but reaches the same scripted plug-in through the
    // global slot, so `wifi.checks` would show a call from it. The excluded network rules out an
    // empty list as the reason for silence.
    state::ProviderContainer safe(std::vector<state::Override>{safeModeProvider.overrideWithValue(true),
                                                               excludeSSIDsProvider.overrideWithValue(
                                                                   std::vector<std::string>{"Cafe"})},
                                  safeClock);
    const int checks = wifi.checks;
    runTask(safe.notifier(locationPermissionsProvider)->refresh());
    EXPECT_EQ(wifi.checks, checks) << "safe mode asks nothing";
}

TEST_F(LocationPermissionsTest, OverlappingRequestsMakeOne)
{
    wifi.hold = true;
    wifi.requestAnswer = WifiSsidPermission::granted;
    // The outer optional tells whether the call has finished, the inner one is its answer. A plain
    // optional could not tell a pending call from one that ended with none.
    std::optional<std::optional<WifiSsidPermission>> first;
    // The lambda takes parameters instead of captures because the closure is a temporary that is
    // gone after this statement, while the coroutine is still suspended. Parameters are kept in
    // the coroutine's own frame.
    auto running = [](std::shared_ptr<LocationPermissions> p,
                      std::optional<std::optional<WifiSsidPermission>> *out) -> QCoro::Task<void> {
        out->emplace(co_await p->request());
    }(permissions(), &first);
    // Made while the first request is held, this call returns none without waiting for it.
    // Releasing the first one earlier would leave no overlap to test.
    EXPECT_EQ(runTask(permissions()->request()), std::nullopt);
    wifi.released.complete();
    ASSERT_TRUE(spinUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, std::optional<WifiSsidPermission>(WifiSsidPermission::granted));
    EXPECT_EQ(wifi.requests, 1);
    EXPECT_EQ(permission(), WifiSsidPermission::granted);
}

} // namespace
