// The core pipe with the app put together as CoreService builds it, against
// the stand-in core and a second process of the same user on the same pipe,
// and against a core that floods the app with events.
#include "common/files/app_path.h"
#include "core/core_event_manager.h"
#include "core/core_service.h"
#include "core/desktop/core_session_id.h"
#include "core/desktop/native_bridge.h"

#include "support/core_call.h"
#include "support/support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of what is in use (what waits in its quarantine is not).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#ifndef _WIN32
#include <csignal>
#endif

using namespace testing_support;
using namespace std::chrono_literals;

#ifndef _WIN32

namespace {

QString standInPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/velnor_stand_in_core");
}

// Bytes the process has allocated and not freed.
size_t allocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Waits, without running the event loop, until the native library has handed
// `count` reports that the app has not taken yet.
bool waitForReports(size_t count)
{
    QElapsedTimer clock;
    clock.start();
    while (NativeBridge::instance().waitingReports() < count) {
        if (clock.elapsed() > 10'000)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}


// Starts the cores that the app launches directly with the stand-in's script.
class CorePipePeersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_home.isValid());
        QDir(_home.path()).mkpath(QStringLiteral("responses"));
        auto &bridge = NativeBridge::instance();
        if (!bridge.isInitialized())
            runTask(bridge.init());
        setCoreScript(Json::object());
    }

    void TearDown() override
    {
        if (_service)
            runTask(_service->close(), 10s);
        _service.reset();
        if (_intruder) {
            _intruder->kill();
            _intruder->waitForFinished(5000);
        }
        qunsetenv("VELNOR_STAND_IN_SCRIPT");
    }

    QString path(const QString &name) const { return QDir(_home.path()).filePath(name); }

    // The script of every core that the app starts from now on.
    void setCoreScript(Json script)
    {
        script["record"] = path(QStringLiteral("core.jsonl")).toStdString();
        writeScript(QStringLiteral("core.json"), script);
        qputenv("VELNOR_STAND_IN_SCRIPT", path(QStringLiteral("core.json")).toUtf8());
    }

    void writeScript(const QString &name, const Json &script)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(script.dump()));
    }

    // Another process of the user that connects to the pipe, records what it
    // receives and does what `script` says.
    void startIntruder(const QString &pipeName, Json script = Json::object())
    {
        script["record"] = path(QStringLiteral("intruder.jsonl")).toStdString();
        writeScript(QStringLiteral("intruder.json"), script);
        _intruder = std::make_unique<QProcess>();
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELNOR_STAND_IN_SCRIPT"), path(QStringLiteral("intruder.json")));
        _intruder->setProcessEnvironment(environment);
        _intruder->start(standInPath(), {pipeName});
    }

    QByteArray intruderReceived() const
    {
        QFile file(path(QStringLiteral("intruder.jsonl")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir _home;
    std::unique_ptr<CoreService> _service;
    std::unique_ptr<QProcess> _intruder;
    std::vector<QString> _crashes;
};

// The accepted core goes away and another process connects before the app
// has handled either: a request with the controller's secret made in between
// is turned away by the pipe instead of reaching the newcomer.
TEST_F(CorePipePeersTest, RequestMadeAfterTheCoreLeftNeverReachesTheProcessThatFollowedIt)
{
    _service = CoreService::create(standInPath(), path(QStringLiteral("responses")),
                                   [this](const QString &text) { _crashes.push_back(text); });
    ASSERT_EQ(runTask(_service->start(), 20s).outcome, CoreLifecycleOutcome::applied);
    EXPECT_TRUE(runTask(_service->invokeMethod(CoreMethod::getIsInit, nullptr, std::nullopt)).has_value());
    const int64_t core = _service->lifecycle().session()->pid();
    spinFor(50ms);
    ASSERT_EQ(NativeBridge::instance().waitingReports(), 0u);

    // The event loop stands still from here on.
    ::kill(static_cast<pid_t>(core), SIGKILL);
    ASSERT_TRUE(waitForReports(1)) << "the core's disconnection";
    startIntruder(windowsPipeName());
    ASSERT_TRUE(waitForReports(2)) << "the newcomer's connection";
    const Json secret = {{"secret", "controller-s3cret"}};
    auto call = trackCoreCall(_service->invokeMethod(CoreMethod::updateConfig, secret, std::nullopt));

    ASSERT_TRUE(spinUntil([&] { return call->done && !_crashes.empty(); }, 10s));
    EXPECT_EQ(call->errorCode, CoreErrorCode::transportDisconnected);
    EXPECT_EQ(_crashes.size(), 1u);
    spinFor(200ms);
    EXPECT_TRUE(intruderReceived().isEmpty()) << intruderReceived().toStdString();
    EXPECT_FALSE(_service->lifecycle().binding()->transport()->isPeerAccepted());

    // The next start leaves the newcomer behind and runs a core of its own.
    ASSERT_EQ(runTask(_service->start(), 20s).outcome, CoreLifecycleOutcome::applied);
    EXPECT_NE(_service->lifecycle().session()->pid(), core);
    EXPECT_TRUE(runTask(_service->invokeMethod(CoreMethod::updateConfig, secret, std::nullopt)).has_value());
    EXPECT_TRUE(spinUntil([&] { return _intruder->state() == QProcess::NotRunning; }, 5s));
    EXPECT_TRUE(intruderReceived().isEmpty());
}

// Launches the core directly and then holds the event loop until the test
// has played out what happens on the pipe meanwhile.
class HoldingLauncher : public CoreLauncher, public CoreLauncherResolver {
public:
    explicit HoldingLauncher(std::function<void()> hold) : _direct(standInPath()), _hold(std::move(hold)) {}

    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override
    {
        auto starting = _direct.start(address, sessionId);
        std::shared_ptr<CoreProcessLease> lease = co_await std::move(starting);
        if (_hold)
            std::exchange(_hold, nullptr)();
        co_return lease;
    }
    QCoro::Task<std::shared_ptr<CoreLauncher>> resolve() override
    {
        co_return std::shared_ptr<CoreLauncher>(this, [](CoreLauncher *) {});
    }

private:
    DirectCoreLauncher _direct;
    std::function<void()> _hold;
};

// Lets another process reach the pipe first and, once the app has seen what
// the test waits for, launches the core directly.
class VisitedLauncher : public CoreLauncher, public CoreLauncherResolver {
public:
    VisitedLauncher(std::function<void()> visit, std::function<bool()> seen)
        : _direct(standInPath()), _visit(std::move(visit)), _seen(std::move(seen))
    {
    }

    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override
    {
        _visit();
        for (int turn = 0; turn < 1000 && !_seen(); ++turn) {
            auto pause = VoidCompletion::create();
            co_await pause->wait(10ms);
        }
        auto starting = _direct.start(address, sessionId);
        co_return co_await std::move(starting);
    }
    QCoro::Task<std::shared_ptr<CoreLauncher>> resolve() override
    {
        co_return std::shared_ptr<CoreLauncher>(this, [](CoreLauncher *) {});
    }

private:
    DirectCoreLauncher _direct;
    std::function<void()> _visit;
    std::function<bool()> _seen;
};

// The helper looks up who serves the pipe before it starts a core, and on
// Windows that look-up is a client of the pipe. Here another process of the
// user connects while the core is being launched: when it leaves before the
// core comes, the core's connection is the one taken; when it stays, it holds
// the pipe's one place until the launched core is known, is refused then and
// gets nothing, and the core, which waited for the place, is taken.
class VisitedPipeTest : public CorePipePeersTest {
protected:
    // Starts the core service with a visitor on the pipe during the launch.
    void startService(bool visitorLeaves)
    {
        const QString pipeName = QStringLiteral("\\\\.\\pipe\\VelnorCore_") + createCoreSessionId();
        Json visitor = Json::object();
        if (visitorLeaves)
            visitor["onConnect"] = Json::array({{{"exit", 0}}});
        auto launcher = std::make_shared<VisitedLauncher>(
            [=, this] {
                startIntruder(pipeName, visitor);
                _visitor = _intruder->processId();
            },
            [=, this] {
                const bool connected = _clients.size() == 1 && _clients[0] == _visitor;
                return visitorLeaves ? connected && _disconnects == 1 : connected;
            });
        auto lifecycle = std::make_unique<DesktopCoreLifecycle>(
            launcher, [pipeName] { return std::make_unique<IpcCoreTransport>(pipeName); });
        QObject::connect(lifecycle->binding(), &DesktopCoreTransportBinding::event, lifecycle->binding(),
                         [this](const DesktopTransportEvent &event) {
                             if (const auto *connected = std::get_if<TransportConnected>(&event)) {
                                 _clients.push_back(connected->processId.value_or(0));
                                 _order.push_back("connected " + std::to_string(connected->processId.value_or(0)) + " #"
                                                  + std::to_string(connected->generation));
                             } else if (const auto *left = std::get_if<TransportDisconnected>(&event)) {
                                 ++_disconnects;
                                 _order.push_back("disconnected #" + std::to_string(left->generation));
                             } else if (const auto *accepted = std::get_if<TransportAccepted>(&event)) {
                                 _order.push_back("accepted #" + std::to_string(accepted->generation));
                             } else if (std::holds_alternative<TransportFailed>(event)) {
                                 _order.push_back("failed");
                             }
                         });
        auto rpc = std::make_unique<CoreRpcClient>(lifecycle->binding(), path(QStringLiteral("responses")));
        _service = std::make_unique<CoreService>(std::move(lifecycle), std::move(rpc),
                                                 [this](const QString &text) { _crashes.push_back(text); });
    }

    int64_t _visitor = 0;
    std::vector<int64_t> _clients; // the process of each client, as they came
    int _disconnects = 0;
    std::vector<std::string> _order; // the transport's events, as they came
};

TEST_F(VisitedPipeTest, AProcessThatConnectedAndLeftBeforeTheCoreIsNotTakenForIt)
{
    startService(true);
    ASSERT_EQ(runTask(_service->start(), 20s).outcome, CoreLifecycleOutcome::applied);
    ASSERT_NE(_visitor, 0);
    const auto &session = *_service->lifecycle().session();
    EXPECT_EQ(_clients, (std::vector<int64_t> {_visitor, session.pid()}));
    EXPECT_EQ(session.generation, 2);
    EXPECT_TRUE(runTask(_service->invokeMethod(CoreMethod::getIsInit, nullptr, std::nullopt)).has_value());
    EXPECT_TRUE(_crashes.empty());
}

// The start succeeds within the connection window: the stranger is refused as
// soon as the lease names the core, not when the window has passed (it would
// then have been taken for the core's connection and the start failed).
TEST_F(VisitedPipeTest, AProcessThatStaysConnectedIsRefusedOnceTheCoreIsKnownAndTheCoreIsTaken)
{
    startService(false);
    CoreLifecycleResult result {};
    try {
        result = runTask(_service->start(), 20s);
    } catch (const DesktopCoreFailure &failure) {
        FAIL() << failure.text().toStdString();
    }
    EXPECT_EQ(result.outcome, CoreLifecycleOutcome::applied);
    ASSERT_NE(_visitor, 0);
    const auto &session = *_service->lifecycle().session();
    EXPECT_NE(session.pid(), _visitor);
    EXPECT_EQ(_order, (std::vector<std::string> {"connected " + std::to_string(_visitor) + " #1", "disconnected #1",
                                                 "connected " + std::to_string(session.pid()) + " #2", "accepted #2"}));
    EXPECT_TRUE(runTask(_service->invokeMethod(CoreMethod::getIsInit, nullptr, std::nullopt)).has_value());
    EXPECT_TRUE(spinUntil([&] { return _intruder->state() == QProcess::NotRunning; }, 5s)) << "it was let go";
    EXPECT_TRUE(intruderReceived().isEmpty()) << intruderReceived().toStdString();
    EXPECT_TRUE(_crashes.empty());
}

// The launched core connects and leaves, and another process connects, all
// before the app has handled the core's connection: the core is not taken
// for connected, and a call that waited for it reaches nobody.
TEST_F(CorePipePeersTest, CoreThatLeftBeforeItWasAcceptedIsNotTakenAndItsSuccessorGetsNothing)
{
    const QString pipeName = QStringLiteral("\\\\.\\pipe\\VelnorCore_") + createCoreSessionId();
    setCoreScript({{"connectDelayMs", 300}, {"onConnect", {{{"exit", 0}}}}});
    auto launcher = std::make_shared<HoldingLauncher>([&] {
        // The event loop stands still from here on.
        ASSERT_TRUE(waitForReports(2)) << "the core's connection and its end";
        startIntruder(pipeName);
        ASSERT_TRUE(waitForReports(3)) << "the newcomer's connection";
    });
    auto lifecycle = std::make_unique<DesktopCoreLifecycle>(
        launcher, [pipeName] { return std::make_unique<IpcCoreTransport>(pipeName); });
    CoreRpcTimeouts timeouts;
    timeouts.connectionWait = 3s;
    auto rpc = std::make_unique<CoreRpcClient>(lifecycle->binding(), path(QStringLiteral("responses")), timeouts);
    _service = std::make_unique<CoreService>(std::move(lifecycle), std::move(rpc),
                                             [this](const QString &text) { _crashes.push_back(text); });

    const Json secret = {{"secret", "controller-s3cret"}};
    auto waiting = trackCoreCall(_service->invokeMethod(CoreMethod::updateConfig, secret, 5s));
    try {
        runTask(_service->start(), 20s);
        ADD_FAILURE() << "a core that had left was taken for connected";
    } catch (const DesktopCoreFailure &failure) {
        EXPECT_EQ(failure.code(), QStringLiteral("start_failed"));
        EXPECT_THAT(failure.text().toStdString(), ::testing::HasSubstr("ended before it was accepted"));
    }
    ASSERT_TRUE(spinUntil([&] { return waiting->done; }, 10s));
    EXPECT_FALSE(waiting->result.has_value()) << "the call found no core";
    EXPECT_TRUE(intruderReceived().isEmpty()) << intruderReceived().toStdString();
    EXPECT_TRUE(_crashes.empty());

    // The next start leaves the newcomer behind.
    setCoreScript(Json::object());
    ASSERT_EQ(runTask(_service->start(), 20s).outcome, CoreLifecycleOutcome::applied);
    EXPECT_TRUE(runTask(_service->invokeMethod(CoreMethod::getIsInit, nullptr, std::nullopt)).has_value());
    EXPECT_TRUE(intruderReceived().isEmpty());
}

// A core that floods the app with events: the native server stops reading
// while the app lags behind (the core's writes then wait), and the app hands
// the events on in turns that leave room for everything else, timers among
// it. Memory stays bounded and a timer runs while the flood goes on.
TEST_F(CorePipePeersTest, FloodOfEventsKeepsMemoryBoundedAndLeavesTurnsForTimers)
{
    constexpr int kEvents = 3072;
    constexpr size_t kPayload = 32 * 1024; // 96 MiB in all
    const Json event = {{"type", "log"}, {"data", {{"LogLevel", "info"}, {"Payload", std::string(kPayload, 'p')}}}};
    setCoreScript({{"methods", {{"startLog", {{"result", true}, {"after", {{{"flood", {{"count", kEvents}, {"event", event}}}}}}}}}}});
    _service = CoreService::create(standInPath(), path(QStringLiteral("responses")),
                                   [this](const QString &text) { _crashes.push_back(text); });
    ASSERT_EQ(runTask(_service->start(), 20s).outcome, CoreLifecycleOutcome::applied);

    // A timer started with the first event runs in the first turn the flood
    // leaves free: it sees how many events had been handed on by then.
    QObject timers;
    std::optional<int> logsWhenTimerRan;
    struct Counter : CoreEventListener {
        std::function<void()> first;
        int logs = 0;
        void onLog(const Log &) override
        {
            if (++logs == 1)
                first();
        }
    } counter;
    counter.first = [&] { QTimer::singleShot(0, &timers, [&] { logsWhenTimerRan = counter.logs; }); };
    coreEventManager().addListener(&counter);

    const size_t baseline = allocatedBytes();
    std::atomic<size_t> peak {baseline};
    std::atomic<bool> sampling {true};
    std::thread sampler([&] {
        while (sampling) {
            const size_t now = allocatedBytes();
            if (now > peak)
                peak = now;
            std::this_thread::sleep_for(2ms);
        }
    });
    auto started = trackCoreCall(_service->invokeMethod(CoreMethod::startLog, nullptr, std::nullopt));
    const bool all = spinUntil([&] { return counter.logs == kEvents; }, 120s);
    sampling = false;
    sampler.join();
    coreEventManager().removeListener(&counter);

    EXPECT_TRUE(all) << counter.logs << " events";
    EXPECT_TRUE(started->done);
    ASSERT_TRUE(logsWhenTimerRan.has_value());
    EXPECT_LT(*logsWhenTimerRan, kEvents) << "the timer waited for the whole flood";
    EXPECT_LT((peak - baseline) / (1024 * 1024), 32u) << "MiB at the peak, of "
                                                     << kEvents * kPayload / (1024 * 1024) << " MiB sent";
}

} // namespace

#endif
