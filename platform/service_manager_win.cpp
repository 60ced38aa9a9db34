/*
 * Opens the local Service Control Manager, opens or creates services through it, and controls them
 * with the handles it gives. Each wrapper owns one handle, closes it in its destructor and holds
 * null after being moved from. The access mask given at opening or creation decides which later
 * calls succeed: sendStop needs SERVICE_STOP, for instance, and remove needs DELETE.
 */
#include "platform/service_manager.h"
#include "platform/error.h"
#include "platform/utf16_win.h"

#include <windows.h>

namespace platform {

namespace {
// Reads the thread's last error, so it must directly follow the call that failed.
[[noreturn]] void fail(const char *operation)
{
    const int code = static_cast<int>(GetLastError());
    throw Error(operation, code, systemErrorText(code));
}
SC_HANDLE sc(void *handle) { return static_cast<SC_HANDLE>(handle); }
} // namespace

ServiceHandle::~ServiceHandle()
{
    if (_handle)
        CloseServiceHandle(sc(_handle));
}

std::uint32_t ServiceHandle::queryState()
{
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(sc(_handle), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status,
                              &needed))
        fail("query service");
    return status.dwCurrentState;
}

// Success means that the service took the request, not that it has stopped; to know that, ask
// queryState until it gives SERVICE_STOPPED. The status filled in here is not used.
void ServiceHandle::sendStop()
{
    SERVICE_STATUS status{};
    if (!ControlService(sc(_handle), SERVICE_CONTROL_STOP, &status))
        fail("stop service");
}

// Only marks the service for deletion: it goes away once it has stopped and the open handles to
// it, this one included, are closed.
void ServiceHandle::remove()
{
    if (!DeleteService(sc(_handle)))
        fail("delete service");
}

// The handle needs SERVICE_CHANGE_CONFIG access and, because the actions restart the service,
// SERVICE_START too.
void ServiceHandle::configureRestartRecovery()
{
    SC_ACTION actions[3];
    for (auto &action : actions) {
        action.Type = SC_ACTION_RESTART;
        // In milliseconds, while the reset period below is in seconds: 24 * 60 * 60 = 86400.
        action.Delay = 5000;
    }
    SERVICE_FAILURE_ACTIONSW failure{};
    failure.dwResetPeriod = 86400;
    failure.lpRebootMsg = nullptr;
    failure.lpCommand = nullptr;
    // Failures beyond the third repeat the last action, so restarts go on after the three entries
    // are used up.
    failure.cActions = 3;
    failure.lpsaActions = actions;
    if (!ChangeServiceConfig2W(sc(_handle), SERVICE_CONFIG_FAILURE_ACTIONS, &failure))
        fail("configure service recovery");
}

// Returns once the start is under way; the service may still be in its start-pending state.
void ServiceHandle::start()
{
    if (!StartServiceW(sc(_handle), 0, nullptr))
        fail("start service");
}

ServiceManager ServiceManager::open(std::uint32_t access)
{
    SC_HANDLE handle = OpenSCManagerW(nullptr, nullptr, access);
    if (!handle)
        fail("open service manager");
    return ServiceManager(handle);
}

ServiceManager::~ServiceManager()
{
    if (_handle)
        CloseServiceHandle(sc(_handle));
}

ServiceHandle ServiceManager::openService(const std::string &name, std::uint32_t access)
{
    const std::wstring wideName = toWide(name);
    SC_HANDLE handle = OpenServiceW(sc(_handle), wideName.c_str(), access);
    if (!handle)
        fail("open service");
    return ServiceHandle(handle);
}

ServiceHandle ServiceManager::createService(const std::string &name, const std::string &displayName,
                                            const std::string &commandLine, std::uint32_t access)
{
    const std::wstring wideName = toWide(name);
    const std::wstring wideDisplay = toWide(displayName);
    const std::wstring wideCommand = toWide(commandLine);
    // The command line is stored as given, so a program path with spaces must arrive already
    // quoted. The five nulls stand for load order group, tag, dependencies, account and password;
    // a null account means LocalSystem.
    SC_HANDLE handle = CreateServiceW(sc(_handle), wideName.c_str(), wideDisplay.c_str(), access,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                      wideCommand.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!handle)
        fail("create service");
    return ServiceHandle(handle);
}

} // namespace platform
