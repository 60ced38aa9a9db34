// The exit sequence and the core's providers with the stand-in core on the
// real pipe, started and closed through the app's CoreService; the settings
// go to a real preferences file.
#include "providers/actions/system_action.h"

#include "common/files/atomic_file_preferences_store.h"
#include "common/local_address.h"
#include "database/preferences.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "core/desktop/core_launchers.h"
#include "core/desktop/native_bridge.h"
#include "platform/data_protection.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/route_tracker.h"

#include "counting_store.h"
#include "shell_recorder.h"
#include "support/log_capture.h"
#include "support/support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using namespace state_testing;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::spinUntil;
using ::testing::ElementsAre;

#ifndef _WIN32

namespace {

// How one call of an exit ended.
struct Outcome {
    // Set after a failure too; error then holds the text and is otherwise empty.
    bool done = false;
    std::string error;
};

// Turns the end of a task into data a test can poll, so two exits can be under way together and a
// failure does not escape into the test. The outcome is shared, so it stays valid for as long as
// the coroutine needs it.
QCoro::Task<void> track(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        outcome->error = error.what();
    }
    outcome->done = true;
}

// Builds a chain in which each link refers to the one before: service, controller on the service,
// container with a raw pointer to the controller. The core's process is not started here; tests
// that need it call startCore.
class SystemActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_home.isValid());
        QDir(_home.path()).mkpath(QStringLiteral("responses"));
        platform::setDataProtectionKeyPath(path("key").toStdString());
        resetPreferencesForTesting();
        const QString preferencesPath = path("shared_preferences.json");
        _store = std::make_shared<CountingStore>([preferencesPath]() -> QCoro::Task<QString> { co_return preferencesPath; });
        SharedPreferences::setStore(_store);

        auto &bridge = NativeBridge::instance();
        // The bridge is one instance for the whole process, so only the first test to get here
        // initializes it.
        if (!bridge.isInitialized())
            runTask(bridge.init());
        // An empty script is the default. A child process gets its environment when it is
        // launched, so a test with a script of its own has to set it before startCore.
        setCoreScript(Json::object());
        _service = CoreService::create(QCoreApplication::applicationDirPath() + QStringLiteral("/velnor_stand_in_core"),
                                       path("responses"), [](const QString &) {});
        _controller = std::make_unique<CoreController>(*_service);
        _container = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{coreHandlerProvider.overrideWithValue(_controller.get())}, _clock);
    }
    void TearDown() override
    {
        // Taken down against the order of construction: the container holds a raw pointer to the
        // controller, and the controller refers to the service. The service is closed while both
        // still exist; after a test that ran an exit with a core, this is a second close.
        _container.reset();
        runTask(_service->close(), 10s);
        _controller.reset();
        _service.reset();
        qunsetenv("VELNOR_STAND_IN_SCRIPT");
        resetPreferencesForTesting();
        SharedPreferences::setStore(nullptr);
        platform::setDataProtectionKeyPath({});
    }

    QString path(const char *name) const { return QDir(_home.path()).filePath(QString::fromUtf8(name)); }
    void setCoreScript(Json script)
    {
        // Truncating matters, as a test's script replaces the longer or shorter one that SetUp
        // wrote to the same file.
        QFile file(path("core.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(script.dump()));
        file.close();
        qputenv("VELNOR_STAND_IN_SCRIPT", path("core.json").toUtf8());
    }
    // Starts the stand-in core; gives its process id.
    std::int64_t startCore()
    {
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. Without a session the result is 0, which a caller can check for.
        EXPECT_EQ(runTask(_service->start(), 20s).outcome, CoreLifecycleOutcome::applied);
        return _service->lifecycle().session() ? _service->lifecycle().session()->pid() : 0;
    }
    std::shared_ptr<SystemAction> action() { return _container->notifier(systemActionProvider); }

    QTemporaryDir _home;
    ManualClock _clock;
    std::shared_ptr<CountingStore> _store;
    std::unique_ptr<CoreService> _service;
    std::unique_ptr<CoreController> _controller;
    std::unique_ptr<state::ProviderContainer> _container;
};

// Navigation is not named and so keeps its default, false.
ShellRecorder::Installed everyService()
{
    return {.dialogs = true, .window = true, .tray = true, .systemProxyQueue = true, .bootGuard = true};
}

TEST_F(SystemActionTest, ConcurrentExitsRunOneSequenceInOrderPastFailingStepsAndLeaveNoCore)
{
    ShellRecorder shell(everyService());
    // Two steps fail in different ways for the caller: the tray's failure is only logged, while
    // the window's is what both exits report. Neither keeps the later steps from running.
    shell.behaviour = [](const std::string &call) -> QCoro::Task<void> {
        if (call == "tray.shutdown")
            throw std::runtime_error("tray gone");
        if (call == "window.close")
            throw std::runtime_error("window stuck");
        co_return;
    };
    const std::int64_t pid = startCore();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(isProcessAlive(pid));
    // Opened after the core's start, so that only lines from the exit are counted.
    LogCapture log;

    // The tray's Exit while the window's close is under way.
    _container->notifier(appSettingProvider)->update([](AppSettingProps app) {
        // With this set to true, handleClose would hide the window instead of starting the exit.
        app.minimizeOnExit = false;
        return app;
    });
    auto fromWindow = std::make_shared<Outcome>();
    auto fromTray = std::make_shared<Outcome>();
    // Both calls are made before the event loop is driven again, so the second meets an exit
    // already begun. It has to join that one: a second run would repeat names in calls.
    auto first = track(action()->handleClose(), fromWindow);
    auto second = track(action()->handleExit(), fromTray);
    ASSERT_TRUE(spinUntil([&] { return fromWindow->done && fromTray->done; }, 20s));

    // The full list is matched, so a repeated, missing or misplaced step fails here. The capture
    // comes first, and the process end comes last even though window.close threw.
    EXPECT_THAT(shell.calls, ElementsAre("window.capture", "tray.shutdown", "bootGuard.exit", "proxy.close",
                                         "window.close", "process.end"));
    EXPECT_THAT(shell.endedWith, ElementsAre(0));
    EXPECT_EQ(fromWindow->error, "window stuck") << "the first failure, after the process end";
    EXPECT_EQ(fromTray->error, "window stuck");
    EXPECT_EQ(log.linesContaining("Tray shutdown failed: tray gone").size(), 1u);
    EXPECT_EQ(log.linesContaining("[APP] exit").size(), 1u);
    // Two exits were asked for, but they share one save.
    EXPECT_EQ(_store->writes, 1);
    EXPECT_TRUE(QFile::exists(path("shared_preferences.json")));
    // The process may take a moment to disappear after the sequence is done, hence the wait.
    EXPECT_TRUE(spinUntil([&] { return !isProcessAlive(pid); }, 5s)) << "the core was closed";
}

// A screen that watches the core's routes lets go of it only as the window is
// torn down, after the exit closed the core: it must not call the closed core.
TEST_F(SystemActionTest, AfterTheExitClosedTheCoreAWatcherLeavingCallsItNoMore)
{
    ShellRecorder shell(everyService());
    const Json snapshot = {{"core-epoch", 1}, {"picks-version", 1}, {"picks", {{"G", "A"}}}};
    // Scripted before the start: the core answers watchRoute with this snapshot, which lets the
    // tracker become live.
    setCoreScript({{"methods", {{"watchRoute", {{"result", snapshot}}}}}});
    startCore();
    // The tracker is attached with the app initialized, visible and connected, so that a
    // subscription really exists when the exit begins. Without one, the check after detach would
    // prove nothing.
    _container->notifier(initProvider)->setState(true);
    _container->notifier(appVisibleProvider)->setState(true);
    _container->notifier(coreStatusProvider)->setState(CoreStatus::connected);
    auto tracker = _container->notifier(routeTrackerProvider);
    tracker->attach();
    ASSERT_TRUE(spinUntil([&] { return tracker->state().live; }, 20s)) << "subscribed to the route snapshots";
    // Opened only now, so that lines about the subscription itself do not count.
    LogCapture log;

    auto outcome = std::make_shared<Outcome>();
    // The argument false asks for an exit without saving.
    auto exiting = track(action()->handleExit(false), outcome);
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }, 20s));
    EXPECT_EQ(_container->read(coreStatusProvider), CoreStatus::disconnected);

    tracker->detach();
    // Passing takes the full 500 ms, as the wait ends early only when a line turns up. The message
    // is evaluated only on failure, and then there is a line at index 0.
    EXPECT_FALSE(spinUntil([&] { return log.contains("watchRoute"); }, 500ms)) << log.linesContaining("watchRoute")[0];
    EXPECT_FALSE(tracker->state().live);
}

TEST_F(SystemActionTest, AHangingStepEndsTheProcessAfterThreeSecondsOnceAndAnUnsavedExitWritesNothing)
{
    ShellRecorder shell(everyService());
    // Keeps window.close waiting until the test completes it.
    Completion release;
    shell.behaviour = [&release](const std::string &call) -> QCoro::Task<void> {
        if (call == "window.close")
            co_await release.wait();
    };
    const std::int64_t pid = startCore();

    auto outcome = std::make_shared<Outcome>();
    auto exiting = track(action()->handleExit(false), outcome);
    // Waits until the sequence is stuck in window.close. The manual clock has not moved by then,
    // so the 2999 ms and 1 ms steps below add up to exactly 3000 ms from the start of the exit.
    ASSERT_TRUE(spinUntil([&] { return !shell.calls.empty() && shell.calls.back() == "window.close"; }));
    _clock.advance(2999ms);
    EXPECT_TRUE(shell.endedWith.empty());
    _clock.advance(1ms);
    EXPECT_THAT(shell.endedWith, ElementsAre(0)) << "the watchdog ended the process";
    EXPECT_FALSE(outcome->done);

    // The step that hung comes back: the sequence goes on, but the process
    // is not ended a second time.
    release.complete();
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }, 20s));
    EXPECT_EQ(outcome->error, "");
    // Still a single entry: the resumed sequence reaches its end without a second process end.
    EXPECT_THAT(shell.endedWith, ElementsAre(0));
    EXPECT_TRUE(spinUntil([&] { return !isProcessAlive(pid); }, 5s));
    EXPECT_EQ(_store->writes, 0);
    EXPECT_FALSE(QFile::exists(path("shared_preferences.json")));
}

TEST_F(SystemActionTest, ClosingTheWindowHidesItWhenAskedAndExitsOtherwise)
{
    struct Case {
        bool minimizeOnExit;
        bool allowExit;
        std::vector<std::string> calls;
    };
    // The window is hidden if minimizing is asked for or if exit is not allowed; only
    // minimizeOnExit false with allowExit true leads to the end of the process. The geometry is
    // captured first in each case.
    const std::vector<Case> cases{
        {true, true, {"window.capture", "window.hide"}},
        {false, false, {"window.capture", "window.hide"}},
        {false, true, {"window.capture", "window.close", "process.end"}},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(testing::Message() << item.minimizeOnExit << item.allowExit);
        // A new recorder for each case starts with empty calls. Tray, proxy queue and boot guard
        // are not installed, so the exit passes over their steps and its list is shorter than in
        // the full sequence.
        ShellRecorder shell(ShellRecorder::Installed{.window = true});
        // A container of its own keeps the settings and the exit state of one case out of the
        // next.
        state::ProviderContainer container({coreHandlerProvider.overrideWithValue(_controller.get())}, _clock);
        container.notifier(appSettingProvider)->update([&](AppSettingProps app) {
            app.minimizeOnExit = item.minimizeOnExit;
            return app;
        });
        runTask(container.notifier(systemActionProvider)->handleClose(item.allowExit));
        EXPECT_EQ(shell.calls, item.calls);
    }
    // The store belongs to the fixture and counts across the three cases, one write for each,
    // whether the window was hidden or the app exited.
    EXPECT_EQ(_store->writes, 3) << "every close saved the settings";
}

// One provider entry as the scripted core returns it; only name and count differ between entries.
Json providerJson(const std::string &name, std::int64_t count)
{
    return Json{{"name", name}, {"type", "Proxy"}, {"vehicle-type", "HTTP"}, {"count", count},
                {"update-at", "2026-12-14T16:02:11Z"}};
}

TEST_F(SystemActionTest, TheLocalAddressShowsNothingFor300MsBeforeTheNewOne)
{
    // Set before listening starts, so the old address does not appear in shown.
    _container->notifier(localIpProvider)->setState(std::string("198.51.100.9"));
    std::vector<std::optional<std::string>> shown;
    auto watching = _container->listen(localIpProvider, [&](const std::optional<std::string> *,
                                                             const std::optional<std::string> &next) {
        shown.push_back(next);
    });
    auto outcome = std::make_shared<Outcome>();
    auto updating = track(action()->updateLocalIp(), outcome);
    // Read with no turn of the event loop in between: the update clears the address before its
    // first wait.
    EXPECT_EQ(_container->read(localIpProvider), std::nullopt) << "the old address goes at once";
    _clock.advance(299ms);
    // Lets work that is already due run, so that an update finishing too early at 299 ms would be
    // noticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome->done);
    EXPECT_EQ(shown.size(), 1u);
    _clock.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    // The expected value comes from the machine running the test. A machine without an address
    // gives an empty string, which the provider shows as no value.
    const QString address = getLocalIpAddress();
    EXPECT_EQ(_container->read(localIpProvider),
              address.isEmpty() ? std::nullopt : std::optional<std::string>(address.toStdString()));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), std::nullopt);
}

TEST_F(SystemActionTest, ProvidersSyncWithTheCoreAndKeepTheirListWhenTheCallFails)
{
    // The array gives one answer per call, in order: the first sync gets two providers, the second
    // an error.
    setCoreScript({{"methods",
                    {{"getExternalProviders",
                      Json::array({Json{{"result", Json::array({providerJson("sub", 3), providerJson("ads", 9)})}},
                                   Json{{"error", {{"code", "boom"}, {"message", "core says no"}}}}})}}}});
    startCore();
    auto providers = _container->notifier(providersProvider);
    runTask(providers->syncProviders());
    // A copy, kept to compare with the list after the failed sync.
    const auto synced = _container->read(providersProvider);
    // ASSERT, since the lines below index into the list.
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_EQ(synced[1].name, "ads");

    EXPECT_EQ(synced[0].count, 3);

    // The error reaches the caller as an exception, and the list from the first sync is neither
    // emptied nor partly replaced.
    EXPECT_THROW(runTask(providers->syncProviders()), CoreMethodException);
    EXPECT_EQ(_container->read(providersProvider), synced) << "the list stays";
}

} // namespace

#endif
