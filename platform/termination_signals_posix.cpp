/*
 * Turns SIGINT, SIGTERM and SIGHUP into bytes in a non-blocking pipe, so that ordinary code can
 * act on them outside the handler. The handler reaches the pipe through a process-wide variable,
 * set before the handlers go in and cleared after they come out. take() drains the pipe, while
 * endAtOnceFromNow() gives the signals back their default actions and leaves the pipe open.
 */
#include "platform/termination_signals.h"

#include "platform/error.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's write end while handlers are installed.
volatile std::sig_atomic_t g_signalPipe = -1;

extern "C" void writeSignalNumber(int signal)
{
    // The interrupted code may be about to read errno, which the write can change.
    const int savedErrno = errno;
    const int pipe = g_signalPipe;
    if (pipe >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe already holds a signal to act on.
        [[maybe_unused]] const ssize_t written = ::write(pipe, &number, 1);
    }
    errno = savedErrno;
}

bool ignoredAtStart(int signal)
{
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void setDefaultAction(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// The signals handled here get their default actions back.
void removeHandlers()
{
    for (const int signal : kTerminationSignals) {
        struct sigaction current {};
        // A signal that was left ignored, or that has another handler by now, keeps its action.
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == writeSignalNumber)
            setDefaultAction(signal);
    }
}

} // namespace

TerminationSignals::TerminationSignals()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw lastError("create signal pipe");
    _read = ends[0];
    _write = ends[1];
    // Set before the first sigaction, as a signal may arrive right after it.
    g_signalPipe = _write;
    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Each signal blocks the others while the handler runs, so it does not nest.
    for (const int signal : kTerminationSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : kTerminationSignals) {
        // A signal ignored on entry, such as SIGHUP under nohup, stays ignored.
        if (ignoredAtStart(signal))
            continue;
        if (::sigaction(signal, &action, nullptr) != 0) {
            // Taken before the cleanup, whose calls may change errno.
            const Error error = lastError("install signal handler", signalName(signal));
            removeHandlers();
            g_signalPipe = -1;
            ::close(_write);
            ::close(_read);
            throw error;
        }
    }
}

TerminationSignals::~TerminationSignals()
{
    removeHandlers();
    g_signalPipe = -1;
    if (_write >= 0)
        ::close(_write);
    if (_read >= 0)
        ::close(_read);
    _read = _write = -1;
}

void *TerminationSignals::requestEvent() const
{
    return nullptr;
}

std::vector<int> TerminationSignals::take()
{
    std::vector<int> taken;
    unsigned char numbers[16];
    for (;;) {
        // With 20 bytes waiting, the reads give 16 and 4; the next one finds the pipe empty and
        // fails with EAGAIN, which ends the loop.
        const ssize_t count = ::read(_read, numbers, sizeof numbers);
        if (count > 0) {
            taken.insert(taken.end(), numbers, numbers + count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return taken;
    }
}

void TerminationSignals::endAtOnceFromNow()
{
    removeHandlers();
}

void endBySignal(int signal)
{
    setDefaultAction(signal);
    sigset_t only;
    sigemptyset(&only);
    // While blocked, the raised signal would only stay pending and the process would not end by
    // it.
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    // A signal whose default action does not end the process.
    std::_Exit(128 + signal);
}

std::string signalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
    }
}

bool isSessionEndMessage(const void *) { return false; }

} // namespace platform
