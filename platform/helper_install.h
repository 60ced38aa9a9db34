#pragma once
// The helper installer's exit code: which step of the installation failed and
// the system's error code, so that the app, which starts the installer
// elevated and cannot read its error output, can tell the user why.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class HelperInstallStep : std::uint8_t {
    readOwnerAccount = 1,   // the account of the app's process
    resolveHelperPath,      // the installer's own path
    checkFolderAccess,      // who can change the installer's folder
    folderWritableByOthers, // ordinary users can change it: refused
    pathNotRepresentable,   // the path has no UTF-8 form for the command line
    openServiceManager,
    replaceExistingService, // stopping or deleting the registered helper
    createService,
    configureService,
    startService,
    reachRunning, // the service stopped or did not run in time
};

// The exit code of a failed installation: the bit that Windows leaves to
// applications' own codes (0x20000000), the step in bits 16 to 23 and the
// system error code in the low 16 bits (0 when there is none, or it does not
// fit).
std::uint32_t helperInstallExitCode(HelperInstallStep step, int systemError = 0);

struct HelperInstallFailure {
    HelperInstallStep step;
    int systemError = 0; // 0: none
};

// The failure that an exit code stands for; none for every other code.
std::optional<HelperInstallFailure> helperInstallFailure(std::uint32_t exitCode);

// The reason of an installer's nonzero exit code for people (English, as the
// helper's own reports): the failed step, then the system's text of its
// error ("create helper service: Access is denied (os error 5)"); a code of
// no step gives "the installer ended with exit code <code>".
std::string helperInstallFailureText(std::uint32_t exitCode);

} // namespace platform
