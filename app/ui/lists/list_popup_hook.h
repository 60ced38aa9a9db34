#pragma once
// The one door from list rows to the kit's popup menu: the options row's
// value picker and the context menu region open their menus through
// `openListPopupMenu`, which shows them as the kit's popup menu.

#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QJSValue>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// One row of a list's menu.
struct ListMenuItem {
    QString label;   // plain text (profile, proxy and rule names)
    QString glyph;   // none: empty
    bool destructive = false;
    bool selected = false;
    std::function<void()> action;
};

struct ListPopupRequest {
    enum class Placement { belowPoint, overAnchorEnd };
    QQuickItem *context = nullptr;          // where the menu is opened from
    QRectF anchor;                          // in the navigator's coordinates
    std::optional<QRectF> avoid;            // keep clear of it (navigator coordinates)
    Placement placement = Placement::belowPoint;
    bool elevated = false;                  // inside an elevated surface
    QList<ListMenuItem> items;
    std::function<void()> onClosed;         // the menu route completed
};

// Opens the menu; gives its route on the navigator, or null when none opened.
QQuickItem *openListPopupMenu(const ListPopupRequest &request);

// Tests stand in for the popup menu here (null: the door above).
void setListPopupMenuOpener(std::function<QQuickItem *(const ListPopupRequest &)> opener);

// Reads a QML array of menu rows: {label, glyph, destructive, selected, action}.
QList<ListMenuItem> listMenuItemsFrom(const QJSValue &items);

// The same for QML rows.
class ListPopups : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The options picker over the end of `anchor`: one row per label, the
    // `selected` one marked; choosing row i calls `onChosen(i)`. Gives
    // whether a menu opened.
    Q_INVOKABLE bool openOptions(QQuickItem *anchor, const QStringList &labels, int selected, const QJSValue &onChosen);
    // Where dialogs of rows open: in the app's root navigator (its top
    // route), else in the navigator nearest to `item`.
    Q_INVOKABLE QQuickItem *dialogContext(QQuickItem *item) const;
    static ListPopups *create(QQmlEngine *, QJSEngine *) { return new ListPopups; }
};
