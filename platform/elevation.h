#pragma once
// Starting a program with administrator rights through the Windows shell's
// "runas" verb (the user answers the elevation prompt), and the operating
// system's major version.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The shell's answer to a start of `program` with the command-line text
// `arguments` by the verb "runas", shown in a normal window or hidden:
// greater than 32 when the program was started, 32 or less for a failure or
// a refused prompt. Outside Windows nothing is started and the answer is 0:
// there the helper is started by hand.
long long runElevated(const std::string &program, const std::string &arguments, bool showWindow);

// An elevated start that was waited for.
struct ElevatedRun {
    long long shellResult = 0;             // as runElevated gives it
    std::optional<std::uint32_t> exitCode; // the program's, when it ended within the wait
};

// Starts `program` as runElevated does, keeping its process, and waits at
// most `limit` for it to end. Blocks the calling thread (through the
// elevation prompt too). Outside Windows nothing is started and the shell's
// answer is 0.
ElevatedRun runElevatedAndWait(const std::string &program, const std::string &arguments, bool showWindow,
                               std::chrono::milliseconds limit);

// The major version of the running system (10 on Windows 10 and 11; the
// kernel's major version elsewhere), 0 when it cannot be read.
int osMajorVersion();

} // namespace platform
