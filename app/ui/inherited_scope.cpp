#include "ui/inherited_scope.h"

ScopeTracker::ScopeTracker(QQuickItem *item, Matcher matches, QObject *parent)
    : QObject(parent ? parent : item), _item(item), _matches(std::move(matches))
{
    refresh();
}

void ScopeTracker::refresh()
{
    for (const auto &c : std::as_const(_connections))
        disconnect(c);
    _connections.clear();
    QQuickItem *found = nullptr;
    // One connection per item of the chain, all dropped above: no need to ask
    // for unique ones, whose check walks every connection the item's signal
    // has (each row of a list below it adds its own).
    for (QQuickItem *p = _item; p; p = scopeParentOf(p)) {
        _connections.append(connect(p, &QQuickItem::parentChanged, this, &ScopeTracker::refresh));
        if (auto *later = p->parentItem() ? nullptr : dynamic_cast<PlacedLater *>(p))
            _connections.append(later->onDestinationChanged(this, [this] { refresh(); }));
        if (p != _item && !found && _matches(p)) {
            found = p;
            break;
        }
    }
    if (found != _scope) {
        _scope = found;
        Q_EMIT scopeChanged();
    }
}
