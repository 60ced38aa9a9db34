/*
 * Lays out one page from the route's two animation values and lets a horizontal pointer drag pull
 * it back. Every change of value, size, scheme or gesture ends in updateTransition, which sets the
 * layers again from the current state. Pointer events, whether they hit the page or a control on
 * it, meet in handlePointer, which turns them into start, update and end calls for the drag. Two
 * flags must be kept apart: _dragging lasts while the pointer holds the page, _dragBack until the
 * page has settled. The navigator is told of the gesture's start and stop once per drag.
 */
#include "ui/navigation/page_route.h"

#include "common/scheduling/run_after_frame.h"
#include "ui/item_accessible.h"
#include "ui/motion/animation_controller.h"
#include "ui/navigation/keyboard_inset_hold.h"
#include "ui/navigation/route_motion.h"
#include "ui/theme/surface_level.h"
#include "ui/theme/theme_scope.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTouchEvent>

#include <cmath>

namespace {
using Status = AnimationController::Status;

// The return after the switch covers a number that is none of the four statuses; it counts as
// completed, so the page is treated as at rest.
SharedAxis::Status axisStatus(int status)
{
    switch (Status(status)) {
    case Status::dismissed: return SharedAxis::Status::dismissed;
    case Status::forward: return SharedAxis::Status::forward;
    case Status::reverse: return SharedAxis::Status::reverse;
    case Status::completed: return SharedAxis::Status::completed;
    }
    return SharedAxis::Status::completed;
}

QColor withAlpha(QColor color, double factor)
{
    // Written as a negation so that NaN also ends here. A colour of alpha 0.5 with factor 0.5 gets
    // alpha 0.25; factors above 1 are capped and leave the alpha as it is.
    if (!(factor > 0))
        return Qt::transparent;
    color.setAlphaF(float(color.alphaF() * std::min(factor, 1.0)));
    return color;
}

// A fade by a veil: the colour over what it covers, at 1 - opacity.
QColor veilFor(const QColor &page, double opacity)
{
    // An undefined opacity hides the content under the full page colour.
    if (std::isnan(opacity))
        return page;
    // Opacity 0.3 gives a veil at 0.7. At 0 and below no veil is needed, because updateTransition
    // makes the covered item invisible.
    return opacity > 0 && opacity < 1 ? withAlpha(page, 1.0 - opacity) : QColor(Qt::transparent);
}
} // namespace

// ---- Veil -----------------------------------------------------------------

Veil::Veil(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void Veil::setColor(const QColor &color)
{
    // updateTransition sets the colours again on each pass, so an unchanged colour must not
    // schedule a repaint.
    if (color == _color)
        return;
    _color = color;
    update();
}

QSGNode *Veil::updatePaintNode(QSGNode *node, UpdatePaintNodeData *) { return colorRectNode(this, node, _color); }

// ---- PageRoute ------------------------------------------------------------

PageRoute::PageRoute(QQuickItem *parent) : Route(parent)
{
    setTransitionDuration(SharedAxis::durationMs);
    // Lets childMouseEventFilter see presses meant for the page's controls, so a drag can begin on
    // top of a button.
    setFiltersChildMouseEvents(true);
    // Creation order is stacking order, as later siblings draw on top. _fillBelow stays put under
    // the moving _slide; within _slide the two fills lie under _inner and _outerVeil covers them
    // all; within _inner the veil lies over the page's holder.
    _fillBelow = new Veil(this);
    _slide = new QQuickItem(this);
    _opaqueFill = new Veil(_slide);
    _middle = new Veil(_slide);
    _inner = new QQuickItem(_slide);
    _hold = new KeyboardInsetHold(_inner);
    _innerVeil = new Veil(_inner);
    _outerVeil = new Veil(_slide);
    // For assistive technology the page is one node that holds its own
    // controls, apart from the pages below and above it.
    if (QObject *accessible = accessibleOf(this))
        accessible->setProperty("role", QVariant::fromValue(QAccessible::Pane));
    // The fills are in the page colour of the scheme, also at rest (and a
    // container's settled fill).
    followScope<ThemeScope>(this, &ThemeScope::schemeChanged, [this] { updateTransition(); });
}

PageRoute::~PageRoute()
{
    // A drag whose page went away: the gesture ends after the next frame.
    if (_dragBack && _gestureNavigator) {
        // The route is gone when the callback runs, so it captures only a guarded pointer to the
        // navigator, which may be gone by then as well.
        QPointer<QQuickItem> guarded = _gestureNavigator;
        runAfterFrame([guarded] {
            if (Navigator *navigator = aliveAs<Navigator>(guarded))
                navigator->didStopUserGesture();
        });
    }
}

void PageRoute::setMobile(bool mobile)
{
    if (mobile == _mobile)
        return;
    _mobile = mobile;
    // A change of layout overwrites a duration set earlier, so a subclass with its own duration
    // sets it after this call, as OpenContainerRoute does.
    setTransitionDuration(mobile ? SharedAxis::durationMs : 200);
    updateTransition();
    Q_EMIT mobileChanged();
}

void PageRoute::setPage(QQuickItem *page)
{
    if (page == _page)
        return;
    _page = page;
    if (page) {
        if (!page->parent())
            page->setParent(this); // the route owns its page
        // The visual parent is the holder, not the route, so that the page moves with _inner and
        // the veils can cover it.
        page->setParentItem(_hold);
        page->setSize(size());
    }
    Q_EMIT pageChanged();
}

QColor PageRoute::pageColor() const
{
    return QColor::fromRgba(SurfaceLevels::colorOf(SurfaceLevel::page, ThemeScope::schemeOf(this)));
}

bool PageRoute::rightToLeft() const { return QGuiApplication::layoutDirection() == Qt::RightToLeft; }

void PageRoute::updateTransition()
{
    if (!_slide)
        return;
    // Every status change of either animation passes through here.
    _primaryEffective = SharedAxis::effectiveStatus(_primaryEffective, axisStatus(int(animation()->status())));
    // Each effective status builds on its own last value. Both are updated before the return for
    // the wide layout, so they are current if the route turns mobile later.
    _secondaryEffective = SharedAxis::effectiveStatus(_secondaryEffective, axisStatus(secondaryStatus()));
    const QSizeF s = size();
    for (QQuickItem *item : {static_cast<QQuickItem *>(_fillBelow), _slide, static_cast<QQuickItem *>(_opaqueFill),
                             static_cast<QQuickItem *>(_middle), _inner, static_cast<QQuickItem *>(_hold),
                             static_cast<QQuickItem *>(_innerVeil), static_cast<QQuickItem *>(_outerVeil)})
        item->setSize(s);
    if (_page)
        _page->setSize(s);
    const double w = s.width();
    const double sign = rightToLeft() ? -1.0 : 1.0;
    // The wide layout uses no veils: the page fades in place, and slides only during a drag.
    if (!_mobile) {
        for (Veil *veil : {_fillBelow, _opaqueFill, _middle, _innerVeil, _outerVeil})
            veil->setColor(Qt::transparent);
        _inner->setX(0);
        _inner->setVisible(true);
        if (_dragBack) {
            // At value 0.75 and width 800 the page lies 200 to the right, or 200 to the left in a
            // right-to-left layout.
            _slide->setX(sign * (1.0 - value()) * w);
            _slide->setOpacity(1.0);
        } else {
            _slide->setX(0);
            _slide->setOpacity(restingOpacity());
        }
        // An item at opacity 0 would still take presses in Qt Quick; an invisible one does not.
        _slide->setVisible(_slide->opacity() > 0);
        return;
    }
    SharedAxis::Input in;
    in.primary = value();
    in.primaryStatus = axisStatus(int(animation()->status()));
    in.secondary = secondaryValue();
    in.secondaryStatus = axisStatus(secondaryStatus());
    in.primaryEffective = _primaryEffective;
    in.secondaryEffective = _secondaryEffective;
    in.settledBelow = _settledBelow;
    in.gesture = navigator() && navigator()->userGestureInProgress();
    in.dragging = _dragBack;
    const SharedAxis::Frame f = SharedAxis::frameOf(in);
    _frame = f;
    const QColor page = pageColor();
    _fillBelow->setColor(withAlpha(page, f.fillBelow));
    // The layer itself stays opaque; its fade comes from the veil over it. At outerOpacity 0.25
    // the page colour fills the back and covers the content at 0.75.
    _slide->setOpacity(1.0);
    _slide->setX(sign * (f.outerDx + f.dragDx) * w);
    // The negated test keeps the layer visible for NaN, where veilFor covers it with the full page
    // colour.
    _slide->setVisible(!(f.outerOpacity <= 0));
    const bool outerFading = !(f.outerOpacity >= 1) && f.outerOpacity > 0;
    _opaqueFill->setColor(outerFading || std::isnan(f.outerOpacity) ? page : QColor(Qt::transparent));
    _outerVeil->setColor(veilFor(page, f.outerOpacity));
    _middle->setColor(f.middleFill ? page : QColor(Qt::transparent));
    _inner->setX(sign * f.innerDx * w);
    _inner->setVisible(!(f.innerOpacity <= 0));
    _innerVeil->setColor(veilFor(page, f.innerOpacity));
}

// An animation value outside the range is cut, so 1.05 gives 1. OpenContainerRoute overrides this
// with a constant 1 because it fades its own layers.
double PageRoute::restingOpacity() const { return std::clamp(value(), 0.0, 1.0); }

void PageRoute::didChangePrevious(Route *previous)
{
    auto *page = qobject_cast<PageRoute *>(previous);
    // Sampled when the previous route changes and then kept; it does not follow that page's later
    // state. No previous route, or one of another kind, gives false.
    _settledBelow = page && page->mobile() && page->animation()->isCompleted() && page->secondaryDismissed();
    updateTransition();
}

bool PageRoute::canTransitionTo(const Route *next) const
{
    // The next page decides: OpenContainerRoute answers false to movesPageBelow, so the page under
    // it agrees to no shared transition.
    const auto *page = qobject_cast<const PageRoute *>(next);
    return page && page->movesPageBelow();
}

bool PageRoute::didPop(const QVariant &result)
{
    // If the base refuses the pop, the page stays enabled and usable.
    if (!Route::didPop(result))
        return false;
    // A leaving page takes no more presses.
    _slide->setEnabled(false);
    return true;
}

void PageRoute::itemChange(ItemChange change, const ItemChangeData &data)
{
    Route::itemChange(change, data);
    if (change == ItemParentHasChanged) {
        // Dropped first, so that a route moved to another navigator, or taken out, no longer
        // follows the old one's gestures.
        disconnect(_gestureConnection);
        if (auto *navigator = qobject_cast<Navigator *>(data.item))
            _gestureConnection = connect(navigator, &Navigator::userGestureChanged, this, [this] { updateTransition(); });
    }
}

bool PageRoute::canDragBack() const
{
    DragBack::Permission p;
    p.isCurrent = isCurrent();
    p.isFirst = isFirst();
    p.hasLocalHistory = hasLocalHistory();
    p.popVetoed = popVetoed();
    // A page kept offstage does not count as completed, whatever its animation says.
    p.animationCompleted = animation()->isCompleted() && !offstage();
    p.secondaryDismissed = secondaryDismissed();
    p.userGesture = navigator() && navigator()->userGestureInProgress();
    return DragBack::canDragBack(p);
}

void PageRoute::startDragBack()
{
    // Set before the navigator is told, since its gesture signal can run updateTransition, which
    // reads this flag.
    _dragBack = true;
    // Remembered so that the stop reaches the same navigator as the start, even if the route has
    // left it by then.
    _gestureNavigator = navigator();
    if (Navigator *navigator = aliveAs<Navigator>(_gestureNavigator))
        navigator->didStartUserGesture();
    updateTransition();
    Q_EMIT draggingChanged();
}

void PageRoute::updateDragBack(double delta)
{
    animation()->setValue(DragBack::updatedValue(value(), delta));
}

// The velocity is in page widths per second, positive in the closing direction.
void PageRoute::endDragBack(double velocity)
{
    const bool current = isCurrent();
    const Curve curve = DragBackCurve::fastEaseInToSlowEaseOut;
    if (DragBack::settlesBack(current, isActive(), velocity, value())) {
        animation()->animateTo(1.0, DragBack::settleMs, curve);
    } else {
        // A page that is no longer current must not pop the route that is.
        if (current && navigator())
            navigator()->pop(); // completes with the page's current result
        // The pop may have started the closing animation; it is steered onto the settling curve of
        // the drag.
        if (animation()->isAnimating())
            animation()->animateTo(0.0, DragBack::settleMs, curve);
    }
    // The drag state lasts until the page has settled, so the slide keeps following the value.
    // With no animation running no status change would follow, so the drag is finished at once.
    if (animation()->isAnimating()) {
        disconnect(_settleConnection);
        _settleConnection = connect(animation(), &AnimationController::statusChanged, this,
                                    [this](AnimationController::Status status) {
                                        if (status == Status::completed || status == Status::dismissed) {
                                            disconnect(_settleConnection);
                                            finishDragBack();
                                        }
                                    });
    } else {
        finishDragBack();
    }
}

void PageRoute::finishDragBack()
{
    // Makes a repeated call harmless and keeps the navigator's start and stop calls paired.
    if (!_dragBack)
        return;
    _dragBack = false;
    if (Navigator *navigator = aliveAs<Navigator>(_gestureNavigator))
        navigator->didStopUserGesture();
    _gestureNavigator = nullptr;
    updateTransition();
    Q_EMIT draggingChanged();
}

void PageRoute::cancelDrag()
{
    _tracking = false;
    // The flag is cleared before the drag is ended, so an ungrab arriving meanwhile finds nothing
    // to cancel. With zero velocity no fling counts in the decision.
    if (std::exchange(_dragging, false))
        endDragBack(0.0);
}

// Returns true when the drag consumes the event; false leaves it to the control or page under the
// pointer.
bool PageRoute::handlePointer(QEvent *event, bool)
{
    auto *pe = static_cast<QPointerEvent *>(event);
    if (pe->pointCount() == 0)
        return false;
    const QEvent::Type type = event->type();
    const bool touch = type == QEvent::TouchBegin || type == QEvent::TouchUpdate || type == QEvent::TouchEnd
                       || type == QEvent::TouchCancel;
    const QEventPoint *point = &pe->point(0);
    if (touch && !pe->isBeginEvent()) {
        point = nullptr;
        for (const QEventPoint &p : pe->points()) {
            if (p.id() == _pointId)
                point = &p;
        }
        // The tracked finger is not in this event. During a drag other fingers are swallowed,
        // otherwise they pass.
        if (!point)
            return _dragging;
    }
    // Qt Quick turns an unaccepted touch into mouse events for the control
    // under the finger; those belong to the touch point that began tracking.
    const bool fromTouch = !touch && pe->pointingDevice()
                           && pe->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
    const QPointF pos = point->scenePosition();
    const qint64 time = qint64(pe->timestamp());
    auto addSample = [&] {
        _samples.append({time, pos.x()});
        // Keeps about the last 100 ms: with samples at 0, 40, 90 and 130, the one at 0 goes. After
        // a longer pause only the newest remains, which gives a release velocity of 0.
        while (_samples.size() > 1 && time - _samples.first().time > 100)
            _samples.removeFirst();
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        if (_dragging)
            return true;
        // This press is the mouse copy of a touch already tracked; starting over would lose its
        // point id and start position.
        if (fromTouch && _touchTracking)
            return false;
        _touchTracking = touch;
        _tracking = pe->pointCount() == 1 && canDragBack();
        _pointId = point->id();
        _start = _last = pos;
        _samples.clear();
        addSample();
        return false;
    case QEvent::MouseMove:
    case QEvent::TouchUpdate: {
        if (!_tracking && !_dragging)
            return false;
        if (!_dragging) {
            const QPointF d = pos - _start;
            // The mouse copies of a touch use the touch distance too, so a drag begins equally
            // late over a control and over bare page.
            const double slop = touch || _touchTracking ? 18.0 : QGuiApplication::styleHints()->startDragDistance();
            // A move of (10, 25) by touch is given up as vertical, while (25, 20) goes on as a
            // drag back.
            if (std::abs(d.y()) > slop && std::abs(d.y()) > std::abs(d.x())) {
                _tracking = false; // a vertical drag belongs to the page
                return false;
            }
            if (std::abs(d.x()) <= slop)
                return false;
            // Asked again because the route's state may have changed since the press.
            if (!canDragBack()) {
                _tracking = false;
                return false;
            }
            _dragging = true;
            // The distance used up by the threshold is not applied, so the page starts without a
            // jump.
            _last = pos;
            // Taking the pointer cancels the press of the control under it.
            _grabbing = true;
            // Grabbing can send ungrab events to this item; while _grabbing is set, both ungrab
            // handlers ignore them.
            if (touch || _touchTracking)
                grabTouchPoints({_pointId});
            else if (!window() || window()->mouseGrabberItem() != this)
                grabMouse();
            _grabbing = false;
            startDragBack();
            addSample();
            return true;
        }
        const double sign = rightToLeft() ? -1.0 : 1.0;
        // Moving 24 to the right on a width of 800 gives 0.03, or -0.03 in a right-to-left layout.
        if (width() > 0)
            updateDragBack(sign * (pos.x() - _last.x()) / width());
        _last = pos;
        addSample();
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd: {
        _tracking = false;
        if (!_dragging)
            return false;
        // Cleared before endDragBack, so the ungrab that follows a release does not cancel the
        // drag a second time.
        _dragging = false;
        addSample();
        double velocity = 0;
        if (_samples.size() > 1) {
            const double dt = (_samples.last().time - _samples.first().time) / 1000.0;
            // Samples with equal timestamps would divide by zero; the velocity then stays 0. A
            // move of 80 in 0.1 s gives 800 per second, which is one page width per second at
            // width 800.
            if (dt > 0)
                velocity = (_samples.last().x - _samples.first().x) / dt;
        }
        const double sign = rightToLeft() ? -1.0 : 1.0;
        endDragBack(width() > 0 ? sign * velocity / width() : 0.0);
        return true;
    }
    case QEvent::TouchCancel:
        cancelDrag();
        return false;
    default:
        return false;
    }
}

bool PageRoute::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    if (Route::childMouseEventFilter(item, event))
        return true;
    // Only pointer events may go on, since handlePointer casts the event without checking its
    // type.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return handlePointer(event, true);
    default:
        return false;
    }
}

void PageRoute::mousePressEvent(QMouseEvent *event)
{
    Route::mousePressEvent(event);
    if (isPopped())
        return;
    handlePointer(event, false);
}

void PageRoute::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    handlePointer(event, false);
}

void PageRoute::mouseReleaseEvent(QMouseEvent *event)
{
    if (!handlePointer(event, false))
        Route::mouseReleaseEvent(event);
}

void PageRoute::mouseUngrabEvent()
{
    // The delivery may hand the grab around while the drag takes over; the
    // drag ends only when another item really holds the pointer.
    if (_grabbing || !_dragging)
        return;
    // Queued so that the grabber is checked after the current delivery has ended; the drag may
    // have been released by then, hence the second look at _dragging. The call is dropped if the
    // route is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        if (_dragging && (!window() || window()->mouseGrabberItem() != this))
            cancelDrag();
    }, Qt::QueuedConnection);
}

void PageRoute::touchEvent(QTouchEvent *event)
{
    if (isPopped() && event->type() == QEvent::TouchBegin) {
        // An ignored begin lets the touch pass a leaving page to what lies beneath.
        event->ignore();
        return;
    }
    event->accept();
    handlePointer(event, false);
}

void PageRoute::touchUngrabEvent()
{
    // Unlike the mouse case this acts at once, and also stops tracking that has not become a drag
    // yet.
    if (!_grabbing)
        cancelDrag();
}
