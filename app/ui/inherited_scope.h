#pragma once
// Scopes published to a subtree of the scene: a scope is an item whose
// values every item below it can read. `nearestScope<T>(item)` finds the
// closest enclosing T (not the item itself); a ScopeTracker follows that
// lookup while the item or any ancestor is re-parented. Scopes emit their
// change signals only when a value really changes, so readers that connect
// to one value's signal are told about that value alone.
//
//   auto *view = nearestScope<ViewScope>(this);            // read, no listening
//   _tracker = new ScopeTracker(this, &isScope<ViewScope>);  // follow the scope
//   connect(_tracker, &ScopeTracker::scopeChanged, ...);
//
// An item made before it is placed (a route, built with its content before
// its navigator takes it) names where it is going (`PlacedLater`): until it
// has a parent item the lookups continue there, so what it holds reads the
// scopes it will stand in from the start, never the defaults of no scope.

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <functional>

// An item that names, while it has no parent item, the item it will be
// placed into.
class PlacedLater {
public:
    virtual ~PlacedLater() = default;
    // The item it is going into (null: none named).
    virtual QQuickItem *destination() const = 0;
    // Calls `onChange` in `context` whenever the destination changes.
    virtual QMetaObject::Connection onDestinationChanged(QObject *context, std::function<void()> onChange) = 0;
};

// The item whose scopes `item` stands in: its parent item, or while it has
// none, the destination it named.
inline QQuickItem *scopeParentOf(const QQuickItem *item)
{
    if (QQuickItem *parent = item->parentItem())
        return parent;
    const auto *later = dynamic_cast<const PlacedLater *>(item);
    return later ? later->destination() : nullptr;
}

// Scopes are matched by their C++ type (dynamic_cast): while a scope made
// by QML is being destroyed its meta-object still names its class, but it
// is no longer one, and items below it may look up their scope then.
template <class T>
T *nearestScope(const QQuickItem *item)
{
    for (QQuickItem *p = item ? scopeParentOf(item) : nullptr; p; p = scopeParentOf(p)) {
        if (T *scope = dynamic_cast<T *>(p))
            return scope;
    }
    return nullptr;
}

template <class T>
bool isScope(QQuickItem *item)
{
    return dynamic_cast<T *>(item) != nullptr;
}

class ScopeTracker : public QObject {
    Q_OBJECT
public:
    using Matcher = std::function<bool(QQuickItem *)>;
    ScopeTracker(QQuickItem *item, Matcher matches, QObject *parent = nullptr);

    QQuickItem *scope() const { return _scope; }
    template <class T>
    T *scopeAs() const { return dynamic_cast<T *>(static_cast<QObject *>(_scope.data())); }

    // Looks the scope up again (called on every re-parenting in the chain).
    void refresh();

Q_SIGNALS:
    // The nearest scope is now another object (or none).
    void scopeChanged();

private:
    QPointer<QQuickItem> _item;
    Matcher _matches;
    QPointer<QQuickItem> _scope;
    QList<QMetaObject::Connection> _connections;
};

// The object behind a guarded pointer as a T, or null (also while it is
// being destroyed, when it no longer is one).
template <class T>
T *aliveAs(const QPointer<QQuickItem> &pointer)
{
    return dynamic_cast<T *>(pointer.data());
}

// Calls `onChange` when the nearest Scope above `item` changes (becomes
// another object or none) and whenever that scope emits `signal`. Nothing is
// called once the item's own destructor has run: the base item still leaves
// its parent afterwards, which changes its scope, but `onChange` belongs to
// the part of it that is gone.
template <class Scope, class Item, class Signal>
ScopeTracker *followScope(Item *item, Signal signal, std::function<void()> onChange)
{
    auto *tracker = new ScopeTracker(item, &isScope<Scope>, item);
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<QQuickItem> guarded(item);
    auto rebind = [tracker, connection, signal, onChange, guarded] {
        QObject::disconnect(*connection);
        if (!aliveAs<Item>(guarded))
            return;
        if (Scope *scope = tracker->scopeAs<Scope>())
            *connection = QObject::connect(scope, signal, tracker, onChange);
        onChange();
    };
    QObject::connect(tracker, &ScopeTracker::scopeChanged, tracker, rebind);
    rebind();
    return tracker;
}

// For attached objects: the item an attached object was created for.
inline QQuickItem *attachee(QObject *object) { return qobject_cast<QQuickItem *>(object); }
