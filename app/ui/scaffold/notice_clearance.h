#pragma once
// What an item asks of the status notices laid over it: to keep clear of
// its top part, down to `clearBelow` (in the item's own coordinates), while
// it is shown. The notice column then starts below the lowest such line
// when that lies lower than its usual place (a welcome title under the
// overlay's top offset stays readable).
//
//   Flickable { NoticeClearance.clearBelow: title.y + title.height - contentY }
//   NoticeClearance::lowestIn(manager)   // the line in the manager's coordinates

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
    double _clearBelow = 0;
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
    // `over` asks to keep clear; 0 when none asks.
    static double lowestIn(const QQuickItem *over);
    // Tells whenever a line moves or an item asking for one shows or hides.
    static NoticeClearance *notifier();

Q_SIGNALS:
    void changed();
};
