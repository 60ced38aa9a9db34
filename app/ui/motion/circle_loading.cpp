/*
 * Builds a faint ring and a brightening tail as one mesh and turns it through a transform node, so
 * a frame of the spin only changes a matrix. The mesh is rebuilt when the side or colour differs
 * from the built one. An endless controller supplies the turn, and each value it reports schedules
 * a repaint. Scene, window and item visibility changes all end in syncSpin, which starts or stops
 * that controller.
 */
#include "ui/motion/circle_loading.h"

#include "ui/surfaces/sg_shapes.h"
#include "ui/theme/theme_scope.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGTransformNode>

#include <cmath>

CircleLoadingMetrics CircleLoadingMetrics::forSide(double side)
{
    CircleLoadingMetrics m;
    m.stroke = std::max(side / 12.0, 1.5);
    // The outer edge, radius + stroke / 2, lies at 5/12 of the side. Side 24 gives stroke 2 and
    // radius (20 - 2) / 2 = 9; below side 18 the 1.5 floor sets the stroke.
    m.radius = (side * 5.0 / 6.0 - m.stroke) / 2.0;
    return m;
}

CommonCircleLoading::CommonCircleLoading(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    _spin.setDuration(1000);
    connect(&_spin, &AnimationController::valueChanged, this, [this] {
        Q_EMIT progressChanged();
        update();
    });
    connect(this, &CommonCircleLoading::appearanceChanged, this, [this] {
        const double s = effectiveSide();
        setImplicitSize(s, s);
        update();
    });
    followScope<ThemeScope>(this, &ThemeScope::schemeChanged, [this] { Q_EMIT appearanceChanged(); });
    followScope<IconTheme>(this, &IconTheme::changed, [this] { Q_EMIT appearanceChanged(); });
}

void CommonCircleLoading::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // A window hidden in the tray draws nothing: the ring stands still.
        disconnect(_windowShown);
        // The link to the former window is already cut, so only the current window can start or
        // stop the spin.
        if (value.window)
            _windowShown = connect(value.window, &QWindow::visibleChanged, this,
                                   [this, window = value.window] { syncSpin(window); });
        syncSpin(value.window);
    } else if (change == ItemVisibleHasChanged) {
        syncSpin(window());
    }
}

void CommonCircleLoading::syncSpin(const QQuickWindow *window)
{
    // A null window, as when the item leaves its scene, counts as hidden. The isAnimating checks
    // keep a repeated notification from restarting a turn under way.
    const bool shown = window && window->isVisible() && isVisible();
    if (shown && !_spin.isAnimating())
        _spin.repeat();
    else if (!shown && _spin.isAnimating())
        _spin.stop();
}

void CommonCircleLoading::setSide(double side)
{
    if (side == _side)
        return;
    _side = side;
    Q_EMIT appearanceChanged();
}

void CommonCircleLoading::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    Q_EMIT appearanceChanged();
}

double CommonCircleLoading::effectiveSide() const
{
    if (_side >= 0)
        return _side;
    const double ambient = IconTheme::resolve(this).size;
    return ambient >= 0 ? ambient : 24.0;
}

QColor CommonCircleLoading::effectiveColor() const
{
    return _color.isValid() ? _color : QColor::fromRgba(ThemeScope::schemeOf(this).get(ColorRole::primary));
}

QSGNode *CommonCircleLoading::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const double side = effectiveSide();
    const CircleLoadingMetrics m = CircleLoadingMetrics::forSide(side);
    // Reached at side 1.8 or less, where 5/6 of the side no longer exceeds the stroke. Returning
    // null hands the old node back to this method to delete.
    if (m.radius <= 0) {
        delete old;
        _builtSide = -1;
        return nullptr;
    }
    auto *transform = static_cast<QSGTransformNode *>(old);
    if (!transform) {
        transform = new QSGTransformNode;
        transform->appendChildNode(SgShapes::newColoredNode());
        // No effective side is negative, so -1 forces the mesh to be built for the new, empty
        // node.
        _builtSide = -1;
    }
    const QPointF centre(side / 2, side / 2);
    const QColor color = effectiveColor();
    if (side != _builtSide || color != _builtColor) {
        auto withAlpha = [&](double a) {
            QColor c = color;
            c.setAlphaF(color.alphaF() * a);
            return c;
        };
        SgShapes::Mesh mesh;
        mesh.addArc(centre, m.radius, m.stroke, 0, 2 * M_PI, [&](double) { return withAlpha(0.12); });
        // The tail brightens along the sweep gradient: 0 -> 0.3 at 0.36 turn -> 1 at 0.72 turn.
        constexpr double tailSweep = 1.44 * M_PI;
        mesh.addArc(centre, m.radius, m.stroke, 0, tailSweep, [&](double t) {
            // With t as the share of the tail, t = 0.5 is turn 0.36 and alpha 0.3; t = 0.75 is
            // turn 0.54 and alpha 0.65.
            const double turn = t * 0.72;
            const double a = turn <= 0.36 ? turn / 0.36 * 0.3 : 0.3 + (turn - 0.36) / 0.36 * 0.7;
            return withAlpha(a);
        });
        mesh.addDisc(centre + QPointF(std::cos(tailSweep), std::sin(tailSweep)) * m.radius, m.stroke / 2, color);
        mesh.upload(static_cast<QSGGeometryNode *>(transform->firstChild()));
        _builtSide = side;
        _builtColor = color;
    }
    QMatrix4x4 matrix;
    const QPointF origin((width() - side) / 2, (height() - side) / 2);
    // The last translation applies first: the ring's centre goes to the origin, is turned there,
    // then lands in the middle of the item, even when the item is larger than the side.
    matrix.translate(float(origin.x() + centre.x()), float(origin.y() + centre.y()));
    matrix.rotate(float(360.0 * _spin.value()), 0, 0, 1);
    matrix.translate(float(-centre.x()), float(-centre.y()));
    transform->setMatrix(matrix);
    return transform;
}
