#pragma once
// The kit's frame clock: every animation of the kit (controllers, springs,
// the loading ring) advances on its ticks. The app runs on a timer-driven
// clock; tests install a ManualFrameClock and step time by hand:
//
//   ManualFrameClock clock;              // becomes FrameClock::instance()
//   controller.forward();
//   clock.advance(0.1);                  // 100 ms later, one frame
//
// Tickers capture the clock that is current when they are created.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class FrameClock : public QObject {
    Q_OBJECT
public:
    // Seconds since the clock started.
    virtual double now() const = 0;

    // The clock animations use: the installed one, else the app's timer clock.
    static FrameClock *instance();

    // Counts tickers that want frames; the clock runs only while some do.
    // An endless ticker (a spinner that turns until it is hidden) is
    // counted apart too, so that the finite motion can be told from it.
    void retain(bool endless = false);
    void release(bool endless = false);
    int activeTickers() const { return _active; }
    int endlessTickers() const { return _endless; }

Q_SIGNALS:
    void tick(double now);

protected:
    explicit FrameClock(QObject *parent = nullptr) : QObject(parent) {}
    virtual void setRunning(bool running) = 0;
    static void install(FrameClock *clock);
    static void uninstall(FrameClock *clock);

private:
    int _active = 0;
    int _endless = 0;
};

// Ticks about 60 times a second from a precise timer while tickers run.
class TimerFrameClock : public FrameClock {
    Q_OBJECT
public:
    explicit TimerFrameClock(QObject *parent = nullptr);
    double now() const override;

protected:
    void setRunning(bool running) override;

private:
    QElapsedTimer _elapsed;
    QTimer _timer;
};

// A clock that only moves when told to. Installs itself as the instance for
// its lifetime.
class ManualFrameClock : public FrameClock {
    Q_OBJECT
public:
    explicit ManualFrameClock(QObject *parent = nullptr);
    ~ManualFrameClock() override;
    double now() const override { return _now; }

    // Moves time by `seconds` and emits one tick.
    void advance(double seconds);
    // Moves time by `seconds` in frames of `frame` seconds.
    void advanceInFrames(double seconds, double frame = 1.0 / 60.0);

protected:
    void setRunning(bool) override {}

private:
    double _now = 0.0;
};

// Calls its callback with the time elapsed since start() on every tick of
// the clock it was created with.
class Ticker : public QObject {
    Q_OBJECT
public:
    explicit Ticker(std::function<void(double elapsed)> onTick, QObject *parent = nullptr);
    ~Ticker() override;

    // `endless`: the motion has no end of its own (see FrameClock::retain).
    void start(bool endless = false);
    void stop();
    bool isActive() const { return _active; }
    FrameClock *clock() const { return _clock; }

private:
    void handleTick(double now);

    std::function<void(double)> _onTick;
    QPointer<FrameClock> _clock;
    QMetaObject::Connection _connection;
    double _start = 0.0;
    bool _active = false;
    bool _endless = false;
};
