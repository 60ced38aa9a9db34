#pragma once
// Start with the user's sign-in: the Run entry with its approval on Windows, an
// autostart desktop entry elsewhere.

#include <string>

namespace platform {

// The entry that starts a program when the user signs in. On Windows the value
// `name` under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run
// (REG_SZ: the program's path in double quotes, so that a path with blanks is
// never read as a shorter program followed by arguments) with its approval
// under ...\Explorer\StartupApproved\Run (12 bytes, REG_BINARY); elsewhere the
// desktop entry "<name>.desktop" in the autostart folder of the user's
// configuration folder. The program is started without arguments. Failures
// throw platform::Error.

// Writes the entry for `program` and approves it (clearing a switch-off by
// the user); an entry in the older form is replaced.
void enableAutoLaunch(const std::string &name, const std::string &program);

// Removes the entry and its approval; missing ones are fine.
void disableAutoLaunch(const std::string &name);

enum class AutoLaunchState {
    off,        // no entry, an entry of another program, or switched off by the user
    on,         // starts `program` and the user has not switched it off
    onOldForm,  // the same through the older Run value, the bare path without quotes (Windows)
};

// The entry's state for `program`.
AutoLaunchState autoLaunchState(const std::string &name, const std::string &program);

} // namespace platform
