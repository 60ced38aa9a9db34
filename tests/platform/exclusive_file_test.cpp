#include "platform/error.h"
#include "platform/exclusive_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {
fs::path scratchDir()
{
    fs::path dir = fs::temp_directory_path() / "velnor-platform-exclusive";
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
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

    // A link prepared at the path is not followed.
    fs::create_symlink(dir / "elsewhere", dir / "link");
    EXPECT_THROW(platform::ExclusiveFile::create(dir / "link"), platform::Error);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));

    EXPECT_THROW(platform::ExclusiveFile::create(dir / "no-folder" / "file"), platform::Error);
    fs::remove_all(dir);
}
