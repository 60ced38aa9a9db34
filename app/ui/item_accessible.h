#pragma once
// What a kit item built in C++ tells assistive technology: Qt Quick's
// Accessible attached object of the item (the same object QML reaches as
// `Accessible`), so its role, name and states are set as QML would set them.
//
//   if (QObject *accessible = accessibleOf(row)) {
//       accessible->setProperty("role", QVariant::fromValue(QAccessible::Button));
//       accessible->setProperty("name", label);
//   }

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>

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

// A kit item that assistive technology reads as one button with a press
// action and no children, in its place in Qt Quick's tree and on the screen.
// A subclass gives its texts, states and actions.
class ItemButtonAccessible : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit ItemButtonAccessible(QQuickItem *item) : QAccessibleObject(item) {}

    QQuickItem *quickItem() const { return static_cast<QQuickItem *>(object()); }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QWindow *window() const override { return quickItem()->window(); }
    QAccessibleInterface *parent() const override { return accessibleParentOf(quickItem()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QRect rect() const override { return accessibleRectOf(quickItem()); }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};
