/*
 * Checks the folders and names that the platform layer reports against independent facts: the file
 * system, the Windows environment and the name of the test program.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TEST(KnownFolders, NamesAbsoluteFolders)
{
    const auto roaming = platform::roamingAppDataDir();
    EXPECT_TRUE(roaming.is_absolute()) << roaming;
#ifdef _WIN32
    // The shell's known folder is the one the environment names too.
    const char *appData = std::getenv("APPDATA");
    ASSERT_TRUE(appData);
    // Compares the folders themselves, so another spelling of the same path is accepted.
    EXPECT_TRUE(std::filesystem::equivalent(roaming, appData)) << roaming << " vs " << appData;
#endif
    const auto temp = platform::tempDir();
    EXPECT_TRUE(temp.is_absolute()) << temp;
    EXPECT_TRUE(std::filesystem::is_directory(temp)) << temp;
    const std::string text = temp.string();
    ASSERT_FALSE(text.empty());
    // A root such as "/" or "C:\" must keep its separator, so only texts longer than three
    // characters are checked for a trailing one.
    if (text.size() > 3) {
        EXPECT_NE(text.back(), '/');
        EXPECT_NE(text.back(), '\\');
    }
}

TEST(KnownFolders, ExecutablePathIsThisProgram)
{
    const auto exe = platform::executablePath();
    EXPECT_TRUE(exe.is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(exe)) << exe;
    // Matches part of the name, which leaves room for an extension.
    EXPECT_NE(exe.filename().string().find("test_platform"), std::string::npos) << exe;
}

// Build-time constants elsewhere; on Windows the test program's version resource.
TEST(KnownFolders, ProductNamesOfThisProgram)
{
    const auto names = platform::productNames();
    EXPECT_EQ(names.company, "Velnor");
    EXPECT_EQ(names.product, "Velnor VPN");
}
