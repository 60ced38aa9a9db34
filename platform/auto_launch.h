#pragma once
// Start with the user's sign-in: the Run entry with its approval on Windows, an
// autostart desktop entry elsewhere.

#include <string>

namespace platform {

// The entry that starts a program when the user signs in. On Windows the value
// `name` under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run
// (the command, REG_SZ) with its approval under ...\Explorer\StartupApproved\Run
// (12 bytes, REG_BINARY); elsewhere the desktop entry "<name>.desktop" in the
// autostart folder of the user's configuration folder. Failures throw
// platform::Error.

// Writes the entry and approves it (clearing a switch-off by the user).
void enableAutoLaunch(const std::string &name, const std::string &command);

// Removes the entry and its approval; missing ones are fine.
void disableAutoLaunch(const std::string &name);

// Whether the entry runs exactly `command` and the user has not switched it off.
bool autoLaunchEnabled(const std::string &name, const std::string &command);

} // namespace platform
