#include "shell/termination_watch.h"

#include "common/print.h"
#include "startup/error_hook.h"

#include <QEventLoop>
#include <QSocketNotifier>

#include <memory>
#include <vector>

TerminationWatch::TerminationWatch(Exit exit) : _exit(std::move(exit))
{
    try {
        _signals = std::make_unique<platform::TerminationSignals>();
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("termination signals are not watched: ") + error.what());
        return;
    }
    if (_signals->descriptor() < 0)
        return;
    _notifier = std::make_unique<QSocketNotifier>(_signals->descriptor(), QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, [this] { takeSignals(); });
}

TerminationWatch::~TerminationWatch() = default;

void TerminationWatch::takeSignals()
{
    const std::vector<int> taken = _signals->take();
    if (taken.empty())
        return;
    // Asked again while the exit runs (or twice before it could start): the
    // user wants the program gone now.
    if (_exiting)
        platform::endBySignal(taken.front());
    _signals->endAtOnceFromNow();
    if (taken.size() > 1)
        platform::endBySignal(taken[1]);
    CommonPrint::log("received " + platform::signalName(taken.front()) + ", exiting");
    startUnawaited(runExit());
}

QCoro::Task<void> TerminationWatch::runExit()
{
    _exiting = true;
    // The exit's own failures are logged by its steps; it ends the process
    // either way.
    try {
        auto exiting = _exit();
        co_await std::move(exiting);
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("exit on request failed: ") + error.what());
    }
}

bool TerminationWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType == "windows_generic_MSG" && platform::isSessionEndMessage(message)) {
        CommonPrint::log("the session is ending, exiting");
        exitAndWait();
    }
    return false;
}

void TerminationWatch::exitAndWait()
{
    // Shared with the exit's task, which may outlast this call when the event
    // loop is left another way.
    const auto wait = std::make_shared<QEventLoop>();
    const auto done = std::make_shared<bool>(false);
    startUnawaited([](TerminationWatch *self, std::shared_ptr<QEventLoop> loop,
                      std::shared_ptr<bool> finished) -> QCoro::Task<void> {
        co_await self->runExit();
        *finished = true;
        loop->quit();
    }(this, wait, done));
    if (!*done)
        wait->exec();
}
