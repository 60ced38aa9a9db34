// The app's core job on Windows, run for real: a core started in it is ended
// with its children when the app ends, however the app ends.
#include "platform/core_process.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Set by the test below for the copy of this program that plays the app.
constexpr const char *PID_FILE_VARIABLE = "VELNOR_TEST_APP_JOB_PID_FILE";

// Starts the stand-in core inside the app's job, as the direct launcher does.
PROCESS_INFORMATION startStubInAppJob()
{
    const std::wstring stub = fs::path(VELNOR_CORE_STUB).wstring();
    std::wstring commandLine = L"\"" + stub + L"\" core";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    unsigned long flags = 0;
    auto *prepared = static_cast<STARTUPINFOW *>(platform::startInAppJob(&startup, &flags));
    PROCESS_INFORMATION info{};
    if (!prepared)
        return info;
    if (!CreateProcessW(stub.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, prepared,
                        &info))
        return PROCESS_INFORMATION{};
    return info;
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

TEST(AppCoreJobWin, StartsTheCoreInTheJobAndEndsIt)
{
    HANDLE job = static_cast<HANDLE>(platform::appCoreJob());
    ASSERT_NE(job, nullptr);

    const PROCESS_INFORMATION core = startStubInAppJob();
    ASSERT_NE(core.hProcess, nullptr) << "start failed: " << GetLastError();
    BOOL inJob = FALSE;
    EXPECT_TRUE(IsProcessInJob(core.hProcess, job, &inJob));
    EXPECT_TRUE(inJob);
    EXPECT_TRUE(platform::isProcessAlive(core.dwProcessId));

    EXPECT_TRUE(platform::terminateProcessTree(core.dwProcessId));
    EXPECT_EQ(WaitForSingleObject(core.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(platform::isProcessAlive(core.dwProcessId));
    CloseHandle(core.hThread);
    CloseHandle(core.hProcess);
}

// Runs only in the copy of this program that plays the app: starts a core in
// its job, tells the pid and ends without stopping it.
TEST(AppCoreJobWin, AppSide)
{
    const char *pidFile = std::getenv(PID_FILE_VARIABLE);
    if (!pidFile)
        GTEST_SKIP() << "started by AppCoreJobWin.ACoreNeverOutlivesTheApp";
    const PROCESS_INFORMATION core = startStubInAppJob();
    ASSERT_NE(core.hProcess, nullptr);
    scratch::writeFile(pidFile, std::to_string(core.dwProcessId));
    // Ends at once, the way a crash would: no clean-up runs.
    TerminateProcess(GetCurrentProcess(), 0);
}

TEST(AppCoreJobWin, ACoreNeverOutlivesTheApp)
{
    const fs::path pidFile = scratch::freshDir("app-job") / "core.pid";
    wchar_t self[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_filter=AppCoreJobWin.AppSide";
    ASSERT_TRUE(SetEnvironmentVariableA(PID_FILE_VARIABLE, pidFile.string().c_str()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION app{};
    const BOOL started =
        CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &app);
    SetEnvironmentVariableA(PID_FILE_VARIABLE, nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(WaitForSingleObject(app.hProcess, 60000), WAIT_OBJECT_0);
    CloseHandle(app.hThread);
    CloseHandle(app.hProcess);

    const std::string pid = scratch::readFile(pidFile);
    ASSERT_FALSE(pid.empty()) << "the app side started no core";
    EXPECT_TRUE(waitUntilEnded(std::stoll(pid))) << "the core outlived the app";
}

} // namespace
