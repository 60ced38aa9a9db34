/*
 * Follows the Wi-Fi name from the native channel to the provider that holds it. One test sends
 * channel answers through WifiSsidManager and checks how they decode or fail. The
 * ConnectivityManager tests push connection reports in through ManualConnectivity and answer the
 * resulting name reads from PendingReads, so they decide in which order reports and answers meet.
 * The PlatformConnectivity tests pass in their own reading function and watcher and check when
 * reports come out. Objects handed over by reference are declared before the object under test, so
 * they outlive it.
 */
#include "plugins/wifi/wifi_ssid.h"
#include "recording_native.h"

#include "common/scheduling/completion.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/location_permissions.h"

#include "support/log_capture.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// Keeps one listener and calls it directly from report(), so whatever the manager does without
// waiting is done when report() returns. The token is a constant 1 and unlisten() ignores it,
// which is enough for a single listener.
class ManualConnectivity : public ConnectivitySource {
public:
    int listen(std::function<void(const std::vector<ConnectivityKind> &)> listener) override
    {
        _listener = std::move(listener);
        return 1;
    }
    void unlisten(int) override { _listener = nullptr; }
    // Needs a registered listener: calling an empty std::function throws std::bad_function_call.
    void report(std::vector<ConnectivityKind> kinds) { _listener(kinds); }
    bool listening() const { return static_cast<bool>(_listener); }

private:
    std::function<void(const std::vector<ConnectivityKind> &)> _listener;
};

// Reads that the test answers one by one, in any order.
struct PendingReads {
    // In the order the reads were asked for, so reads[0] is the oldest. Answered entries stay in
    // the list, so its size counts the reads started so far.
    std::vector<std::shared_ptr<OneShot<std::optional<std::string>>>> reads;
    ConnectivityManager::SsidReader reader()
    {
        // The task runs as soon as it is called and suspends at get(), so the read is in the list
        // when the call returns. The lambda keeps a pointer to this object, which must outlive the
        // manager.
        return [this]() -> QCoro::Task<std::optional<std::string>> {
            auto read = OneShot<std::optional<std::string>>::create();
            reads.push_back(read);
            co_return co_await read->get();
        };
    }
};

// Replaces the whole list; it does not add to it.
void exclude(state::ProviderContainer &container, std::vector<std::string> networks)
{
    container.notifier(excludeSSIDsProvider)->setState(std::move(networks));
}

} // namespace

TEST(WifiSsid, ChannelAnswers)
{
    ChannelMessenger messenger;
    RecordingNative native("wifi_ssid", messenger);
    WifiSsidManager manager(messenger);
    // The permission query gets null here, which has to decode as denied and not as an error.
    native.answer = [](const MethodCall &call, NativeResult &result) {
        result.success(call.method == "getSsid" ? ChannelValue("office") : ChannelValue());
    };
    EXPECT_EQ(runTask(manager.getSsid()), std::optional<std::string>("office"));
    EXPECT_EQ(runTask(manager.checkPermission()), WifiSsidPermission::denied) << "null";

    // The state's permission calls see every channel failure as a platform-channel failure.
    WifiSsidService &service = manager;
    // One past 2, the highest number that decodes.
    native.answer = [](const MethodCall &, NativeResult &result) { result.success(3); };
    try {
        runTask(service.checkPermission());
        ADD_FAILURE() << "3 is no permission state";
    } catch (const PlatformChannelException &error) {
        // The received value goes with it, in the text that is logged too.
        EXPECT_EQ(std::string(error.what()),
                  "INVALID_PERMISSION_STATE: Native wifi_ssid returned an invalid permission state., details: 3");
        // Caught through the base type, the object is still the channel exception, so a caller can
        // reach the code and the raw value without parsing the text.
        const auto *kept = dynamic_cast<const WifiSsidChannelException *>(&error);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->platformError().code(), "INVALID_PERMISSION_STATE");
        EXPECT_EQ(kept->platformError().details(), ChannelValue(3));
    }
    native.answer = [](const MethodCall &, NativeResult &result) { result.error("E", "no location service"); };
    try {
        runTask(service.requestPermission());
        ADD_FAILURE() << "the plug-in answered with an error";
    } catch (const PlatformChannelException &error) {
        // An error without details gives a text that ends after the message, with no details part.
        EXPECT_EQ(std::string(error.what()), "E: no location service");
    }

    // An empty expectation means that decoding must throw. The text "0" is refused although it
    // spells a valid number: the type counts, not just the value.
    const std::vector<std::pair<ChannelValue, std::optional<WifiSsidPermission>>> answers = {
        {0, WifiSsidPermission::granted},
        {1, WifiSsidPermission::denied},
        {2, WifiSsidPermission::permanentlyDenied},
        {3, std::nullopt},
        {"0", std::nullopt},
    };
    for (const auto &[answer, expected] : answers) {
        if (expected) {
            EXPECT_EQ(WifiSsidManager::_decodePermission(answer), *expected);
            continue;
        }
        try {
            WifiSsidManager::_decodePermission(answer);
            ADD_FAILURE() << answer.debugText();
        } catch (const PlatformException &error) {
            EXPECT_EQ(error.code(), "INVALID_PERMISSION_STATE");
            EXPECT_EQ(error.message(), "Native wifi_ssid returned an invalid permission state.");
            EXPECT_EQ(error.details(), answer);
        }
    }
}

TEST(ConnectivityManager, ReadsTheNameOnlyWhenSomethingUsesIt)
{
    state::ProviderContainer container;
    ManualConnectivity source;
    PendingReads pending;
    std::vector<std::size_t> changes;
    // On the heap, so the test can destroy it before the source and check that it unsubscribes.
    auto manager = std::make_unique<ConnectivityManager>(
        container, source, pending.reader(), [&](const auto &kinds) { changes.push_back(kinds.size()); });

    source.report({ConnectivityKind::ethernet});
    source.report({ConnectivityKind::wifi}); // empty excluded list: nothing reads it
    EXPECT_TRUE(pending.reads.empty());
    // The change callback hears of both reports although neither caused a read.
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_FALSE(container.read(currentSSIDProvider));

    exclude(container, {"home"}); // the first excluded network: one read
    // No new report was needed: the manager goes by the last one, which was Wi-Fi.
    ASSERT_EQ(pending.reads.size(), 1u);
    pending.reads[0]->complete(std::string("office"));
    ASSERT_TRUE(spinUntil([&] { return container.read(currentSSIDProvider).has_value(); }));
    EXPECT_EQ(*container.read(currentSSIDProvider), "office");

    // The permission turning granted reads again; staying granted does not.
    container.notifier(locationPermissionsProvider)->setState(WifiSsidPermission::granted);
    ASSERT_EQ(pending.reads.size(), 2u);
    pending.reads[1]->complete(std::string("office"));
    ASSERT_TRUE(spinUntil([&] { return container.read(currentSSIDProvider).has_value(); }));

    source.report({ConnectivityKind::ethernet}); // cable only: none, no read
    EXPECT_EQ(pending.reads.size(), 2u);
    // No wait here: the name is cleared within the report itself.
    EXPECT_FALSE(container.read(currentSSIDProvider));

    manager.reset();
    // A listener left behind would call into a destroyed manager at the next report.
    EXPECT_FALSE(source.listening());
}

TEST(ConnectivityManager, TheNewestReadDecides)
{
    state::ProviderContainer container;
    exclude(container, {"home"});
    ManualConnectivity source;
    PendingReads pending;
    // The change callback is left empty, and reports must work without it.
    ConnectivityManager manager(container, source, pending.reader(), {});
    LogCapture log;
    source.report({ConnectivityKind::wifi});
    // Wi-Fi next to a VPN still counts as Wi-Fi and starts a second read while the first is open.
    source.report({ConnectivityKind::wifi, ConnectivityKind::vpn});
    ASSERT_EQ(pending.reads.size(), 2u);
    pending.reads[1]->complete(std::string("second"));
    ASSERT_TRUE(spinUntil([&] { return container.read(currentSSIDProvider).has_value(); }));
    pending.reads[0]->complete(std::string("first"));
    // Gives the outdated answer time to arrive; without the pause the next check could pass before
    // it was handled.
    testing_support::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(*container.read(currentSSIDProvider), "second");
    // One line for two answers: the outdated one is dropped before it is logged.
    EXPECT_EQ(log.linesContaining("Wi-fi SSID:").size(), 1u);

    // A failed read publishes none.
    source.report({ConnectivityKind::wifi});
    pending.reads[2]->fail(std::make_exception_ptr(PlatformException("E", "no wlan")));
    ASSERT_TRUE(spinUntil([&] { return !container.read(currentSSIDProvider).has_value(); }));
    EXPECT_EQ(log.linesContaining("Unable to read the Wi-Fi SSID:").size(), 1u);
}

TEST(PlatformConnectivity, ReportsAtOnceAndOnceAfterABurstOfChanges)
{
    std::atomic<int> reads{0};
    std::vector<ConnectivityKind> now = {ConnectivityKind::wifi};
    // Keeps the source's callback, so the test can call it from another thread and also after the
    // watcher has gone.
    std::function<void()> changed;
    int watchers = 0;
    // Handed out as the watcher's handle. The test holds one reference itself, so a count of 1
    // means that the source has let go.
    auto watcherAlive = std::make_shared<int>(0);
    PlatformConnectivity source(
        [&] {
            ++reads;
            return now;
        },
        [&](std::function<void()> onChange) -> std::shared_ptr<void> {
            ++watchers;
            changed = std::move(onChange);
            return watcherAlive;
        },
        std::chrono::milliseconds(30));

    std::vector<std::vector<ConnectivityKind>> reports;
    const int token = source.listen([&](const auto &kinds) { reports.push_back(kinds); });
    EXPECT_TRUE(reports.empty()) << "reported on a later turn, not inside listen";
    ASSERT_TRUE(spinUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports[0], now);

    // Changes from the watcher's thread, five in a row: one report once they settle.
    now = {ConnectivityKind::ethernet, ConnectivityKind::vpn};
    // The new list is written before the thread starts, so it is in place whenever the source
    // reads it.
    std::thread platformThread([&] {
        for (int i = 0; i < 5; ++i)
            changed();
    });
    platformThread.join();
    ASSERT_TRUE(spinUntil([&] { return reports.size() == 2; }));
    // Well beyond the 30 ms settling time given above, so a second report from the same burst
    // would show.
    testing_support::spinFor(std::chrono::milliseconds(80));
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], now);

    // The last listener gone: the watcher stops, a late change reports nothing.
    source.unlisten(token);
    // Checked without waiting: the handle is released inside unlisten().
    EXPECT_EQ(watcherAlive.use_count(), 1);
    changed();
    testing_support::spinFor(std::chrono::milliseconds(80));
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(watchers, 1);
}

TEST(PlatformConnectivity, NoConnectionIsNoneAndAWatcherFailureStillReports)
{
    LogCapture log;
    PlatformConnectivity source([] { return std::vector<ConnectivityKind>{ConnectivityKind::none}; },
                                [](std::function<void()>) -> std::shared_ptr<void> {
                                    // This must not leave listen() as an exception; it is logged,
                                    // and the first report still comes.
                                    throw std::runtime_error("no netlink");
                                });
    std::vector<std::vector<ConnectivityKind>> reports;
    const int token = source.listen([&](const auto &kinds) { reports.push_back(kinds); });
    ASSERT_TRUE(spinUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports[0], std::vector<ConnectivityKind>{ConnectivityKind::none});
    EXPECT_EQ(log.linesContaining("Connectivity changes cannot be watched: no netlink").size(), 1u);
    source.unlisten(token);

    // The platform's own reading never gives an empty list.
    EXPECT_FALSE(PlatformConnectivity::currentKinds().empty());
}
