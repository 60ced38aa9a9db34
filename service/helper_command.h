#pragma once
// The helper's command line: install (for the account of a process), uninstall,
// or run as the service of an owner account, with the checks of their arguments.

#include "platform/command_line.h"
#include "service/helper_failure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace helper {

struct InstallCommand {
    std::uint32_t ownerPid = 0;
};
struct UninstallCommand {};
struct ServiceCommand {
    std::string ownerSid;
};
using HelperCommand = std::variant<InstallCommand, UninstallCommand, ServiceCommand>;

// The command of one run, from the arguments after the program path.
std::variant<HelperCommand, HelperFailure> parseHelperCommand(const std::vector<platform::CommandArgument> &arguments);

// "S-1-" followed by 1 to 16 non-empty runs of ASCII digits separated by "-".
bool isSidText(std::string_view text);

// An optional "+", then ASCII digits; 1 to 4294967295.
std::optional<std::uint32_t> parseOwnerPid(std::string_view text);

} // namespace helper
