#pragma once
// What a kit item built in C++ tells assistive technology: Qt Quick's
// Accessible attached object of the item (the same object QML reaches as
// `Accessible`), so its role, name and states are set as QML would set them.
//
//   if (QObject *accessible = accessibleOf(row)) {
//       accessible->setProperty("role", QVariant::fromValue(QAccessible::Button));
//       accessible->setProperty("name", label);
//   }

#include <QRect>

class QAccessibleInterface;
class QObject;
class QQuickItem;

// The item's Accessible attached object, made on first use unless `create`
// is false; null before Qt Quick's types are registered. An item has one
// exactly when Qt Quick's accessibility tree holds it.
QObject *accessibleOf(QQuickItem *item, bool create = true);

// For an item that answers assistive technology with an interface of its
// own: its parent there, the nearest item above it that Qt Quick's tree
// holds and does not ignore, else its window; and its area on the screen
// (empty outside a window).
QAccessibleInterface *accessibleParentOf(const QQuickItem *item);
QRect accessibleRectOf(const QQuickItem *item);
