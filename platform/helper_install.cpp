/*
 * Packs the failed installation step and a system error into one process exit code and unpacks it
 * again into a message. The installer's side encodes; the reading side checks that the code has
 * this layout before it trusts the fields, and otherwise reports the bare number.
 */
#include "platform/helper_install.h"
#include "platform/error.h"

namespace platform {

namespace {
constexpr std::uint32_t kApplicationCode = 0x20000000;
// Upper bound for decoding: it has to name the last enumerator, or codes of steps added after it
// are rejected.
constexpr auto kLastStep = HelperInstallStep::reachRunning;

const char *stepText(HelperInstallStep step)
{
    switch (step) {
    case HelperInstallStep::readOwnerAccount:
        return "read the account of the app's process";
    case HelperInstallStep::resolveHelperPath:
        return "resolve helper executable path";
    case HelperInstallStep::checkFolderAccess:
        return "check helper folder access";
    case HelperInstallStep::folderWritableByOthers:
        return "refusing to install from a folder that ordinary users can write to";
    case HelperInstallStep::pathNotRepresentable:
        return "the helper's path cannot be written in a service command line";
    case HelperInstallStep::openServiceManager:
        return "open Windows service manager";
    case HelperInstallStep::replaceExistingService:
        return "remove the helper service registered before";
    case HelperInstallStep::createService:
        return "create helper service";
    case HelperInstallStep::configureService:
        return "configure helper service recovery";
    case HelperInstallStep::startService:
        return "start helper service";
    case HelperInstallStep::reachRunning:
        return "helper service did not start running";
    }
    // Reached only by a value that is no enumerator.
    return "install helper service";
}
} // namespace

std::uint32_t helperInstallExitCode(HelperInstallStep step, int systemError)
{
    // A larger number would spill into the step's bits, so it is dropped to 0, as are negative
    // ones.
    const std::uint32_t error = systemError > 0 && systemError <= 0xFFFF ? static_cast<std::uint32_t>(systemError) : 0;
    // createService is 8, so with system error 5 the code is 0x20080005.
    return kApplicationCode | (static_cast<std::uint32_t>(step) << 16) | error;
}

std::optional<HelperInstallFailure> helperInstallFailure(std::uint32_t exitCode)
{
    // The whole top byte must match, so a crash code such as 0xC0000005 is not mistaken for a
    // step.
    if ((exitCode & 0xFF000000u) != kApplicationCode)
        return std::nullopt;
    const std::uint32_t step = (exitCode >> 16) & 0xFF;
    // Checked before the cast, so the result holds a named step: 0x20080005 gives step 8 and error
    // 5, while 0x20000005 has step 0 and gives none.
    if (step < 1 || step > static_cast<std::uint32_t>(kLastStep))
        return std::nullopt;
    return HelperInstallFailure{static_cast<HelperInstallStep>(step), static_cast<int>(exitCode & 0xFFFF)};
}

std::string helperInstallFailureText(std::uint32_t exitCode)
{
    const auto failure = helperInstallFailure(exitCode);
    if (!failure)
        return "the installer ended with exit code " + std::to_string(exitCode);
    std::string text = stepText(failure->step);
    // Error 0 means none was recorded, and the step's text then stands alone.
    if (failure->systemError != 0)
        text += ": " + osErrorText(failure->systemError);
    return text;
}

} // namespace platform
