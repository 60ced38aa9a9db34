#pragma once
// The least of a route stack that the kit needs: a Navigator holds routes
// (items) stacked over each other, only the top one visible, and pops the
// top one with a result. The full navigation of the app's screens builds on
// this.
//
//   Navigator { id: nav; Page {} }           // the first child is the root route
//   nav.push(component.createObject())
//   safeNestedPop(item, result)               // from any item inside a route

#include "ui/inherited_scope.h"

#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class Navigator : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    // The top route's entering transition is still running.
    Q_PROPERTY(bool arriving READ arriving WRITE setArriving NOTIFY arrivingChanged)
public:
    explicit Navigator(QQuickItem *parent = nullptr) : QQuickItem(parent) {}

    int depth() const;
    // Makes `route` the top route (the navigator takes it over and fills itself with it).
    Q_INVOKABLE void push(QQuickItem *route);
    // Removes the top route unless it is the only one; false when nothing was popped.
    Q_INVOKABLE bool pop(const QVariant &result = {});
    bool canPop() const { return depth() > 1; }
    QQuickItem *top() const;
    bool arriving() const { return _arriving; }
    void setArriving(bool arriving);

    static Navigator *of(const QQuickItem *item) { return nearestScope<Navigator>(item); }

Q_SIGNALS:
    void depthChanged();
    void arrivingChanged();
    // `route` left the stack with `result`; it is deleted afterwards.
    void popped(QQuickItem *route, const QVariant &result);

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void restack();
    QList<QQuickItem *> _routes;
    bool _arriving = false;
};

// Whether a route that holds `item` is offstage (below the top of its
// navigator) or still arriving; false outside any navigator.
bool isRouteArriving(const QQuickItem *item);

// Pops the top route of the nearest navigator above `item` with `result`.
// Nothing happens (false) without a navigator or when its only route is
// left, so a nested page never pops the navigator's root away.
bool safeNestedPop(const QQuickItem *item, const QVariant &result = {});
