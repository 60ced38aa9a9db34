#include "ui/navigation/navigator.h"

#include "common/print.h"
#include "common/scheduling/run_after_frame.h"
#include "ui/item_accessible.h"
#include "ui/navigation/barrier_semantics.h"
#include "ui/motion/animation_controller.h"

#include <QAccessible>

#include <QJSEngine>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QTouchEvent>

#include <memory>
#include <utility>

namespace {
QPointer<Navigator> &rootSlot()
{
    static QPointer<Navigator> root;
    return root;
}

using Status = AnimationController::Status;
} // namespace

// ---- Route ----------------------------------------------------------------

Route::Route(QQuickItem *parent) : QQuickItem(parent), _animation(new AnimationController(this))
{
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    // A route on its way out lets no press reach its content (see
    // childMouseEventFilter).
    setFiltersChildMouseEvents(true);
    connect(_animation, &AnimationController::valueChanged, this, [this] {
        updateTransition();
        update();
        Q_EMIT valueChanged();
    });
    connect(_animation, &AnimationController::statusChanged, this, [this](AnimationController::Status status) {
        updateTransition();
        Q_EMIT statusChanged();
        if (Navigator *navigator = this->navigator()) {
            if (_popped && status == Status::dismissed)
                navigator->finishExit(this);
            else
                navigator->restack();
        }
    });
}

Route::~Route()
{
    if (!_completed) {
        _completed = true;
        Q_EMIT dropped();
    }
}

void Route::setOpaque(bool opaque)
{
    if (opaque == _opaque)
        return;
    _opaque = opaque;
    Q_EMIT settingsChanged();
    if (Navigator *navigator = this->navigator())
        navigator->restack();
}

void Route::setBarrierColor(const QColor &color)
{
    if (color == _barrierColor)
        return;
    _barrierColor = color;
    // Set before the content is built: a field the content focuses becomes
    // the route's own focus, given with the route's.
    setFlag(ItemIsFocusScope, holdsKeyboard());
    // The hover stops at a modal route as presses do.
    setAcceptHoverEvents(holdsKeyboard());
    update();
    Q_EMIT settingsChanged();
}

void Route::setBarrierDismissible(bool dismissible)
{
    if (dismissible == _barrierDismissible)
        return;
    _barrierDismissible = dismissible;
    Q_EMIT settingsChanged();
}

void Route::setBarrierLabel(const QString &label)
{
    if (label == _barrierLabel)
        return;
    _barrierLabel = label;
    updateBarrierNode();
    Q_EMIT settingsChanged();
}

void Route::updateBarrierNode()
{
    // Assistive technology meets a labelled barrier as a button under the
    // route's content, named by the label; pressing it dismisses the route
    // as a tap on the barrier does. A barrier without a label is silent.
    if (_barrierLabel.isEmpty()) {
        if (_barrierNode) {
            _barrierNode->setVisible(false);
            _barrierNode->deleteLater();
            _barrierNode = nullptr;
        }
        return;
    }
    if (!_barrierNode) {
        // It fills the route less the clip by itself.
        _barrierNode = new BarrierSemantics(this, [this] { barrierPressedByAssistant(); });
        _barrierNode->setObjectName(QStringLiteral("barrier"));
        _barrierNode->setZ(-1);
        _barrierNode->setTapHint(_barrierHint);
        _barrierNode->setClip(_barrierClip);
    }
    _barrierNode->setLabel(_barrierLabel);
}

void Route::setBarrierSemanticsOnTapHint(const QString &hint)
{
    _barrierHint = hint;
    if (_barrierNode)
        _barrierNode->setTapHint(hint);
}

bool Route::setBarrierSemanticsClip(const QMarginsF &clip)
{
    if (clip == _barrierClip)
        return false;
    _barrierClip = clip;
    if (_barrierNode)
        _barrierNode->setClip(clip);
    return true;
}

void Route::setTransitionDuration(int ms)
{
    if (ms == _duration)
        return;
    _duration = ms;
    Q_EMIT settingsChanged();
}

double Route::value() const { return _animation->value(); }

bool Route::isAnimating() const
{
    return _offstage || _animation->status() == Status::forward || _animation->status() == Status::reverse;
}

bool Route::isCurrent() const { return navigator() && !_popped && navigator()->top() == this; }

bool Route::isFirst() const { return navigator() && navigator()->indexOf(this) == 0; }

bool Route::isActive() const { return navigator() && !_popped && navigator()->indexOf(this) >= 0; }

double Route::secondaryValue() const
{
    Route *next = nextRoute();
    return next && canTransitionTo(next) ? next->value() : 0.0;
}

int Route::secondaryStatus() const
{
    Route *next = nextRoute();
    return int(next && canTransitionTo(next) ? next->animation()->status() : Status::dismissed);
}

bool Route::secondaryDismissed() const { return secondaryStatus() == int(Status::dismissed); }

int Route::addLocalHistoryEntry(std::function<void()> onRemove)
{
    const int id = _nextEntryId++;
    _localHistory.push_back({id, std::move(onRemove)});
    if (_localHistory.size() == 1)
        Q_EMIT stackChanged();
    return id;
}

void Route::removeLocalHistoryEntry(int id)
{
    std::erase_if(_localHistory, [id](const LocalHistoryEntry &entry) { return entry.id == id; });
    if (_localHistory.empty())
        Q_EMIT stackChanged();
}

void Route::addPopEntry(PopEntry *entry)
{
    if (!_popEntries.contains(entry))
        _popEntries.append(entry);
}

void Route::removePopEntry(PopEntry *entry) { _popEntries.removeAll(entry); }

bool Route::popVetoed() const
{
    for (PopEntry *entry : _popEntries) {
        if (!entry->canPop())
            return true;
    }
    return false;
}

Route::PopDisposition Route::popDisposition() const
{
    if (hasLocalHistory())
        return PopDisposition::pop;
    if (popVetoed())
        return PopDisposition::doNotPop;
    return isFirst() ? PopDisposition::bubble : PopDisposition::pop;
}

void Route::notifyPopInvoked(bool didPop, const QVariant &result)
{
    const auto entries = _popEntries; // a handler may remove its entry
    for (PopEntry *entry : entries) {
        if (_popEntries.contains(entry))
            entry->onPopInvoked(didPop, result);
    }
}

void Route::setPageResultFunction(const QJSValue &function)
{
    _pageResultJs = function;
    Q_EMIT settingsChanged();
}

QVariant Route::currentResult() const
{
    if (_pageResult)
        return _pageResult();
    if (_pageResultJs.isCallable()) {
        QJSValue result = QJSValue(_pageResultJs).call();
        if (result.isError()) {
            CommonPrint::log(QStringLiteral("Page result failed: %1").arg(result.toString()));
            return {};
        }
        QVariant value = result.toVariant();
        return value.metaType() == QMetaType::fromType<QJSValue>() ? QVariant() : value;
    }
    return {};
}

void Route::complete(const QVariant &result)
{
    if (_completed)
        return;
    _completed = true;
    QVariant value = result;
    if (value.isValid() && _resultType.isValid() && value.metaType() != _resultType) {
        if (!value.canConvert(_resultType) || !value.convert(_resultType)) {
            // The caller awaits another type: it gets no result rather than a wrong one.
            CommonPrint::log(QStringLiteral("A page returned a %1 where a %2 was expected")
                                 .arg(QString::fromLatin1(result.typeName()), QString::fromLatin1(_resultType.name())));
            value = QVariant();
        }
    }
    if (_completionHeld) {
        _heldResult = std::move(value);
        return;
    }
    Q_EMIT completed(value);
}

void Route::releaseCompletion()
{
    _completionHeld = false;
    if (std::optional<QVariant> held = std::exchange(_heldResult, std::nullopt))
        Q_EMIT completed(*held);
}

void Route::setNavigator(Navigator *navigator) { _navigator = navigator; }

void Route::setDestination(QQuickItem *navigator)
{
    if (navigator == _destination)
        return;
    _destination = navigator;
    Q_EMIT destinationChanged();
}

QMetaObject::Connection Route::onDestinationChanged(QObject *context, std::function<void()> onChange)
{
    return connect(this, &Route::destinationChanged, context, std::move(onChange));
}

Navigator *Route::navigator() const { return aliveAs<Navigator>(_navigator); }

void Route::link(Route *previous, Route *next)
{
    if (previous != previousRoute()) {
        _previous = previous;
        didChangePrevious(previous);
    }
    if (next != nextRoute()) {
        for (auto &connection : _secondaryConnection)
            disconnect(connection);
        _next = next;
        if (next) {
            auto changed = [this] {
                updateTransition();
                Q_EMIT secondaryChanged();
            };
            _secondaryConnection[0] = connect(next, &Route::valueChanged, this, changed);
            _secondaryConnection[1] = connect(next, &Route::statusChanged, this, changed);
        }
        didChangeNext(next);
    }
    Q_EMIT stackChanged();
}

void Route::didPush()
{
    _animation->setDuration(_duration);
    if (!defersEntrance()) {
        updateTransition();
        runEntrance();
        return;
    }
    _offstage = true;
    Q_EMIT offstageChanged();
    updateTransition();
    // The page is drawn once at its start before the entrance runs, so the
    // transition's first frame is not spent building the page.
    QPointer<Route> self(this);
    runAfterFrame([self] {
        if (self && self->_offstage)
            self->startEntrance();
    });
}

void Route::startEntrance()
{
    _offstage = false;
    Q_EMIT offstageChanged();
    if (_popped)
        return;
    runEntrance();
}

void Route::runEntrance()
{
    if (_duration <= 0)
        _animation->setValue(1.0);
    else
        _animation->forward();
}

void Route::runExit()
{
    _animation->setReverseDuration(_duration);
    if (_duration <= 0 || _animation->value() <= 0.0)
        _animation->setValue(0.0);
    else
        _animation->reverse();
}

bool Route::didPop(const QVariant &result)
{
    if (!_localHistory.empty()) {
        LocalHistoryEntry entry = std::move(_localHistory.back());
        _localHistory.pop_back();
        if (_localHistory.empty())
            Q_EMIT stackChanged();
        if (entry.onRemove)
            entry.onRemove();
        return false;
    }
    _popped = true;
    complete(result.isValid() ? result : currentResult());
    if (_offstage) {
        _offstage = false;
        Q_EMIT offstageChanged();
    }
    runExit();
    return true;
}

void Route::didChangePrevious(Route *) {}

void Route::didChangeNext(Route *) { updateTransition(); }

bool Route::canTransitionTo(const Route *) const { return false; }

QColor Route::currentBarrierColor() const
{
    if (!_barrierColor.isValid() || _offstage)
        return {};
    QColor color = _barrierColor;
    color.setAlphaF(float(color.alphaF() * std::clamp(value(), 0.0, 1.0)));
    return color;
}

void Route::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    updateTransition();
    update();
}

QSGNode *colorRectNode(QQuickItem *item, QSGNode *node, const QColor &color)
{
    if (!color.isValid() || color.alpha() == 0 || !item->window()) {
        delete node;
        return nullptr;
    }
    auto *rect = static_cast<QSGRectangleNode *>(node);
    if (!rect)
        rect = item->window()->createRectangleNode();
    rect->setRect(item->boundingRect());
    rect->setColor(color);
    return rect;
}

QSGNode *Route::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    return colorRectNode(this, node, currentBarrierColor());
}

bool Route::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    // A popped route still shows while its exit plays: a press on what it
    // shows then (a dialog's button pressed twice, a row of a page leaving)
    // must not act again. Presses already under way end as usual.
    if (!_popped)
        return false;
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick ||
           event->type() == QEvent::TouchBegin;
}

void Route::mousePressEvent(QMouseEvent *event)
{
    // A popped route's barrier is on its way out: the press belongs to what
    // lies below it.
    if (_popped) {
        event->ignore();
        return;
    }
    // A modal route takes every press that reaches it; the barrier closes on release.
    _barrierPressed = true;
    event->accept();
}

void Route::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (std::exchange(_barrierPressed, false) && contains(event->position()))
        barrierTapped();
}

void Route::touchEvent(QTouchEvent *event)
{
    if (_popped && event->type() == QEvent::TouchBegin) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->type() == QEvent::TouchBegin)
        _barrierPressed = true;
    if (event->type() == QEvent::TouchEnd && std::exchange(_barrierPressed, false))
        barrierTapped();
    if (event->type() == QEvent::TouchCancel)
        _barrierPressed = false;
}

// The pointer over a modal route is over nothing below it: items there see
// it leave (Qt's hover goes down the items under the pointer until one takes
// it, and is sent again each frame the scene changes, so a route that comes
// under a still pointer takes it too). A popped route lets it through.
void Route::hoverEnterEvent(QHoverEvent *event) { event->setAccepted(!_popped); }

void Route::hoverMoveEvent(QHoverEvent *event) { event->setAccepted(!_popped); }

void Route::barrierTapped()
{
    if (_barrierDismissible && isCurrent())
        navigator()->maybePop();
}

// ---- Navigator ------------------------------------------------------------

Navigator::Navigator(QQuickItem *parent) : QQuickItem(parent) {}

Navigator::~Navigator()
{
    watchWindow(nullptr);
    if (rootSlot() == this)
        rootSlot() = nullptr;
    // Routes go with their navigator: they are dropped, not completed.
    _routes.clear();
    _exiting.clear();
}

bool Navigator::isRoot() const { return rootSlot() == this; }

void Navigator::setRoot(bool root)
{
    if (root == isRoot())
        return;
    if (root)
        rootSlot() = this;
    else
        rootSlot() = nullptr;
    Q_EMIT rootChanged();
}

Navigator *Navigator::root() { return rootSlot(); }

QQuickItem *Navigator::top() const { return _routes.isEmpty() ? nullptr : _routes.last(); }

bool Navigator::canPop() const
{
    if (_routes.size() > 1)
        return true;
    auto *route = qobject_cast<Route *>(top());
    return route && route->hasLocalHistory();
}

void Navigator::setArriving(bool arriving)
{
    if (arriving == _arriving)
        return;
    _arriving = arriving;
    Q_EMIT arrivingChanged();
}

void Navigator::didStartUserGesture()
{
    if (++_gestures == 1)
        Q_EMIT userGestureChanged();
}

void Navigator::didStopUserGesture()
{
    if (_gestures > 0 && --_gestures == 0)
        Q_EMIT userGestureChanged();
}

void Navigator::push(QQuickItem *item)
{
    if (!item || _routes.contains(item))
        return;
    cancelPresses();
    item->setParent(this);
    adopt(item);
}

void Navigator::adopt(QQuickItem *item)
{
    _adopting = true;
    if (item->parentItem() != this)
        item->setParentItem(this);
    _adopting = false;
    _routes.append(item);
    item->setPosition({0, 0});
    item->setSize(size());
    auto *route = qobject_cast<Route *>(item);
    if (route) {
        route->setNavigator(this);
        // Routes of QML (`Navigator { Page {} }`) are at rest from the start.
        if (_routes.size() == 1 && !isComponentComplete())
            route->_animation->setValue(1.0);
    }
    relink();
    restack();
    Q_EMIT depthChanged();
    if (route && route->holdsKeyboard())
        takeFocus(route);
    else if (route)
        noteOpener(route); // a page: the focus comes back there when it leaves
    if (route && route->value() < 1.0)
        route->didPush();
}

Route *Navigator::keyboardHolder() const
{
    auto *route = qobject_cast<Route *>(top());
    return route && route->holdsKeyboard() ? route : nullptr;
}

void Navigator::takeFocus(Route *route)
{
    QQuickWindow *w = window();
    if (!w)
        return;
    noteOpener(route);
    route->forceActiveFocus(Qt::PopupFocusReason);
}

void Navigator::noteOpener(Route *route)
{
    QQuickWindow *w = window();
    QQuickItem *opener = w ? w->activeFocusItem() : nullptr;
    route->_opener = opener;
    // Kept by its place in the route that holds it (or in the window), so
    // that a row made anew while the page was open is found.
    QQuickItem *holder = opener ? Route::of(opener) : nullptr;
    route->_openerPlace = FocusPlace(holder ? holder : (w ? w->contentItem() : nullptr), opener);
}

namespace {

// A hand back that waits: the opener of a route that has left is not
// shown yet (a row still flying back into its list, or covered by the
// leaving page's exit), or went and its replacement comes later. Each time
// the opener or the leaving route changes, it looks again; it gives up at
// the user's next key or press, or when a route that holds the keyboard
// has come on top.
class PendingFocusReturn : public QObject {
public:
    PendingFocusReturn(Navigator *navigator, QQuickItem *holding, Route *leaving, FocusPlace place)
        : QObject(navigator), _navigator(navigator), _holding(holding), _leaving(leaving), _place(std::move(place)),
          _presses(FocusMovedByKey::instance()->presses())
    {
        if (_leaving) {
            connect(_leaving, &QObject::destroyed, this, [this] { later(); });
            connect(_leaving, &Route::statusChanged, this, [this] { later(); });
        }
        watch(_place.item());
    }

    // Whether `item` can take the focus back now.
    static bool usable(const QQuickItem *item, const Route *leaving, const QQuickWindow *window)
    {
        return item && item->window() == window && item->isVisible() && item->isEnabled()
               && (!leaving || (item != leaving && !leaving->isAncestorOf(item)));
    }

    void tryNow()
    {
        QQuickWindow *w = _navigator ? _navigator->window() : nullptr;
        if (!w) {
            deleteLater();
            return;
        }
        // The focus may have moved meanwhile without the user (a list
        // view handing it to its current row as its rows were made anew).
        Route *top = qobject_cast<Route *>(_navigator->top());
        const bool overlaid = top && top->holdsKeyboard() && top != _holding.data();
        if (FocusMovedByKey::instance()->presses() != _presses || overlaid) {
            deleteLater(); // the user has gone on, or something else holds the keys
            return;
        }
        // The opener itself while it lives (it may be on its way back into
        // its list); else the item made in its place.
        QQuickItem *target = _place.item() ? _place.item() : _place.find();
        if (target && target != _watched)
            watch(target);
        if (!usable(target, _leaving, w))
            return;
        deleteLater();
        target->forceActiveFocus(Qt::PopupFocusReason);
    }

private:
    // The changes of a turn are through (rows made anew, a row put back).
    void later() { QMetaObject::invokeMethod(this, &PendingFocusReturn::tryNow, Qt::QueuedConnection); }

    void watch(QQuickItem *item)
    {
        for (const QMetaObject::Connection &c : std::as_const(_connections))
            disconnect(c);
        _connections.clear();
        _watched = item;
        if (!item)
            return;
        _connections << connect(item, &QQuickItem::visibleChanged, this, [this] { later(); })
                     << connect(item, &QQuickItem::parentChanged, this, [this] { later(); })
                     << connect(item, &QQuickItem::enabledChanged, this, [this] { later(); })
                     << connect(item, &QObject::destroyed, this, [this] { later(); });
    }

    QPointer<Navigator> _navigator;
    QPointer<QQuickItem> _holding;
    QPointer<Route> _leaving;
    FocusPlace _place;
    QPointer<QQuickItem> _watched;
    QList<QMetaObject::Connection> _connections;
    quint64 _presses;
};

} // namespace

void Navigator::handBackFocus(Route *route)
{
    QQuickWindow *w = window();
    if (!w)
        return;
    QQuickItem *focus = w->activeFocusItem();
    // A page that covered its opener took its focus away (a hidden item
    // keeps none): the focus then rests on a scope above the pages, or
    // nowhere.
    const bool resting = !focus || focus == this || focus->isAncestorOf(this);
    if (!resting && focus != route && !route->isAncestorOf(focus))
        return; // the focus is elsewhere already
    delete _focusReturn.data(); // an older wait is over: the focus moves on from here
    QQuickItem *opener = route->_openerPlace.item();
    if (!opener && !route->_openerPlace.isEmpty())
        opener = route->_openerPlace.find(); // made anew while the route was open
    else if (!opener)
        opener = route->opener();
    if (PendingFocusReturn::usable(opener, route, w) && opener != route) {
        opener->forceActiveFocus(Qt::PopupFocusReason);
        return;
    }
    // Nothing to go back to yet: the leaving route keeps no key. What lies
    // below holds the focus until the opener, or the item made in its
    // place, shows again.
    QQuickItem *holding = keyboardHolder();
    if (!holding)
        holding = this;
    holding->forceActiveFocus(Qt::PopupFocusReason);
    if (!route->_openerPlace.isEmpty()) {
        auto *pending = new PendingFocusReturn(this, holding, route, route->_openerPlace);
        _focusReturn = pending;
        pending->tryNow();
    }
}

void Navigator::watchWindow(QQuickWindow *window)
{
    if (_window == window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    if (_window)
        _window->installEventFilter(this);
}

bool Navigator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || watched != _window)
        return QQuickItem::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    Route *route = keyboardHolder();
    if (!route)
        return false;
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    QQuickItem *from = _window->activeFocusItem();
    if (!from || (from != route && !route->isAncestorOf(from)))
        from = route;
    if (QQuickItem *next = nextFocusInside(route, from, forward); next && next != from)
        next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    event->accept();
    return true;
}

QQuickItem *nextFocusInside(QQuickItem *scope, QQuickItem *from, bool forward)
{
    const auto inside = [scope](const QQuickItem *item) { return item && item != scope && scope->isAncestorOf(item); };
    // Each step walks the window's chain, which comes round again after
    // its last stop: one round is enough.
    QQuickItem *first = nullptr;   // the scope's first stop
    QQuickItem *outside = nullptr; // the first stop seen outside the scope
    for (QQuickItem *item = from->nextItemInFocusChain(forward); item && item != from;
         item = item->nextItemInFocusChain(forward)) {
        if (!inside(item)) {
            if (item == outside)
                break;
            if (!outside)
                outside = item;
            continue;
        }
        if (from != scope || !forward)
            return item;
        // Entering from the scope itself: its first text field, else its first stop.
        if (item == first)
            break;
        if (item->flags() & QQuickItem::ItemAcceptsInputMethod)
            return item;
        if (!first)
            first = item;
    }
    return first;
}

bool Navigator::pop(const QVariant &result)
{
    QQuickItem *item = top();
    if (!item || !canPop())
        return false;
    auto *route = qobject_cast<Route *>(item);
    // Its result goes out once it is off the stack: a route pushed by
    // whoever awaits the result (a dialog after a dialog) lands on the
    // stack that remains, not where the leaving route was.
    if (route)
        route->holdCompletion();
    if (route && !route->didPop(result)) {
        route->releaseCompletion();
        route->notifyPopInvoked(true, result);
        return true; // a back layer closed; the route stays
    }
    _routes.removeLast();
    if (route) {
        _exiting.append(route);
        route->notifyPopInvoked(true, result);
    }
    relink();
    restack();
    // Before its result goes out: a route pushed by whoever awaits it
    // takes the focus from there.
    if (route)
        handBackFocus(route);
    Q_EMIT depthChanged();
    Q_EMIT popped(item, result);
    if (route)
        route->releaseCompletion();
    if (!route) {
        item->setParentItem(nullptr);
        item->deleteLater();
    } else if (route->animation()->isDismissed()) {
        finishExit(route);
    }
    return true;
}

bool Navigator::maybePop(const QVariant &result)
{
    auto *route = qobject_cast<Route *>(top());
    if (!route)
        return pop(result);
    switch (route->popDisposition()) {
    case Route::PopDisposition::bubble:
        return false;
    case Route::PopDisposition::doNotPop:
        route->notifyPopInvoked(false, result);
        return true;
    case Route::PopDisposition::pop:
        break;
    }
    pop(result);
    return true;
}

void Navigator::removeRoute(QQuickItem *item)
{
    if (!_routes.removeOne(item))
        return;
    auto *route = qobject_cast<Route *>(item);
    if (route) {
        route->_popped = true;
        handBackFocus(route);
        route->complete({});
    }
    item->setParentItem(nullptr);
    item->deleteLater();
    relink();
    restack();
    Q_EMIT depthChanged();
}

void Navigator::finishExit(Route *route)
{
    if (!_exiting.removeAll(route))
        return;
    route->setParentItem(nullptr);
    route->deleteLater();
    restack();
}

void Navigator::relink()
{
    Route *previous = nullptr;
    for (int i = 0; i < _routes.size(); ++i) {
        auto *route = qobject_cast<Route *>(_routes[i]);
        Route *next = i + 1 < _routes.size() ? qobject_cast<Route *>(_routes[i + 1]) : nullptr;
        // A leaving route still drives the page it uncovers.
        if (i + 1 == _routes.size() && !_exiting.isEmpty())
            next = qobject_cast<Route *>(_exiting.last());
        if (route)
            route->link(previous, next);
        previous = route;
    }
    for (QQuickItem *exiting : std::as_const(_exiting)) {
        if (auto *route = qobject_cast<Route *>(exiting))
            route->link(nullptr, nullptr);
    }
}

void Navigator::restack()
{
    // Every child route in paint order (leaving routes included).
    QList<QQuickItem *> stack;
    for (QQuickItem *child : childItems()) {
        if (_routes.contains(child) || _exiting.contains(child))
            stack.append(child);
    }
    bool covered = false;
    for (int i = int(stack.size()) - 1; i >= 0; --i) {
        QQuickItem *item = stack[i];
        item->setPosition({0, 0});
        item->setSize(size());
        item->setVisible(!covered);
        auto *route = qobject_cast<Route *>(item);
        const bool seeThrough = route && (!route->opaque() || route->isAnimating() || route->value() < 1.0);
        if (!seeThrough)
            covered = true;
    }
}

void Navigator::cancelPresses()
{
    QQuickWindow *w = window();
    if (!w)
        return;
    if (QQuickItem *grabber = w->mouseGrabberItem(); grabber && isAncestorOf(grabber))
        grabber->ungrabMouse();
}

void Navigator::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange)
        watchWindow(data.window);
    if (_adopting)
        return;
    if (change == ItemChildAddedChange && data.item && !_routes.contains(data.item)
        && !_exiting.contains(data.item)) {
        adopt(data.item);
    } else if (change == ItemChildRemovedChange && data.item) {
        if (_routes.removeOne(data.item)) {
            relink();
            restack();
            Q_EMIT depthChanged();
        }
        _exiting.removeAll(data.item);
    }
}

void Navigator::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    restack();
}

bool isRouteArriving(const QQuickItem *item)
{
    // Only the nearest navigator's entry that holds the item counts: a page
    // at rest under another page, or inside a settled outer page, is not arriving.
    const QQuickItem *child = item;
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; child = p, p = p->parentItem()) {
        auto *navigator = qobject_cast<Navigator *>(p);
        if (!navigator)
            continue;
        if (auto *route = qobject_cast<const Route *>(child); route && route->isAnimating())
            return true;
        return child == navigator->top() && navigator->arriving();
    }
    return false;
}

bool safeNestedPop(const QQuickItem *item, const QVariant &result)
{
    Navigator *navigator = Navigator::of(item);
    return navigator && navigator->depth() > 1 && navigator->pop(result);
}
