#pragma once
// The runner's command line: the arguments without the program name, as
// UTF-8 (an argument that is not valid Unicode becomes the empty text), and
// the stale-proxy clean-up option.

#include <string>
#include <vector>

std::vector<std::string> readCommandLineArguments(int argc, char **argv);

// Whether an argument is "--clear-stale-proxy" exactly (whole argument, case-sensitive).
bool wantsStaleProxyCleanUp(const std::vector<std::string> &arguments);
