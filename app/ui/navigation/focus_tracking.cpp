/*
 * Watches how the user moves the focus and puts a keyboard user's focus back when the focused item
 * is replaced or hidden. One shared tracker filters the application's events and holds the moved
 * flag, which key presses turn on and pointer presses turn off. FocusPlace records a path from a
 * top item down to the focused one and can walk it again later. FocusKeeper renews such a place as
 * the focus moves inside its target, while FocusHandOver just remembers that one of its items had
 * the focus. Both act through queued calls, after the item changes of the current turn are done,
 * and check the state again then.
 */
#include "ui/navigation/focus_tracking.h"

#include "ui/navigation/navigator.h"

#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QQmlContext>
#include <QQuickWindow>

#include <algorithm>

FocusMovedByKey *FocusMovedByKey::instance()
{
    // Made on first use and never deleted, so an adapter destroyed late in shutdown can still call
    // detach on it.
    static FocusMovedByKey *tracker = new FocusMovedByKey();
    return tracker;
}

void FocusMovedByKey::attach()
{
    // Attachments are counted, so two adapters install one filter: 0 to 1 installs it, 1 to 2 does
    // not. detach mirrors this and removes the filter on the way back to 0. Calls must come in
    // pairs.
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
        // Counted for every key, whether or not it moves the focus, and for key repeats too.
        ++_presses;
        handleKey(*static_cast<QKeyEvent *>(event));
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        ++_presses;
        setMoved(false);
        break;
    default:
        break;
    }
    // The filter just observes. Returning true would keep the input from its receiver.
    return false;
}

void FocusMovedByKey::handleKey(const QKeyEvent &event)
{
    // Keys can only turn the flag on; turning it off is left to pointer presses and to the last
    // detach.
    if (_moved)
        return;
    const int key = event.key();
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    // The caret test comes last and runs for arrows alone, as it sends an event to the focus
    // object.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || isRemoteSelectKey(event) || (arrow && !arrowsMoveCaret()))
        setMoved(true);
}

bool FocusMovedByKey::arrowsMoveCaret() const
{
    QObject *focus = QGuiApplication::focusObject();
    if (!focus)
        return false;
    // Asks the focus object whether it takes text input. One that does not answer leaves an
    // invalid value, which reads as false, so arrows there count as moving the focus.
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImReadOnly);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

bool isRemoteSelectKey(int key, std::optional<quint32> windowsVirtualKey)
{
    // An absent virtual key is an empty optional, which equals no number, so only the Qt key codes
    // decide then.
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
    // The keypad flag is dropped because it tells where a key sits, not that a modifier is held.
    // The exact comparison then refuses Control+Shift with the same key.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::ControlModifier;
}

RemoteFocusAdapter::RemoteFocusAdapter(QQuickItem *parent) : QQuickItem(parent)
{
    // Paired with the detach in the destructor, so the tracker listens as long as at least one
    // adapter lives.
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

// The list view (a QQuickItemView) whose content item `parent` is, or null.
QQuickItem *viewOfContent(const QQuickItem *parent)
{
    QQuickItem *view = parent ? parent->parentItem() : nullptr;
    // QQuickItemView is private to Qt, so it is recognised by its class name instead of a cast.
    if (!view || !view->inherits("QQuickItemView"))
        return nullptr;
    // A view can have other direct children besides its content item, and those hold no delegates.
    return view->property("contentItem").value<QQuickItem *>() == parent ? view : nullptr;
}

// The model row of `delegate`, a delegate of `view`: its own `index`
// (a delegate's required property or its context's), else the row the
// view has at the delegate's middle.
int rowOf(QQuickItem *view, const QQuickItem *delegate)
{
    // toInt gives 0 both for row 0 and for a missing property; ok tells them apart.
    bool ok = false;
    int row = delegate->property("index").toInt(&ok);
    if (ok && row >= 0)
        return row;
    if (const QQmlContext *context = qmlContext(delegate)) {
        row = context->contextProperty(QStringLiteral("index")).toInt(&ok);
        if (ok && row >= 0)
            return row;
    }
    // The delegate's position is already in the content item's coordinates, which indexAt expects.
    // A delegate at y 80 with height 40 is looked up at y 100. Where no row lies, indexAt gives
    // -1.
    const QPointF middle(delegate->x() + delegate->width() / 2, delegate->y() + delegate->height() / 2);
    QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, middle.x()), Q_ARG(qreal, middle.y()));
    return row;
}

// Gives null for a negative row and for a row the view has no delegate for at present, such as one
// scrolled far away.
QQuickItem *delegateAt(QQuickItem *view, int row)
{
    QQuickItem *item = nullptr;
    if (row >= 0)
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
    return item;
}

// A focused item that went hands the focus to a scope that holds it, and
// so holds `item` too; with none, the focus is nowhere.
bool restingAbove(const QQuickItem *focus, const QQuickItem *item)
{
    return !focus || focus == item || focus->isAncestorOf(item);
}

} // namespace

FocusPlace::FocusPlace(QQuickItem *top, QQuickItem *item)
{
    // This check guarantees that the climb below meets top before it runs out of parents.
    if (!top || !item || (item != top && !top->isAncestorOf(item)))
        return;
    _top = top;
    _item = item;
    // Climbs from the item to top and prepends, so the steps read downwards. For a button that is
    // the second child of the delegate in row 3, the last two steps are row 3 and child 1. An item
    // that is top itself has no steps, but the place still isn't empty.
    for (QQuickItem *at = item; at != top; at = at->parentItem()) {
        QQuickItem *parent = at->parentItem();
        Step step;
        if (QQuickItem *view = viewOfContent(parent))
            step.row = rowOf(view, at);
        // The child's position serves when the parent is no list content, or when the row could
        // not be found.
        if (step.row < 0)
            step.child = int(parent->childItems().indexOf(at));
        _steps.prepend(step);
    }
}

// Checks each list delegate on the way up, so nested lists are covered. A delegate its view has
// let go can live on for a while, so a live pointer alone doesn't prove that the item is still in
// use.
bool FocusPlace::released(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (QQuickItem *view = viewOfContent(at->parentItem()); view && delegateAt(view, rowOf(view, at)) != at)
            return true;
    }
    return false;
}

QQuickItem *FocusPlace::item() const { return _item && !released(_item) ? _item.data() : nullptr; }

QQuickItem *FocusPlace::find() const
{
    // A living but hidden item is passed over, and the walk may then find what now stands in its
    // place.
    if (QQuickItem *own = item(); own && own->isVisible())
        return own;
    QQuickItem *at = _top;
    for (const Step &step : _steps) {
        if (!at)
            return nullptr;
        if (step.row >= 0) {
            QQuickItem *view = viewOfContent(at);
            // Rows are matched exactly: a row that is gone or has no delegate ends the search with
            // null.
            at = view ? delegateAt(view, step.row) : nullptr;
            continue;
        }
        const QList<QQuickItem *> children = at->childItems();
        if (step.child < 0 || children.isEmpty())
            return nullptr;
        // Here a place past the end falls back to the last child: step 4 among three remaining
        // children gives index 2.
        at = children.at(std::min(step.child, int(children.size()) - 1));
    }
    return at;
}

// ---------------------------------------------------------------------------

FocusKeeper::FocusKeeper(QObject *parent) : QObject(parent) {}

void FocusKeeper::setTarget(QQuickItem *target)
{
    if (_target == target)
        return;
    if (_target)
        disconnect(_windowChange);
    _target = target;
    // The old place was counted from the old target and would lead nowhere useful below the new
    // one.
    _place = {};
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
    // The focus may already be inside the target when it enters a window, and no change signal
    // would tell of that.
    focusMoved();
}

bool FocusKeeper::resting(const QQuickItem *focus) const { return restingAbove(focus, _target); }

void FocusKeeper::focusMoved()
{
    // Focus changes caused by restore itself are ignored, so they neither replace nor clear the
    // remembered place.
    if (!_target || !_window || _restoring)
        return;
    QQuickItem *focus = _window->activeFocusItem();
    // An item is not its own ancestor, so focus on the target itself counts as resting, not as a
    // new place.
    if (focus && _target->isAncestorOf(focus)) {
        _place = FocusPlace(_target, focus);
        return;
    }
    if (_place.isEmpty())
        return;
    if (!resting(focus)) {
        // On to another control of the same page: the place is left behind.
        // Into an overlay above (a dialog): kept for its close.
        if (Route::of(focus) == Route::of(_target))
            _place = {};
        return;
    }
    // The rows are made anew in the same turn: the new ones are there next.
    QMetaObject::invokeMethod(this, &FocusKeeper::restore, Qt::QueuedConnection);
}

// Runs queued, so the focus, the target or the route may have changed since the request, and
// everything is checked again. After a pointer press the moved flag is off and the focus stays
// where it is.
void FocusKeeper::restore()
{
    if (!_target || !_window || _place.isEmpty() || !_target->isVisible() || !FocusMovedByKey::instance()->moved())
        return;
    if (!resting(_window->activeFocusItem()))
        return;
    // A page on its way out keeps nothing.
    if (const Route *route = Route::of(_target); route && (route->isPopped() || !route->isCurrent()))
        return;
    QQuickItem *item = _place.find();
    // If nothing suitable stands at the place, it is kept, and the next time the focus comes to
    // rest there is another try.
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
    // An item destroyed since setItems stays in the list as a null entry.
    for (const QPointer<QQuickItem> &item : _items)
        out.append(QVariant::fromValue(item.data()));
    return out;
}

void FocusHandOver::setItems(const QVariantList &items)
{
    // The old connections go first, so items no longer listed cannot trigger a hand-over. Values
    // that are not items are skipped. The order given matters, because handOn takes the first
    // visible one.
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
    // The item itself must have the focus; focus on one of its children does not count.
    return item && std::any_of(_items.begin(), _items.end(), [item](const QPointer<QQuickItem> &own) { return own == item; });
}

void FocusHandOver::watchWindow()
{
    QQuickWindow *window = nullptr;
    for (const QPointer<QQuickItem> &item : std::as_const(_items)) {
        // The first item that stands in a window decides which window is watched, so the items are
        // expected to share one.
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
    // Goes on only if the focus is nowhere, on a listed item that is hidden, or resting above the
    // items. Focus on a visible item or elsewhere is left alone.
    if (focus && !(ours(focus) && !focus->isVisible()) && !(_items.first() && restingAbove(focus, _items.first())))
        return;
    for (const QPointer<QQuickItem> &item : std::as_const(_items)) {
        if (item && item->isVisible()) {
            // The Tab reason makes Qt Quick Controls show their keyboard focus mark. The search
            // ends at the first visible item, even if it does not take the focus.
            if (!item->hasActiveFocus())
                item->forceActiveFocus(Qt::TabFocusReason);
            return;
        }
    }
}
