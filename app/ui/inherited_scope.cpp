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
    for (QQuickItem *p = _item; p; p = p->parentItem()) {
        _connections.append(connect(p, &QQuickItem::parentChanged, this, &ScopeTracker::refresh, Qt::UniqueConnection));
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
