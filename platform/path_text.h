#pragma once
// A path as UTF-8 text for people and for replies: never fails.

#include <filesystem>
#include <string>

namespace platform {

// `path` as UTF-8. A unit that has no UTF-8 form (an unpaired surrogate on
// Windows, a byte that is not UTF-8 elsewhere) becomes U+FFFD.
std::string pathText(const std::filesystem::path &path);

} // namespace platform
