#include "support/support.h"

#include <QElapsedTimer>

namespace testing_support {

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    // The next check is timed from the end of the last one: a repeating timer
    // whose check takes longer than its interval is always the most overdue
    // and keeps every other timer of the thread from firing (the app's frame
    // clock among them, so its motion would stand still while it is awaited).
    QTimer tick;
    tick.setSingleShot(true);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= timeout.count())
            loop.quit();
        else
            tick.start();
    });
    tick.start();
    loop.exec();
    return done();
}

void spinFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace testing_support
