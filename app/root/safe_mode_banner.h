#pragma once
// The look of the safe-mode corner banner for QML: its text style ("SAFE
// MODE" in white, 10.2 logical pixels, weight 900, line height 1.0), the
// ribbon's colour and its place across the top end corner.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class SafeModeBannerStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QFont font READ font CONSTANT)
    Q_PROPERTY(QColor textColor READ textColor CONSTANT)
    Q_PROPERTY(QColor ribbonColor READ ribbonColor CONSTANT)
    Q_PROPERTY(QColor shadowColor READ shadowColor CONSTANT)
    // The ribbon: a band this long and high, turned 45 degrees, whose centre
    // lies `centreInset` in from both edges of the corner.
    Q_PROPERTY(double ribbonLength READ ribbonLength CONSTANT)
    Q_PROPERTY(double ribbonHeight READ ribbonHeight CONSTANT)
    Q_PROPERTY(double centreInset READ centreInset CONSTANT)
public:
    using QObject::QObject;
    static SafeModeBannerStyle *create(QQmlEngine *, QJSEngine *) { return new SafeModeBannerStyle(); }

    QFont font() const;
    QColor textColor() const { return QColor(0xFF, 0xFF, 0xFF); }
    QColor ribbonColor() const { return QColor::fromRgba(0xA0B71C1C); }
    QColor shadowColor() const { return QColor::fromRgba(0x7F000000); }
    double ribbonLength() const { return 80; }
    double ribbonHeight() const { return 12; }
    // The band's centre line lies 40 from the corner along its diagonal,
    // 6 in from its inner edge: (40 - 6) / sqrt(2) in each direction.
    double centreInset() const { return 34 / 1.4142135623730951; }
};
