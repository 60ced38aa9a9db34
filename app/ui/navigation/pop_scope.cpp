/*
 * Ties items inside a page to the back handling of the Route around them. CommonPopScope registers
 * as a pop entry: canPop tells the route whether a pop may pass, and onPopInvoked handles a
 * refused one by closing a back layer or asking the handler, whose answer may pop later through
 * the Navigator. BackLayerScope adds a local history entry to its route, which is what
 * CommonPopScope looks for first. Both find their route again when their parent changes and
 * withdraw from the old route before joining the new one.
 */
#include "ui/navigation/pop_scope.h"

#include "common/print.h"
#include "common/scheduling/run_after_frame.h"
#include "ui/navigation/keyboard_inset_hold.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace {
// Hands a JavaScript answer (a value or a settled promise) to C++.
class JsAnswer : public QObject {
    Q_OBJECT
public:
    explicit JsAnswer(std::function<void(bool)> answer) : _answer(std::move(answer)) {}
    Q_INVOKABLE void resolve(const QJSValue &value)
    {
        // The exchange empties _answer before calling it, so a second resolve finds nothing and
        // the answer runs at most once.
        if (auto answer = std::exchange(_answer, {}))
            answer(value.toBool());
        deleteLater();
    }

private:
    std::function<void(bool)> _answer;
};
} // namespace

// ---- CommonPopScope -------------------------------------------------------

CommonPopScope::CommonPopScope(QQuickItem *parent) : QQuickItem(parent) { attach(); }

CommonPopScope::~CommonPopScope()
{
    if (Route *route = aliveAs<Route>(_route))
        route->removePopEntry(this);
}

void CommonPopScope::setHandler(const QJSValue &handler)
{
    _jsHandler = handler;
    Q_EMIT handlerChanged();
}

void CommonPopScope::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // A new parent higher up the tree does not reach this item as a parent change, but a change of
    // window does, so both lead to attach().
    if (change == ItemParentHasChanged || change == ItemSceneChange)
        attach();
}

void CommonPopScope::attach()
{
    Route *route = Route::of(this);
    // Repeated notifications with the same route stop here, so the scope is not registered twice.
    if (route == _route.data())
        return;
    if (Route *old = aliveAs<Route>(_route))
        old->removePopEntry(this);
    _route = route;
    if (route)
        route->addPopEntry(this);
}

bool CommonPopScope::canPop() const
{
    Route *route = aliveAs<Route>(_route);
    // With a handler set, a pop passes only while a back layer is open, since that pop takes the
    // layer and not the page.
    return !hasHandler() || (route && route->hasLocalHistory());
}

void CommonPopScope::onPopInvoked(bool didPop, const QVariant &)
{
    if (didPop || !hasHandler())
        return;
    if (Route *route = aliveAs<Route>(_route); route && route->hasLocalHistory()) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
        return;
    }
    // The answer can arrive long after this call returns, so the callback holds weak pointers and
    // checks them again.
    QPointer<CommonPopScope> self(this);
    QPointer<QQuickItem> guarded = _route;
    ask([self, guarded](bool allowed) {
        // The page may have closed, or another page come over it, meanwhile.
        Route *route = aliveAs<Route>(guarded);
        if (!self || !allowed || !route || !route->isCurrent())
            return;
        if (Navigator *navigator = Navigator::of(self))
            navigator->pop();
    });
}

void CommonPopScope::ask(std::function<void(bool)> answer)
{
    // A handler set from C++ wins over the JavaScript one.
    if (_handler) {
        _handler(std::move(answer));
        return;
    }
    QJSEngine *engine = qjsEngine(this);
    QJSValue value = _jsHandler.call();
    // A failed call ends without an answer, so the page stays open.
    if (value.isError() || !engine) {
        CommonPrint::log(QStringLiteral("Pop handler failed: %1").arg(value.toString()));
        return;
    }
    // Any object with a callable `then` counts as a promise.
    if (value.isObject() && value.property(QStringLiteral("then")).isCallable()) {
        auto *bridge = new JsAnswer(std::move(answer));
        // Must come before newQObject, which would otherwise let the JavaScript collector delete
        // this parentless object; it deletes itself in resolve().
        QJSEngine::setObjectOwnership(bridge, QJSEngine::CppOwnership);
        QJSValue make = engine->evaluate(QStringLiteral("(function(o) { return function(v) { o.resolve(v) } })"));
        QJSValue resolve = make.call({engine->newQObject(bridge)});
        value.property(QStringLiteral("then")).callWithInstance(value, {resolve});
        return;
    }
    // Plain values follow JavaScript truthiness: a handler that returns nothing gives undefined,
    // thus false, and the page stays open.
    answer(value.toBool());
}

// ---- BackLayerScope -------------------------------------------------------

BackLayerScope::BackLayerScope(QQuickItem *parent) : QQuickItem(parent)
{
    _routeTracker = new ScopeTracker(this, &isScope<Route>, this);
    _activityTracker = new ScopeTracker(this, &isScope<PageActivityScope>, this);
    connect(_routeTracker, &ScopeTracker::scopeChanged, this, &BackLayerScope::dependenciesChanged);
    connect(_activityTracker, &ScopeTracker::scopeChanged, this, [this] {
        disconnect(_activityConnection);
        if (auto *activity = _activityTracker->scopeAs<PageActivityScope>())
            _activityConnection = connect(activity, &PageActivityScope::activeChanged, this,
                                          &BackLayerScope::dependenciesChanged);
        dependenciesChanged();
    });
    // The base constructor sets the parent before this class's itemChange can be called, so the
    // first lookup is made here.
    if (parent)
        dependenciesChanged();
}

BackLayerScope::~BackLayerScope()
{
    ++_generation;
    detach();
}

void BackLayerScope::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemParentHasChanged)
        dependenciesChanged();
}

void BackLayerScope::dependenciesChanged()
{
    Route *route = Route::of(this);
    const bool active = PageActivityScope::isActiveOf(this);
    // _seen lets the first call through even when a null route and an active page equal the
    // initial field values.
    if (_seen && route == _route.data() && active == _active)
        return;
    _seen = true;
    detach();
    _route = route;
    _active = active;
    // Numbers each request: if two changes come within one frame, the callback holding 1 finds 2
    // and does nothing, so only the last one adds an entry.
    const int generation = ++_generation;
    QPointer<BackLayerScope> self(this);
    runAfterFrame([self, generation] {
        if (!self || self->_generation != generation)
            return;
        if (!self->_active) {
            Q_EMIT self->exited();
            return;
        }
        Route *route = aliveAs<Route>(self->_route);
        if (!route)
            return;
        self->_entry = route->addLocalHistoryEntry([self] {
            if (!self)
                return;
            // The entry is already gone from the route, so the id is cleared to keep detach() from
            // removing it again.
            self->_entry = 0;
            Q_EMIT self->exited();
        });
    });
}

void BackLayerScope::detach()
{
    if (Route *route = aliveAs<Route>(_route); _entry && route)
        route->removeLocalHistoryEntry(_entry);
    _entry = 0;
}

#include "pop_scope.moc"
