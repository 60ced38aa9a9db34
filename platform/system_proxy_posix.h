#pragma once
// Outside Windows: where the system proxy of system_proxy.h keeps its record
// of GNOME's proxy settings as the user had them before the program set its
// own (a file of the user's alone, replaced whole by a rename), so that a
// clear after a crash, in another process, still gives them back.

#include <filesystem>

namespace platform {

// The record: one line "<schema> <key> <value>" per setting, the value as
// gsettings prints it.
std::filesystem::path savedSystemProxyPath();

} // namespace platform
