#pragma once
// Whether ordinary accounts can change what lies in a folder (the helper checks
// the folder of the core it starts).

#include <filesystem>

namespace platform {

// Whether accounts other than the system's administrators can change what
// lies in `folder`: add, replace or delete its files, or change its access
// rules (Windows: its owner and DACL; elsewhere: the owner and mode of the
// folder and every folder above it). Throws platform::Error when the rules
// cannot be read.
bool writableByOrdinaryUsers(const std::filesystem::path &folder);

} // namespace platform
