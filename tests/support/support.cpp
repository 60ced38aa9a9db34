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
    QTimer tick;
    tick.setInterval(1);
    // The check's own answer is kept: a check that samples at its own pace
    // (a drawn colour, a still area) may say no when asked again at once.
    bool met = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || clock.elapsed() >= timeout.count())
            loop.quit();
    });
    tick.start();
    loop.exec();
    return met || done();
}

void spinFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace testing_support
