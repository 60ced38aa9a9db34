#pragma once
// The folders the system names for the user and the program: roaming
// application data, temporary files, the program's own path and product names.

#include <filesystem>
#include <string>

namespace platform {

// The user's roaming application-data folder (RoamingAppData on Windows,
// $XDG_CONFIG_HOME or ~/.config elsewhere). Throws platform::Error when the
// system cannot name it.
std::filesystem::path roamingAppDataDir();

// The user's temporary folder, without a trailing separator.
std::filesystem::path tempDir();

// The resolved path of the running program.
std::filesystem::path executablePath();

// Company and product names of the running program: from its version resource
// on Windows (empty when the resource lacks them), build-time constants elsewhere.
struct ProductNames {
    std::string company;
    std::string product;
};
ProductNames productNames();

} // namespace platform
