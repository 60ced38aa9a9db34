/*
 * Checks that a rename replaces an existing target and how its retry hook steers failures: the
 * hook gets the attempt number and the error, and its answer decides between another try and the
 * exception. Each test starts from a fresh scratch folder.
 */
#include "platform/atomic_rename.h"
#include "platform/error.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

using scratch::readFile;
using scratch::writeFile;
namespace {
fs::path scratchDir() { return scratch::freshDir("rename"); }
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
                                               // The source never exists, so each try fails:
                                               // attempts 1 and 2 answer true and are retried, 3
                                               // answers false and the error is thrown.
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
        // The first failure creates the source, so a later try can succeed.
        writeFile(dir / "late.tmp", "late");
        return true;
    });
    EXPECT_EQ(readFile(dir / "target"), "late");
}
