#pragma once
// GNOME's settings through the gsettings program (no shell): the system proxy
// and the system theme read and write them.

#include <optional>
#include <string>
#include <vector>

namespace platform {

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
