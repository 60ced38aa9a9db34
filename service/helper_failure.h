#pragma once
// Failures of the helper as chains of messages from the outermost context to
// the innermost cause, and the report printed for one.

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

    // A failed system call: the system's message, " (os error <code>)".
    static HelperFailure osError(int code);
    // A failed Service Control Manager call: "IO error in winapi call" caused by the system error.
    static HelperFailure winapiError(int code);

private:
    std::vector<std::string> _chain;
};

// The system's text of an error code followed by " (os error <code>)".
std::string osErrorText(int code);

// The report printed on the standard error stream: "Error: ", the outermost
// message, and "Caused by:" with the causes (numbered when there are several).
std::string failureReport(const HelperFailure &failure);

} // namespace helper
