/*
 * Builds a QML list property whose operations are forwarded to the "data" list of an inner item,
 * so objects declared in the owner end up in that item.
 */
#include "ui/surfaces/inner_content.h"

#include <QQmlListReference>
#include <QQuickItem>

namespace {

QQmlListReference dataOf(QQmlListProperty<QObject> *list)
{
    // The list's data pointer holds the inner item given to innerContent below, which makes this
    // cast valid.
    return QQmlListReference(static_cast<QQuickItem *>(list->data), "data");
}

void append(QQmlListProperty<QObject> *list, QObject *object) { dataOf(list).append(object); }
qsizetype count(QQmlListProperty<QObject> *list) { return dataOf(list).count(); }
QObject *at(QQmlListProperty<QObject> *list, qsizetype index) { return dataOf(list).at(index); }
void clear(QQmlListProperty<QObject> *list) { dataOf(list).clear(); }

} // namespace

QQmlListProperty<QObject> innerContent(QObject *owner, QQuickItem *inner)
{
    return QQmlListProperty<QObject>(owner, inner, &append, &count, &at, &clear);
}
