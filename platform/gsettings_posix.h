#pragma once
// GNOME's settings through the gsettings program (no shell): the system proxy,
// the system theme and the animation setting read, write and follow them.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// A started gsettings and the read end of its standard output (close-on-exec).
struct GsettingsProcess {
    pid_t pid = -1;
    int output = -1;
};

// Starts gsettings with `arguments`, its standard output into a pipe and,
// with `quiet`, its error output to /dev/null; throws when it cannot start.
// `tiedToCaller`: on Linux the process is sent SIGTERM when the calling
// thread ends (a program that dies leaves no monitor running).
GsettingsProcess startGsettings(const std::vector<std::string> &arguments, bool quiet, bool tiedToCaller);

// Runs gsettings with `arguments` and gives its standard output without the
// final line break; a start failure or an exit code other than 0 throws.
// `quiet` sends its error output to /dev/null (a key the desktop lacks is no
// news for the log).
std::string runGsettings(const std::vector<std::string> &arguments, bool quiet = false);

// The printed value of `key` in `schema`, or none when gsettings, the schema
// or the key is missing.
std::optional<std::string> gsettingsValue(const std::string &schema, const std::string &key);

// Reads one GVariant string literal at `position` (as gsettings prints it)
// and moves `position` past it.
std::string gvariantUnquoted(const std::string &text, std::size_t &position);

} // namespace platform
