#pragma once
// The requests from outside to end the program. On POSIX systems they are
// SIGINT (Ctrl+C in the terminal), SIGTERM (the session's end, a service
// manager, kill) and SIGHUP (the terminal went away): their handlers do
// nothing but write the signal's number into a pipe, whose read end the
// program's main thread watches. On Windows they are the console's control
// events of the console that the program is attached to: Ctrl+C, Ctrl+Break
// and the console's close. The system calls their handler on a thread of its
// own; it queues the event and sets an event object that the main thread
// waits on. A close ends the process as soon as the handler returns, so the
// handler holds it until the program has ended itself (the system allows a
// few seconds). The session's end comes as a window message there.
//
// The main thread takes the requests with takeExitRequest and runs the
// program's exit for the first one; a further request while that exit runs
// ends the process at once, as a second Ctrl+C should.

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The handlers, for the life of the object (one at a time). A signal that the
// program was started with ignored (nohup, a background job), and on Windows
// a Ctrl+C that the program was started with ignored, stays ignored.
class TerminationSignals {
public:
    // Throws Error when the pipe or a handler cannot be set up.
    TerminationSignals();
    // Gives the requests their default actions back (and closes the pipe).
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // The pipe's read end, to watch for reading (-1 on Windows).
    int descriptor() const { return _read; }
    // Windows: the event object (a HANDLE) that is set when a request has
    // come, to wait on; nullptr elsewhere.
    void *requestEvent() const;
    // The requests that arrived since the last call, in their order: signal
    // numbers, on Windows console control events (CTRL_C_EVENT and so on).
    std::vector<int> take();
    // From now on these requests end the process at once (their default
    // actions; on Windows a console's close still waits for the program's
    // own end); the pipe or the queue still holds what came in before.
    void endAtOnceFromNow();

    // Takes the requests: the first one that asks for the exit, once; then
    // the program runs its exit. A request that comes while the exit runs,
    // or behind the first one, ends the process at once (endBySignal).
    std::optional<int> takeExitRequest();
    // The program's exit has begun for another reason (the session's end):
    // from now on a request ends the process at once.
    void exitBegun();

private:
    int _read = -1;
    int _write = -1;
    bool _exiting = false;
};

// Ends the process at once as the request does by default (on Windows with
// STATUS_CONTROL_C_EXIT, as the system's own handler does).
[[noreturn]] void endBySignal(int signal);

// "SIGINT", "SIGTERM", "SIGHUP", or "signal <number>"; on Windows "Ctrl+C",
// "Ctrl+Break", "console closed", or "console event <number>".
std::string signalName(int signal);

// Whether a native window message (a Windows MSG) says that the session is
// ending now (WM_ENDSESSION with wParam TRUE): once it is answered, Windows may
// end the process at any moment. False elsewhere.
bool isSessionEndMessage(const void *message);

#ifdef _WIN32
// The console control handler itself, as the system's console thread calls
// it with a CTRL_* event; gives whether it handled the event (for a close it
// returns only after a long wait, normally never). The system gives no way
// to raise Ctrl+Break for one process group on every version, nor the
// console's close: tests call it on a thread of their own instead.
int handleConsoleControl(unsigned long event);
#endif

} // namespace platform
