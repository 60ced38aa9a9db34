/*
 * Plays a one-time entrance on an inner item that holds the box's content. Completion of the
 * component or entry into a window leads to decide(), which either rests the controller at 1 or
 * runs it from 0. Each change of the controller's value goes through apply(), which takes a pose
 * from poseAt() and writes it to the inner item.
 */
#include "ui/motion/entrance_box.h"

#include "ui/navigation/navigator.h"
#include "ui/surfaces/inner_content.h"
#include "ui/theme/theme_scope.h"

#include <algorithm>

EntranceBox::EntranceBox(QQuickItem *parent) : QQuickItem(parent), _content(new QQuickItem(this))
{
    _content->setTransformOrigin(QQuickItem::Center);
    _controller.setValue(1); // at rest until the decision
    connect(&_controller, &AnimationController::valueChanged, this, [this] {
        apply();
        Q_EMIT progressChanged();
    });
}

QQmlListProperty<QObject> EntranceBox::content() { return innerContent(this, _content); }

void EntranceBox::setKind(Kind kind)
{
    if (kind == _kind)
        return;
    _kind = kind;
    apply();
    Q_EMIT settingsChanged();
}

void EntranceBox::setDelay(int ms)
{
    if (ms == _delay)
        return;
    _delay = std::max(0, ms);
    Q_EMIT settingsChanged();
}

void EntranceBox::setAnimate(bool animate)
{
    if (animate == _animate)
        return;
    _animate = animate;
    Q_EMIT settingsChanged();
}

void EntranceBox::setSkipWhileArriving(bool skip)
{
    if (skip == _skipWhileArriving)
        return;
    _skipWhileArriving = skip;
    Q_EMIT settingsChanged();
}

EntranceBox::Pose EntranceBox::poseAt(Kind kind, int delay, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    Pose pose;
    if (kind == FadeScale) {
        // Fade and growth are both measured on the eased value, so opacity is 0.5 at a = 0.15.
        const double a = Curves::easeInOut(t);
        pose.opacity = std::clamp(a / 0.3, 0.0, 1.0);
        pose.scale = kStartScale + (1 - kStartScale) * Curves::legacyDecelerate(a);
        return pose;
    }
    // The delay takes the first part of the run: with 120 ms, start is 120/420, about 0.286, so t
    // = 0.5 (210 ms) gives u = 0.3, where opacity is already 1. A delay of 0 or more keeps the
    // divisor above zero.
    const double start = double(delay) / double(delay + kLength);
    const double u = std::clamp((t - start) / (1 - start), 0.0, 1.0);
    pose.opacity = std::clamp(u / 0.25, 0.0, 1.0);
    pose.offset = kDistance * (1 - Curves::emphasizedDecelerate(u));
    return pose;
}

bool EntranceBox::shouldSkip(const QQuickItem *item, bool whileArriving)
{
    const ThemeScope *theme = ThemeScope::of(item);
    if (theme && theme->reduceMotion())
        return true;
    return whileArriving && isRouteArriving(item);
}

void EntranceBox::componentComplete()
{
    QQuickItem::componentComplete();
    if (window())
        decide();
}

void EntranceBox::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // Before completion QML may still be setting properties, so a window that comes early is left
    // to componentComplete().
    if (change == ItemSceneChange && data.window && isComponentComplete())
        decide();
}

void EntranceBox::decide()
{
    if (_decided)
        return;
    // Set on both outcomes, so a later move to another window does not replay the entrance.
    _decided = true;
    if (!_animate || shouldSkip(this, _skipWhileArriving)) {
        _controller.setValue(1);
        apply();
        return;
    }
    // FadeScale ignores the delay in poseAt(), so its run is not lengthened.
    _controller.setDuration(_kind == FadeScale ? kLength : _delay + kLength);
    _controller.forwardFrom(0.0);
    apply();
}

void EntranceBox::apply()
{
    const Pose pose = poseAt(_kind, _delay, _controller.value());
    _content->setOpacity(pose.opacity);
    _content->setY(pose.offset);
    _content->setScale(pose.scale);
}

void EntranceBox::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    _content->setSize(newGeometry.size());
}
