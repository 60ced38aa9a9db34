#include "platform/error.h"
#include "platform/exclusive_file.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

using scratch::readFile;
namespace {
fs::path scratchDir() { return scratch::freshDir("exclusive"); }
} // namespace

TEST(ExclusiveFile, CreatesANewOwnerOnlyFile)
{
    const fs::path dir = scratchDir();
    auto file = platform::ExclusiveFile::create(dir / "new.tmp");
    file.write("hello ");
    file.write(std::string(100000, 'x'));
    file.flushToDisk();
    file.close();
    EXPECT_EQ(readFile(dir / "new.tmp"), "hello " + std::string(100000, 'x'));
#ifndef _WIN32
    struct stat status = {};
    ASSERT_EQ(stat((dir / "new.tmp").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif
    fs::remove_all(dir);
}

TEST(ExclusiveFile, RefusesAnythingAlreadyThere)
{
    const fs::path dir = scratchDir();
    std::ofstream(dir / "existing") << "keep";
    EXPECT_THROW(platform::ExclusiveFile::create(dir / "existing"), platform::Error);
    EXPECT_EQ(readFile(dir / "existing"), "keep");
    EXPECT_THROW(platform::ExclusiveFile::create(dir / "no-folder" / "file"), platform::Error);

    // A link prepared at the path is not followed. Windows lets only privileged
    // accounts make links, and Wine makes none.
    std::error_code linkError;
    fs::create_symlink(dir / "elsewhere", dir / "link", linkError);
    if (linkError) {
        fs::remove_all(dir);
        GTEST_SKIP() << "no symbolic link could be made here: " << linkError.message();
    }
    EXPECT_THROW(platform::ExclusiveFile::create(dir / "link"), platform::Error);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    fs::remove_all(dir);
}
