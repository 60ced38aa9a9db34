#include "ui/lists/reorderable_list.h"

#include "ui/lists/sortable.h"
#include "ui/text/small_effects.h"
#include "ui/theme/theme_scope.h"

#include <algorithm>
#include <cmath>

ReorderableList::ReorderableList(QQuickItem *parent)
    : SectionColumn(parent), _ticker([this](double elapsed) {
          _now = elapsed;
          tick();
      })
{
    connect(&_lift, &AnimationController::valueChanged, this, [this] {
        if (!_row)
            return;
        _row->setScale(dragLiftScale(_lift.value()));
        if (auto *sortable = dynamic_cast<SortableItem *>(_row.data()))
            sortable->setDragLift(true, dragLiftProgress(_lift.value()));
    });
}

ReorderableList::~ReorderableList()
{
    _ticker.stop();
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
    row->setTransformOrigin(QQuickItem::Center);
    if (auto *sortable = dynamic_cast<SortableItem *>(row))
        sortable->setDragLift(true, 0);
    _lift.setValue(0);
    _lift.animateTo(1, ThemeScope::motionDuration(this, liftMs));
    _lastTick = -1;
    _ticker.start();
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
    QQuickItem *row = _row;
    row->setZ(0);
    row->setScale(1);
    if (auto *sortable = dynamic_cast<SortableItem *>(row))
        sortable->setDragLift(false, 0);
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
