#pragma once
// The entry of VelnorHelperService: parses the command line and runs it.

namespace helper {

// The program entry: runs the command of the command line. 0 on success,
// 1 after writing the failure report to the standard error stream.
int helper_main(int argc, char **argv);

} // namespace helper
