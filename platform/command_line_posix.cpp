/*
 * Copies argv from index 1, judging validity on the raw bytes because the stored text is already
 * converted.
 */
#include "platform/command_line.h"
#include "platform/utf8.h"

namespace platform {

std::vector<CommandArgument> commandLineArguments(int argc, char **argv)
{
    std::vector<CommandArgument> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view raw = argv[i];
        arguments.push_back({toValidUtf8(raw), isValidUtf8(raw)});
    }
    return arguments;
}

} // namespace platform
