#pragma once
// A value that animates over time on the kit's frame clock: forward and
// reverse over durations, animate-to a target along a curve, or follow a
// simulation (a spring) keeping the current velocity.
//
//   AnimationController fade;  fade.setDuration(200);
//   fade.forward();            // 0 -> 1 over 200 ms, status forward
//   fade.animateWith(std::make_unique<SpringSimulation>(spring, fade.value(), 0, fade.velocity()));

#include "ui/motion/curves.h"
#include "ui/motion/frame_clock.h"

#include <QObject>

#include <memory>
#include <optional>

class AnimationController : public QObject {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double velocity READ velocity NOTIFY valueChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(int reverseDuration READ reverseDuration WRITE setReverseDuration NOTIFY durationChanged)
    Q_PROPERTY(bool animating READ isAnimating NOTIFY animatingChanged)
public:
    enum class Status { dismissed, forward, reverse, completed };
    Q_ENUM(Status)

    explicit AnimationController(QObject *parent = nullptr, double lowerBound = 0.0, double upperBound = 1.0);

    double value() const { return _value; }
    // Sets the value at once, stopping any animation.
    void setValue(double value);
    double velocity() const;
    Status status() const { return _status; }
    bool isAnimating() const { return _ticker.isActive(); }
    bool isCompleted() const { return _status == Status::completed; }
    bool isDismissed() const { return _status == Status::dismissed; }
    double lowerBound() const { return _lower; }
    double upperBound() const { return _upper; }

    int duration() const { return _duration; }
    void setDuration(int ms);
    // Duration of reverse(); falls back to duration() when not set (-1).
    int reverseDuration() const { return _reverseDuration; }
    void setReverseDuration(int ms);

    Q_INVOKABLE void forward() { forwardFrom(std::nullopt); }
    void forwardFrom(std::optional<double> from);
    Q_INVOKABLE void reverse() { reverseFrom(std::nullopt); }
    void reverseFrom(std::optional<double> from);
    // To `target` over `durationMs` (default: the remaining share of the
    // duration) along `curve`.
    void animateTo(double target, int durationMs = -1, Curve curve = Curves::linear);
    // Follows the simulation until it is done; the status follows its direction.
    void animateWith(std::unique_ptr<Simulation> simulation);
    // Runs from the lower to the upper bound again and again (one period of `periodMs`).
    Q_INVOKABLE void repeat(int periodMs = -1);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void reset() { setValue(_lower); }

Q_SIGNALS:
    void valueChanged();
    void statusChanged(AnimationController::Status status);
    void durationChanged();
    void animatingChanged();

private:
    enum class Direction { forward, reverse };
    void start(std::unique_ptr<Simulation> simulation, Direction direction, bool endless = false);
    void tick(double elapsed);
    void setStatus(Status status);
    void updateStatusAtRest();

    double _lower, _upper;
    double _value;
    int _duration = 0;
    int _reverseDuration = -1;
    Status _status = Status::dismissed;
    Direction _direction = Direction::forward;
    std::unique_ptr<Simulation> _simulation;
    double _elapsed = 0.0;
    Ticker _ticker;
};
