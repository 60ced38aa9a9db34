#include "ui/lists/reorderable_list.h"

#include "ui/lists/sortable.h"
#include "ui/theme/theme_scope.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace {
// A mouse or a touch pad: the pointer holds still to the pixel.
bool reorderPointerIsMouse(const QInputDevice *device)
{
    return !device || device->type() == QInputDevice::DeviceType::Mouse
           || device->type() == QInputDevice::DeviceType::TouchPad;
}
} // namespace

ReorderableList::ReorderableList(QQuickItem *parent)
    : SectionColumn(parent), _ticker([this](double elapsed) {
          _now = elapsed;
          tick();
      }),
      _holdTicker([this](double elapsed) { holdTick(elapsed); })
{
    connect(&_lift, &AnimationController::valueChanged, this, [this] {
        if (_decorator)
            _decorator->setAnimationValue(_lift.value());
    });
}

ReorderableList::~ReorderableList()
{
    _ticker.stop();
    _holdTicker.stop();
    holdFlickable(false);
}

void ReorderableList::reorder(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= listCount() || to >= listCount())
        return;
    Q_EMIT reordered(from, to);
}

void ReorderableList::setFirstIndex(int index)
{
    if (index == _firstIndex)
        return;
    const int added = _firstIndex - index;
    _firstIndex = index;
    if (_row) {
        // Rows came above the dragged one: its own place is further down
        // among them, and so is the open place.
        const QList<QQuickItem *> all = rows();
        double y = 0;
        for (QQuickItem *row : all) {
            if (row == _row)
                break;
            y += row->height();
        }
        _dragY += y - _rowY;
        _rowY = y;
        _from = int(all.indexOf(_row));
        _to += added;
        placeRow();
        retarget();
    }
    Q_EMIT windowChanged();
    Q_EMIT positionsChanged();
    if (_row)
        Q_EMIT draggingChanged();
}

// A window that grew above moves the list up: the dragged row stays under the pointer.
void ReorderableList::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    SectionColumn::geometryChange(newGeometry, oldGeometry);
    if (_row && newGeometry.y() != oldGeometry.y()) {
        placeRow();
        retarget();
    }
}

void ReorderableList::setTotalCount(int count)
{
    if (count == _totalCount)
        return;
    _totalCount = count;
    Q_EMIT windowChanged();
    Q_EMIT positionsChanged();
}

QQuickItem *ReorderableList::flickable() const
{
    for (QQuickItem *p = parentItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickFlickable"))
            return p;
    }
    return nullptr;
}

double ReorderableList::autoScrollSpeed(double y, double top, double bottom)
{
    if (bottom - top <= 2 * autoScrollZone)
        return 0;
    if (y < top + autoScrollZone)
        return -maxScrollSpeed * std::clamp((top + autoScrollZone - y) / autoScrollZone, 0.0, 1.0);
    if (y > bottom - autoScrollZone)
        return maxScrollSpeed * std::clamp((y - (bottom - autoScrollZone)) / autoScrollZone, 0.0, 1.0);
    return 0;
}

bool ReorderableList::startDrag(QQuickItem *handle, QPointF scenePos)
{
    if (_row || !handle)
        return false;
    // The row is the child of this list that holds the handle.
    QQuickItem *row = handle;
    while (row && row->parentItem() != this)
        row = row->parentItem();
    if (!row)
        return false;
    const int index = int(rows().indexOf(row));
    if (index < 0)
        return false;
    // Nothing is shifted between drags: the row stands at its own place.
    _rowY = row->y();
    _dragY = _rowY;
    _from = _to = index;
    _row = row;
    _pointer = scenePos;
    _grabOffset = mapFromScene(scenePos).y() - row->y();
    row->setZ(10);
    wrapRow(row);
    _lift.setValue(0);
    _lift.animateTo(1, ThemeScope::motionDuration(this, liftMs));
    _lastTick = -1;
    // It follows the held row (scrolling at the edges) until the row is let
    // go: no motion that ends by itself.
    _ticker.start(true);
    Q_EMIT draggingChanged();
    Q_EMIT targetChanged();
    placeRow();
    return true;
}

void ReorderableList::updateDrag(QPointF scenePos)
{
    if (!_row)
        return;
    _pointer = scenePos;
    placeRow();
    retarget();
}

void ReorderableList::placeRow()
{
    if (!_row)
        return;
    const double h = _row->height();
    _dragY = std::clamp(mapFromScene(_pointer).y() - _grabOffset, -h / 2, std::max(0.0, height() - h / 2));
    polish();
}

void ReorderableList::retarget()
{
    if (!_row)
        return;
    const double center = _dragY + _row->height() / 2;
    // Against the other rows where they stand with the open place among
    // them: the row lands past every row whose middle it has passed.
    double y = 0;
    int target = 0;
    const QList<QQuickItem *> all = rows();
    for (QQuickItem *row : all) {
        const double h = row->height();
        if (row != _row && y + h / 2 < center)
            ++target;
        y += h;
    }
    if (target == _to)
        return;
    _to = target;
    // Rows between the old place and the target slide by the gap.
    const double gap = _row->height();
    for (int k = 0; k < all.size(); ++k) {
        QQuickItem *row = all[k];
        if (row == _row)
            continue;
        double to = 0;
        if (_from < k && k <= _to)
            to = -gap;
        else if (_to <= k && k < _from)
            to = gap;
        if (_shifts.value(row).to != to)
            _shifts.insert(row, Shift{rowOffset(row), to, _now});
    }
    Q_EMIT targetChanged();
    polish();
}

double ReorderableList::rowOffset(QQuickItem *row) const
{
    if (row == _row && _row)
        return _dragY - _rowY;
    const auto it = _shifts.constFind(row);
    if (it == _shifts.constEnd())
        return 0;
    const int ms = ThemeScope::motionDuration(this, 200);
    const double t = ms <= 0 ? 1.0 : std::clamp((_now - it->start) * 1000.0 / ms, 0.0, 1.0);
    return it->from + (it->to - it->from) * Curves::easeInOut(t);
}

void ReorderableList::tick()
{
    if (!_row)
        return;
    const double dt = _lastTick < 0 ? 0 : _now - _lastTick;
    _lastTick = _now;
    if (QQuickItem *flick = flickable(); flick && dt > 0) {
        const QRectF viewport = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
        const double speed = autoScrollSpeed(_pointer.y(), viewport.top(), viewport.bottom());
        if (speed != 0) {
            double originY = flick->property("originY").toDouble();
            double maxY = originY + std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
            // A window of a longer list: no further than its own rows.
            auto *content = flick->property("contentItem").value<QQuickItem *>();
            if (_totalCount >= 0 && content) {
                const QRectF own = mapRectToItem(content, QRectF(0, 0, width(), height()));
                if (_firstIndex > 0)
                    originY = std::max(originY, own.top());
                if (_firstIndex + rowCount() < _totalCount)
                    maxY = std::max(originY, std::min(maxY, own.bottom() - flick->height()));
            }
            const double y = flick->property("contentY").toDouble();
            const double next = std::clamp(y + speed * dt, originY, maxY);
            if (next != y) {
                flick->setProperty("contentY", next);
                placeRow();
                retarget();
            }
        }
    }
    polish();
}

void ReorderableList::finish(bool drop)
{
    if (!_row)
        return;
    _ticker.stop();
    _lift.stop();
    if (_holdDrag) {
        _holdDrag = false;
        setKeepMouseGrab(false);
        setKeepTouchGrab(false);
        holdFlickable(false);
    }
    _row->setZ(0);
    unwrapRow();
    _shifts.clear();
    // Whole-list indices now: a window thawed by the signals below moves.
    const int from = _from < 0 ? -1 : _firstIndex + _from, to = _to < 0 ? -1 : _firstIndex + _to;
    _row = nullptr;
    _from = _to = -1;
    polish();
    Q_EMIT draggingChanged();
    Q_EMIT targetChanged();
    if (drop && from != to && from >= 0 && to >= 0)
        Q_EMIT reordered(from, to);
}

void ReorderableList::wrapRow(QQuickItem *row)
{
    unwrapRow();
    const QList<QQuickItem *> content = row->childItems();
    auto *decorator = new CommonProxyDecorator(row);
    decorator->setObjectName(QStringLiteral("dragLift"));
    decorator->setSize(row->size());
    // A row that is no SortableItem does not hand its size on by itself.
    connect(row, &QQuickItem::widthChanged, decorator, [decorator, row] { decorator->setWidth(row->width()); });
    connect(row, &QQuickItem::heightChanged, decorator, [decorator, row] { decorator->setHeight(row->height()); });
    for (QQuickItem *child : content)
        child->setParentItem(decorator);
    _decorator = decorator;
}

void ReorderableList::unwrapRow()
{
    CommonProxyDecorator *decorator = _decorator;
    _decorator = nullptr;
    if (!decorator)
        return;
    QQuickItem *row = decorator->parentItem();
    for (QQuickItem *child : decorator->childItems())
        child->setParentItem(row);
    decorator->setParentItem(nullptr);
    // The event being handled may still be passing through it.
    decorator->deleteLater();
}

void ReorderableList::holdFlickable(bool hold)
{
    if (hold && !_heldFlickable) {
        QQuickItem *flick = flickable();
        if (!flick)
            return;
        _heldFlickable = flick;
        _heldInteractive = flick->property("interactive").toBool();
        flick->setProperty("interactive", false);
    } else if (!hold && _heldFlickable) {
        _heldFlickable->setProperty("interactive", _heldInteractive);
        _heldFlickable = nullptr;
    }
}

void ReorderableList::endDrag() { finish(true); }
void ReorderableList::cancelDrag() { finish(false); }

void ReorderableList::revealItem(QQuickItem *item, bool movedDown, int durationMs)
{
    QQuickItem *flick = flickable();
    auto *content = flick ? flick->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!item || !content)
        return;
    const QRectF rect = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const double top = flick->property("contentY").toDouble();
    const double bottom = top + flick->height();
    double target = top;
    if (movedDown && rect.bottom() > bottom)
        target = rect.bottom() - flick->height();
    else if (!movedDown && rect.top() < top)
        target = rect.top();
    if (target == top)
        return;
    if (durationMs <= 0) {
        flick->setProperty("contentY", target);
        return;
    }
    auto *scroll = new AnimationController(flick);
    QPointer<QQuickItem> guard(flick);
    connect(scroll, &AnimationController::valueChanged, flick, [scroll, guard, top, target] {
        if (guard)
            guard->setProperty("contentY", top + (target - top) * scroll->value());
    });
    connect(scroll, &AnimationController::statusChanged, flick, [scroll](AnimationController::Status status) {
        if (status == AnimationController::Status::completed)
            scroll->deleteLater();
    });
    scroll->animateTo(1, durationMs, Curves::easeInOut);
}

// ---------------------------------------------------------------------------
// Press-and-hold

int ReorderableList::holdDelayMs() { return QGuiApplication::styleHints()->mousePressAndHoldInterval(); }

void ReorderableList::setHoldToDrag(bool on)
{
    if (on == _holdToDrag)
        return;
    _holdToDrag = on;
    // The rows' presses pass the list first; the list itself takes the
    // pointer only from a row it picked up.
    setFiltersChildMouseEvents(on);
    setAcceptedMouseButtons(on ? Qt::LeftButton : Qt::NoButton);
    if (!on) {
        stopHold();
        if (_holdDrag)
            cancelDrag();
    }
    Q_EMIT holdToDragChanged();
}

void ReorderableList::stopHold()
{
    _holdTicker.stop();
    _holdRow = nullptr;
}

bool ReorderableList::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    if (!_holdToDrag)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QSinglePointEvent *>(event);
    const QPointF at = mouse->scenePosition();
    if (_holdDrag) {
        if (type == QEvent::MouseButtonPress) {
            // The last drag's release never came: it drops where it is.
            endDrag();
            return false;
        }
        takePointer(mouse);
        updateDrag(at);
        if (type == QEvent::MouseButtonRelease)
            endDrag();
        return true; // the row sees neither the moves nor the release
    }
    switch (type) {
    case QEvent::MouseButtonPress: {
        if (mouse->button() != Qt::LeftButton || _row || holding() || !isEnabled())
            return false;
        QQuickItem *row = item;
        while (row && row->parentItem() != this)
            row = row->parentItem();
        if (!row || !dynamic_cast<SortableItem *>(row))
            return false;
        _holdRow = row;
        _holdAt = at;
        _holdByMouse = reorderPointerIsMouse(mouse->device());
        _holdSlop = _holdByMouse ? mouseHoldSlop : touchHoldSlop;
        QQuickItem *flick = flickable();
        _holdScroll = flick ? flick->property("contentY").toDouble() : 0;
        _holdTicker.start();
        return false;
    }
    case QEvent::MouseMove:
        if (holding() && QLineF(at, _holdAt).length() > _holdSlop)
            stopHold(); // a scroll or a drag of the row's own
        return false;
    default:
        stopHold(); // let go in time: the row's tap
        return false;
    }
}

void ReorderableList::holdTick(double elapsed)
{
    if (elapsed * 1000 < holdDelayMs())
        return;
    QPointer<QQuickItem> row = _holdRow;
    stopHold();
    if (!row || row->parentItem() != this || _row || !window())
        return;
    // The press went elsewhere meanwhile: the list scrolled by it, or (a
    // mouse) something outside the row took it.
    if (QQuickItem *flick = flickable(); flick
        && (flick->property("moving").toBool() || flick->property("contentY").toDouble() != _holdScroll))
        return;
    if (_holdByMouse) {
        QQuickItem *grabber = window()->mouseGrabberItem();
        if (!grabber || !(grabber == row || row->isAncestorOf(grabber)))
            return;
    }
    if (!startDrag(row, _holdAt))
        return;
    _holdDrag = true;
    // The row keeps the pointer until its next move, which comes to the list.
    holdFlickable(true);
}

void ReorderableList::takePointer(QPointerEvent *event)
{
    setKeepMouseGrab(true);
    setKeepTouchGrab(true);
    // A finger (seen here through the mouse events made from it) comes over
    // by itself once the list keeps its events from the row.
    if (!reorderPointerIsMouse(event->pointingDevice()) || event->pointCount() == 0
        || event->exclusiveGrabber(event->point(0)) == this)
        return;
    event->setExclusiveGrabber(event->point(0), this);
}

void ReorderableList::mousePressEvent(QMouseEvent *event)
{
    // A press between rows is not the list's.
    event->ignore();
}

void ReorderableList::mouseMoveEvent(QMouseEvent *event)
{
    if (_holdDrag)
        updateDrag(event->scenePosition());
}

void ReorderableList::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_holdDrag)
        return;
    updateDrag(event->scenePosition());
    endDrag();
}

void ReorderableList::mouseUngrabEvent()
{
    // Taken away mid-drag (a popup, the window lost): the row goes back.
    if (_holdDrag)
        cancelDrag();
}
