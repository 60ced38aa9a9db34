#pragma once
// CommonCircleLoading: the kit's loading indicator, a comet circling a faint
// ring once a second while it is shown (a hidden ring, or one in a hidden
// window, asks for no frames).
// Side: given, else the ambient icon size, else 24; colour: given, else the
// theme's primary.

#include "ui/motion/animation_controller.h"
#include "ui/inherited_scope.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

struct CircleLoadingMetrics {
    double stroke = 0;  // max(side / 12, 1.5)
    double radius = 0;  // (side * 5/6 - stroke) / 2; nothing is drawn at 0 or below
    static CircleLoadingMetrics forSide(double side);
};

class CommonCircleLoading : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double side READ side WRITE setSide NOTIFY appearanceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
public:
    explicit CommonCircleLoading(QQuickItem *parent = nullptr);

    double side() const { return _side; }
    void setSide(double side);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    double effectiveSide() const;
    QColor effectiveColor() const;
    // Rotation progress of the current turn, 0..1.
    double progress() const { return _spin.value(); }

Q_SIGNALS:
    void appearanceChanged();
    void progressChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    // Turns while the ring is visible in a shown window, stands still otherwise.
    void syncSpin(const QQuickWindow *window);

    double _side = -1;
    QColor _color;
    AnimationController _spin;
    QMetaObject::Connection _windowShown;
    double _builtSide = -1;
    QColor _builtColor;
};
