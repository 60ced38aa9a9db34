/*
 * Reaches Qt Quick's Accessible object through the meta-type system and derives an item's
 * accessible parent and screen area from the scene.
 */
#include "ui/item_accessible.h"

#include <QAccessible>
#include <QMetaType>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

QObject *accessibleOf(QQuickItem *item, bool create)
{
    // The attached type is private to Qt Quick, so it is looked up by its registered name.
    const QMetaObject *type = QMetaType::fromName("QQuickAccessibleAttached*").metaObject();
    return type ? qmlAttachedPropertiesObject(item, qmlAttachedPropertiesFunction(item, type), create) : nullptr;
}

QAccessibleInterface *accessibleParentOf(const QQuickItem *item)
{
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        // Looking without creating keeps this walk from adding ancestors to the accessibility
        // tree.
        const QObject *attached = accessibleOf(p, false);
        if (attached && !attached->property("ignored").toBool())
            return QAccessible::queryAccessibleInterface(p);
    }
    return item->window() ? QAccessible::queryAccessibleInterface(item->window()) : nullptr;
}

QRect accessibleRectOf(const QQuickItem *item)
{
    if (!item->window())
        return {};
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRect(item->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}
