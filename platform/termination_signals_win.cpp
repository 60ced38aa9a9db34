#include "platform/termination_signals.h"
#include "platform/error.h"

#include <windows.h>

#include <mutex>

namespace platform {

namespace {

// How long a console's close is held at most; the system ends the process
// after a few seconds anyway.
constexpr DWORD kCloseHoldMilliseconds = 30000;

// Shared with the system's console threads, which may still run a handler
// while the process ends: never destroyed.
struct ConsoleRequests {
    std::mutex lock;
    std::vector<int> pending;
    HANDLE arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr); // auto-reset
    bool installed = false;
    bool endAtOnce = false;
};

ConsoleRequests &consoleRequests()
{
    static ConsoleRequests *requests = new ConsoleRequests;
    return *requests;
}

BOOL WINAPI onConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE; // the session's end comes as a window message
    ConsoleRequests &requests = consoleRequests();
    {
        const std::lock_guard<std::mutex> hold(requests.lock);
        if (!requests.installed)
            return FALSE;
        if (event == CTRL_CLOSE_EVENT) {
            // A close while the exit runs only waits for its end.
            if (!requests.endAtOnce && requests.pending.empty())
                requests.pending.push_back(static_cast<int>(event));
        } else {
            if (requests.endAtOnce)
                return FALSE; // the system's own handler ends the process now
            requests.pending.push_back(static_cast<int>(event));
        }
        SetEvent(requests.arrived);
    }
    // The process ends as soon as a close's handler returns: the program's
    // exit ends it first.
    if (event == CTRL_CLOSE_EVENT)
        Sleep(kCloseHoldMilliseconds);
    return TRUE;
}

} // namespace

TerminationSignals::TerminationSignals()
{
    ConsoleRequests &requests = consoleRequests();
    if (!requests.arrived)
        throw lastError("create console request event");
    {
        const std::lock_guard<std::mutex> hold(requests.lock);
        requests.pending.clear();
        requests.endAtOnce = false;
        requests.installed = true;
    }
    if (!SetConsoleCtrlHandler(onConsoleControl, TRUE)) {
        const Error error = lastError("install console control handler");
        const std::lock_guard<std::mutex> hold(requests.lock);
        requests.installed = false;
        throw error;
    }
}

TerminationSignals::~TerminationSignals()
{
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    ConsoleRequests &requests = consoleRequests();
    const std::lock_guard<std::mutex> hold(requests.lock);
    requests.installed = false;
    requests.pending.clear();
}

void *TerminationSignals::requestEvent() const
{
    return consoleRequests().arrived;
}

std::vector<int> TerminationSignals::take()
{
    ConsoleRequests &requests = consoleRequests();
    const std::lock_guard<std::mutex> hold(requests.lock);
    std::vector<int> taken;
    taken.swap(requests.pending);
    return taken;
}

void TerminationSignals::endAtOnceFromNow()
{
    ConsoleRequests &requests = consoleRequests();
    const std::lock_guard<std::mutex> hold(requests.lock);
    requests.endAtOnce = true;
}

void endBySignal(int)
{
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

std::string signalName(int signal)
{
    switch (signal) {
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "console closed";
    default: return "console event " + std::to_string(signal);
    }
}

bool isSessionEndMessage(const void *message)
{
    const auto *msg = static_cast<const MSG *>(message);
    return msg && msg->message == WM_ENDSESSION && msg->wParam != FALSE;
}

int handleConsoleControl(unsigned long event)
{
    return onConsoleControl(event);
}

} // namespace platform
