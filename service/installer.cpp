/*
 * Registers the helper's own executable as a Windows service and removes an earlier registration.
 * The installation first gathers and checks what it needs (owner account, executable path, folder
 * access), then opens the service manager, removes the old service, creates and starts the new one
 * and polls until it runs. Removal stops the service, deletes it and waits until the name is free,
 * because creation under the same name depends on that. Failures travel as HelperFailure values,
 * and the installation adds an exit code that names the step.
 */
#include "service/installer.h"

#include "platform/command_line.h"
#include "platform/error.h"
#include "platform/folder_access.h"
#include "platform/helper_install.h"
#include "platform/known_folders.h"
#include "platform/path_text.h"
#include "platform/process_account.h"

#include <chrono>
#include <thread>

namespace helper {

namespace {
using Clock = std::chrono::steady_clock;
// Applies to each wait on its own, not to the whole installation: stopping the old service, its
// deletion and the start of the new one may take up to about 10 s each.
constexpr auto waitLimit = std::chrono::seconds(10);
constexpr auto pollInterval = std::chrono::milliseconds(100);

// These constants carry the names of Windows SDK macros, so including windows.h above them would
// break their declarations.
constexpr std::uint32_t SC_MANAGER_CONNECT = 0x0001;
constexpr std::uint32_t SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr std::uint32_t SERVICE_QUERY_STATUS = 0x0004;
constexpr std::uint32_t SERVICE_CHANGE_CONFIG = 0x0002;
constexpr std::uint32_t SERVICE_START = 0x0010;
constexpr std::uint32_t SERVICE_STOP = 0x0020;
constexpr std::uint32_t DELETE_ACCESS = 0x10000;

constexpr std::uint32_t STATE_STOPPED = 1;
constexpr std::uint32_t STATE_STOP_PENDING = 3;
constexpr std::uint32_t STATE_RUNNING = 4;

constexpr int ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr int ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr int ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr int ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr int ERROR_SERVICE_MARKED_FOR_DELETE = 1072;

HelperFailure scmFailure(const std::string &context, const platform::Error &error)
{
    return HelperFailure(context, HelperFailure::winapiError(error.code()));
}

// The failure of one step of the installation, with the exit code that
// tells the step and its system error to the app that started the installer.
HelperFailure stepFailure(platform::HelperInstallStep step, HelperFailure failure)
{
    // The code is derived from the failure's own system error, so the failure must be complete
    // before it comes here.
    failure.setExitCode(platform::helperInstallExitCode(step, failure.systemError()));
    return failure;
}
} // namespace

std::string serviceStateName(std::uint32_t state)
{
    static const char *const names[] = {"Stopped", "StartPending", "StopPending", "Running",
                                        "ContinuePending", "PausePending", "Paused"};
    // States count from 1 and the array from 0: state 3 reads names[2], "StopPending". State 0 or
    // 8 falls through to the text with its number.
    if (state >= 1 && state <= 7)
        return names[state - 1];
    return "Unknown(" + std::to_string(state) + ")";
}

// Turns the exception into its error code, because callers treat some codes, such as a service
// that does not exist, as ordinary outcomes.
std::variant<platform::ServiceHandle, int> open_helper_service(platform::ServiceManager &manager, std::uint32_t access)
{
    try {
        return manager.openService(SERVICE_NAME, access);
    } catch (const platform::Error &error) {
        return error.code();
    }
}

std::optional<HelperFailure> wait_for_service_deletion(platform::ServiceManager &manager)
{
    const auto start = Clock::now();
    for (;;) {
        auto opened = open_helper_service(manager, SERVICE_QUERY_STATUS);
        if (const int *code = std::get_if<int>(&opened)) {
            if (*code == ERROR_SERVICE_DOES_NOT_EXIST)
                return std::nullopt;
            // A service marked for deletion still exists until its last handle closes, so this
            // code means polling on; any other error ends the wait at once.
            if (*code != ERROR_SERVICE_MARKED_FOR_DELETE)
                return HelperFailure("check helper service deletion", HelperFailure::winapiError(*code));
        }
        // An opened handle closes here: the service still exists.
        if (Clock::now() - start >= waitLimit)
            return HelperFailure("timed out waiting for helper service deletion");
        std::this_thread::sleep_for(pollInterval);
    }
}

std::optional<HelperFailure> uninstall_service(platform::ServiceManager &manager)
{
    {
        // A service marked for deletion goes only once every handle to it is
        // closed, this one included: it must not outlive this block.
        auto opened = open_helper_service(manager, DELETE_ACCESS | SERVICE_STOP | SERVICE_QUERY_STATUS);
        if (const int *code = std::get_if<int>(&opened)) {
            if (*code == ERROR_SERVICE_DOES_NOT_EXIST)
                return std::nullopt;
            // Someone has already asked for the deletion. The variant holds just a code here, so
            // no handle of this function delays it.
            if (*code == ERROR_SERVICE_MARKED_FOR_DELETE)
                return wait_for_service_deletion(manager);
            return HelperFailure("open existing helper service", HelperFailure::winapiError(*code));
        }
        auto &service = std::get<platform::ServiceHandle>(opened);
        const auto start = Clock::now();
        for (;;) {
            std::uint32_t state = 0;
            try {
                state = service.queryState();
            } catch (const platform::Error &error) {
                return scmFailure("query helper service before stopping", error);
            }
            if (state == STATE_STOPPED)
                break;
            // While a stop is pending the loop only polls; in any other state but stopped it sends
            // a stop request, again on each round if need be.
            if (state != STATE_STOP_PENDING) {
                try {
                    service.sendStop();
                } catch (const platform::Error &error) {
                    // The service stopped between the query and the request, which is the result
                    // wanted.
                    if (error.code() == ERROR_SERVICE_NOT_ACTIVE)
                        break;
                    // A service that cannot take a stop request right now, for instance while it
                    // is starting, is asked again at the next poll until the time limit.
                    if (error.code() != ERROR_SERVICE_CANNOT_ACCEPT_CTRL)
                        return scmFailure("stop helper service", error);
                }
            }
            if (Clock::now() - start >= waitLimit)
                return HelperFailure("timed out waiting for helper service to stop from " + serviceStateName(state));
            std::this_thread::sleep_for(pollInterval);
        }
        try {
            service.remove();
        } catch (const platform::Error &error) {
            // Either code means that the deletion is already done or under way, so the wait below
            // settles the outcome.
            if (error.code() != ERROR_SERVICE_DOES_NOT_EXIST && error.code() != ERROR_SERVICE_MARKED_FOR_DELETE)
                return scmFailure("delete helper service", error);
        }
    } // the service handle closes before the wait
    return wait_for_service_deletion(manager);
}

std::optional<HelperFailure> install_service(std::uint32_t ownerPid)
{
    using Step = platform::HelperInstallStep;
    std::string ownerSid;
    // Read first because the account goes into the service's command line; if the process is
    // already gone, nothing has been changed yet.
    try {
        ownerSid = platform::accountSidOfProcess(ownerPid);
    } catch (const platform::Error &error) {
        return stepFailure(Step::readOwnerAccount, HelperFailure("read the account of process " + std::to_string(ownerPid),
                                                                 HelperFailure::osError(error.code())));
    }

    // The service runs this very file with full rights: refuse a location that
    // ordinary users could change before anything is registered.
    std::filesystem::path executable;
    try {
        executable = platform::executablePath();
    } catch (const platform::Error &error) {
        return stepFailure(Step::resolveHelperPath,
                           HelperFailure("resolve helper executable path", HelperFailure::osError(error.code())));
    }
    const auto folder = executable.parent_path();
    try {
        if (platform::writableByOrdinaryUsers(folder))
            return stepFailure(Step::folderWritableByOthers,
                               HelperFailure("refusing to install from a folder that ordinary users can write to: " +
                                             platform::pathText(folder)));
    } catch (const platform::Error &error) {
        return stepFailure(Step::checkFolderAccess,
                           HelperFailure("check helper folder access", HelperFailure::osError(error.code())));
    }

    // The service's command line names this very file, as UTF-8 text: a path
    // that has no such form (an unpaired surrogate) is refused before anything
    // changes, rather than registered as some other file's name.
    const std::string executableText = platform::pathText(executable);
    // Turns the text back into a path and compares: if the conversion lost or replaced anything,
    // the two differ.
    if (std::filesystem::path(std::u8string(executableText.begin(), executableText.end())) != executable)
        return stepFailure(Step::pathNotRepresentable,
                           HelperFailure("the helper's path cannot be written in a service command line: " +
                                         executableText));

    std::optional<platform::ServiceManager> manager;
    try {
        manager.emplace(platform::ServiceManager::open(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    } catch (const platform::Error &error) {
        return stepFailure(Step::openServiceManager, scmFailure("open Windows service manager", error));
    }
    // Returns no failure when no service was registered, so a first installation and a replacement
    // take the same path from here.
    if (auto failure = uninstall_service(*manager))
        return stepFailure(Step::replaceExistingService, std::move(*failure));

    // Both arguments are quoted, since an unquoted path with spaces could be split or read as a
    // different program.
    const std::string commandLine = platform::quoteWindowsArgument(executableText) + " --owner-sid " +
                                    platform::quoteWindowsArgument(ownerSid);
    std::optional<platform::ServiceHandle> service;
    try {
        // The requested rights cover what follows on this handle: configuring recovery, starting
        // and querying the state.
        service.emplace(manager->createService(SERVICE_NAME, SERVICE_NAME, commandLine,
                                               SERVICE_START | SERVICE_QUERY_STATUS | SERVICE_CHANGE_CONFIG));
    } catch (const platform::Error &error) {
        return stepFailure(Step::createService, scmFailure("create helper service", error));
    }
    // Recovery is set before the first start, so that it already applies if the service crashes
    // during that run.
    try {
        service->configureRestartRecovery();
    } catch (const platform::Error &error) {
        return stepFailure(Step::configureService, scmFailure("configure helper service recovery", error));
    }
    try {
        service->start();
    } catch (const platform::Error &error) {
        // Something else may have started the service since it was created; the loop below checks
        // that it really runs.
        if (error.code() != ERROR_SERVICE_ALREADY_RUNNING)
            return stepFailure(Step::startService, scmFailure("start helper service", error));
    }
    const auto start = Clock::now();
    for (;;) {
        std::uint32_t state = 0;
        try {
            state = service->queryState();
        } catch (const platform::Error &error) {
            return stepFailure(Step::reachRunning, scmFailure("query helper service after starting", error));
        }
        if (state == STATE_RUNNING)
            return std::nullopt;
        // A started service leaves the stopped state at once, so finding it stopped means that it
        // has ended, and waiting longer would not help. StartPending keeps the loop polling, and a
        // timeout then reports "from StartPending".
        if (state == STATE_STOPPED)
            return stepFailure(Step::reachRunning, HelperFailure("helper service stopped during startup"));
        if (Clock::now() - start >= waitLimit)
            return stepFailure(Step::reachRunning,
                               HelperFailure("timed out waiting for helper service to run from " + serviceStateName(state)));
        std::this_thread::sleep_for(pollInterval);
    }
}

} // namespace helper
