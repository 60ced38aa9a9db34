/*
 * Moves a box's height by blending a start and a target height with the controller's value: 0
 * gives the start, 1 the target. Animated steps and immediate jumps both end in apply, which sets
 * the implicit and the actual height together.
 */
#include "features/form/animated_height.h"
#include "features/form/form_glyphs.h"

AnimatedHeight::AnimatedHeight(QQuickItem *parent) : QQuickItem(parent)
{
    FormGlyphs::registerGlyphs();
    setClip(true);
    _controller.setValue(1);
    connect(&_controller, &AnimationController::valueChanged, this, &AnimatedHeight::apply);
    connect(&_controller, &AnimationController::animatingChanged, this, &AnimatedHeight::animatingChanged);
}

void AnimatedHeight::componentComplete()
{
    QQuickItem::componentComplete();
    _complete = true;
    _from = _target;
    apply();
}

void AnimatedHeight::setTargetHeight(double height)
{
    // Adding 1 to both sides keeps the relative comparison usable when a height is 0.
    if (qFuzzyCompare(height + 1, _target + 1))
        return;
    // A new target starts from where the box stands now.
    _from = implicitHeight();
    _target = height;
    Q_EMIT targetHeightChanged();
    if (!_complete || !_animate || _duration <= 0) {
        // Calling apply directly sets the height even if the controller already stood at 1 and
        // reports no change.
        _controller.setValue(1);
        apply();
        return;
    }
    _controller.setDuration(_duration);
    _controller.forwardFrom(0);
}

void AnimatedHeight::setDuration(int ms)
{
    if (_duration == ms)
        return;
    // Reaches the controller only when the next target starts an animation.
    _duration = ms;
    Q_EMIT settingsChanged();
}

void AnimatedHeight::setAnimate(bool animate)
{
    if (_animate == animate)
        return;
    _animate = animate;
    Q_EMIT settingsChanged();
}

void AnimatedHeight::apply()
{
    const double t = _controller.value();
    // From 40 to 100, a value of 0.25 gives 55.
    const double height = _from + (_target - _from) * t;
    setImplicitHeight(height);
    setHeight(height);
}
