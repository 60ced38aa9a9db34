#pragma once
// Turns the requests from outside to end the program into the app's own exit.
// The first SIGINT, SIGTERM or SIGHUP, on Windows the first Ctrl+C,
// Ctrl+Break or close of the console that the program is attached to, runs
// the exit (the tray's Exit: the settings saved, the tray gone, the system
// proxy cleared, the window and the core closed, all within the exit's time
// limit, which is inside the few seconds that a console's close leaves); from
// then on these requests end the process at once, as one does that came in
// before the first was taken. On Windows the session's end (WM_ENDSESSION)
// runs the exit too and holds the message until the exit is done: Windows may
// end the process as soon as the message is answered.
//
//   TerminationWatch terminations([] { return exitOnRequest(); });
//   app.installNativeEventFilter(&terminations);

#include "platform/termination_signals.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class TerminationWatch : public QObject, public QAbstractNativeEventFilter {
public:
    using Exit = std::function<QCoro::Task<void>()>;

    // Installs the signal handlers (when that fails, the signals keep their
    // default actions and the failure is logged); `exit` completes when the
    // exit is done (in the product the process has ended before).
    explicit TerminationWatch(Exit exit);
    ~TerminationWatch() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void takeSignals();
    // Runs the exit (the app runs its exit sequence once, however often asked).
    QCoro::Task<void> runExit();
    // Runs the exit and spins the event loop until it is done.
    void exitAndWait();

    Exit _exit;
    std::unique_ptr<platform::TerminationSignals> _signals;
    // Watches the signal pipe, on Windows the console requests' event.
    std::unique_ptr<QObject> _notifier;
};
