#pragma once
// Surface: a continuous-corner (rounded superellipse) background filled
// with the colour of a surface level of the current theme, or an explicit
// colour. Drawn as nine stretched pieces of a rounded square painted once
// per radius (a small surface as one quad of a painting of its own size),
// with the material that icons use, so any number of surfaces and the icons
// on them batch into few draw calls.
//
//   Surface { level: SurfaceLevel.Card; radius: 16 }

#include "ui/inherited_scope.h"
#include "ui/theme/surface_level.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class Surface : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // 0 page, 1 card, 2 block, 3 inset; -1: one step above the enclosing SurfaceScope.
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY appearanceChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY appearanceChanged)
    // Overrides the level's colour when valid.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor effectiveColor READ effectiveColor NOTIFY appearanceChanged)
public:
    explicit Surface(QQuickItem *parent = nullptr);

    int level() const { return _level; }
    void setLevel(int level);
    double radius() const { return _radius; }
    void setRadius(double radius);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    QColor effectiveColor() const;

Q_SIGNALS:
    void appearanceChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    int _level = 0;
    double _radius = 0;
    QColor _color;
    bool _shown = false;             // drawn from a painting at least once
    bool _resizedWhileShown = false; // changed size after that
};
