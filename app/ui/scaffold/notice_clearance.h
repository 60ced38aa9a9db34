#pragma once
// What an item asks of the status notices laid over it: to keep clear of
// its top part, from its top down to `clearBelow` (in the item's own
// coordinates), while it is shown. When the notices at their usual place
// would reach down to such an item, the notice column starts below its line
// instead (a welcome title under the overlay's top offset, or the card of
// an open dialog, stays readable). An item on a route that is leaving asks
// nothing any more.
//
//   Flickable { NoticeClearance.clearBelow: title.y + title.height - contentY }
//   ElasticPress { NoticeClearance.clearBelow: height }   // a dialog's card
//   NoticeClearance::lowestIn(manager, noticesBottom)   // the line in the manager's coordinates

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class NoticeClearanceAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double clearBelow READ clearBelow WRITE setClearBelow NOTIFY clearBelowChanged)
public:
    explicit NoticeClearanceAttached(QObject *attachee);
    ~NoticeClearanceAttached() override;

    double clearBelow() const { return _clearBelow; }
    void setClearBelow(double clearBelow);

Q_SIGNALS:
    void clearBelowChanged();

private:
    // Follows the route the item is shown on: it moves while the route's
    // transition plays, and asks nothing once the route leaves.
    void watchRoute();

    double _clearBelow = 0;
    QMetaObject::Connection _routeMoves;
};

class NoticeClearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Set as the attached NoticeClearance.")
    QML_ATTACHED(NoticeClearanceAttached)
public:
    static NoticeClearanceAttached *qmlAttachedProperties(QObject *object)
    {
        return new NoticeClearanceAttached(object);
    }
    // The lowest line, in `over`'s coordinates, that a shown item inside
    // `over` asks to keep clear, among the items whose top lies above
    // `noticesBottom` (the bottom of the notices at their usual place, in
    // `over`'s coordinates); 0 when none asks.
    static double lowestIn(const QQuickItem *over, double noticesBottom);
    // Tells whenever a line moves or an item asking for one shows or hides.
    static NoticeClearance *notifier();

Q_SIGNALS:
    void changed();
};
