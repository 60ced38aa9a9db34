// Ctrl+C, Ctrl+Break and the close of the console that the program is
// attached to run the program's exit, as the app wires them: the console
// handler queues the request, the main thread waits on the request event and
// takes it with takeExitRequest, and the exit runs (here a stand-in of the
// app's exit sequence: a while for the steps before the proxy, the proxy
// clear, then the end with the sequence's exit code). Each case runs a copy of
// this program in a console of its own. Ctrl+C comes for real from a process
// attached to that console; Wine raises neither Ctrl+Break for a process
// group nor a console's close, so those call the handler on a thread of the
// program's own, as the system does (a close's handler that returns ends the
// process, with a code of its own here).
#include "platform/system_proxy.h"
#include "platform/termination_signals.h"
#include "scratch.h"
#include "self_process_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr const char *PROGRAM_VARIABLE = "VELNOR_TEST_CONSOLE_PROGRAM";
constexpr const char *SENDER_VARIABLE = "VELNOR_TEST_CONSOLE_SENDER";
constexpr DWORD kSequenceExitCode = 23;
constexpr DWORD kHandlerReturned = 97;
constexpr DWORD kNoRequest = 98;
constexpr std::uint16_t kProxyPort = 7893;

// The exit code of the system's own handler: Wine 8's ends the process with 0.
DWORD systemHandlerExitCode()
{
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine ? 0 : STATUS_CONTROL_C_EXIT;
}

bool waitForFile(const fs::path &path)
{
    for (int i = 0; i < 1500; ++i) {
        if (fs::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Ctrl+C on the console of process `pid`, from a process attached to it.
void sendCtrlC(DWORD pid)
{
    PROCESS_INFORMATION sender =
        selfprocess::start("ConsoleControlWin.SenderSide", SENDER_VARIABLE, std::to_string(pid));
    const DWORD code = sender.hProcess ? selfprocess::finish(sender) : 1;
    EXPECT_EQ(code, 0u) << "the sender could not raise Ctrl+C";
}

} // namespace

// The program: its proxy set, its requests watched; "<folder>|<mode>".
TEST(ConsoleControlWin, ProgramSide)
{
    const char *setting = std::getenv(PROGRAM_VARIABLE);
    if (!setting)
        GTEST_SKIP() << "started by ConsoleControlWin.RequestsRunTheExitSequence";
    const std::string text = setting;
    const fs::path dir = text.substr(0, text.find('|'));
    const std::string mode = text.substr(text.find('|') + 1);

    platform::TerminationSignals signals;
    platform::setSystemProxy(kProxyPort, {"<local>"});
    scratch::writeFile(dir / "ready", "");
    if (mode == "break" || mode == "close") {
        const DWORD event = mode == "break" ? CTRL_BREAK_EVENT : CTRL_CLOSE_EVENT;
        std::thread([event] {
            platform::handleConsoleControl(event);
            if (event == CTRL_CLOSE_EVENT)
                ExitProcess(kHandlerReturned); // what the system does once a close's handler returns
        }).detach();
    }
    for (;;) {
        if (WaitForSingleObject(static_cast<HANDLE>(signals.requestEvent()), 30000) != WAIT_OBJECT_0)
            ExitProcess(kNoRequest);
        const std::optional<int> request = signals.takeExitRequest();
        if (!request)
            continue;
        // The stand-in exit sequence.
        scratch::writeFile(dir / "request", platform::signalName(*request));
        if (mode == "hang")
            Sleep(30000); // a step that does not answer; a second Ctrl+C comes meanwhile
        Sleep(500);       // the settings saved, the tray gone
        platform::clearOwnSystemProxy();
        ExitProcess(kSequenceExitCode);
    }
}

TEST(ConsoleControlWin, SenderSide)
{
    const char *pid = std::getenv(SENDER_VARIABLE);
    if (!pid)
        GTEST_SKIP() << "started by ConsoleControlWin.RequestsRunTheExitSequence";
    FreeConsole();
    ASSERT_TRUE(AttachConsole(static_cast<DWORD>(std::stoul(pid)))) << GetLastError();
    SetConsoleCtrlHandler(nullptr, TRUE); // the sender itself ignores it
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    Sleep(200);
    FreeConsole();
}

TEST(ConsoleControlWin, RequestsRunTheExitSequence)
{
    struct Case {
        const char *mode;
        int ctrlCs;            // raised from outside; "break" and "close" raise their own
        const char *request;   // the request that started the exit
        DWORD exitCode;
        bool proxyCleared;
    };
    const Case cases[] = {
        {"wait", 1, "Ctrl+C", kSequenceExitCode, true},
        {"break", 0, "Ctrl+Break", kSequenceExitCode, true},
        {"close", 0, "console closed", kSequenceExitCode, true},
        // A second Ctrl+C while the exit hangs: the system's handler ends the
        // program at once.
        {"hang", 2, "Ctrl+C", systemHandlerExitCode(), false},
    };
    for (const Case &run : cases) {
        SCOPED_TRACE(run.mode);
        const fs::path dir = scratch::freshDir(std::string("console-") + run.mode);
        PROCESS_INFORMATION program = selfprocess::start("ConsoleControlWin.ProgramSide", PROGRAM_VARIABLE,
                                                         dir.string() + "|" + run.mode, CREATE_NEW_CONSOLE);
        ASSERT_NE(program.hProcess, nullptr) << GetLastError();
        const bool ready = waitForFile(dir / "ready");
        if (ready) {
            EXPECT_EQ(platform::readSystemProxy().server, "127.0.0.1:" + std::to_string(kProxyPort));
            for (int i = 0; i < run.ctrlCs; ++i) {
                sendCtrlC(program.dwProcessId);
                if (i == 0 && run.ctrlCs > 1)
                    EXPECT_TRUE(waitForFile(dir / "request")) << "the first Ctrl+C started no exit";
            }
        }
        const DWORD code = selfprocess::finish(program);
        ASSERT_TRUE(ready) << "the program never got ready";
        EXPECT_EQ(code, run.exitCode);
        EXPECT_EQ(scratch::readFile(dir / "request"), run.request);
        EXPECT_EQ(platform::readSystemProxy().enabled, !run.proxyCleared);
        platform::clearOwnSystemProxy();
    }
}
