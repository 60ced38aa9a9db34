#include "platform/atomic_rename.h"
#include "platform/error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
void writeFile(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
fs::path scratchDir()
{
    fs::path dir = fs::temp_directory_path() / "velnor-platform-rename";
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}
} // namespace

TEST(AtomicRename, ReplacesExistingTarget)
{
    const fs::path dir = scratchDir();
    writeFile(dir / "new.tmp", "new");
    writeFile(dir / "target", "old");
    platform::renameReplacing(dir / "new.tmp", dir / "target");
    EXPECT_EQ(readFile(dir / "target"), "new");
    EXPECT_FALSE(fs::exists(dir / "new.tmp"));
}

TEST(AtomicRename, RetryHookIsAskedAfterEachFailure)
{
    const fs::path dir = scratchDir();
    std::vector<int> attempts;
    EXPECT_THROW(platform::renameReplacing(dir / "missing", dir / "target",
                                           [&](int attempt, const platform::Error &) {
                                               attempts.push_back(attempt);
                                               return attempt < 3;
                                           }),
                 platform::Error);
    EXPECT_EQ(attempts, (std::vector<int>{1, 2, 3}));
}

TEST(AtomicRename, RetrySucceedsOnceTheSourceAppears)
{
    const fs::path dir = scratchDir();
    platform::renameReplacing(dir / "late.tmp", dir / "target", [&](int attempt, const platform::Error &) {
        writeFile(dir / "late.tmp", "late");
        return true;
    });
    EXPECT_EQ(readFile(dir / "target"), "late");
}
