/*
 * Turns presses and keys on a wrapped row into one popup menu, and takes that menu down once the
 * region goes inert. Secondary clicks and menu keys arrive as the region's own events, while
 * finger and stylus presses are watched through the child event filter and timed by _longPress.
 * These paths end in open(), which keeps the resulting route in _route. Changes of the items or of
 * the sorting scope run through closeUnlessActive(), which brings the accepted buttons, the timer
 * and the menu in line.
 */
#include "ui/lists/context_menu.h"
#include "ui/motion/platform_feedback.h"

#include "common/scheduling/run_after_frame.h"
#include "ui/inherited_scope.h"
#include "ui/lists/sortable.h"
#include "ui/navigation/navigator.h"
#include "ui/theme/elevated_surface_theme.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QTouchEvent>

namespace {
// How far a held finger may drift: a move of (10, 14) is about 17.2 and keeps the press, (12, 14)
// is about 18.4 and ends it.
constexpr double contextMenuTouchSlop = 18;

bool isFingerLike(const QInputDevice *device)
{
    if (!device)
        return false;
    return device->type() == QInputDevice::DeviceType::TouchScreen || device->type() == QInputDevice::DeviceType::Stylus
        || device->type() == QInputDevice::DeviceType::Airbrush;
}
} // namespace

ContextMenuRegion::ContextMenuRegion(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this childMouseEventFilter() is not called, and a finger held on the wrapped row
    // would not be timed.
    setFiltersChildMouseEvents(true);
    _sortable = followScope<SortableItem>(this, &SortableItem::recordChanged, [this] { closeUnlessActive(); });
}

ContextMenuRegion::~ContextMenuRegion()
{
    // Nothing may follow the scope while the item is torn down.
    delete _sortable;
    _sortable = nullptr;
    closeMenu();
}

void ContextMenuRegion::setItems(const QJSValue &items)
{
    _items = items;
    _menuItems = listMenuItemsFrom(items);
    Q_EMIT itemsChanged();
    closeUnlessActive();
}

bool ContextMenuRegion::isActive() const { return !_menuItems.isEmpty() && !SortableItem::isSortingAt(this); }

void ContextMenuRegion::closeUnlessActive()
{
    const bool active = isActive();
    // While inert the region accepts no button, so a right click goes on to whatever lies beneath.
    setAcceptedMouseButtons(active ? Qt::RightButton : Qt::NoButton);
    if (active != _lastActive) {
        _lastActive = active;
        Q_EMIT activeChanged();
    }
    if (!active) {
        _longPress.stop();
        closeMenu();
    }
}

void ContextMenuRegion::open(QPointF scenePos, bool keepClear)
{
    if (_menuItems.isEmpty() || !window())
        return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator || navigator->width() <= 0 || width() <= 0 || height() <= 0)
        return;
    ListPopupRequest request;
    request.context = this;
    request.anchor = QRectF(navigator->mapFromScene(scenePos), QSizeF(0, 0));
    if (keepClear)
        request.avoid = mapRectToItem(navigator, QRectF(0, 0, width(), height()));
    request.placement = ListPopupRequest::Placement::belowPoint;
    request.elevated = ElevatedSurfaceTheme::isIn(this);
    request.items = _menuItems;
    QPointer<ContextMenuRegion> self(this);
    // The route is known only when openListPopupMenu() returns, but onClosed must be handed over
    // before, so this shared pointer is filled in afterwards. Comparing it with _route keeps an
    // older menu's closing from clearing a newer one.
    auto remembered = std::make_shared<QPointer<QQuickItem>>();
    request.onClosed = [self, remembered] {
        if (self && *remembered && self->_route == *remembered) {
            self->_route = nullptr;
            Q_EMIT self->menuChanged();
        }
    };
    QQuickItem *route = openListPopupMenu(request);
    *remembered = route;
    _route = route;
    Q_EMIT menuChanged();
}

void ContextMenuRegion::openAtRow()
{
    if (width() <= 0 && height() <= 0)
        return;
    open(mapToScene(QPointF(0, height())), true);
}

void ContextMenuRegion::closeMenu()
{
    if (!_route)
        return;
    QPointer<QQuickItem> route = _route;
    QPointer<Navigator> navigator = Navigator::of(route);
    // Cleared before the pop: menuShowing is already false when menuChanged is emitted, and
    // onClosed then finds no match and does not signal again.
    _route = nullptr;
    if (!QCoreApplication::closingDown())
        Q_EMIT menuChanged();
    // Pop it after the next frame, when it is still the top route then.
    runAfterFrame([route, navigator] {
        if (route && navigator && navigator->top() == route)
            navigator->pop();
    });
}

void ContextMenuRegion::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange) {
        QQuickItem *child = data.item;
        // Implicit size goes up from the child, with its actual height standing in when it has no
        // implicit one; geometryChange() hands the real size back down.
        auto sync = [this, child] {
            setImplicitSize(child->implicitWidth(), child->implicitHeight() > 0 ? child->implicitHeight() : child->height());
        };
        connect(child, &QQuickItem::implicitHeightChanged, this, sync);
        connect(child, &QQuickItem::implicitWidthChanged, this, sync);
        sync();
        child->setSize(size());
    }
}

void ContextMenuRegion::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    for (QQuickItem *child : childItems())
        child->setSize(newGeometry.size());
}

bool ContextMenuRegion::isMenuKey(const QKeyEvent &event) const
{
    return event.key() == Qt::Key_Menu || (event.key() == Qt::Key_F10 && (event.modifiers() & Qt::ShiftModifier));
}

void ContextMenuRegion::keyPressEvent(QKeyEvent *event)
{
    if (!isActive() || !isMenuKey(*event)) {
        event->ignore();
        return;
    }
    // A held key repeats; the repeats are accepted but do not open the menu again.
    if (!event->isAutoRepeat())
        openAtRow();
    event->accept();
}

void ContextMenuRegion::keyReleaseEvent(QKeyEvent *event)
{
    event->setAccepted(isActive() && isMenuKey(*event));
}

void ContextMenuRegion::mousePressEvent(QMouseEvent *event)
{
    if (isActive() && event->button() == Qt::RightButton) {
        _secondaryDown = true;
        event->accept();
        return;
    }
    event->ignore();
}

void ContextMenuRegion::mouseReleaseEvent(QMouseEvent *event)
{
    if (_secondaryDown && event->button() == Qt::RightButton) {
        _secondaryDown = false;
        // The click counts only when the pointer is still inside on release, so dragging off the
        // region cancels it.
        if (isActive() && contains(mapFromScene(event->scenePosition())))
            open(event->scenePosition(), false);
    }
}

// Reduces an event to at most one press, move and release, then applies them to the timer in that
// order. The first finger down is followed by its id; further fingers are ignored until _touchId
// is back at -1.
void ContextMenuRegion::watchPress(QEvent *event)
{
    if (!isActive())
        return;
    // The finger's press, by its touch point or the mouse event made from it.
    std::optional<QPointF> down, moved;
    bool up = false;
    if (auto *touch = dynamic_cast<QTouchEvent *>(event)) {
        if (!isFingerLike(touch->device()))
            return;
        for (const QEventPoint &p : touch->points()) {
            if (p.state() == QEventPoint::Pressed && _touchId < 0) {
                _touchId = p.id();
                down = p.scenePosition();
            } else if (p.id() == _touchId) {
                if (p.state() == QEventPoint::Updated)
                    moved = p.scenePosition();
                else if (p.state() == QEventPoint::Released)
                    up = true;
            }
        }
    } else if (auto *mouse = dynamic_cast<QMouseEvent *>(event)) {
        if (!isFingerLike(mouse->device()))
            return;
        // The mouse press made from a touch must not restart the timer that the touch has already
        // started.
        if (event->type() == QEvent::MouseButtonPress && !_longPress.isActive())
            down = mouse->scenePosition();
        else if (event->type() == QEvent::MouseMove)
            moved = mouse->scenePosition();
        else if (event->type() == QEvent::MouseButtonRelease)
            up = true;
    }
    if (down) {
        _pressAt = *down;
        _longPress.start(QGuiApplication::styleHints()->mousePressAndHoldInterval(), this);
    }
    if (moved && QLineF(*moved, _pressAt).length() > contextMenuTouchSlop)
        _longPress.stop();
    if (up) {
        _longPress.stop();
        _touchId = -1;
    }
}

bool ContextMenuRegion::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        watchPress(event);
        break;
    case QEvent::TouchCancel:
        _longPress.stop();
        _touchId = -1;
        break;
    default:
        break;
    }
    // The events are only watched: returning true would withhold them from the row.
    return false;
}

void ContextMenuRegion::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != _longPress.timerId()) {
        QQuickItem::timerEvent(event);
        return;
    }
    // A QBasicTimer repeats until stopped, so stopping it gives one menu per press. Clearing
    // _touchId lets the next press be followed whatever becomes of this finger.
    _longPress.stop();
    _touchId = -1;
    if (!isActive())
        return;
    PlatformFeedback::forLongPress(this);
    open(_pressAt, true);
}
