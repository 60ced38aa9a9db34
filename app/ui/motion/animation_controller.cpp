/*
 * Moves a bounded value over time by sampling a simulation on each tick. The entry points that
 * animate build or accept a simulation and pass it to start(), which replaces any running one,
 * sets the status and starts the ticker; tick() then clamps and publishes the value until the
 * simulation is done. Simulations count in seconds, while the durations callers give are in
 * milliseconds. Status is settled after the ticker has stopped.
 */
#include "ui/motion/animation_controller.h"

#include <algorithm>
#include <cmath>

namespace {

// From `begin` to `end` over `duration` seconds along a curve.
class InterpolationSimulation : public Simulation {
public:
    InterpolationSimulation(double begin, double end, double duration, Curve curve)
        : _begin(begin), _end(end), _duration(duration), _curve(std::move(curve))
    {
    }
    double x(double t) const override
    {
        // Asking isDone() first keeps a zero duration from dividing 0 by 0 at t = 0, and the
        // finished case returns _end exactly, free of rounding.
        const double p = isDone(t) ? 1.0 : std::clamp(t / _duration, 0.0, 1.0);
        return p >= 1.0 ? _end : _begin + (_end - _begin) * _curve(p);
    }
    double dx(double t) const override
    {
        const double h = 1e-3;
        // A difference over 2 ms around t, so a curve needs no derivative of its own.
        return (x(t + h) - x(t - h)) / (2 * h);
    }
    // Frame times add up in floating point; a microsecond short is done.
    bool isDone(double t) const override { return t >= _duration - 1e-6; }

private:
    double _begin, _end, _duration;
    Curve _curve;
};

// A sawtooth from min to max that never finishes. The offset makes it begin at the initial value:
// with bounds 0 and 1, period 2 and initial 0.25 the offset is 0.5, so it wraps to min at t = 1.5.
// An initial value of max wraps at once.
class RepeatingSimulation : public Simulation {
public:
    RepeatingSimulation(double initial, double min, double max, double period)
        : _min(min), _max(max), _period(period), _offset((initial - min) / (max - min) * period)
    {
    }
    double x(double t) const override
    {
        const double phase = std::fmod(t + _offset, _period) / _period;
        return _min + (_max - _min) * phase;
    }
    double dx(double) const override { return (_max - _min) / _period; }
    bool isDone(double) const override { return false; }

private:
    double _min, _max, _period, _offset;
};

} // namespace

AnimationController::AnimationController(QObject *parent, double lowerBound, double upperBound)
    : QObject(parent), _lower(lowerBound), _upper(upperBound), _value(lowerBound),
      _ticker([this](double elapsed) { tick(elapsed); })
{
}

void AnimationController::setValue(double value)
{
    // Stops first, so a running simulation cannot overwrite the value on its next tick.
    stop();
    value = std::clamp(value, _lower, _upper);
    if (value != _value) {
        _value = value;
        Q_EMIT valueChanged();
    }
    updateStatusAtRest();
}

double AnimationController::velocity() const
{
    if (!_ticker.isActive() || !_simulation)
        return 0.0;
    return _simulation->dx(_elapsed);
}

void AnimationController::setDuration(int ms)
{
    if (ms == _duration)
        return;
    _duration = ms;
    Q_EMIT durationChanged();
}

void AnimationController::setReverseDuration(int ms)
{
    if (ms == _reverseDuration)
        return;
    _reverseDuration = ms;
    Q_EMIT durationChanged();
}

void AnimationController::forwardFrom(std::optional<double> from)
{
    if (from)
        setValue(*from);
    _direction = Direction::forward;
    // Scales the duration by the distance left, which keeps the speed constant: at 0.75 within 0
    // to 1, a duration of 400 ms becomes 100.
    const double remaining = (_upper - _value) / (_upper - _lower);
    start(std::make_unique<InterpolationSimulation>(_value, _upper, _duration / 1000.0 * remaining, Curves::linear),
          Direction::forward);
}

void AnimationController::reverseFrom(std::optional<double> from)
{
    if (from)
        setValue(*from);
    // A negative reverse duration means that the forward one serves both ways.
    const int duration = _reverseDuration >= 0 ? _reverseDuration : _duration;
    const double remaining = (_value - _lower) / (_upper - _lower);
    start(std::make_unique<InterpolationSimulation>(_value, _lower, duration / 1000.0 * remaining, Curves::linear),
          Direction::reverse);
}

void AnimationController::animateTo(double target, int durationMs, Curve curve)
{
    target = std::clamp(target, _lower, _upper);
    const Direction direction = target >= _value ? Direction::forward : Direction::reverse;
    double seconds;
    // A duration given by the caller is used whole, whatever the distance. A negative one asks for
    // the controller's own, scaled: 300 ms from 0.5 to 1 takes 150.
    if (durationMs >= 0) {
        seconds = durationMs / 1000.0;
    } else {
        const int base = direction == Direction::reverse && _reverseDuration >= 0 ? _reverseDuration : _duration;
        seconds = base / 1000.0 * std::abs(target - _value) / (_upper - _lower);
    }
    start(std::make_unique<InterpolationSimulation>(_value, target, seconds, std::move(curve)), direction);
}

void AnimationController::animateWith(std::unique_ptr<Simulation> simulation)
{
    // Forward needs both a start that does not move down and a far-off position not below the
    // current value. The simulation is read here before start() takes it, so it must not be null.
    const Direction direction = simulation->dx(0.0) >= 0 && simulation->x(1e9) >= _value ? Direction::forward
                                                                                         : Direction::reverse;
    start(std::move(simulation), direction);
}

void AnimationController::repeat(int periodMs)
{
    const int period = periodMs > 0 ? periodMs : _duration;
    // The period is a divisor in the simulation, so without a positive one nothing starts.
    if (period <= 0)
        return;
    start(std::make_unique<RepeatingSimulation>(_value, _lower, _upper, period / 1000.0), Direction::forward, true);
}

// Leaves value and status as they are; callers that come to rest settle the status themselves.
void AnimationController::stop()
{
    const bool was = _ticker.isActive();
    _ticker.stop();
    _simulation.reset();
    if (was)
        Q_EMIT animatingChanged();
}

void AnimationController::start(std::unique_ptr<Simulation> simulation, Direction direction, bool endless)
{
    stop();
    _direction = direction;
    _simulation = std::move(simulation);
    _elapsed = 0.0;
    setStatus(direction == Direction::forward ? Status::forward : Status::reverse);
    // Nothing to run, as with a zero duration: the value goes straight to its end and the ticker
    // is not started, yet the status still passes through the direction before it settles.
    if (_simulation->isDone(0.0)) {
        const double end = std::clamp(_simulation->x(0.0), _lower, _upper);
        _simulation.reset();
        if (end != _value) {
            _value = end;
            Q_EMIT valueChanged();
        }
        updateStatusAtRest();
        return;
    }
    _ticker.start(endless);
    Q_EMIT animatingChanged();
}

void AnimationController::tick(double elapsed)
{
    if (!_simulation)
        return;
    _elapsed = elapsed;
    const bool done = _simulation->isDone(elapsed);
    const double next = std::clamp(_simulation->x(elapsed), _lower, _upper);
    if (next != _value) {
        _value = next;
        Q_EMIT valueChanged();
    }
    if (done) {
        stop();
        updateStatusAtRest();
    }
}

void AnimationController::updateStatusAtRest()
{
    // At rest between the bounds the status keeps the last direction, so forward or reverse does
    // not by itself mean that the ticker is running.
    if (_value >= _upper)
        setStatus(Status::completed);
    else if (_value <= _lower)
        setStatus(Status::dismissed);
    else
        setStatus(_direction == Direction::forward ? Status::forward : Status::reverse);
}

void AnimationController::setStatus(Status status)
{
    if (status == _status)
        return;
    _status = status;
    Q_EMIT statusChanged(status);
}
