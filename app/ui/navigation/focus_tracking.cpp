#include "ui/navigation/focus_tracking.h"

#include "ui/navigation/navigator.h"

#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QQuickWindow>

#include <algorithm>

FocusMovedByKey *FocusMovedByKey::instance()
{
    static FocusMovedByKey *tracker = new FocusMovedByKey();
    return tracker;
}

void FocusMovedByKey::attach()
{
    if (_count++ <= 0 && qApp)
        qApp->installEventFilter(this);
}

void FocusMovedByKey::detach()
{
    if (--_count <= 0) {
        if (qApp)
            qApp->removeEventFilter(this);
        _moved = false; // quietly: nobody is listening any more
    }
}

void FocusMovedByKey::setMoved(bool moved)
{
    if (moved == _moved)
        return;
    _moved = moved;
    Q_EMIT movedChanged(moved);
}

bool FocusMovedByKey::eventFilter(QObject *watched, QEvent *event)
{
    // Events reach the filter once per receiver along the way; window
    // events are enough to see each input once.
    if (!watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        handleKey(*static_cast<QKeyEvent *>(event));
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setMoved(false);
        break;
    default:
        break;
    }
    return false;
}

void FocusMovedByKey::handleKey(const QKeyEvent &event)
{
    if (_moved)
        return;
    const int key = event.key();
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || isRemoteSelectKey(event) || (arrow && !arrowsMoveCaret()))
        setMoved(true);
}

bool FocusMovedByKey::arrowsMoveCaret() const
{
    QObject *focus = QGuiApplication::focusObject();
    if (!focus)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImReadOnly);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

bool isRemoteSelectKey(int key, std::optional<quint32> windowsVirtualKey)
{
    return key == Qt::Key_Select || key == Qt::Key_Enter || key == Qt::Key_Return
           || windowsVirtualKey == windowsGamepadButtonA;
}

bool isRemoteSelectKey(const QKeyEvent &event)
{
#ifdef Q_OS_WIN
    return isRemoteSelectKey(event.key(), event.nativeVirtualKey());
#else
    return isRemoteSelectKey(event.key());
#endif
}

bool ControlSingleActivator::accepts(const QKeyEvent &event) const
{
    if (event.type() != QEvent::KeyPress || event.key() != key)
        return false;
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::ControlModifier;
}

RemoteFocusAdapter::RemoteFocusAdapter(QQuickItem *parent) : QQuickItem(parent)
{
    FocusMovedByKey::instance()->attach();
}

RemoteFocusAdapter::~RemoteFocusAdapter() { FocusMovedByKey::instance()->detach(); }

void RemoteFocusAdapter::setRemoteEnabled(bool enabled)
{
    if (enabled == _remoteEnabled)
        return;
    _remoteEnabled = enabled;
    Q_EMIT remoteEnabledChanged();
}

bool RemoteFocusAdapter::isEnabledOf(const QQuickItem *item)
{
    const RemoteFocusAdapter *adapter = nearestScope<RemoteFocusAdapter>(item);
    return adapter && adapter->remoteEnabled();
}

// ---------------------------------------------------------------------------

namespace {

// The child places from `top` down to `item` (`top` must hold it).
QList<int> childPlaces(const QQuickItem *top, const QQuickItem *item)
{
    QList<int> places;
    for (const QQuickItem *at = item; at && at != top; at = at->parentItem()) {
        const QQuickItem *parent = at->parentItem();
        if (!parent)
            return {};
        places.prepend(int(parent->childItems().indexOf(const_cast<QQuickItem *>(at))));
    }
    return places;
}

// The item at `places` below `top`; a place past the last child (a row
// removed at the end) is the last child's.
QQuickItem *itemAtPlaces(QQuickItem *top, const QList<int> &places)
{
    QQuickItem *at = top;
    for (const int place : places) {
        const QList<QQuickItem *> children = at ? at->childItems() : QList<QQuickItem *>();
        if (place < 0 || children.isEmpty())
            return nullptr;
        at = children.at(std::min(place, int(children.size()) - 1));
    }
    return at;
}

// A focused item that went hands the focus to a scope that holds it, and
// so holds `item` too; with none, the focus is nowhere.
bool restingAbove(const QQuickItem *focus, const QQuickItem *item)
{
    return !focus || focus == item || focus->isAncestorOf(item);
}

} // namespace

FocusKeeper::FocusKeeper(QObject *parent) : QObject(parent) {}

void FocusKeeper::setTarget(QQuickItem *target)
{
    if (_target == target)
        return;
    if (_target)
        disconnect(_windowChange);
    _target = target;
    _place.clear();
    if (_target)
        _windowChange = connect(_target, &QQuickItem::windowChanged, this, &FocusKeeper::watchWindow);
    watchWindow();
    Q_EMIT targetChanged();
}

void FocusKeeper::watchWindow()
{
    QQuickWindow *window = _target ? _target->window() : nullptr;
    if (window == _window)
        return;
    disconnect(_focusChange);
    _window = window;
    if (_window)
        _focusChange = connect(_window, &QQuickWindow::activeFocusItemChanged, this, &FocusKeeper::focusMoved);
    focusMoved();
}

bool FocusKeeper::resting(const QQuickItem *focus) const { return restingAbove(focus, _target); }

void FocusKeeper::focusMoved()
{
    if (!_target || !_window || _restoring)
        return;
    QQuickItem *focus = _window->activeFocusItem();
    if (focus && _target->isAncestorOf(focus)) {
        _place = childPlaces(_target, focus);
        return;
    }
    if (_place.isEmpty())
        return;
    if (!resting(focus)) {
        // On to another control of the same page: the place is left behind.
        // Into an overlay above (a dialog): kept for its close.
        if (Route::of(focus) == Route::of(_target))
            _place.clear();
        return;
    }
    // The rows are made anew in the same turn: the new ones are there next.
    QMetaObject::invokeMethod(this, &FocusKeeper::restore, Qt::QueuedConnection);
}

void FocusKeeper::restore()
{
    if (!_target || !_window || _place.isEmpty() || !_target->isVisible() || !FocusMovedByKey::instance()->moved())
        return;
    if (!resting(_window->activeFocusItem()))
        return;
    // A page on its way out keeps nothing.
    if (const Route *route = Route::of(_target); route && (route->isPopped() || !route->isCurrent()))
        return;
    QQuickItem *item = itemAtPlaces(_target, _place);
    if (!item || !item->isVisible() || !item->isEnabled() || !item->activeFocusOnTab())
        return;
    _restoring = true;
    item->forceActiveFocus(Qt::OtherFocusReason);
    _restoring = false;
}

// ---------------------------------------------------------------------------

FocusHandOver::FocusHandOver(QObject *parent) : QObject(parent) {}

QVariantList FocusHandOver::items() const
{
    QVariantList out;
    for (const QPointer<QQuickItem> &item : _items)
        out.append(QVariant::fromValue(item.data()));
    return out;
}

void FocusHandOver::setItems(const QVariantList &items)
{
    for (const QMetaObject::Connection &c : std::as_const(_itemConnections))
        disconnect(c);
    _itemConnections.clear();
    _items.clear();
    for (const QVariant &value : items) {
        auto *item = value.value<QQuickItem *>();
        if (!item)
            continue;
        _items.append(item);
        // The one that shows may come after the one that went: looked at
        // once the changes of the turn are through.
        _itemConnections.append(connect(item, &QQuickItem::visibleChanged, this, [this] {
            QMetaObject::invokeMethod(this, &FocusHandOver::handOn, Qt::QueuedConnection);
        }));
        _itemConnections.append(connect(item, &QQuickItem::windowChanged, this, &FocusHandOver::watchWindow));
    }
    watchWindow();
    Q_EMIT itemsChanged();
}

bool FocusHandOver::ours(const QQuickItem *item) const
{
    return item && std::any_of(_items.begin(), _items.end(), [item](const QPointer<QQuickItem> &own) { return own == item; });
}

void FocusHandOver::watchWindow()
{
    QQuickWindow *window = nullptr;
    for (const QPointer<QQuickItem> &item : std::as_const(_items)) {
        if (item && item->window()) {
            window = item->window();
            break;
        }
    }
    if (window == _window)
        return;
    disconnect(_focusChange);
    _window = window;
    if (_window)
        _focusChange = connect(_window, &QQuickWindow::activeFocusItemChanged, this, &FocusHandOver::focusMoved);
    focusMoved();
}

void FocusHandOver::focusMoved()
{
    QQuickItem *focus = _window ? _window->activeFocusItem() : nullptr;
    if (ours(focus)) {
        _holds = true;
        return;
    }
    // Resting above the items after one of them went: still theirs.
    if (_holds && !_items.isEmpty() && _items.first() && restingAbove(focus, _items.first()))
        return;
    _holds = false;
}

void FocusHandOver::handOn()
{
    if (!_holds || !_window || _items.isEmpty())
        return;
    QQuickItem *focus = _window->activeFocusItem();
    if (focus && !(ours(focus) && !focus->isVisible()) && !(_items.first() && restingAbove(focus, _items.first())))
        return;
    for (const QPointer<QQuickItem> &item : std::as_const(_items)) {
        if (item && item->isVisible()) {
            if (!item->hasActiveFocus())
                item->forceActiveFocus(Qt::TabFocusReason);
            return;
        }
    }
}
