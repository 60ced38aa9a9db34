/*
 * Accepts log lines and drops them.
 */
#include "platform/debug_output.h"

namespace platform {

void writeDebugOutput(std::string_view) noexcept {}

} // namespace platform
