// Interleavings of core session commands with injected transports, launchers
// and leases, on time limits short enough to run in milliseconds.
#include "lifecycle_fakes.h"

#include "support/support.h"

#include <gmock/gmock.h>

using namespace session_testing;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

DesktopCoreTimeouts fastTimeouts()
{
    DesktopCoreTimeouts timeouts;
    timeouts.open = 150ms;
    timeouts.connect = 150ms;
    timeouts.stop = 150ms;
    return timeouts;
}

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { make(); }
    void TearDown() override
    {
        if (lifecycle && !lifecycle->isClosing())
            runTask(lifecycle->close(), 5s);
        spinFor(5ms);
    }

    void make(DesktopCoreTimeouts timeouts = fastTimeouts())
    {
        pipes = std::make_shared<Pipes>();
        launcher = std::make_shared<FakeLauncher>(pipes);
        lifecycle = std::make_unique<DesktopCoreLifecycle>(launcher, fakeTransports(pipes), timeouts);
        QObject::connect(lifecycle.get(), &DesktopCoreLifecycle::stateChanged, lifecycle.get(),
                         [this](const DesktopCoreState &state) { phases.push_back(phaseOf(state)); });
        QObject::connect(lifecycle.get(), &DesktopCoreLifecycle::failed, lifecycle.get(),
                         [this](const DesktopCoreFailure &failure) { failures.push_back(failure); });
    }

    bool settled(const std::shared_ptr<Outcome> &outcome) { return spinUntil([&] { return outcome->done; }, 5s); }

    // Starts and waits until the session runs.
    void startRunning()
    {
        auto started = track(lifecycle->start());
        ASSERT_TRUE(settled(started));
        ASSERT_EQ(started->result, CoreLifecycleOutcome::applied) << started->failureCode.toStdString();
        ASSERT_EQ(phaseOf(lifecycle->state()), DesktopCorePhase::running);
    }

    DesktopCorePhase phase() const { return phaseOf(lifecycle->state()); }

    std::shared_ptr<Pipes> pipes;
    std::shared_ptr<FakeLauncher> launcher;
    std::unique_ptr<DesktopCoreLifecycle> lifecycle;
    std::vector<DesktopCorePhase> phases;
    std::vector<DesktopCoreFailure> failures;
};

TEST_F(LifecycleTest, StartsOneSessionAndAcceptsOnlyTheLaunchedProcess)
{
    auto first = track(lifecycle->start());
    auto second = track(lifecycle->start());
    ASSERT_TRUE(settled(first) && settled(second));
    EXPECT_EQ(first->result, CoreLifecycleOutcome::coalesced);
    EXPECT_EQ(second->result, CoreLifecycleOutcome::applied);
    ASSERT_EQ(launcher->leases.size(), 1u);
    EXPECT_EQ(launcher->addresses.front(), QStringLiteral("\\\\.\\pipe\\VelnorCore_test"));

    const auto &session = *lifecycle->session();
    EXPECT_EQ(session.sessionId, launcher->sessionIds.front());
    EXPECT_THAT(session.sessionId.toStdString(), ::testing::MatchesRegex("[0-9a-f]{32}"));
    EXPECT_EQ(session.pid(), launcher->leases.front()->pid());
    EXPECT_TRUE(lifecycle->binding()->transport()->isPeerAccepted());
    EXPECT_EQ(phases, (std::vector {DesktopCorePhase::starting, DesktopCorePhase::running}));

    // A start while running keeps the session.
    auto again = track(lifecycle->start());
    ASSERT_TRUE(settled(again));
    EXPECT_EQ(again->result, CoreLifecycleOutcome::applied);
    EXPECT_EQ(launcher->leases.size(), 1u);
}

TEST_F(LifecycleTest, RestartMakesANewSessionAndCoalescesWithAStartInProgress)
{
    auto restartIdle = track(lifecycle->restart());
    ASSERT_TRUE(settled(restartIdle));
    EXPECT_EQ(restartIdle->result, CoreLifecycleOutcome::applied);
    const QString firstId = lifecycle->session()->sessionId;

    auto restart = track(lifecycle->restart());
    auto start = track(lifecycle->start());
    ASSERT_TRUE(settled(restart) && settled(start));
    EXPECT_EQ(restart->result, CoreLifecycleOutcome::coalesced);
    EXPECT_EQ(start->result, CoreLifecycleOutcome::applied);
    ASSERT_EQ(launcher->leases.size(), 2u);
    EXPECT_EQ(launcher->leases[0]->stops, 1);
    EXPECT_NE(lifecycle->session()->sessionId, firstId);
    // The old connection was seen to end, so the transport was kept.
    EXPECT_EQ(pipes->transports, 1);
}

// A close that arrives while a start waits at each of its steps gives the
// start up, stops what was launched and launches nothing more.
TEST_F(LifecycleTest, CloseGivesUpAStartAtEveryStep)
{
    enum class Step { transportOpen, launch, connection };
    for (Step step : {Step::transportOpen, Step::launch, Step::connection}) {
        SCOPED_TRACE(static_cast<int>(step));
        make();
        phases.clear();
        if (step == Step::transportOpen)
            pipes->openGate = VoidCompletion::create();
        if (step == Step::launch)
            launcher->launchGate = VoidCompletion::create();
        if (step == Step::connection)
            launcher->connects = false;

        auto start = track(lifecycle->start());
        spinFor(20ms);
        auto close = track(lifecycle->close());
        if (step == Step::transportOpen)
            pipes->openGate->complete({});
        if (step == Step::launch) {
            spinFor(20ms);
            EXPECT_FALSE(close->done) << "the launch is not interrupted";
            launcher->launchGate->complete({});
        }
        ASSERT_TRUE(settled(start) && settled(close));
        EXPECT_EQ(start->result, CoreLifecycleOutcome::superseded);
        EXPECT_EQ(close->result, CoreLifecycleOutcome::applied);
        EXPECT_EQ(phase(), DesktopCorePhase::closed);
        EXPECT_TRUE(lifecycle->binding()->isClosed());
        if (step == Step::transportOpen) {
            EXPECT_TRUE(launcher->leases.empty());
        } else {
            ASSERT_EQ(launcher->leases.size(), 1u);
            EXPECT_EQ(launcher->leases[0]->stops, 1);
        }
        // Closed for good: later commands fail without a new revision.
        const int64_t revision = lifecycle->revision();
        auto after = track(lifecycle->start());
        ASSERT_TRUE(settled(after));
        EXPECT_EQ(after->failureCode, QStringLiteral("lifecycle_closed"));
        EXPECT_EQ(lifecycle->revision(), revision);
        EXPECT_EQ(phases.back(), DesktopCorePhase::closed);
    }
}

TEST_F(LifecycleTest, CloseStopsTheRunningCoreForcedAndIsMemoised)
{
    DesktopCoreTimeouts timeouts = fastTimeouts();
    timeouts.stop = 10s; // the scripted lease answers at once
    make(timeouts);
    startRunning();
    auto lease = launcher->leases[0];
    lease->results = {{true, false}}; // even an unconfirmed exit does not hold the close up
    auto first = track(lifecycle->close());
    auto second = track(lifecycle->close());
    ASSERT_TRUE(settled(first) && settled(second));
    EXPECT_EQ(first->result, CoreLifecycleOutcome::applied);
    EXPECT_EQ(second->result, CoreLifecycleOutcome::applied);
    EXPECT_EQ(lease->stops, 1);
    EXPECT_EQ(lease->limits, (std::vector<std::chrono::milliseconds> {10s})) << "the same limit as every other stop";
    EXPECT_EQ(phases, (std::vector {DesktopCorePhase::starting, DesktopCorePhase::running, DesktopCorePhase::stopping,
                                    DesktopCorePhase::closed}));
}

TEST_F(LifecycleTest, UnconfirmedExitKeepsTheSessionAndBlocksTheNextLaunchUntilConfirmed)
{
    startRunning();
    auto lease = launcher->leases[0];
    lease->results = {{true, false}};
    auto restart = track(lifecycle->restart());
    ASSERT_TRUE(settled(restart));
    EXPECT_EQ(restart->failureCode, QStringLiteral("process_exit_unconfirmed"));
    EXPECT_EQ(restart->failure->pid, lease->pid());
    EXPECT_EQ(phase(), DesktopCorePhase::failed);
    ASSERT_TRUE(lifecycle->session());
    EXPECT_EQ(launcher->leases.size(), 1u);

    auto start = track(lifecycle->start());
    ASSERT_TRUE(settled(start));
    EXPECT_EQ(start->result, CoreLifecycleOutcome::applied);
    EXPECT_EQ(lease->stops, 2);
    EXPECT_EQ(launcher->leases.size(), 2u);
}

TEST_F(LifecycleTest, ALaunchThatMayHaveLeftItsCoreBlocksTheNextLaunchUntilReleased)
{
    launcher->failsLeavingCore = true;
    launcher->stopResults = {{false, false}}; // the first release is not confirmed
    auto failed = track(lifecycle->start());
    ASSERT_TRUE(settled(failed));
    EXPECT_EQ(failed->failureCode, QStringLiteral("start_failed"));
    ASSERT_EQ(launcher->leases.size(), 1u);
    auto left = launcher->leases[0];
    EXPECT_EQ(failed->failure->session, std::nullopt) << "a failed start names its revision only";
    EXPECT_TRUE(lifecycle->hasUnconfirmedLease());
    EXPECT_EQ(left->stops, 0);

    launcher->failsLeavingCore = false;
    auto blocked = track(lifecycle->start());
    ASSERT_TRUE(settled(blocked));
    EXPECT_EQ(blocked->failureCode, QStringLiteral("process_exit_unconfirmed"));
    EXPECT_EQ(blocked->failure->session, left->sessionId());
    EXPECT_EQ(launcher->leases.size(), 1u) << "no second core while the first may run";

    auto started = track(lifecycle->start());
    ASSERT_TRUE(settled(started));
    EXPECT_EQ(started->result, CoreLifecycleOutcome::applied);
    EXPECT_EQ(left->stops, 2);
    EXPECT_FALSE(lifecycle->hasUnconfirmedLease());
    EXPECT_EQ(launcher->leases.size(), 2u);
}

TEST_F(LifecycleTest, UnexpectedDisconnectFailsOnceAndTheNextStartMakesANewSession)
{
    startRunning();
    const auto session = *lifecycle->session();
    pipes->current().disconnected(QStringLiteral("broken pipe"));
    pipes->current().fail(QStringLiteral("server gone")); // at once after: still one failure
    ASSERT_TRUE(spinUntil([&] { return !lifecycle->hasUnconfirmedLease() && launcher->leases[0]->stops == 1; }, 2s));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].code(), QStringLiteral("unexpected_disconnect"));
    EXPECT_EQ(failures[0].phase(), DesktopCorePhase::running);
    EXPECT_EQ(failures[0].session, session.sessionId);
    EXPECT_EQ(failures[0].generation, session.generation);
    EXPECT_THAT(failures[0].text().toStdString(), ::testing::HasSubstr("cause: IPC error: broken pipe"));
    EXPECT_EQ(phase(), DesktopCorePhase::failed);
    EXPECT_FALSE(lifecycle->session());

    // Nothing restarts by itself; a start renews the failed transport and launches anew.
    spinFor(20ms);
    EXPECT_EQ(launcher->leases.size(), 1u);
    auto start = track(lifecycle->start());
    ASSERT_TRUE(settled(start));
    EXPECT_EQ(start->result, CoreLifecycleOutcome::applied);
    EXPECT_NE(lifecycle->session()->sessionId, session.sessionId);
    EXPECT_EQ(pipes->transports, 2);
}

TEST_F(LifecycleTest, LostCoreWhoseExitIsUnconfirmedBlocksStartsButNotClose)
{
    startRunning();
    launcher->leases[0]->results = {{false, false}, {false, false}};
    pipes->current().disconnected();
    ASSERT_TRUE(spinUntil([&] { return lifecycle->hasUnconfirmedLease(); }, 2s));
    auto start = track(lifecycle->start());
    ASSERT_TRUE(settled(start));
    EXPECT_EQ(start->failureCode, QStringLiteral("process_exit_unconfirmed"));
    EXPECT_EQ(launcher->leases.size(), 1u);
    auto close = track(lifecycle->close());
    ASSERT_TRUE(settled(close));
    EXPECT_EQ(close->result, CoreLifecycleOutcome::applied);
}

TEST_F(LifecycleTest, IgnoresTheDisconnectOfAnotherConnection)
{
    startRunning();
    const int64_t generation = lifecycle->session()->generation;
    // A disconnect that names an older generation: the session stays.
    Q_EMIT lifecycle->binding()->transport()->event(TransportDisconnected {generation - 1, nullptr, false});
    EXPECT_EQ(phase(), DesktopCorePhase::running);
    EXPECT_TRUE(failures.empty());
}

// A foreign process that connects and stays keeps the core from connecting:
// it is refused by name once the window for the core's connection has passed.
TEST_F(LifecycleTest, AForeignProcessConnectingFirstIsRejectedAndTheLaunchedCoreStopped)
{
    struct Case {
        std::optional<uint32_t> peer;
        std::string cause;
    };
    for (const Case &c : {Case {77, "Expected Core PID 4001, connected 77"},
                          Case {std::nullopt, "Expected Core PID 4001, connected null"}}) {
        make();
        launcher->connectAs = c.peer;
        if (!c.peer) {
            launcher->connects = false;
            QTimer::singleShot(5, [this] { pipes->current().connected(std::nullopt); });
        }
        auto start = track(lifecycle->start());
        ASSERT_TRUE(settled(start));
        EXPECT_EQ(start->failureCode, QStringLiteral("peer_pid_mismatch"));
        EXPECT_EQ(start->failure->pid, 4001);
        EXPECT_THAT(start->failure->text().toStdString(), ::testing::HasSubstr(c.cause));
        EXPECT_EQ(phase(), DesktopCorePhase::failed);
        EXPECT_EQ(launcher->leases[0]->stops, 1);
        EXPECT_EQ(pipes->current().drops, 1);
        EXPECT_FALSE(lifecycle->binding()->transport()->isPeerAccepted());
        EXPECT_THROW(lifecycle->binding()->send("{}"), StateError);
        EXPECT_TRUE(pipes->current().sent.empty());
    }
}

// Before the helper starts a core it looks up who serves the pipe, and that
// look-up may be a client of the pipe: one that leaves is not taken for the
// core, whether its end reaches the app before the lease or after it.
TEST_F(LifecycleTest, AClientThatLeavesBeforeTheCoreConnectsIsNotTakenForIt)
{
    for (const bool endAfterTheLease : {false, true}) {
        SCOPED_TRACE(endAfterTheLease);
        make();
        launcher->duringLaunch = [this, endAfterTheLease] {
            std::weak_ptr<FakeIpcServer> server = pipes->servers.back();
            pipes->current().connected(77);
            if (!endAfterTheLease) {
                pipes->current().disconnected();
                return;
            }
            QTimer::singleShot(0, [server] {
                if (auto alive = server.lock())
                    alive->disconnected();
            });
        };
        auto start = track(lifecycle->start());
        ASSERT_TRUE(settled(start));
        EXPECT_EQ(start->result, CoreLifecycleOutcome::applied) << start->failureCode.toStdString();
        ASSERT_TRUE(lifecycle->session());
        EXPECT_EQ(lifecycle->session()->pid(), launcher->leases[0]->pid());
        EXPECT_EQ(lifecycle->session()->generation, 2);
        EXPECT_TRUE(lifecycle->binding()->transport()->isPeerAccepted());
        EXPECT_EQ(pipes->current().drops, 0);
        EXPECT_TRUE(failures.empty());
    }
}

// The launched core connects and another client follows it before the lease
// names the core, the core's end never reported: the core still counts as
// gone, and the start ends at once instead of waiting out the window.
TEST_F(LifecycleTest, ACoreReplacedByAnotherClientBeforeItWasKnownEndsTheStart)
{
    launcher->connects = false;
    launcher->duringLaunch = [this] {
        pipes->current().connected(4001); // the pid the lease will give
        pipes->current().connected(77);
    };
    auto start = track(lifecycle->start());
    ASSERT_TRUE(settled(start));
    EXPECT_EQ(start->failureCode, QStringLiteral("start_failed"));
    EXPECT_THAT(start->failure->text().toStdString(), ::testing::HasSubstr("ended before it was accepted"));
    EXPECT_EQ(launcher->leases[0]->stops, 1);
}

TEST_F(LifecycleTest, ConnectionWindowCountsTheLaunch)
{
    // A launch slower than the whole window fails the start, however promptly
    // the core connects afterwards, and the launched core is stopped.
    launcher->launchTime = 400ms;
    auto slow = track(lifecycle->start());
    ASSERT_TRUE(settled(slow));
    ASSERT_EQ(slow->failureCode, QStringLiteral("start_failed"));
    EXPECT_THAT(slow->failure->text().toStdString(), ::testing::HasSubstr("Core transport connection timed out"));
    ASSERT_EQ(launcher->leases.size(), 1u);
    EXPECT_EQ(launcher->leases[0]->stops, 1);

    // A core that never connects fails the start once the window has passed.
    make();
    launcher->connects = false;
    auto never = track(lifecycle->start());
    ASSERT_TRUE(settled(never));
    EXPECT_EQ(never->failureCode, QStringLiteral("start_failed"));
    EXPECT_THAT(never->failure->text().toStdString(), ::testing::HasSubstr("Core transport connection timed out"));
    EXPECT_EQ(launcher->leases[0]->stops, 1);
}

TEST_F(LifecycleTest, LeaseForAnotherSessionFailsTheStart)
{
    launcher->leaseSessionId = QString(32, QLatin1Char('a'));
    auto start = track(lifecycle->start());
    ASSERT_TRUE(settled(start));
    EXPECT_EQ(start->failureCode, QStringLiteral("session_mismatch"));
    EXPECT_EQ(start->failure->session, QString(32, QLatin1Char('a')));
    EXPECT_EQ(launcher->leases[0]->stops, 1);
}

// The helper's readiness check takes its time; a process that connects
// meanwhile is not taken for the core, and the transport is renewed without
// it before the launch.
TEST_F(LifecycleTest, ForeignConnectionWhileTheLauncherIsResolvedDoesNotEndTheStart)
{
    launcher->resolveGate = VoidCompletion::create();
    auto start = track(lifecycle->start());
    ASSERT_TRUE(spinUntil([&] { return !pipes->servers.empty(); }, 2s));
    pipes->current().connected(77);
    spinFor(10ms);
    launcher->resolveGate->complete({});
    ASSERT_TRUE(settled(start));
    EXPECT_EQ(start->result, CoreLifecycleOutcome::applied) << start->failureCode.toStdString();
    EXPECT_EQ(pipes->transports, 2);
    EXPECT_EQ(lifecycle->session()->pid(), launcher->leases[0]->pid());
    EXPECT_TRUE(failures.empty());
}

TEST_F(LifecycleTest, StaleClientMakesTheNextStartRenewTheTransport)
{
    startRunning();
    launcher->leases[0]->onExit = nullptr; // the old client stays connected
    pipes->current().disconnected();
    ASSERT_TRUE(spinUntil([&] { return phase() == DesktopCorePhase::failed; }, 2s));
    spinFor(10ms);
    pipes->current().connected(99); // someone connects while no session exists
    auto start = track(lifecycle->start());
    ASSERT_TRUE(settled(start));
    EXPECT_EQ(start->result, CoreLifecycleOutcome::applied);
    EXPECT_EQ(pipes->transports, 2);
}

} // namespace
