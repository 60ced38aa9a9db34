// The core service over an injected lifecycle: crash events for lost
// sessions, and a close that ends the calls still waiting.
#include "core/core_service.h"
#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "common/files/app_path.h"
#include "core/desktop/core_session_id.h"

#include "lifecycle_fakes.h"
#include "support/support.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace session_testing;
using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

// Runs a CoreService on a fake launcher and fake transports that share one Pipes object, so a test
// can drop a connection or read what was sent from the far side. The crash callback given to the
// service appends to a vector, which shows the tests which lost sessions were reported. TearDown
// closes the service even where a test has closed it already, so close has to bear repeating. The
// last two tests leave the fixture and use the app-wide event manager, service and controller
// instead.
class CoreServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pipes = std::make_shared<Pipes>();
        launcher = std::make_shared<FakeLauncher>(pipes);
        DesktopCoreTimeouts timeouts;
        timeouts.connect = 500ms;
        auto lifecycle = std::make_unique<DesktopCoreLifecycle>(launcher, fakeTransports(pipes), timeouts);
        // The binding has to be taken here, before the next statement moves the lifecycle away and
        // leaves this pointer null.
        auto rpc = std::make_unique<CoreRpcClient>(lifecycle->binding(), spill.path());
        service = std::make_unique<CoreService>(std::move(lifecycle), std::move(rpc),
                                                [this](const QString &text) { crashes.push_back(text); });
    }
    void TearDown() override { runTask(service->close()); }

    QTemporaryDir spill;
    std::shared_ptr<Pipes> pipes;
    std::shared_ptr<FakeLauncher> launcher;
    std::unique_ptr<CoreService> service;
    std::vector<QString> crashes;
};

TEST_F(CoreServiceTest, EveryLostSessionBecomesOneCrashWithItsCause)
{
    EXPECT_TRUE(pipes->servers.empty()) << "building opens nothing";
    EXPECT_TRUE(launcher->leases.empty());

    runTask(service->start());
    pipes->current().disconnected(QStringLiteral("pipe broken"));
    runTask(service->start());
    // This loss carries no error text, so its crash reads "core done"; the first one had a text,
    // which follows "IPC error: ".
    pipes->current().disconnected();
    EXPECT_THAT(crashes, ElementsAre(QStringLiteral("IPC error: pipe broken"), QStringLiteral("core done")));
}

TEST_F(CoreServiceTest, CloseFailsWaitingCallsOnceAndReleasesTheFailures)
{
    runTask(service->start());
    std::optional<CoreMethodException> callError;
    // The service and the error slot are parameters, not captures: a coroutine copies its
    // parameters into its own frame, while captures stay behind in the lambda object.
    auto pending = [](CoreService *service, std::optional<CoreMethodException> *error) -> QCoro::Task<void> {
        try {
            auto call = service->invokeMethod(CoreMethod::getProxies, nullptr, std::nullopt);
            co_await std::move(call);
        } catch (const CoreMethodException &e) {
            error->emplace(e);
        }
    };
    auto call = pending(service.get(), &callError);
    // Waits until the request has gone out, so that close meets a call that is really waiting for
    // its reply.
    ASSERT_TRUE(spinUntil([&] { return !pipes->current().sent.empty(); }, 2s));

    // The core's connection outlives its stop, so only the close ends the call.
    launcher->leases[0]->onExit = nullptr;
    // Both closes are created before either is awaited. Each must report applied, yet the lease
    // counts a single stop below.
    auto first = service->close();
    auto second = service->close();
    EXPECT_EQ(runTask(std::move(first)).outcome, CoreLifecycleOutcome::applied);
    EXPECT_EQ(runTask(std::move(second)).outcome, CoreLifecycleOutcome::applied);
    ASSERT_TRUE(spinUntil([&] { return callError.has_value(); }, 2s));
    EXPECT_EQ(callError->code(), CoreErrorCode::transportDisconnected);
    EXPECT_EQ(callError->message(), "Core RPC client is closed");
    EXPECT_THROW(runTask(service->invokeMethod(CoreMethod::getIsInit, nullptr, std::nullopt)), CoreMethodException);
    EXPECT_EQ(launcher->leases[0]->stops, 1);
    EXPECT_TRUE(crashes.empty());
}

TEST(CoreServiceOfTheApp, CrashTextsBecomeCrashEventsForTheApp)
{
    struct Listener : CoreEventListener {
        std::vector<std::string> crashes;
        void onCrash(const std::string &message) override { crashes.push_back(message); }
    } listener;
    coreEventManager().addListener(&listener);
    CoreService::sendCrashEvent(QStringLiteral("core done"));
    const bool delivered = spinUntil([&] { return !listener.crashes.empty(); });
    // The listener is a local object, so it has to be removed before ASSERT_TRUE, which may return
    // from the test and would leave the manager with a dangling pointer.
    coreEventManager().removeListener(&listener);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(listener.crashes, std::vector<std::string>{"core done"});
}

TEST(CoreServiceOfTheApp, IsBuiltOnceAndStartsNothing)
{
    // Static so that the folder outlasts this test, as the app-wide service and controller do. The
    // paths must be set before the first coreService() call builds anything.
    static QTemporaryDir home;
    setAppPathFoldersForTesting(home.path(), home.path());
    CoreService &service = coreService();
    EXPECT_EQ(&coreService(), &service);
    CoreController &controller = coreController();
    EXPECT_EQ(&coreController(), &controller);
    EXPECT_EQ(service.lifecycle().binding()->state(), DesktopTransportState::idle);
    EXPECT_EQ(phaseOf(service.lifecycle().state()), DesktopCorePhase::idle);
    EXPECT_EQ(service.lifecycle().binding()->transport()->pipeName(), windowsPipeName());
}

} // namespace
