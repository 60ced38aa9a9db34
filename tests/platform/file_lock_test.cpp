/*
 * Takes a lock on a file, tries to take it again while it is held, and follows it through release
 * and move. A lock held elsewhere gives an empty optional, while a path that cannot be used
 * throws.
 */
#include "platform/file_lock.h"
#include "platform/error.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

using scratch::freshDir;

TEST(FileLock, SecondHolderIsRefusedUntilRelease)
{
    const fs::path file = freshDir("lock") / "VelnorVPN.lock";
    auto first = platform::FileLock::tryAcquire(file);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->held());
    EXPECT_TRUE(fs::exists(file));

    // The same process holds the first lock, so the refusal must work within one process too.
    EXPECT_FALSE(platform::FileLock::tryAcquire(file).has_value());

    first->release();
    EXPECT_FALSE(first->held());
    auto second = platform::FileLock::tryAcquire(file);
    ASSERT_TRUE(second.has_value());

    // Moving keeps the lock; the moved-from object holds nothing.
    platform::FileLock moved = std::move(*second);
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(second->held());
    EXPECT_FALSE(platform::FileLock::tryAcquire(file).has_value());
}

TEST(FileLock, MissingFolderIsAnError)
{
    const fs::path file = freshDir("lock-missing") / "no" / "such" / "VelnorVPN.lock";
    EXPECT_THROW(platform::FileLock::tryAcquire(file), platform::Error);
}
