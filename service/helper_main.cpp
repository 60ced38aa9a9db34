/*
 * Runs the helper program from its command line to its exit code. helper_main parses the
 * arguments, passes the command to the installer, the uninstaller or the service dispatcher, and
 * sends a failure of any of them through report. Platform exceptions from opening the service
 * manager and from the dispatcher become HelperFailure values here, so they end in the same kind
 * of report.
 */
#include "service/helper_main.h"

#include "platform/command_line.h"
#include "platform/error.h"
#include "platform/service_host.h"
#include "service/helper_command.h"
#include "service/installer.h"
#include "service/service_frame.h"

#include <cstdio>

namespace helper {

namespace {
int report(const HelperFailure &failure)
{
    const std::string text = failureReport(failure);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
#ifdef _WIN32
    return static_cast<int>(failure.exitCode());
#else
    // Exit statuses have 8 bits here, and no app waits for an installer.
    return 1;
#endif
}

std::optional<HelperFailure> runUninstall()
{
    // Declared outside the try block because uninstall_service still needs it afterwards; only a
    // failure to open the manager gets the context message below.
    std::optional<platform::ServiceManager> manager;
    try {
        manager.emplace(platform::ServiceManager::open(0x0001 /* SC_MANAGER_CONNECT */));
    } catch (const platform::Error &error) {
        return HelperFailure("open Windows service manager", HelperFailure::winapiError(error.code()));
    }
    return uninstall_service(*manager);
}

std::optional<HelperFailure> runService(const std::string &sid)
{
    // The owner has to be stored before the dispatcher is entered: service_main is started from
    // there, and the call hands it no SID.
    setOwnerSid(sid);
    try {
        platform::runServiceDispatcher(SERVICE_NAME, service_main);
    } catch (const platform::Error &error) {
        return HelperFailure::winapiError(error.code());
    }
    return std::nullopt;
}
} // namespace

int helper_main(int argc, char **argv)
{
    const auto parsed = parseHelperCommand(platform::commandLineArguments(argc, argv));
    if (const auto *failure = std::get_if<HelperFailure>(&parsed))
        return report(*failure);
    const auto &command = std::get<HelperCommand>(parsed);
    std::optional<HelperFailure> failure;
    if (const auto *install = std::get_if<InstallCommand>(&command))
        failure = install_service(install->ownerPid);
    else if (std::holds_alternative<UninstallCommand>(command))
        failure = runUninstall();
    else
        failure = runService(std::get<ServiceCommand>(command).ownerSid);
    return failure ? report(*failure) : 0;
}

} // namespace helper
