/*
 * Follows the single pointer that holds a group of buttons down, by watching the events on their
 * way to the child items. The child filter hands each event to observe(), which turns mouse and
 * touch events into down, up and cancel calls on the tracking rule and emits pressedChanged() at
 * most once per event. The tracked id is the whole press state; the glass flag is separate and is
 * read again when the glass scope reports a change.
 */
#include "ui/controls/group_press.h"

#include "ui/glass/liquid_glass_fade.h"

#include <QMouseEvent>
#include <QTouchEvent>

bool PointerTracking::down(int pointId, bool primaryButton)
{
    // With pointer 1 tracked, down(2) returns false and 1 stays; a non-primary button starts
    // nothing.
    if (_tracked || !primaryButton)
        return false;
    _tracked = pointId;
    return true;
}

bool PointerTracking::up(int pointId)
{
    if (_tracked != pointId)
        return false;
    _tracked.reset();
    return true;
}

GroupPressTracker::GroupPressTracker(QQuickItem *parent) : QQuickItem(parent)
{
    setFiltersChildMouseEvents(true);
    // Touches reach the filter only when the item takes touch events; it
    // never grabs one (its own handlers ignore them).
    setAcceptTouchEvents(true);
    followScope<GlassButtons>(this, &GlassButtons::glassChanged, [this] {
        const bool glass = GlassButtons::glassOf(this);
        if (glass != _glass) {
            _glass = glass;
            Q_EMIT glassChanged();
        }
    });
}

void GroupPressTracker::observe(QEvent *event)
{
    bool changed = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // Synthesized from a touch, this is a single-point event, not always a QMouseEvent.
        auto *mouse = static_cast<QSinglePointEvent *>(event);
        changed = _tracking.down(mouse->points().isEmpty() ? 0 : mouse->point(0).id(),
                                 mouse->button() == Qt::LeftButton);
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QSinglePointEvent *>(event);
        changed = _tracking.up(mouse->points().isEmpty() ? 0 : mouse->point(0).id());
        break;
    }
    // The event names no pointer, so whichever id is tracked is cancelled.
    case QEvent::UngrabMouse:
        // A child lost the pointer it was pressed with (a cancel).
        if (auto id = _tracking.tracked())
            changed = _tracking.cancel(*id);
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto *touch = static_cast<QTouchEvent *>(event);
        // One event can carry several points, hence the |= below: an ignored point must not erase
        // the change made by an earlier one.
        for (const QEventPoint &point : touch->points()) {
            if (event->type() == QEvent::TouchCancel)
                changed |= _tracking.cancel(point.id());
            else if (point.state() == QEventPoint::Pressed)
                changed |= _tracking.down(point.id(), true);
            else if (point.state() == QEventPoint::Released)
                changed |= _tracking.up(point.id());
        }
        break;
    }
    default:
        break;
    }
    if (changed)
        Q_EMIT pressedChanged();
}

bool GroupPressTracker::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    observe(event);
    // False lets the event go on to the button; true would withhold it.
    return false;
}

