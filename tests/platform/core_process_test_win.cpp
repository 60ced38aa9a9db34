// The direct core's confinement on Windows, run for real: a core started in a
// job of its own is ended with everything that it started, at its stop and
// when the app ends, however the app ends; ending a process tree without a job
// reaches the descendants too.
#include "platform/core_process.h"
#include "scratch.h"
#include "self_process_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Set by the test below for the copy of this program that plays the app.
constexpr const char *PID_FILE_VARIABLE = "VELNOR_TEST_APP_JOB_PID_FILE";

struct StartedCore {
    PROCESS_INFORMATION info {};
    fs::path errorOutput;
};

// Starts the stand-in core (in `job` when given), its error output in a file
// of `dir`.
StartedCore startStub(platform::CoreJob *job, const fs::path &dir)
{
    StartedCore core;
    core.errorOutput = dir / "core.err";
    SECURITY_ATTRIBUTES inheritable {sizeof inheritable, nullptr, TRUE};
    HANDLE output = CreateFileW(core.errorOutput.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return core;
    const std::wstring stub = fs::path(VELNOR_CORE_STUB).wstring();
    std::wstring commandLine = L"\"" + stub + L"\" core";
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    unsigned long flags = 0;
    STARTUPINFOW *prepared = &startup;
    if (job)
        prepared = static_cast<STARTUPINFOW *>(job->prepareStart(&startup, &flags));
    if (prepared
        && !CreateProcessW(stub.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, prepared,
                           &core.info))
        core.info = PROCESS_INFORMATION {};
    CloseHandle(output);
    return core;
}

// The ids of the processes that the stand-in core started (a child, its
// child and a detached one), once it has told them.
std::vector<std::int64_t> stubDescendants(const StartedCore &core)
{
    for (int i = 0; i < 1500; ++i) {
        const std::string text = scratch::readFile(core.errorOutput);
        const auto found = text.find("child pid ");
        if (found != std::string::npos && text.find('\n', found) != std::string::npos) {
            unsigned long child = 0, grandchild = 0, detached = 0;
            if (std::sscanf(text.c_str() + found, "child pid %lu grandchild pid %lu detached pid %lu", &child,
                            &grandchild, &detached)
                == 3)
                return {std::int64_t(child), std::int64_t(grandchild), std::int64_t(detached)};
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

bool waitUntilEnded(std::int64_t pid)
{
    for (int i = 0; i < 500; ++i) {
        if (!platform::isProcessAlive(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A failed test leaves nothing running.
void endLeftovers(const std::vector<std::int64_t> &pids)
{
    for (const std::int64_t pid : pids)
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
            TerminateProcess(process, 1);
            CloseHandle(process);
        }
}

void closeHandles(StartedCore &core)
{
    CloseHandle(core.info.hThread);
    CloseHandle(core.info.hProcess);
}

} // namespace

// A core that starts processes, and the stop that must end them all: through
// its own job, and through the process tree when no job holds it.
TEST(CoreJobWin, AStopEndsTheCoreAndAllThatItStarted)
{
    for (const bool inJob : {true, false}) {
        SCOPED_TRACE(inJob ? "the core's job" : "the process tree");
        const fs::path dir = scratch::freshDir(inJob ? "core-job" : "core-tree");
        platform::CoreJob job;
        StartedCore core = startStub(inJob ? &job : nullptr, dir);
        ASSERT_NE(core.info.hProcess, nullptr) << "start failed: " << GetLastError();
        // What the app asks to choose the stop: a core started without the
        // job's preparation runs outside it, and its tree is walked instead.
        EXPECT_EQ(job.holds(core.info.dwProcessId), inJob);
        const std::vector<std::int64_t> started = stubDescendants(core);
        ASSERT_EQ(started.size(), 3u) << scratch::readFile(core.errorOutput);
        for (const std::int64_t pid : started)
            ASSERT_TRUE(platform::isProcessAlive(pid)) << pid;

        EXPECT_TRUE(inJob ? job.terminate() : platform::terminateProcessTree(core.info.dwProcessId));
        EXPECT_EQ(WaitForSingleObject(core.info.hProcess, 10000), WAIT_OBJECT_0);
        for (const std::int64_t pid : started)
            EXPECT_TRUE(waitUntilEnded(pid)) << "process " << pid << " outlived the stop";
        endLeftovers(started);
        closeHandles(core);
    }
}

// Runs only in the copy of this program that plays the app: starts a core in
// a job of its own, tells the core's pid and its children's, and ends without
// stopping it.
TEST(CoreJobWin, AppSide)
{
    const char *pidFile = std::getenv(PID_FILE_VARIABLE);
    if (!pidFile)
        GTEST_SKIP() << "started by CoreJobWin.NothingOfTheCoreOutlivesTheApp";
    auto *job = new platform::CoreJob; // never destroyed: the app is ended below
    StartedCore core = startStub(job, fs::path(pidFile).parent_path());
    ASSERT_NE(core.info.hProcess, nullptr);
    std::string pids = std::to_string(core.info.dwProcessId);
    for (const std::int64_t pid : stubDescendants(core))
        pids += " " + std::to_string(pid);
    scratch::writeFile(pidFile, pids);
    // Ends at once, the way a crash would: no clean-up runs.
    TerminateProcess(GetCurrentProcess(), 0);
}

TEST(CoreJobWin, NothingOfTheCoreOutlivesTheApp)
{
    const fs::path pidFile = scratch::freshDir("app-job") / "core.pid";
    PROCESS_INFORMATION app = selfprocess::start("CoreJobWin.AppSide", PID_FILE_VARIABLE, pidFile.string());
    ASSERT_NE(app.hProcess, nullptr);
    selfprocess::finish(app);

    std::vector<std::int64_t> pids;
    const std::string text = scratch::readFile(pidFile);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t used = 0;
        pids.push_back(std::stoll(text.substr(at), &used));
        at += used;
        while (at < text.size() && text[at] == ' ')
            ++at;
    }
    ASSERT_EQ(pids.size(), 4u) << "the app side started no core: " << text;
    for (const std::int64_t pid : pids)
        EXPECT_TRUE(waitUntilEnded(pid)) << "process " << pid << " outlived the app";
    endLeftovers(pids);
}
