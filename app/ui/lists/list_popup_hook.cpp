/*
 * Turns list menu requests into popup menus on the navigator above the requesting item. C++
 * callers fill a ListPopupRequest themselves, while openOptions builds one from a list of labels
 * and listMenuItemsFrom converts a QML array into the same items. openListPopupMenu hands the
 * request to an installed opener if there is one; otherwise it copies the rows into the kit's menu
 * items and shows them by placement.
 */
#include "ui/lists/list_popup_hook.h"

#include "common/print.h"
#include "ui/navigation/navigator.h"
#include "ui/popups/popup_box.h"
#include "ui/popups/popup_route.h"
#include "ui/theme/elevated_surface_theme.h"

#include <QJSValue>

namespace {
// Returned by reference so that setListPopupMenuOpener can assign through it; an empty function
// means no opener is installed.
std::function<QQuickItem *(const ListPopupRequest &)> &listPopupOpener()
{
    static std::function<QQuickItem *(const ListPopupRequest &)> opener;
    return opener;
}
} // namespace

QQuickItem *openListPopupMenu(const ListPopupRequest &request)
{
    // An installed opener gets the whole request and takes over completely: no navigator is looked
    // up and onClosed is not connected here.
    if (listPopupOpener())
        return listPopupOpener()(request);
    Navigator *navigator = request.context ? Navigator::of(request.context) : nullptr;
    if (!navigator) {
        CommonPrint::log(QStringLiteral("List menu of %1 rows: no navigator to open it in").arg(request.items.size()));
        return nullptr;
    }
    std::vector<CommonPopupMenuItem> items;
    items.reserve(size_t(request.items.size()));
    for (const ListMenuItem &row : request.items) {
        CommonPopupMenuItem item;
        item.label = row.label;
        item.icon = row.glyph;
        item.onPressed = row.action;
        item.isDestructive = row.destructive;
        if (row.selected)
            item.checked = true;
        items.push_back(std::move(item));
    }
    CommonPopupRoute *route = nullptr;
    // This placement passes only the context item; the anchor and avoid rectangles are read in the
    // other branch alone.
    if (request.placement == ListPopupRequest::Placement::overAnchorEnd) {
        route = showPopupMenu(request.context, std::move(items));
    } else {
        std::optional<QRectF> avoid;
        // Only the corner is mapped to the scene and the size is kept, which holds while the
        // navigator is neither scaled nor rotated there.
        if (request.avoid)
            avoid = QRectF(navigator->mapToScene(request.avoid->topLeft()), request.avoid->size());
        route = showPopupMenuAt(request.context, navigator->mapToScene(request.anchor.topLeft()), std::move(items), avoid);
    }
    if (route && request.onClosed) {
        // Copied because the route outlives this call and the request is only borrowed. A route
        // can end by completing or by being dropped, so both signals are connected.
        const std::function<void()> closed = request.onClosed;
        QObject::connect(route, &Route::completed, route, [closed](const QVariant &) { closed(); });
        QObject::connect(route, &Route::dropped, route, [closed] { closed(); });
    }
    return route;
}

void setListPopupMenuOpener(std::function<QQuickItem *(const ListPopupRequest &)> opener)
{
    listPopupOpener() = std::move(opener);
}

QList<ListMenuItem> listMenuItemsFrom(const QJSValue &items)
{
    QList<ListMenuItem> result;
    // Anything but an array, undefined included, gives an empty list.
    if (!items.isArray())
        return result;
    const int n = items.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < n; ++i) {
        const QJSValue row = items.property(quint32(i));
        ListMenuItem item;
        item.label = row.property(QStringLiteral("label")).toString();
        // An undefined property would convert to the text "undefined", so only a real string is
        // taken and the glyph otherwise stays empty.
        if (row.property(QStringLiteral("glyph")).isString())
            item.glyph = row.property(QStringLiteral("glyph")).toString();
        item.destructive = row.property(QStringLiteral("destructive")).toBool();
        item.selected = row.property(QStringLiteral("selected")).toBool();
        QJSValue function = row.property(QStringLiteral("action"));
        // The lambda holds its own copy of the function value, so the action can run after the QML
        // array is gone.
        if (function.isCallable())
            item.action = [function]() mutable { function.call(); };
        result.append(item);
    }
    return result;
}

// The navigator is needed even with an opener installed, because the anchor rectangle is expressed
// in its coordinates.
bool ListPopups::openOptions(QQuickItem *anchor, const QStringList &labels, int selected, const QJSValue &onChosen)
{
    Navigator *navigator = anchor ? Navigator::of(anchor) : nullptr;
    if (!navigator)
        return false;
    ListPopupRequest request;
    request.context = anchor;
    request.anchor = anchor->mapRectToItem(navigator, QRectF(0, 0, anchor->width(), anchor->height()));
    request.placement = ListPopupRequest::Placement::overAnchorEnd;
    request.elevated = ElevatedSurfaceTheme::isIn(anchor);
    for (int i = 0; i < labels.size(); ++i) {
        ListMenuItem item;
        item.label = labels[i];
        // A `selected` outside the labels, such as -1, marks no row.
        item.selected = i == selected;
        QJSValue callback = onChosen;
        item.action = [callback, i]() mutable {
            if (callback.isCallable())
                callback.call({QJSValue(i)});
        };
        request.items.append(item);
    }
    return openListPopupMenu(request) != nullptr;
}

QQuickItem *ListPopups::dialogContext(QQuickItem *item) const
{
    // An item inside the root navigator: the dialog functions look for the
    // navigator above the item they are given.
    if (Navigator *root = Navigator::root(); root && root->top())
        return root->top();
    return item;
}
