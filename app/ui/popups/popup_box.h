#pragma once
// Opening popups from the items that anchor them.
//
// CommonPopupBox wraps an anchor (an option row's value button, the bar's
// overflow button) and opens its popup when the anchor is pressed: the
// press is claimed at once (after 100 ms inside a scrollable, so an early
// drag still scrolls), the popup grows out of a snapshot of the anchor
// (taken without glass) while the anchor is hidden, and the press is
// carried into the popup: sliding onto a menu row and releasing picks it.
// The anchor shows again once the popup has shrunk back. Keyboard and
// accessibility activation of the anchor's own button call `open()`.
//
//   CommonPopupBox { id: box; items: [{ label: "Rename", onPressed: rename }]
//       KitButton { kind: KitButton.Icon; onClicked: box.open() } }
//
// The entry points other code calls to show a menu (QML through the
// PopupMenus singleton, C++ through the free functions):
//
//   PopupMenus.showMenu(anchorItem, items)           // grows out of the item
//   PopupMenus.showMenuAt(item, scenePoint, items)    // a context menu at a point
//   showPopupMenu(anchor, {CommonPopupMenuItem{...}});
//   showPopupMenuAt(context, scenePoint, items, avoidSceneRect);
//
// Items from QML are objects {label, icon, onPressed, isDestructive,
// checked, items}; labels are always drawn as plain text.

#include "ui/popups/popup_menu_model.h"
#include "ui/popups/popup_placement.h"
#include "ui/popups/popup_route.h"

#include <QElapsedTimer>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class Navigator;
class PopupAnchorPress;

class CommonPopupBox : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The menu's items (objects {label, icon, onPressed, isDestructive, checked, items}).
    Q_PROPERTY(QJSValue items READ itemsValue WRITE setItemsValue NOTIFY itemsChanged)
    // 0: over the anchor's end edge; 1: below the anchor's bottom-left point.
    Q_PROPERTY(int placement READ placementIndex WRITE setPlacementIndex NOTIFY placementChanged)
    // The anchor is hidden while its snapshot stands in for it.
    Q_PROPERTY(bool hidden READ hidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool popupOpen READ popupOpen NOTIFY routeChanged)
    Q_PROPERTY(CommonPopupRoute *route READ route NOTIFY routeChanged)
public:
    using PopupBuilder = std::function<QQuickItem *(QQuickItem *host)>;

    explicit CommonPopupBox(QQuickItem *parent = nullptr);
    ~CommonPopupBox() override;

    QJSValue itemsValue() const { return _itemsValue; }
    void setItemsValue(const QJSValue &items);
    // C++: the menu's items, or any popup content.
    void setMenuItems(std::vector<CommonPopupMenuItem> items);
    void setPopupBuilder(PopupBuilder builder);
    int placementIndex() const { return int(_placement); }
    void setPlacementIndex(int placement);
    void setPlacement(PopupPlacement placement) { setPlacementIndex(int(placement)); }

    bool hidden() const { return _hidden; }
    bool popupOpen() const { return _route != nullptr; }
    CommonPopupRoute *route() const;

    // Opens the popup (nothing while one is open or closing).
    Q_INVOKABLE void open();
    // The box's rectangle in its navigator's coordinates, none while it is
    // not laid out.
    std::optional<QRectF> sourceRect() const;
    // The colour the morph starts from.
    QColor sourceColor() const;
    // Whether the anchor's own button is live.
    bool targetEnabled() const;

Q_SIGNALS:
    void itemsChanged();
    void placementChanged();
    void hiddenChanged();
    void routeChanged();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void touchEvent(QTouchEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    bool canOpen() const;
    bool handlePointer(QEvent *event);
    void claimed();
    void setHidden(bool hidden);
    void captureSource();
    void carryOn(bool on);
    void updateDelay();

    QJSValue _itemsValue;
    std::vector<CommonPopupMenuItem> _items;
    PopupBuilder _builder;
    PopupPlacement _placement = PopupPlacement::overAnchorEnd;
    bool _hidden = false;
    QPointer<CommonPopupRoute> _route;
    QPointer<Navigator> _navigator;
    std::unique_ptr<PopupAnchorPress> _press;
    QTimer _delay;
    double _downMs = 0;
    std::optional<int> _pointer;
    QPointer<QQuickWindow> _filteredWindow;
};

// Shows a menu of `items` growing out of `anchor` (over its end edge); a
// CommonPopupBox around the anchor opens it itself. Null, logged, when the
// anchor has no navigator.
CommonPopupRoute *showPopupMenu(QQuickItem *anchor, std::vector<CommonPopupMenuItem> items);
// Shows a menu of `items` below the scene point `scenePosition` (above it
// when there is no room), keeping clear of `avoid` (scene coordinates)
// when given. Null, logged, when `context` has no navigator.
CommonPopupRoute *showPopupMenuAt(QQuickItem *context, QPointF scenePosition, std::vector<CommonPopupMenuItem> items,
                                  std::optional<QRectF> avoid = std::nullopt);

class PopupMenus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    Q_INVOKABLE CommonPopupRoute *showMenu(QQuickItem *anchor, const QJSValue &items);
    // `avoid`: a scene rectangle to keep clear of (empty: none).
    Q_INVOKABLE CommonPopupRoute *showMenuAt(QQuickItem *context, QPointF scenePosition, const QJSValue &items,
                                             QRectF avoid = {});
    static PopupMenus *create(QQmlEngine *, QJSEngine *) { return new PopupMenus; }
};

// Menu items from QML objects; labels as plain strings.
std::vector<CommonPopupMenuItem> popupMenuItemsFrom(const QJSValue &items);
