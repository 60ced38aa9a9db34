/*
 * Builds failure chains and renders them as text. The factories start a chain from a system error
 * code, the context constructor puts one more message in front, and failureReport writes the chain
 * from the outermost message inwards.
 */
#include "service/helper_failure.h"

#include "platform/error.h"

#include <cstdio>

namespace helper {

// The system error and the exit code are taken over from the cause, so both stay readable on the
// outermost failure however often it is wrapped.
HelperFailure::HelperFailure(std::string context, const HelperFailure &cause)
    : _chain{std::move(context)}, _systemError(cause._systemError), _exitCode(cause._exitCode)
{
    _chain.insert(_chain.end(), cause._chain.begin(), cause._chain.end());
}

HelperFailure HelperFailure::osError(int code)
{
    HelperFailure failure(osErrorText(code));
    failure._systemError = code;
    return failure;
}

HelperFailure HelperFailure::winapiError(int code)
{
    return HelperFailure("IO error in winapi call", osError(code));
}

namespace {
// A cause of several lines continues its further lines under the first.
void appendIndented(std::string &out, const std::string &text, std::size_t indent)
{
    for (char c : text) {
        out.push_back(c);
        if (c == '\n')
            out.append(indent, ' ');
    }
}
} // namespace

std::string failureReport(const HelperFailure &failure)
{
    const auto &chain = failure.chain();
    std::string out = "Error: " + chain.front();
    if (chain.size() > 1) {
        out += "\n\nCaused by:";
        if (chain.size() == 2) {
            out += "\n    ";
            appendIndented(out, chain[1], 4);
        } else {
            for (std::size_t i = 1; i < chain.size(); ++i) {
                char index[32];
                std::snprintf(index, sizeof index, "%5zu: ", i - 1);
                out += "\n";
                out += index;
                // The index is padded to five places and followed by a colon and a space, which
                // makes the seven columns used as indent here. The first cause is numbered 0.
                appendIndented(out, chain[i], 7);
            }
        }
    }
    out += "\n";
    return out;
}

} // namespace helper
