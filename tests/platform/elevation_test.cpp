#include "platform/elevation.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <chrono>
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
