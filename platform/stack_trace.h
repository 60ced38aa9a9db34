#pragma once
// The calling thread's stack as text, for log lines that report a failure
// together with where it was caught.

#include <string>

namespace platform {

// One frame a line, innermost first, starting with the caller of this
// function: "#<n> <module>(<symbol>+<offset>) [<address>]" where symbols are
// known, "#<n> <module>+<offset>" otherwise. Empty when the stack cannot be
// taken. Never throws.
std::string currentStackTrace() noexcept;

} // namespace platform
