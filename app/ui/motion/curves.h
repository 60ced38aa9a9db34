#pragma once
// Animation curves (maps of 0..1 onto progress) and closed-form damped
// springs: the motion vocabulary of the kit.

#include <functional>

using Curve = std::function<double(double)>;

namespace Curves {
// A cubic Bezier easing from (0, 0) to (1, 1) with the two control points.
Curve cubic(double x1, double y1, double x2, double y2);
double linear(double t);
extern const Curve easeInOut;              // 0.42, 0, 0.58, 1
extern const Curve easeOut;                // 0, 0, 0.58, 1
extern const Curve easeInOutCubic;         // 0.645, 0.045, 0.355, 1
extern const Curve emphasizedDecelerate;   // 0.05, 0.7, 0.1, 1
extern const Curve legacyDecelerate;       // 0, 0, 0.2, 1
extern const Curve fastOutSlowIn;          // 0.4, 0, 0.2, 1
} // namespace Curves

// Mass, stiffness and damping of a spring.
struct SpringDescription {
    double mass = 1.0;
    double stiffness = 100.0;
    double damping = 10.0;

    // A spring that feels like `duration` seconds with `bounce` (0: none).
    static SpringDescription withDurationAndBounce(double duration, double bounce = 0.0);
    double dampingRatio() const;
};

struct Tolerance {
    double distance = 1e-3;
    double velocity = 1e-3;
};

// A motion over time: position, velocity, and whether it has settled.
class Simulation {
public:
    virtual ~Simulation() = default;
    virtual double x(double time) const = 0;
    virtual double dx(double time) const = 0;
    virtual bool isDone(double time) const = 0;
};

// A damped spring from `start` to `end` with an initial velocity, solved in
// closed form (critically, over- and under-damped).
class SpringSimulation : public Simulation {
public:
    SpringSimulation(const SpringDescription &spring, double start, double end, double velocity,
                     Tolerance tolerance = {});
    double x(double time) const override;
    double dx(double time) const override;
    bool isDone(double time) const override;
    double end() const { return _end; }

private:
    enum class Kind { critical, over, under };
    Kind _kind;
    double _end;
    double _r1 = 0, _r2 = 0, _c1 = 0, _c2 = 0, _w = 0;
    Tolerance _tolerance;
};

// An animation curve that follows a spring from 0 to 1 over `seconds` of
// simulated time and ends exactly at 1.
class SpringCurve {
public:
    SpringCurve(const SpringDescription &spring, double seconds);
    double transform(double t) const;
    double operator()(double t) const { return transform(t); }
    operator Curve() const { return [c = *this](double t) { return c.transform(t); }; }

private:
    SpringDescription _spring;
    double _seconds;
    double _residual;
};
