#pragma once
// Small file helpers of the platform tests.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace scratch {

// An empty folder "velnor-platform-<name>" in the temporary folder.
inline std::filesystem::path freshDir(const std::string &name)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velnor-platform-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace scratch
