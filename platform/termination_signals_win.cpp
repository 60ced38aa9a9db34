#include "platform/termination_signals.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>

namespace platform {

// A GUI program gets no terminal signals: the session's end is a message.
TerminationSignals::TerminationSignals() = default;
TerminationSignals::~TerminationSignals() = default;

std::vector<int> TerminationSignals::take() { return {}; }

void TerminationSignals::endAtOnceFromNow() {}

void endBySignal(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(3);
}

std::string signalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal " + std::to_string(signal);
    }
}

bool isSessionEndMessage(const void *message)
{
    const auto *msg = static_cast<const MSG *>(message);
    return msg && msg->message == WM_ENDSESSION && msg->wParam != FALSE;
}

} // namespace platform
