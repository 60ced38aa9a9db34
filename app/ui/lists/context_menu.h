#pragma once
// ContextMenuRegion gives a component (typically a list row) a context
// menu of its `items`: it opens on a secondary click (at the pointer), on a
// long press by touch or stylus (at the finger, kept clear of the region,
// after the platform's long-press feedback), and on the context-menu key or
// Shift+F10 while the focus is inside the region (at its bottom-left corner,
// kept clear of it). The region is inert without items and while its list
// is in sort mode, and closes its own menu when it becomes inert or goes
// away.
//
//   ContextMenuRegion { items: [{label: "Delete", destructive: true, action: () => remove(id)}]
//       DecorationListItem { ... } }

#include "ui/lists/list_popup_hook.h"

#include <QBasicTimer>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class ScopeTracker;

class ContextMenuRegion : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJSValue items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    Q_PROPERTY(bool menuShowing READ menuShowing NOTIFY menuChanged)
public:
    explicit ContextMenuRegion(QQuickItem *parent = nullptr);
    ~ContextMenuRegion() override;

    QJSValue items() const { return _items; }
    void setItems(const QJSValue &items);
    // Items present and the list not sorting.
    bool isActive() const;
    bool menuShowing() const { return bool(_route); }
    QQuickItem *route() const { return _route; }
    int itemCount() const { return int(_menuItems.size()); }

    // Opens at a scene position; `keepClear` keeps the menu off the region.
    void open(QPointF scenePos, bool keepClear);
    void openAtRow();
    // Forgets the menu now and pops it after the next frame, when it is then
    // still its navigator's top route.
    void closeMenu();

Q_SIGNALS:
    void itemsChanged();
    void activeChanged();
    void menuChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool isMenuKey(const QKeyEvent &event) const;
    void closeUnlessActive();
    void watchPress(QEvent *event);
    QJSValue _items;
    QList<ListMenuItem> _menuItems;
    QPointer<QQuickItem> _route;
    ScopeTracker *_sortable = nullptr;
    bool _lastActive = false;
    // Long press by touch.
    QBasicTimer _longPress;
    int _touchId = -1;
    QPointF _pressAt;
    bool _secondaryDown = false;
};
