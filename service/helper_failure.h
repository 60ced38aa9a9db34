#pragma once

#include <string>
#include <vector>

namespace helper {

// A failure as a chain of messages: the outermost context first, then each
// cause down to the innermost.
class HelperFailure {
public:
    explicit HelperFailure(std::string message) : chain_{std::move(message)} {}
    HelperFailure(std::string context, const HelperFailure &cause);

    const std::string &message() const { return chain_.front(); }
    const std::vector<std::string> &chain() const { return chain_; }

    // A failed system call: the system's message, " (os error <code>)".
    static HelperFailure osError(int code);
    // A failed Service Control Manager call: "IO error in winapi call" caused by the system error.
    static HelperFailure winapiError(int code);

private:
    std::vector<std::string> chain_;
};

// The system's text of an error code followed by " (os error <code>)".
std::string osErrorText(int code);

// The report printed on the standard error stream: "Error: ", the outermost
// message, and "Caused by:" with the causes (numbered when there are several).
std::string failureReport(const HelperFailure &failure);

} // namespace helper
