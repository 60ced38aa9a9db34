/*
 * Turns outside requests to end the program into a run of the exit action. A notifier on the event
 * loop wakes takeSignals, which starts the exit without waiting, while a Windows session end goes
 * through exitAndWait, which holds the native message until the exit is done. Both paths meet in
 * runExit.
 */
#include "shell/termination_watch.h"

#include "common/print.h"
#include "startup/error_hook.h"

#include <QEventLoop>
#include <QSocketNotifier>
#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#endif

#include <memory>
#include <optional>

TerminationWatch::TerminationWatch(Exit exit) : _exit(std::move(exit))
{
    try {
        _signals = std::make_unique<platform::TerminationSignals>();
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("termination signals are not watched: ") + error.what());
        // _signals stays null and no notifier is made, but the session-end path still works;
        // runExit therefore checks the pointer.
        return;
    }
#ifdef Q_OS_WIN
    auto notifier = std::make_unique<QWinEventNotifier>(_signals->requestEvent());
    connect(notifier.get(), &QWinEventNotifier::activated, this, [this] { takeSignals(); });
#else
    auto notifier = std::make_unique<QSocketNotifier>(_signals->descriptor(), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] { takeSignals(); });
#endif
    _notifier = std::move(notifier);
}

TerminationWatch::~TerminationWatch() = default;

void TerminationWatch::takeSignals()
{
    // A request that comes while the exit runs ends the process in there.
    const std::optional<int> request = _signals->takeExitRequest();
    // A wake-up with no request to take starts nothing.
    if (!request)
        return;
    CommonPrint::log("received " + platform::signalName(*request) + ", exiting");
    startUnawaited(runExit());
}

QCoro::Task<void> TerminationWatch::runExit()
{
    if (_signals)
        _signals->exitBegun();
    // The exit's own failures are logged by its steps; it ends the process
    // either way.
    try {
        auto exiting = _exit();
        co_await std::move(exiting);
    } catch (const std::exception &error) {
        // The exception stops here, so the task completes normally and exitAndWait still reaches
        // its quit.
        CommonPrint::log(std::string("exit on request failed: ") + error.what());
    }
}

bool TerminationWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType == "windows_generic_MSG" && platform::isSessionEndMessage(message)) {
        CommonPrint::log("the session is ending, exiting");
        exitAndWait();
    }
    // False leaves the message to its normal handling, once any wait is over.
    return false;
}

void TerminationWatch::exitAndWait()
{
    // Shared with the exit's task, which may outlast this call when the event
    // loop is left another way.
    const auto wait = std::make_shared<QEventLoop>();
    const auto done = std::make_shared<bool>(false);
    // The lambda object dies with this statement, so its state comes in as parameters, which are
    // copied into the coroutine frame; captures would dangle.
    startUnawaited([](TerminationWatch *self, std::shared_ptr<QEventLoop> loop,
                      std::shared_ptr<bool> finished) -> QCoro::Task<void> {
        co_await self->runExit();
        *finished = true;
        loop->quit();
    }(this, wait, done));
    // An exit that finishes without suspending has called quit before exec, which would not stop a
    // loop started later; the flag skips that wait.
    if (!*done)
        wait->exec();
}
