#include "platform/termination_signals.h"

namespace platform {

std::optional<int> TerminationSignals::takeExitRequest()
{
    const std::vector<int> taken = take();
    if (taken.empty())
        return std::nullopt;
    // Asked again while the exit runs (or twice before it could start): the
    // user wants the program gone now.
    if (_exiting)
        endBySignal(taken.front());
    exitBegun();
    if (taken.size() > 1)
        endBySignal(taken[1]);
    return taken.front();
}

void TerminationSignals::exitBegun()
{
    _exiting = true;
    endAtOnceFromNow();
}

} // namespace platform
