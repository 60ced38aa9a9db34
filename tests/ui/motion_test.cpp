/*
 * Checks the motion code by numbers: first the pure functions of time (curves, springs and spring
 * curves), then the tickers and animation controllers that a frame clock drives. The pure parts
 * are sampled directly. The clocked tests create a ManualFrameClock before any ticker or
 * controller, and time moves only when a test advances it, so values and statuses can be compared
 * with exact fractions of a duration. Because the clock is declared first, it is also destroyed
 * last.
 */
#include "ui/motion/animation_controller.h"
#include "ui/motion/curves.h"
#include "ui/motion/frame_clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Curves, CubicEndsAndKnownPoints)
{
    for (const Curve &c : {Curves::easeInOut, Curves::easeInOutCubic, Curves::emphasizedDecelerate}) {
        EXPECT_DOUBLE_EQ(c(0.0), 0.0);
        EXPECT_DOUBLE_EQ(c(1.0), 1.0);
    }
    EXPECT_NEAR(Curves::easeInOut(0.5), 0.5, 1e-6); // symmetric
    // Below the diagonal at a quarter of the time means a slow start; the decelerating curve on
    // the next line has covered most of its way by then.
    EXPECT_LT(Curves::easeInOut(0.25), 0.25);
    EXPECT_GT(Curves::emphasizedDecelerate(0.25), 0.7);
}

TEST(SpringSimulation, ClosedFormsMatchTheirEquation)
{
    // Under-, critically and over-damped springs: x'' = -(k x + c x') / m.
    const SpringDescription springs[] = {
        {1, 311, 20.915337817018397},
        SpringDescription::withDurationAndBounce(0.12),
        {1, 100, 40},
    };
    // The damping ratio is damping / (2 * sqrt(stiffness * mass)), here about 0.593, 1 and 40 / 20
    // = 2, one spring for each regime.
    for (const SpringDescription &s : springs) {
        const SpringSimulation sim(s, 0.0, 1.0, 3.0);
        EXPECT_NEAR(sim.x(0), 0.0, 1e-12);
        EXPECT_NEAR(sim.dx(0), 3.0, 1e-9);
        for (double t : {0.01, 0.05, 0.2}) {
            // A central difference of the velocity gives the acceleration. The step must stay
            // below the smallest sampled time, 0.01, or t - h would fall before the start.
            const double h = 1e-5;
            const double acc = (sim.dx(t + h) - sim.dx(t - h)) / (2 * h);
            const double expected = -(s.stiffness * (sim.x(t) - 1.0) + s.damping * sim.dx(t)) / s.mass;
            // The tolerance is relative with a floor: an expected 400 may be off by 0.4, while
            // anything below 1 in size may be off by 0.001.
            EXPECT_NEAR(acc, expected, 1e-3 * std::max(1.0, std::abs(expected)));
        }
        EXPECT_TRUE(sim.isDone(5.0));
        // At time zero the spring is still 1 away from its target and moving at 3, so it must not
        // count as at rest.
        EXPECT_FALSE(sim.isDone(0.0));
    }
}

TEST(SpringSimulation, KitSpringsHaveTheirCharacter)
{
    const SpringDescription track = SpringDescription::withDurationAndBounce(0.12);
    EXPECT_NEAR(track.stiffness, std::pow(2 * kPi / 0.12, 2), 1e-6);
    EXPECT_NEAR(track.damping, 4 * kPi / 0.12, 1e-9);
    EXPECT_NEAR(track.dampingRatio(), 1.0, 1e-9);
    const SpringDescription press{1, 311, 20.915337817018397};
    // 20.9153 / (2 * sqrt(311)) is about 0.593. From rest such a spring peaks near 1.10 after
    // roughly 0.22 s, well inside the second sampled below.
    EXPECT_NEAR(press.dampingRatio(), 0.593, 1e-3);
    // The press spring overshoots; the tracking spring never does.
    const SpringSimulation bouncy(press, 0, 1, 0), critical(track, 0, 1, 0);
    double maxBouncy = 0, maxCritical = 0;
    for (double t = 0; t < 1.0; t += 0.001) {
        maxBouncy = std::max(maxBouncy, bouncy.x(t));
        maxCritical = std::max(maxCritical, critical.x(t));
    }
    EXPECT_GT(maxBouncy, 1.05);
    EXPECT_LE(maxCritical, 1.0 + 1e-9);
}

TEST(SpringCurve, StartsAtZeroEndsExactlyAtOne)
{
    const SpringCurve reorder(SpringDescription::withDurationAndBounce(0.35, 0.55), 0.65);
    const SpringCurve alert(SpringDescription::withDurationAndBounce(0.275), 0.404);
    for (const SpringCurve &c : {reorder, alert}) {
        EXPECT_EQ(c.transform(0.0), 0.0);
        // Compared exactly, because a damped spring by itself only approaches its target, and a
        // curve ending at 0.999 would leave a visible jump.
        EXPECT_EQ(c.transform(1.0), 1.0);
        EXPECT_GT(c.transform(0.5), 0.5);
    }
    // The bouncy one overshoots on the way.
    double peak = 0;
    for (double t = 0; t <= 1.0; t += 0.01)
        peak = std::max(peak, reorder.transform(t));
    EXPECT_GT(peak, 1.0);
}

TEST(FrameClock, ManualClockDrivesTickers)
{
    ManualFrameClock clock;
    EXPECT_EQ(FrameClock::instance(), &clock);
    QList<double> seen;
    Ticker ticker([&](double elapsed) { seen << elapsed; });
    // Time that passes before start() must not count: the ticker later reports 0.25 and 0.5, not
    // 1.25 and 1.5.
    clock.advance(1.0);
    EXPECT_TRUE(seen.isEmpty());
    ticker.start();
    EXPECT_EQ(clock.activeTickers(), 1);
    clock.advance(0.25);
    clock.advance(0.25);
    ticker.stop();
    clock.advance(0.25);
    EXPECT_EQ(seen, (QList<double>{0.25, 0.5}));
    EXPECT_EQ(clock.activeTickers(), 0);
}

TEST(AnimationController, ForwardReverseAndStatus)
{
    ManualFrameClock clock;
    AnimationController c;
    c.setDuration(200);
    c.setReverseDuration(100);
    QList<AnimationController::Status> statuses;
    // Connected before the first run, so the list also catches the change to forward.
    QObject::connect(&c, &AnimationController::statusChanged, [&](auto s) { statuses << s; });
    EXPECT_EQ(c.status(), AnimationController::Status::dismissed);
    c.forward();
    clock.advance(0.05);
    // 50 of 200 ms is 0.25, and a linear run over 0.2 s moves at 1 / 0.2 = 5 per second.
    EXPECT_NEAR(c.value(), 0.25, 1e-9);
    EXPECT_NEAR(c.velocity(), 5.0, 1e-3);
    // 250 ms in total overshoots the 200 ms run; the value must stop at exactly 1.
    clock.advance(0.2);
    EXPECT_EQ(c.value(), 1.0);
    EXPECT_FALSE(c.isAnimating());
    c.reverse();
    clock.advance(0.05);
    // The reverse run has its own 100 ms, so 50 ms brings it to 0.5; with the forward duration it
    // would be at 0.75.
    EXPECT_NEAR(c.value(), 0.5, 1e-9);
    clock.advance(0.05);
    EXPECT_EQ(c.value(), 0.0);
    using S = AnimationController::Status;
    EXPECT_EQ(statuses, (QList<S>{S::forward, S::completed, S::reverse, S::dismissed}));
}

TEST(AnimationController, AnimateToAndSpringKeepVelocity)
{
    ManualFrameClock clock;
    AnimationController c;
    c.setDuration(1000);
    c.animateTo(0.5, 100, Curves::easeInOut);
    clock.advance(0.05);
    // Half of the 100 ms given here, not of the 1000 ms set above: the curve gives 0.5 there, and
    // half the way from 0 to 0.5 is 0.25.
    EXPECT_NEAR(c.value(), 0.25, 1e-6);
    const double v = c.velocity();
    EXPECT_GT(v, 0);
    // Hand over to a spring that starts from the current value and velocity.
    const SpringDescription spring{1, 311, 20.915337817018397};
    c.animateWith(std::make_unique<SpringSimulation>(spring, c.value(), 1.0, v));
    // Read before the clock moves, so any jump in speed at the hand-over itself would show.
    EXPECT_NEAR(c.velocity(), v, 1e-9);
    clock.advance(1.0 / 60);
    EXPECT_GT(c.value(), 0.25);
    clock.advanceInFrames(3.0);
    EXPECT_NEAR(c.value(), 1.0, 1e-3);
    EXPECT_FALSE(c.isAnimating());
}

TEST(AnimationController, RepeatWrapsAround)
{
    ManualFrameClock clock;
    AnimationController c;
    c.repeat(1000);
    clock.advance(0.25);
    EXPECT_NEAR(c.value(), 0.25, 1e-9);
    // One whole period later the value is the same: 1.25 s into a 1 s repeat is 0.25 again.
    clock.advance(1.0);
    EXPECT_NEAR(c.value(), 0.25, 1e-9);
    EXPECT_TRUE(c.isAnimating());
    // The clock tells the endless motion from the finite one, which comes
    // to rest by itself.
    AnimationController fade;
    fade.setDuration(100);
    fade.forward();
    EXPECT_EQ(clock.activeTickers(), 2);
    EXPECT_EQ(clock.endlessTickers(), 1);
    c.stop();
    EXPECT_FALSE(c.isAnimating());
    // The fade is still running here, so only the endless count drops to zero.
    EXPECT_EQ(clock.endlessTickers(), 0);
    c.repeat(1000);
    c.animateTo(0.5, 100);
    EXPECT_EQ(clock.endlessTickers(), 0) << "a finite run in place of the repeat";
    // Longer than both 100 ms runs, so the fade and the finite run each end and leave the clock.
    clock.advance(0.2);
    EXPECT_EQ(clock.activeTickers(), 0);
}

} // namespace
