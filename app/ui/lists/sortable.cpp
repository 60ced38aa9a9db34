/*
 * Lets list rows switch into a sort mode and be moved by hand. Mode and row index come from the
 * nearest enclosing scope items, and the attached object rereads them when its scope or that
 * scope's record changes. In the slot one controller value drives the whole morph: each change
 * asks for a polish, and place() derives width, scale and handle position from that value and the
 * current direction. The handle's input turns mouse and touch into the same down, move and up
 * steps and, as with keys, leaves the reordering itself to the enclosing ReorderableList.
 */
#include "ui/lists/sortable.h"

#include "common/scheduling/run_after_frame.h"
#include "ui/item_accessible.h"
#include "ui/lists/list_glyphs.h"
#include "ui/lists/reorderable_list.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/theme/theme_scope.h"

#include <QCursor>
#include <QKeyEvent>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

void SortModeScope::setSorting(bool sorting)
{
    if (sorting == _sorting)
        return;
    _sorting = sorting;
    Q_EMIT sortingChanged();
}

void SortModeScope::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    for (QQuickItem *child : childItems())
        child->setWidth(newGeometry.width());
}

// ---------------------------------------------------------------------------

SortableItem::SortableItem(QQuickItem *parent) : QQuickItem(parent)
{
    _mode = followScope<SortModeScope>(this, &SortModeScope::sortingChanged, [this] { resolve(); });
}

SortableItem::~SortableItem()
{
    delete _mode; // not followed while torn down
    _mode = nullptr;
}

void SortableItem::setIndex(int index)
{
    if (index == _index)
        return;
    _index = index;
    Q_EMIT recordChanged();
}

void SortableItem::resolve()
{
    // With no tracker or no enclosing SortModeScope the row counts as not sorting.
    const bool sorting = _mode && _mode->scopeAs<SortModeScope>() && _mode->scopeAs<SortModeScope>()->sorting();
    if (sorting == _sorting)
        return;
    _sorting = sorting;
    Q_EMIT recordChanged();
}

// Looks both scopes up at the time of the call instead of using the cached _sorting, so it needs
// no signal to have run first. Outside a SortableItem it gives nullopt; inside one without a
// SortModeScope it gives the index with isSorting false.
std::optional<SortableItem::Record> SortableItem::maybeOf(const QQuickItem *item)
{
    const SortableItem *sortable = nearestScope<SortableItem>(item);
    if (!sortable)
        return std::nullopt;
    const SortModeScope *mode = SortModeScope::maybeOf(sortable);
    return Record{sortable->index(), mode && mode->sorting()};
}

bool SortableItem::isSortingAt(const QQuickItem *item)
{
    const std::optional<Record> record = maybeOf(item);
    return record && record->isSorting;
}

SortableItemAttached *SortableItem::qmlAttachedProperties(QObject *object) { return new SortableItemAttached(object); }

void SortableItem::followChild()
{
    // Runs again whenever a child comes or goes, so the former first child must be let go before
    // the new one is followed.
    disconnect(_childHeight);
    const QList<QQuickItem *> children = childItems();
    if (children.isEmpty())
        return;
    QQuickItem *child = children.first();
    // The child's height goes up as this item's implicit height, and the size that results comes
    // back down in geometryChange. Taking the child's implicit height first keeps the two from
    // feeding each other; its actual height serves only when it has no implicit one.
    auto sync = [this, child] { setImplicitHeight(child->implicitHeight() > 0 ? child->implicitHeight() : child->height()); };
    _childHeight = connect(child, &QQuickItem::implicitHeightChanged, this, sync);
    child->setWidth(width());
    sync();
}

void SortableItem::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange)
        followChild();
}

void SortableItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    for (QQuickItem *child : childItems())
        child->setSize(newGeometry.size());
}

SortableItemAttached::SortableItemAttached(QObject *object) : QObject(object), _item(attachee(object))
{
    if (_item) {
        _tracker = new ScopeTracker(_item, &isScope<SortableItem>, this);
        connect(_tracker, &ScopeTracker::scopeChanged, this, [this] { rebind(); });
    }
    rebind(false); // read while a binding asks for this object: set, not announced
}

void SortableItemAttached::rebind(bool notify)
{
    // The connection belongs to the previous scope's item. Dropping it first keeps a row that
    // moved to another SortableItem from hearing the old one.
    disconnect(_connection);
    if (auto *item = _tracker ? _tracker->scopeAs<SortableItem>() : nullptr)
        _connection = connect(item, &SortableItem::recordChanged, this, [this] { reread(); });
    reread(notify);
}

void SortableItemAttached::reread(bool notify)
{
    if (!_item || !_item->parentItem())
        return; // taken out of the tree: keeps what it had
    std::optional<SortableItem::Record> record;
    if (auto *item = _tracker ? _tracker->scopeAs<SortableItem>() : nullptr)
        record = SortableItem::Record{item->index(), item->isSorting()};
    // Compares presence as well as contents, so gaining or losing the enclosing item is also
    // announced, while a scope change that yields an equal record stays silent.
    if (record == _record)
        return;
    _record = record;
    if (notify)
        Q_EMIT changed();
}

// ---------------------------------------------------------------------------

namespace SortableMorph {
namespace {
// Runs a curve over the part [a, b] of the morph: 0 up to a, 1 from b on. With a = 0.2 and b =
// 0.8, x = 0.35 enters the curve at 0.25. a and b must differ.
double span(double a, double b, const Curve &curve, double x)
{
    return curve(std::clamp((x - a) / (b - a), 0.0, 1.0));
}
const Curve &easeIn()
{
    static const Curve c = Curves::cubic(0.42, 0, 1, 1);
    return c;
}
const Curve &easeOutCubic()
{
    static const Curve c = Curves::cubic(0.215, 0.61, 0.355, 1);
    return c;
}
// The second control point lies above 1, so the result passes 1 before it settles there.
const Curve &easeOutBack()
{
    static const Curve c = Curves::cubic(0.175, 0.885, 0.32, 1.275);
    return c;
}
const SpringCurve &handleSpring()
{
    static const SpringCurve spring(SpringDescription::withDurationAndBounce(0.35, 0.55), 0.65);
    return spring;
}
} // namespace

// 0 is the trailing's width and 1 the handle's. On the way out v falls from 1 to 0, so 1 - v is
// the share of the run that has passed. Going in, the width is done at v = 0.5, 325 ms into 650;
// going out, it changes between 84 and 336 ms of 420.
double widthProgress(double v, bool sorting)
{
    return sorting ? span(0, 0.5, easeOutCubic(), v) : 1 - span(0.2, 0.8, Curves::easeInOutCubic, 1 - v);
}

double trailingScale(double v, bool sorting)
{
    return sorting ? 1 - span(0, 0.2, easeIn(), v) : span(0.4, 1.0, easeOutBack(), 1 - v);
}

// Unlike the other two, the way out uses v itself: as v falls from 1 to 0.55 the handle withdraws
// fully, within the first 189 of 420 ms, while the trailing is just beginning to return.
double handleProgress(double v, bool sorting)
{
    return sorting ? handleSpring().transform(std::clamp(v, 0.0, 1.0)) : span(0.55, 1.0, Curves::easeOut, v);
}

// Linear between the two widths: a trailing of 100 and a handle of 40 at progress 0.5 give 70.
// Without a handle there is nothing to move towards, so the trailing's width stands.
double slotWidth(double trailingWidth, std::optional<double> handleWidth, double progress)
{
    if (!handleWidth)
        return trailingWidth;
    return trailingWidth + (*handleWidth - trailingWidth) * progress;
}

} // namespace SortableMorph

SortableSlot::SortableSlot(QQuickItem *parent) : QQuickItem(parent)
{
    ListGlyphs::registerAll();
    connect(&_controller, &AnimationController::valueChanged, this, [this] {
        polish();
        Q_EMIT morphed();
    });
    // handleShown() depends on whether the controller is animating, not just on _sorting. After a
    // run out the status settles once the ticker has stopped, which is when the handle can go.
    connect(&_controller, &AnimationController::statusChanged, this, [this] {
        polish();
        if (handleShown() != _lastShown) {
            _lastShown = handleShown();
            Q_EMIT handleShownChanged();
        }
    });
}

void SortableSlot::componentComplete()
{
    QQuickItem::componentComplete();
    // Until here setSorting() just stores the mode. The controller now jumps to the matching end,
    // so a row created while its list is already sorting appears morphed instead of playing the
    // animation.
    _started = true;
    _controller.setValue(_sorting ? 1 : 0);
    _lastShown = handleShown();
    Q_EMIT handleShownChanged();
    polish();
}

void SortableSlot::setSorting(bool sorting)
{
    if (sorting == _sorting)
        return;
    // Must change before the controller is touched: the controller's signals lead to handlers that
    // read _sorting, through handleShown() and through the choice of curves.
    _sorting = sorting;
    Q_EMIT sortingChanged();
    if (_started) {
        const int ms = ThemeScope::motionDuration(this, sorting ? SortableMorph::enterMs : SortableMorph::leaveMs);
        if (ms <= 0)
            _controller.setValue(sorting ? 1 : 0);
        else
            _controller.animateTo(sorting ? 1 : 0, ms, Curves::linear); // the whole run, also from midway
    }
    if (_trailing)
        _trailing->setEnabled(!sorting);
    hideTrailingFromAccessibility(sorting);
    // Before completion the controller is not touched, so no status signal would report the
    // change. _lastShown is shared with the status handler and keeps one change from being
    // announced by both.
    if (handleShown() != _lastShown) {
        _lastShown = handleShown();
        Q_EMIT handleShownChanged();
    }
    polish();
}

void SortableSlot::adopt(QQuickItem *item)
{
    if (!item)
        return;
    item->setParentItem(this);
    connect(item, &QQuickItem::implicitWidthChanged, this, [this] { polish(); });
    connect(item, &QQuickItem::implicitHeightChanged, this, [this] { polish(); });
}

void SortableSlot::setTrailing(QQuickItem *item)
{
    if (item == _trailing)
        return;
    // Restores the old trailing's items while they are still listed. The call below would
    // otherwise find the list filled and return without hiding the new trailing.
    hideTrailingFromAccessibility(false);
    _trailing = item;
    adopt(item);
    if (item) {
        item->setTransformOrigin(QQuickItem::Center);
        item->setEnabled(!_sorting);
    }
    hideTrailingFromAccessibility(_sorting);
    Q_EMIT childrenChanged();
    polish();
}

// Walks the trailing's subtree and remembers just the objects it switched to ignored itself. Those
// already ignored are left out of the list and therefore stay ignored when the rest are restored.
// The list holds guarded pointers, as items may be destroyed while sorting lasts.
void SortableSlot::hideTrailingFromAccessibility(bool hidden)
{
    if (!hidden) {
        for (const QPointer<QObject> &accessible : std::as_const(_hiddenAccessibles))
            if (accessible)
                accessible->setProperty("ignored", false);
        _hiddenAccessibles.clear();
        return;
    }
    // A filled list means the subtree is already hidden; a second pass would add nothing for the
    // same items.
    if (!_trailing || !_hiddenAccessibles.isEmpty())
        return;
    QList<QQuickItem *> items{_trailing};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        items << item->childItems();
        // Only items that are in Qt Quick's tree, and not hidden already.
        QObject *accessible = accessibleOf(item, false);
        if (accessible && !accessible->property("ignored").toBool()) {
            accessible->setProperty("ignored", true);
            _hiddenAccessibles << accessible;
        }
    }
}

void SortableSlot::setHandle(QQuickItem *item)
{
    if (item == _handle)
        return;
    _handle = item;
    adopt(item);
    Q_EMIT childrenChanged();
    polish();
}

void SortableSlot::setRightToLeft(bool rtl)
{
    if (rtl == _rtl)
        return;
    _rtl = rtl;
    Q_EMIT sortingChanged();
    polish();
}

double SortableSlot::trailingScale() const { return SortableMorph::trailingScale(_controller.value(), _sorting); }

// How far the handle is pushed out past the end edge: at width 40 and progress 0.25 it is 30. A
// spring progress above 1 makes it negative, so the handle swings inwards beyond its resting
// place.
double SortableSlot::handleOffset() const
{
    const double w = _handle ? _handle->implicitWidth() : 0;
    return (1 - SortableMorph::handleProgress(_controller.value(), _sorting)) * w;
}

void SortableSlot::updatePolish() { place(); }

void SortableSlot::place()
{
    const bool shown = handleShown() && _handle;
    const double tw = _trailing ? _trailing->implicitWidth() : 0;
    const double th = _trailing ? _trailing->implicitHeight() : 0;
    const double hw = shown ? _handle->implicitWidth() : 0;
    const double hh = shown ? _handle->implicitHeight() : 0;
    // Going out, the progress reaches 0 at v = 0, where the width equals the trailing's. Dropping
    // the handle at the end of the run therefore causes no jump in width.
    const double progress = SortableMorph::widthProgress(_controller.value(), _sorting);
    const double w = SortableMorph::slotWidth(tw, shown ? std::optional<double>(hw) : std::nullopt, progress);
    const double h = std::max(th, hh);
    setImplicitSize(w, h);
    const double height = this->height() > 0 ? this->height() : h;
    if (_trailing) {
        _trailing->setSize(QSizeF(tw, th));
        // The trailing stays against the end edge while the slot narrows: at w = 70 and tw = 100
        // it sits at x = -30, or at 0 when right to left.
        _trailing->setPosition(QPointF(_rtl ? 0 : w - tw, (height - th) / 2));
        const double scale = trailingScale();
        _trailing->setScale(std::max(0.0, scale));
        _trailing->setVisible(scale > 0);
    }
    if (_handle) {
        _handle->setVisible(shown);
        _handle->setSize(QSizeF(_handle->implicitWidth(), _handle->implicitHeight()));
        const double offset = handleOffset();
        // With w = 70, hw = 40 and offset 30 the handle is at x = 60 and slides to 30 as the
        // offset falls to 0. Right to left it comes from -30 to 0.
        _handle->setPosition(QPointF(_rtl ? -offset : w - hw + offset, (height - hh) / 2));
    }
}

// ---------------------------------------------------------------------------

namespace SortHandleKeys {

// Decides without side effects; the caller applies the outcome. Select is consumed on press and
// release alike but toggles the grab on the way down. Without a grab the arrows stay unconsumed,
// free for others to use.
Outcome handle(int key, bool down, bool select, bool grabbed, int index, std::optional<int> count)
{
    Outcome out;
    out.grabbed = grabbed;
    if (select) {
        if (down)
            out.grabbed = !grabbed;
        out.consumed = true;
        return out;
    }
    if (!grabbed || !down)
        return out;
    int step = 0;
    switch (key) {
    case Qt::Key_Escape:
        out.grabbed = false;
        out.consumed = true;
        return out;
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Consumed without moving anything, so a sideways press cannot carry the focus off and
        // with it the grab, which focusOutEvent drops.
        step = 0;
        break;
    default:
        return out;
    }
    out.consumed = true;
    if (!count || step == 0)
        return out;
    // At the ends the key is still consumed but no move results: Down at index 2 of 3 gives target
    // 3, which is rejected.
    const int target = index + step;
    if (target >= 0 && target < *count)
        out.moveTo = target;
    return out;
}

} // namespace SortHandleKeys

SortHandleInput::SortHandleInput(QQuickItem *parent) : QQuickItem(parent)
{
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    setAcceptHoverEvents(true);
    setCursor(QCursor(Qt::OpenHandCursor));
}

SortHandleInput::~SortHandleInput()
{
    // A handle destroyed in mid-drag gets no release event, so it cancels the drag it started
    // here.
    if (_dragging) {
        if (ReorderableList *l = list())
            l->cancelDrag();
    }
}

ReorderableList *SortHandleInput::list() const { return nearestScope<ReorderableList>(this); }

void SortHandleInput::setIndex(int index)
{
    if (index == _index)
        return;
    // The direction has to be read before _index is overwritten. A focused handle whose row
    // changed place is then scrolled into view, which is how the view follows a row moved by keys.
    const bool movedDown = index > _index;
    _index = index;
    Q_EMIT indexChanged();
    if (hasActiveFocus())
        scrollIntoViewAfterFrame(movedDown);
}

void SortHandleInput::setGrabbed(bool grabbed)
{
    if (grabbed == _grabbed)
        return;
    _grabbed = grabbed;
    Q_EMIT grabbedChanged();
}

void SortHandleInput::setDragging(bool dragging)
{
    if (dragging == _dragging)
        return;
    _dragging = dragging;
    Q_EMIT draggingChanged();
}

void SortHandleInput::keyPressEvent(QKeyEvent *event)
{
    const bool select = isRemoteSelectKey(*event) || event->key() == Qt::Key_Space;
    ReorderableList *l = list();
    const auto out = SortHandleKeys::handle(event->key(), true, select, _grabbed, _index,
                                            l ? std::optional<int>(l->listCount()) : std::nullopt);
    // An arrow key leaves the grab as it was, so the row can be moved step after step. _index is
    // not changed here: setIndex() is its sole writer and brings the new place.
    setGrabbed(out.grabbed);
    if (out.moveTo && l)
        l->reorder(_index, *out.moveTo);
    event->setAccepted(out.consumed);
}

void SortHandleInput::keyReleaseEvent(QKeyEvent *event)
{
    const bool select = isRemoteSelectKey(*event) || event->key() == Qt::Key_Space;
    // No count is needed, since a release returns before it would be read, and the grab in the
    // outcome is unused because a release does not change it.
    event->setAccepted(SortHandleKeys::handle(event->key(), false, select, _grabbed, _index, std::nullopt).consumed);
}

void SortHandleInput::focusInEvent(QFocusEvent *event)
{
    QQuickItem::focusInEvent(event);
    _focused = true;
    Q_EMIT focusedChanged();
}

void SortHandleInput::focusOutEvent(QFocusEvent *event)
{
    QQuickItem::focusOutEvent(event);
    _focused = false;
    Q_EMIT focusedChanged();
    setGrabbed(false);
}

void SortHandleInput::scrollIntoViewAfterFrame(bool movedDown)
{
    // The row may be destroyed or leave its window before the callback runs, so both are checked
    // there.
    QPointer<SortHandleInput> guard(this);
    runAfterFrame([guard, movedDown] {
        if (!guard || !guard->window())
            return;
        if (ReorderableList *l = guard->list())
            l->revealItem(guard, movedDown, ThemeScope::motionDuration(guard, 200));
    });
}

void SortHandleInput::pointerDown(QPointF scenePos)
{
    _pressed = true;
    _pressAt = scenePos;
    // The drag starts here at once: a Flickable around the list must not
    // take the pointer over.
    setKeepMouseGrab(true);
    setKeepTouchGrab(true);
    if (ReorderableList *l = list())
        l->holdFlickable(true);
}

void SortHandleInput::pointerMove(QPointF scenePos)
{
    if (!_pressed)
        return;
    ReorderableList *l = list();
    if (!l)
        return;
    if (!_dragging) {
        // If the list refuses, _dragging stays false and the next move tries again while the press
        // lasts.
        if (!l->startDrag(this, _pressAt)) // the row follows from where it was taken
            return;
        setDragging(true);
    }
    l->updateDrag(scenePos);
}

// Can run twice for one gesture, as an ungrab may follow the release. The second call finds
// _dragging false and returns before it could cancel a drag that has already ended.
void SortHandleInput::pointerUp(bool cancelled)
{
    _pressed = false;
    _touchId = -1;
    setKeepMouseGrab(false);
    setKeepTouchGrab(false);
    if (ReorderableList *l = list())
        l->holdFlickable(false);
    if (!_dragging)
        return;
    // Cleared before the list is told, so that an ungrab or the destruction of this handle during
    // endDrag() does not cancel the drag.
    setDragging(false);
    if (ReorderableList *l = list()) {
        if (cancelled)
            l->cancelDrag();
        else
            l->endDrag();
    }
}

void SortHandleInput::mousePressEvent(QMouseEvent *event)
{
    pointerDown(event->scenePosition());
    event->accept();
}

void SortHandleInput::mouseMoveEvent(QMouseEvent *event) { pointerMove(event->scenePosition()); }
void SortHandleInput::mouseReleaseEvent(QMouseEvent *event)
{
    pointerMove(event->scenePosition());
    pointerUp(false);
}
void SortHandleInput::mouseUngrabEvent() { pointerUp(true); }

void SortHandleInput::touchEvent(QTouchEvent *event)
{
    for (const QEventPoint &point : event->points()) {
        // Follows one finger at a time: further presses are ignored until pointerUp() sets
        // _touchId back to -1.
        if (_touchId < 0 && point.state() == QEventPoint::Pressed) {
            _touchId = point.id();
            pointerDown(point.scenePosition());
            setKeepTouchGrab(true);
        } else if (point.id() == _touchId) {
            if (point.state() == QEventPoint::Updated)
                pointerMove(point.scenePosition());
            else if (point.state() == QEventPoint::Released) {
                pointerMove(point.scenePosition()); // the last move may come with the release
                pointerUp(false);
            }
        }
    }
    event->accept();
}

void SortHandleInput::touchUngrabEvent() { pointerUp(true); }
