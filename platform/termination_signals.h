#pragma once
// The requests from outside to end the program. On POSIX systems they are
// SIGINT (Ctrl+C in the terminal), SIGTERM (the session's end, a service
// manager, kill) and SIGHUP (the terminal went away): their handlers do
// nothing but write the signal's number into a pipe, whose read end the
// program's main thread watches. On Windows the session's end comes as a
// window message instead; there the pipe is never written.

#include <string>
#include <vector>

namespace platform {

// The handlers of SIGINT, SIGTERM and SIGHUP, for the life of the object (one
// at a time). A signal that the program was started with ignored (nohup, a
// background job) stays ignored.
class TerminationSignals {
public:
    // Throws Error when the pipe or a handler cannot be set up.
    TerminationSignals();
    // Gives the signals their default actions back and closes the pipe.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // The pipe's read end, to watch for reading (-1 on Windows).
    int descriptor() const { return _read; }
    // The signals that arrived since the last call, in their order.
    std::vector<int> take();
    // From now on these signals end the process at once (their default
    // actions); the pipe still holds what came in before.
    void endAtOnceFromNow();

private:
    int _read = -1;
    int _write = -1;
};

// Ends the process at once as `signal` does by default.
[[noreturn]] void endBySignal(int signal);

// "SIGINT", "SIGTERM", "SIGHUP", or "signal <number>".
std::string signalName(int signal);

// Whether a native window message (a Windows MSG) says that the session is
// ending now (WM_ENDSESSION with wParam TRUE): once it is answered, Windows may
// end the process at any moment. False elsewhere.
bool isSessionEndMessage(const void *message);

} // namespace platform
