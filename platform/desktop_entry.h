#pragma once
// Writing values of freedesktop.org desktop entries (autostart and URL
// scheme handlers outside Windows).

#include <string>

namespace platform {

// The program path as the Exec value of a desktop entry: one quoted argument,
// with the quoting and string escapes of the desktop entry format ("%" doubled).
std::string desktopExecValue(const std::string &program);

} // namespace platform
