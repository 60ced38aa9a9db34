/*
 * Bridges the C callbacks of the Service Control Manager to std::function objects.
 * runServiceDispatcher stores the service body and blocks in the dispatcher, which has
 * serviceMainThunk called on another thread. Once a handler is registered, control codes reach it
 * through the context pointer, and ScmReporter sends the status back over the handle from that
 * registration.
 */
#include "platform/service_host.h"
#include "platform/error.h"
#include "platform/utf16_win.h"

#include <windows.h>

namespace platform {

namespace {
// The body travels through this variable instead of a parameter, so it must be set before the
// dispatcher starts, and the process holds one body at a time.
std::function<void()> serviceEntry;

void WINAPI serviceMainThunk(DWORD, LPWSTR *)
{
    if (serviceEntry)
        serviceEntry();
}

DWORD WINAPI controlThunk(DWORD control, DWORD, LPVOID, LPVOID context)
{
    // The context is the heap-allocated handler passed at registration.
    const auto *handler = static_cast<const ServiceControlHandler *>(context);
    return handler ? (*handler)(control) : ERROR_CALL_NOT_IMPLEMENTED;
}

class ScmReporter final : public ServiceStatusReporter {
public:
    explicit ScmReporter(SERVICE_STATUS_HANDLE handle) : _handle(handle) {}
    bool report(const ServiceStatus &status) override
    {
        SERVICE_STATUS record{};
        record.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        record.dwCurrentState = status.currentState;
        record.dwControlsAccepted = status.controlsAccepted;
        record.dwWin32ExitCode = status.win32ExitCode;
        // Windows looks at this field only when the exit code is ERROR_SERVICE_SPECIFIC_ERROR.
        record.dwServiceSpecificExitCode = 0;
        record.dwCheckPoint = status.checkpoint;
        record.dwWaitHint = status.waitHintMs;
        return SetServiceStatus(_handle, &record) != FALSE;
    }

private:
    // A status handle from registration does not have to be closed, so there is no destructor for
    // it.
    SERVICE_STATUS_HANDLE _handle;
};
} // namespace

std::unique_ptr<ServiceStatusReporter> registerServiceControlHandler(const std::string &name,
                                                                     ServiceControlHandler handler)
{
    // The handler may be called until the process ends, also after the
    // service body is done, so its context is never freed.
    auto *context = new ServiceControlHandler(std::move(handler));
    const std::wstring wideName = toWide(name);
    SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerExW(wideName.c_str(), controlThunk, context);
    if (!handle)
        return nullptr;
    return std::make_unique<ScmReporter>(handle);
}

void runServiceDispatcher(const std::string &name, std::function<void()> serviceMain)
{
    serviceEntry = std::move(serviceMain);
    // Not const, because the table takes a mutable pointer to the name; the string must live until
    // the dispatcher returns.
    std::wstring wideName = toWide(name);
    // The pair of nulls marks the end of the table.
    SERVICE_TABLE_ENTRYW table[] = {{wideName.data(), serviceMainThunk}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        const int code = static_cast<int>(GetLastError());
        throw Error("run service dispatcher", code, systemErrorText(code));
    }
}

} // namespace platform
