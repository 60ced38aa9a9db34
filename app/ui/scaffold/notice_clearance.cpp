/*
 * Registers every attached object in one list and answers on request with the lowest line among
 * their items. No result is cached: a change of visibility, window, route or line fires the shared
 * notifier, and a listener is expected to call lowestIn() again. The destructor leaves the list
 * before it signals, so that new query no longer meets the dying object.
 */
#include "ui/scaffold/notice_clearance.h"

#include "ui/navigation/navigator.h"

#include <QList>
#include <QPointer>

#include <algorithm>

namespace {

QList<QPointer<NoticeClearanceAttached>> &askingItems()
{
    static QList<QPointer<NoticeClearanceAttached>> items;
    return items;
}

} // namespace

NoticeClearanceAttached::NoticeClearanceAttached(QObject *attachee) : QObject(attachee)
{
    askingItems().append(this);
    if (auto *item = qobject_cast<QQuickItem *>(attachee)) {
        // Shown, hidden or moved into another window: the line comes or goes.
        connect(item, &QQuickItem::visibleChanged, NoticeClearance::notifier(), &NoticeClearance::changed);
        connect(item, &QQuickItem::windowChanged, NoticeClearance::notifier(), &NoticeClearance::changed);
        connect(item, &QQuickItem::windowChanged, this, &NoticeClearanceAttached::watchRoute);
    }
}

void NoticeClearanceAttached::watchRoute()
{
    // The item may now sit on another route, or on none, so the earlier route's connection is cut
    // before the lookup.
    disconnect(_routeMoves);
    if (Route *route = Route::of(qobject_cast<QQuickItem *>(parent())))
        _routeMoves = connect(route, &Route::valueChanged, NoticeClearance::notifier(), &NoticeClearance::changed);
}

NoticeClearanceAttached::~NoticeClearanceAttached()
{
    askingItems().removeAll(this);
    Q_EMIT NoticeClearance::notifier()->changed();
}

void NoticeClearanceAttached::setClearBelow(double clearBelow)
{
    if (_clearBelow == clearBelow)
        return;
    _clearBelow = clearBelow;
    Q_EMIT clearBelowChanged();
    Q_EMIT NoticeClearance::notifier()->changed();
}

double NoticeClearance::lowestIn(const QQuickItem *over, double noticesBottom)
{
    double lowest = 0;
    if (!over)
        return lowest;
    for (const QPointer<NoticeClearanceAttached> &asking : std::as_const(askingItems())) {
        // Read while its item is being destroyed, the attached object no
        // longer has a QQuickItem parent.
        auto *item = asking ? qobject_cast<QQuickItem *>(asking->parent()) : nullptr;
        // Only descendants in the same window count, which keeps the mappings below meaningful;
        // `over` is not its own descendant.
        if (!item || !item->isVisible() || item->window() != over->window() || !over->isAncestorOf(item))
            continue;
        if (const Route *route = Route::of(item); route && route->isPopped())
            continue;
        // Notices that end above the item leave it clear where they are.
        if (item->mapToItem(over, QPointF(0, 0)).y() >= noticesBottom)
            continue;
        // An item at 40 with clearBelow 60 gives 100. A line above the top of `over` maps to a
        // negative value and leaves the result at 0.
        lowest = std::max(lowest, item->mapToItem(over, QPointF(0, asking->clearBelow())).y());
    }
    return lowest;
}

NoticeClearance *NoticeClearance::notifier()
{
    // A heap object is not destroyed with the statics at exit, so attached objects that die late
    // can still emit through it.
    static NoticeClearance *instance = new NoticeClearance;
    return instance;
}
