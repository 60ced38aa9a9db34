/*
 * Drives animations from one shared tick whose source runs only while tickers need it. A Ticker
 * takes the current clock when built, retains it on start and releases it on stop; the first
 * retain and the last release switch the clock through setRunning(). Each tick carries the clock's
 * time, which the ticker turns into time since its own start.
 */
#include "ui/motion/frame_clock.h"

#include <QCoreApplication>

namespace {
QPointer<FrameClock> &installed()
{
    static QPointer<FrameClock> clock;
    return clock;
}
} // namespace

FrameClock *FrameClock::instance()
{
    if (FrameClock *clock = installed())
        return clock;
    // Made on first use and owned by the application object; the guarded pointer turns null when
    // that object deletes it.
    static QPointer<TimerFrameClock> fallback;
    if (!fallback) {
        fallback = new TimerFrameClock(QCoreApplication::instance());
    }
    return fallback;
}

void FrameClock::install(FrameClock *clock) { installed() = clock; }

void FrameClock::uninstall(FrameClock *clock)
{
    // A clock installed later stays in place when an earlier one goes away.
    if (installed() == clock)
        installed() = nullptr;
}

void FrameClock::retain(bool endless)
{
    if (endless)
        ++_endless;
    if (_active++ == 0)
        setRunning(true);
}

void FrameClock::release(bool endless)
{
    if (endless && _endless > 0)
        --_endless;
    if (_active > 0 && --_active == 0)
        setRunning(false);
}

TimerFrameClock::TimerFrameClock(QObject *parent) : FrameClock(parent)
{
    _elapsed.start();
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, [this] { Q_EMIT tick(now()); });
}

double TimerFrameClock::now() const { return _elapsed.nsecsElapsed() / 1e9; }

void TimerFrameClock::setRunning(bool running)
{
    if (running)
        _timer.start();
    else
        _timer.stop();
}

ManualFrameClock::ManualFrameClock(QObject *parent) : FrameClock(parent) { install(this); }

ManualFrameClock::~ManualFrameClock() { uninstall(this); }

void ManualFrameClock::advance(double seconds)
{
    _now += seconds;
    Q_EMIT tick(_now);
}

void ManualFrameClock::advanceInFrames(double seconds, double frame)
{
    const double end = _now + seconds;
    // The tolerance keeps rounding from adding a sliver of a frame: 0.05 s at 1/60 s gives two
    // ticks here and the third below, which lands on the end.
    while (_now + frame < end - 1e-12)
        advance(frame);
    advance(end - _now);
}

Ticker::Ticker(std::function<void(double)> onTick, QObject *parent)
    : QObject(parent), _onTick(std::move(onTick)), _clock(FrameClock::instance())
{
}

Ticker::~Ticker() { stop(); }

void Ticker::start(bool endless)
{
    if (_active || !_clock)
        return;
    _active = true;
    _endless = endless;
    _start = _clock->now();
    _connection = connect(_clock, &FrameClock::tick, this, &Ticker::handleTick);
    _clock->retain(endless);
}

void Ticker::stop()
{
    if (!_active)
        return;
    _active = false;
    disconnect(_connection);
    // Gives back the same kind that start() retained, so the endless count stays balanced.
    if (_clock)
        _clock->release(_endless);
}

void Ticker::handleTick(double now)
{
    if (_active)
        _onTick(now - _start);
}
