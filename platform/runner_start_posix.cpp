/*
 * Gives fixed answers that report nothing attached, entered or set, so callers can make the same
 * calls on both platforms.
 */
#include "platform/runner_start.h"

namespace platform {

ConsoleAttachment attachConsole() { return ConsoleAttachment::none; }
ComApartment::ComApartment() = default;
ComApartment::~ComApartment() = default;
bool updateTitleBarTheme(std::uintptr_t) { return false; }
bool applyProgramIcon(std::uintptr_t) { return false; }

} // namespace platform
