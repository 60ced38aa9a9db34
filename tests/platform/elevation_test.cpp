#include "platform/elevation.h"
#include "platform/error.h"
#include "platform/helper_install.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

TEST(Elevation, MajorVersion)
{
#ifdef _WIN32
    EXPECT_GE(platform::osMajorVersion(), 6);
#else
    EXPECT_GE(platform::osMajorVersion(), 2);
#endif
}

TEST(Elevation, RunsAProgramWithItsArguments)
{
#ifdef _WIN32
    const auto dir = scratch::freshDir("runas");
    const auto out = dir / "arguments.txt";
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::string cmd = (std::filesystem::path(system) / "cmd.exe").string();
    // cmd records the rest of its command line in the file.
    const long long result =
        platform::runElevated(cmd, "/c echo install --owner-pid 4242>\"" + out.string() + "\"", false);
    EXPECT_GT(result, 32);
    for (int i = 0; i < 200 && scratch::readFile(out).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(scratch::readFile(out), "install --owner-pid 4242\r\n");
    std::filesystem::remove_all(dir);
#else
    EXPECT_EQ(platform::runElevated("/bin/true", "", false), 0) << "nothing is started outside Windows";
#endif
}

// The installer is started elevated and waited for, so that its outcome,
// and not the moment it was started, decides what the app does next.
TEST(Elevation, WaitsForTheProgramAndGivesItsExitCode)
{
    using namespace std::chrono_literals;
#ifdef _WIN32
    const auto dir = scratch::freshDir("runas-wait");
    const std::string stub = std::filesystem::absolute(VELNOR_INSTALLER_STUB).string();
    const auto quoted = [](const std::filesystem::path &path) { return "\"" + path.string() + "\""; };

    // Longer than the app's six seconds of readiness probes: the wait ends
    // with the program, whose work is done by then.
    const auto slowMark = dir / "slow";
    const platform::ElevatedRun slow = platform::runElevatedAndWait(stub, "7000 0 " + quoted(slowMark), false, 120s);
    EXPECT_GT(slow.shellResult, 32);
    EXPECT_EQ(slow.exitCode, std::optional<std::uint32_t>(0));
    EXPECT_EQ(scratch::readFile(slowMark), "done");

    // A failed installation hands its step and system error over in the exit code.
    const std::uint32_t refused = platform::helperInstallExitCode(platform::HelperInstallStep::createService, 5);
    const platform::ElevatedRun failed =
        platform::runElevatedAndWait(stub, "0 " + std::to_string(refused) + " " + quoted(dir / "failed"), false, 120s);
    ASSERT_TRUE(failed.exitCode.has_value());
    EXPECT_EQ(*failed.exitCode, refused);
    EXPECT_EQ(platform::helperInstallFailureText(*failed.exitCode), "create helper service: " + platform::osErrorText(5));

    // A wait that ends first gives no exit code.
    const platform::ElevatedRun waiting = platform::runElevatedAndWait(stub, "3000 0 " + quoted(dir / "late"), false, 0ms);
    EXPECT_GT(waiting.shellResult, 32);
    EXPECT_EQ(waiting.exitCode, std::nullopt);
    for (int i = 0; i < 600 && scratch::readFile(dir / "late").empty(); ++i)
        std::this_thread::sleep_for(50ms);
    std::filesystem::remove_all(dir);
#else
    const platform::ElevatedRun run = platform::runElevatedAndWait("/bin/true", "", false, 1s);
    EXPECT_EQ(run.shellResult, 0) << "nothing is started outside Windows";
    EXPECT_EQ(run.exitCode, std::nullopt);
#endif
}

TEST(HelperInstallExitCode, CarriesTheFailedStepAndItsSystemError)
{
    using platform::HelperInstallStep;
    const std::uint32_t folder = platform::helperInstallExitCode(HelperInstallStep::folderWritableByOthers);
    EXPECT_EQ(folder, 0x20040000u);
    EXPECT_EQ(platform::helperInstallFailureText(folder),
              "refusing to install from a folder that ordinary users can write to");
    const std::uint32_t manager = platform::helperInstallExitCode(HelperInstallStep::openServiceManager, 5);
    ASSERT_TRUE(platform::helperInstallFailure(manager).has_value());
    EXPECT_EQ(platform::helperInstallFailure(manager)->step, HelperInstallStep::openServiceManager);
    EXPECT_EQ(platform::helperInstallFailure(manager)->systemError, 5);
    EXPECT_EQ(platform::helperInstallFailureText(manager), "open Windows service manager: " + platform::osErrorText(5));
    // An error code that does not fit is left out rather than cut.
    EXPECT_EQ(platform::helperInstallExitCode(HelperInstallStep::startService, 0x12345), 0x200A0000u);

    // Codes of no step: a plain failure, a crash, a step past the last one.
    for (const std::uint32_t other : {1u, 0xC0000005u, 0x20000000u, 0x200C0000u, 0x21010000u}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(platform::helperInstallFailure(other), std::nullopt);
        EXPECT_EQ(platform::helperInstallFailureText(other), "the installer ended with exit code " + std::to_string(other));
    }
}
