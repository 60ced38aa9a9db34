#pragma once
// Surface: a continuous-corner (rounded superellipse) background filled
// with the colour of a surface level of the current theme, or an explicit
// colour. Drawn as nine stretched pieces of a rounded square painted once
// per radius (a small surface as one quad of a painting of its own size),
// with the material that icons use, so any number of surfaces and the icons
// on them batch into few draw calls. With a `colorDuration` a change of its
// colour once it is shown (a new theme, level or colour) fades from the
// colour drawn to the new one over that time, unless motion is reduced.
//
//   Surface { level: SurfaceLevel.Card; radius: 16 }
//   Surface { level: SurfaceLevel.Page; colorDuration: 200 }   // a sheet's panel

#include "ui/inherited_scope.h"
#include "ui/theme/surface_level.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class AnimationController;

class Surface : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // 0 page, 1 card, 2 block, 3 inset; -1: one step above the enclosing SurfaceScope.
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY appearanceChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY appearanceChanged)
    // Overrides the level's colour when valid.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor effectiveColor READ effectiveColor NOTIFY appearanceChanged)
    // How long a change of the colour fades, in ms; 0: at once.
    Q_PROPERTY(int colorDuration READ colorDuration WRITE setColorDuration NOTIFY colorDurationChanged)
public:
    explicit Surface(QQuickItem *parent = nullptr);
    ~Surface() override;

    int level() const { return _level; }
    void setLevel(int level);
    double radius() const { return _radius; }
    void setRadius(double radius);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    QColor effectiveColor() const;
    int colorDuration() const { return _colorDuration; }
    void setColorDuration(int ms);
    // The colour drawn now: the effective colour, or one on the way to it.
    QColor drawnColor() const;
    bool colorFading() const;
    // Number of colour fades started (for tests and diagnostics).
    int colorFades() const { return _colorFades; }

Q_SIGNALS:
    void appearanceChanged();
    void colorDurationChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void followColor();

    int _level = 0;
    int _colorDuration = 0;
    // The fade: from the colour drawn when it started to the effective colour.
    QColor _fadeFrom;
    QColor _fadeTo;
    QColor _lastDrawn;
    AnimationController *_fade = nullptr;
    int _colorFades = 0;
    double _radius = 0;
    QColor _color;
    bool _shown = false;             // drawn from a painting at least once
    bool _resizedWhileShown = false; // changed size after that
};
