/*
 * Converts the path's native bytes through toValidUtf8, which replaces invalid ones.
 */
#include "platform/path_text.h"
#include "platform/utf8.h"

namespace platform {

std::string pathText(const std::filesystem::path &path)
{
    return toValidUtf8(path.native());
}

} // namespace platform
