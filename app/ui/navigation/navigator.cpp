#include "ui/navigation/navigator.h"

int Navigator::depth() const { return int(_routes.size()); }

QQuickItem *Navigator::top() const { return _routes.isEmpty() ? nullptr : _routes.last(); }

void Navigator::setArriving(bool arriving)
{
    if (arriving == _arriving)
        return;
    _arriving = arriving;
    Q_EMIT arrivingChanged();
}

bool isRouteArriving(const QQuickItem *item)
{
    const QQuickItem *child = item;
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; child = p, p = p->parentItem()) {
        auto *navigator = qobject_cast<Navigator *>(p);
        if (!navigator)
            continue;
        // `child` is the route of this navigator that holds the item.
        if (child != navigator->top() || navigator->arriving())
            return true;
    }
    return false;
}

void Navigator::push(QQuickItem *route)
{
    if (!route || _routes.contains(route))
        return;
    route->setParent(this);
    route->setParentItem(this); // itemChange appends it
}

bool Navigator::pop(const QVariant &result)
{
    if (!canPop())
        return false;
    QQuickItem *route = _routes.takeLast();
    route->setParentItem(nullptr);
    restack();
    Q_EMIT depthChanged();
    Q_EMIT popped(route, result);
    route->deleteLater();
    return true;
}

void Navigator::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange && data.item && !_routes.contains(data.item)) {
        _routes.append(data.item);
        restack();
        Q_EMIT depthChanged();
    } else if (change == ItemChildRemovedChange && data.item && _routes.removeOne(data.item)) {
        restack();
        Q_EMIT depthChanged();
    }
}

void Navigator::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    restack();
}

void Navigator::restack()
{
    for (int i = 0; i < _routes.size(); ++i) {
        QQuickItem *route = _routes[i];
        route->setPosition({0, 0});
        route->setSize(size());
        route->setVisible(i == _routes.size() - 1);
    }
}

bool safeNestedPop(const QQuickItem *item, const QVariant &result)
{
    Navigator *navigator = Navigator::of(item);
    return navigator && navigator->pop(result);
}
