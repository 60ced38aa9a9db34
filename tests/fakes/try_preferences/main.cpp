// velnor_try_preferences <preferences file> <key> <JSON value> [<key> <JSON value> ...]
//
// Sets the given entries of the app's preferences file and keeps every other
// entry: the file is read as the app reads it (missing or empty: no entries;
// plain JSON; or protected for the current user) and written back protected,
// through a temporary file renamed over it. The keys are given whole (with
// the store's prefix); each value is a JSON text. Exit code 1 with a message
// on the standard error when the file cannot be read or written.
#include "platform/data_protection.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2 || argc % 2 != 0) {
        std::cerr << "usage: velnor_try_preferences <preferences file> <key> <JSON value> ...\n";
        return 2;
    }
    const std::filesystem::path path = argv[1];
    try {
        std::string bytes;
        if (std::ifstream in(path, std::ios::binary); in)
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (platform::looksLikeProtectedData(bytes))
            bytes = platform::unprotectData(bytes);
        nlohmann::ordered_json content = nlohmann::ordered_json::object();
        if (bytes.find_first_not_of(" \t\r\n") != std::string::npos)
            content = nlohmann::ordered_json::parse(bytes);
        if (!content.is_object())
            content = nlohmann::ordered_json::object();
        for (int i = 2; i + 1 < argc; i += 2)
            content[argv[i]] = nlohmann::ordered_json::parse(argv[i + 1]);

        std::filesystem::create_directories(path.parent_path());
        const std::filesystem::path temporary = path.string() + ".try";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << platform::protectData(content.dump());
            if (!out.flush())
                throw std::runtime_error("cannot write " + temporary.string());
        }
        std::filesystem::rename(temporary, path);
    } catch (const std::exception &error) {
        std::cerr << "velnor_try_preferences: " << path.string() << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
