/*
 * Turns the route animation's value and status into what the morph paints, and holds picked
 * actions until the popup is gone. Value and status changes re-evaluate the platter flag; paint()
 * combines it with the reverse state recorded on status changes. With a snapshot, picked actions
 * queue until routeRemoved().
 */
#include "ui/popups/popup_route_motion.h"

PopupRouteMotion::PopupRouteMotion(AnimationController *animation, bool hasSnapshot, QObject *parent)
    : QObject(parent), _animation(animation), _hasSnapshot(hasSnapshot)
{
    connect(animation, &AnimationController::valueChanged, this, &PopupRouteMotion::update);
    connect(animation, &AnimationController::statusChanged, this, [this](AnimationController::Status status) {
        // Must run before update(): the frame handed over is computed with the platter flag as it
        // stood before this status change.
        if (_animation)
            _reverse.statusChanged(status, _animation->value(), PopupMotion::frameAt(_animation->value(), _platter));
        update();
    });
    update();
}

void PopupRouteMotion::setUnfolded(bool unfolded)
{
    if (unfolded == _unfolded)
        return;
    _unfolded = unfolded;
    update();
}

void PopupRouteMotion::update()
{
    if (!_animation)
        return;
    const bool platter =
        PopupMotion::platter(_animation->status(), _animation->value(), _unfolded, _hasSnapshot, _platter);
    if (platter == _platter)
        return;
    _platter = platter;
    Q_EMIT platterChanged();
}

PopupRouteMotion::Paint PopupRouteMotion::paint() const
{
    Paint p;
    if (!_animation)
        return p;
    const double value = _animation->value();
    if (_animation->status() != AnimationController::Status::reverse) {
        p.frame = PopupMotion::frameAt(value, _platter);
        return p;
    }
    const double v = _reverse.progress(value);
    if (!_hasSnapshot) {
        // Without a snapshot the start frame stays fixed; scale and alpha alone follow the
        // progress.
        p.frame = _reverse.startFrame();
        p.scale = PopupMorphPaint::closingScale(v);
        p.alpha = PopupMorphPaint::closingAlpha(v);
        return p;
    }
    p.frame = PopupMorphPaint::returning(_reverse.startFrame(), v);
    p.returning = true;
    return p;
}

void PopupRouteMotion::runPicked(std::function<void()> action)
{
    if (!action)
        return;
    if (!_hasSnapshot || _removed) {
        action();
        return;
    }
    _picked.push_back(std::move(action));
}

void PopupRouteMotion::routeRemoved()
{
    // Set before the loop, so an action that calls runPicked() again runs its own at once instead
    // of queueing it for good.
    _removed = true;
    auto picked = std::exchange(_picked, {});
    for (auto &action : picked)
        action();
}
