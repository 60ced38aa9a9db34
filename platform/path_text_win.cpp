#include "platform/path_text.h"
#include "platform/utf16_win.h"

namespace platform {

// path::string() throws on an unpaired surrogate; the system's conversion
// replaces it instead.
std::string pathText(const std::filesystem::path &path)
{
    return toUtf8(path.native());
}

} // namespace platform
