#pragma once
// UTF-8 <-> UTF-16 conversion for the Win32 implementations (Windows only).

#include <string>
#include <string_view>

namespace platform {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

} // namespace platform
