/*
 * Collects the process arguments as strings and looks among them for one option.
 */
#include "startup/runner_arguments.h"

#include "platform/command_line.h"

#include <algorithm>

std::vector<std::string> readCommandLineArguments(int argc, char **argv)
{
    std::vector<std::string> arguments;
    // An argument that is not valid Unicode still takes a slot, so later ones keep their
    // positions.
    for (auto &argument : platform::commandLineArguments(argc, argv))
        arguments.push_back(argument.validUnicode ? std::move(argument.text) : std::string());
    return arguments;
}

bool wantsStaleProxyCleanUp(const std::vector<std::string> &arguments)
{
    return std::find(arguments.begin(), arguments.end(), "--clear-stale-proxy") != arguments.end();
}
