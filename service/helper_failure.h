#pragma once
// Failures of the helper as chains of messages from the outermost context to
// the innermost cause, and the report printed for one.

#include "platform/error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace helper {

// A failure as a chain of messages: the outermost context first, then each
// cause down to the innermost.
class HelperFailure {
public:
    explicit HelperFailure(std::string message) : _chain{std::move(message)} {}
    HelperFailure(std::string context, const HelperFailure &cause);

    const std::string &message() const { return _chain.front(); }
    const std::vector<std::string> &chain() const { return _chain; }

    // The system error code at the root of the chain, 0 when there is none.
    int systemError() const { return _systemError; }
    // The program's exit code for this failure: 1 unless set (the installer
    // sets the code of its failed step, platform/helper_install.h).
    std::uint32_t exitCode() const { return _exitCode; }
    HelperFailure &setExitCode(std::uint32_t code)
    {
        _exitCode = code;
        return *this;
    }

    // A failed system call: the system's message, " (os error <code>)".
    static HelperFailure osError(int code);
    // A failed Service Control Manager call: "IO error in winapi call" caused by the system error.
    static HelperFailure winapiError(int code);

private:
    std::vector<std::string> _chain;
    int _systemError = 0;
    std::uint32_t _exitCode = 1;
};

// The system's text of an error code followed by " (os error <code>)".
using platform::osErrorText;

// The report printed on the standard error stream: "Error: ", the outermost
// message, and "Caused by:" with the causes (numbered when there are several).
std::string failureReport(const HelperFailure &failure);

} // namespace helper
