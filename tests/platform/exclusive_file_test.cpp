/*
 * Creates files through ExclusiveFile and reads them back, then tries paths where creation must
 * fail: an existing file, a missing folder and a symbolic link. Each refusal must throw
 * platform::Error, and files that were already there must keep their content.
 */
#include "platform/error.h"
#include "platform/exclusive_file.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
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
    // The second write must continue after the first, giving 100006 bytes in all.
    file.write(std::string(100000, 'x'));
    file.flushToDisk();
    file.close();
    EXPECT_EQ(readFile(dir / "new.tmp"), "hello " + std::string(100000, 'x'));
#ifndef _WIN32
    struct stat status = {};
    ASSERT_EQ(stat((dir / "new.tmp").c_str(), &status), 0);
    // st_mode also holds the file type, so the mask leaves the permission bits alone.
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

    // The error carries the system's own reason and names the path, whatever
    // the path's letters.
    const fs::path named = dir / fs::path(u8"配置 (copy).yaml");
    std::ofstream(named) << "keep";
#ifdef _WIN32
    const int exists = 80, noFolder = 3; // ERROR_FILE_EXISTS, ERROR_PATH_NOT_FOUND
#else
    const int exists = EEXIST, noFolder = ENOENT;
#endif
    const struct {
        fs::path path;
        int code;
    } refusals[] = {{named, exists}, {dir / fs::path(u8"无此目录") / "file.yaml", noFolder}};
    for (const auto &refusal : refusals) {
        try {
            (void)platform::ExclusiveFile::create(refusal.path);
            ADD_FAILURE() << "created " << refusal.path;
        } catch (const platform::Error &error) {
            EXPECT_EQ(error.code(), refusal.code) << error.what();
            // Only the plain ASCII ending is looked for, so the check does not depend on how the
            // message encodes the other letters.
            EXPECT_NE(std::string(error.what()).find(".yaml"), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(readFile(named), "keep");

    // A link prepared at the path is not followed. Windows lets only privileged
    // accounts make links, and Wine makes none.
    std::error_code linkError;
    // The link's target does not exist, so a create that followed the link would make it, and the
    // check for "elsewhere" below would notice.
    fs::create_symlink(dir / "elsewhere", dir / "link", linkError);
    if (linkError) {
        // GTEST_SKIP returns from the test, so the folder has to be removed first.
        fs::remove_all(dir);
        GTEST_SKIP() << "no symbolic link could be made here: " << linkError.message();
    }
    EXPECT_THROW(platform::ExclusiveFile::create(dir / "link"), platform::Error);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    fs::remove_all(dir);
}
