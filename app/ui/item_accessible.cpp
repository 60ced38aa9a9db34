#include "ui/item_accessible.h"

#include <QMetaType>
#include <QQuickItem>
#include <QtQml/qqml.h>

QObject *accessibleOf(QQuickItem *item, bool create)
{
    const QMetaObject *type = QMetaType::fromName("QQuickAccessibleAttached*").metaObject();
    return type ? qmlAttachedPropertiesObject(item, qmlAttachedPropertiesFunction(item, type), create) : nullptr;
}
