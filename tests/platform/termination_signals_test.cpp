// The requests from outside to end the program: on POSIX systems SIGINT,
// SIGTERM and SIGHUP reach the pipe that the main thread reads (one that was
// ignored at the start stays ignored, as under nohup), and after the first
// request they get their default actions back; on Windows the session's end
// counts only with wParam TRUE (the console's requests: console_control_test_win.cpp).
#include "platform/termination_signals.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <cstdlib>
#include <vector>
#endif

#ifdef _WIN32

TEST(TerminationSignals, OnlyTheSessionsEndCounts)
{
    MSG msg{};
    msg.message = WM_ENDSESSION;
    msg.wParam = TRUE;
    EXPECT_TRUE(platform::isSessionEndMessage(&msg));
    msg.wParam = FALSE;
    EXPECT_FALSE(platform::isSessionEndMessage(&msg)) << "the shutdown was cancelled";
    msg.message = WM_QUERYENDSESSION;
    msg.wParam = 0;
    EXPECT_FALSE(platform::isSessionEndMessage(&msg)) << "only asked, not ending yet";
    EXPECT_FALSE(platform::isSessionEndMessage(nullptr));
}

#else

namespace {
bool hasDefaultAction(int signal)
{
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}
} // namespace

TEST(TerminationSignals, ReachThePipeThenEndAtOnce)
{
    {
        ::signal(SIGINT, SIG_IGN);
        platform::TerminationSignals signals;
        ASSERT_GE(signals.descriptor(), 0);
        std::raise(SIGTERM);
        std::raise(SIGINT); // ignored when the program started: stays ignored
        std::raise(SIGHUP);
        EXPECT_EQ(signals.take(), (std::vector<int>{SIGTERM, SIGHUP}));
        EXPECT_TRUE(signals.take().empty());

        signals.endAtOnceFromNow();
        EXPECT_TRUE(hasDefaultAction(SIGTERM));
        EXPECT_TRUE(hasDefaultAction(SIGHUP));
        struct sigaction interrupt {};
        ::sigaction(SIGINT, nullptr, &interrupt);
        EXPECT_EQ(interrupt.sa_handler, SIG_IGN);
    }
    ::signal(SIGINT, SIG_DFL);
    EXPECT_EQ(platform::signalName(SIGHUP), "SIGHUP");
    EXPECT_EQ(platform::signalName(SIGUSR1), "signal " + std::to_string(SIGUSR1));
}

TEST(TerminationSignals, TheFirstRequestAsksForTheExitAndOneBehindItEndsAtOnce)
{
    {
        platform::TerminationSignals signals;
        EXPECT_FALSE(signals.takeExitRequest());
        std::raise(SIGTERM);
        EXPECT_EQ(signals.takeExitRequest(), SIGTERM);
        EXPECT_TRUE(hasDefaultAction(SIGINT)) << "a request while the exit runs ends the process";
        EXPECT_FALSE(signals.takeExitRequest());
    }
    EXPECT_EXIT(
        {
            platform::TerminationSignals signals;
            std::raise(SIGTERM);
            std::raise(SIGINT); // before the first was taken: the user insists
            signals.takeExitRequest();
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGINT), "");
}

TEST(TerminationSignals, EndBySignalEndsTheProcessAsTheSignalDoes)
{
    EXPECT_EXIT(
        {
            platform::TerminationSignals signals;
            platform::endBySignal(SIGTERM);
        },
        testing::KilledBySignal(SIGTERM), "");
}

#endif
