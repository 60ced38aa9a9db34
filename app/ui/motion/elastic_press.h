#pragma once
// Elastic press feedback: the pressed surface swells toward a larger size,
// stretches toward a dragging pointer with a rubber-band limit and springs
// back on release. ElasticPress watches the pointer events of its area (and
// of its children, without taking them) and transforms its children.
//
//   ElasticPress { width: 120; height: 40; Surface { anchors.fill: parent; radius: 20 } }
//
// Popup menus drive it from outside with press()/drag()/release().

#include "ui/motion/animation_controller.h"

#include <QMatrix4x4>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

// One spring-animated value that keeps its velocity when retargeted.
class SpringValue : public QObject {
    Q_OBJECT
public:
    explicit SpringValue(QObject *parent = nullptr);
    double value() const { return _value; }
    double target() const { return _target; }
    double velocity() const;
    bool isAnimating() const { return _ticker.isActive(); }
    void springTo(const SpringDescription &description, double target);

Q_SIGNALS:
    void changed();

private:
    void tick(double elapsed);
    double _value = 0, _target = 0;
    std::unique_ptr<SpringSimulation> _simulation;
    double _elapsed = 0, _simulationStart = 0;
    Ticker _ticker;
};

namespace ElasticSprings {
SpringDescription press();  // mass 1, stiffness 311, damping ratio 0.593
SpringDescription track();  // 120 ms, no bounce (critically damped)
// limit * (1 - 1 / (|d| * 0.55 / limit + 1)) * sign(d)
double rubberBand(double d, double limit);
// Scale about the centre of `surface` by the lift and the pull, then move by the pull.
QMatrix4x4 pressMatrix(const QRectF &surface, double lift, QPointF pull, double swell);
} // namespace ElasticSprings

class ElasticPressTransform;

class ElasticPress : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pressEnabled READ pressEnabled WRITE setPressEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool pullBeyondEdges READ pullBeyondEdges WRITE setPullBeyondEdges NOTIFY settingsChanged)
    Q_PROPERTY(double swell READ swell WRITE setSwell NOTIFY settingsChanged)
    // Below 0: the surface's shortest side x 0.21875.
    Q_PROPERTY(double maxPull READ maxPull WRITE setMaxPull NOTIFY settingsChanged)
    // The visible surface inside the item; an empty rectangle means the whole item.
    Q_PROPERTY(QRectF surfaceRect READ surfaceRect WRITE setSurfaceRect NOTIFY settingsChanged)
    Q_PROPERTY(double lift READ lift NOTIFY motionChanged)
    Q_PROPERTY(QPointF pull READ pull NOTIFY motionChanged)
    Q_PROPERTY(QMatrix4x4 pressMatrix READ pressMatrix NOTIFY motionChanged)
public:
    explicit ElasticPress(QQuickItem *parent = nullptr);
    ~ElasticPress() override;

    bool pressEnabled() const { return _enabled; }
    void setPressEnabled(bool enabled);
    bool pullBeyondEdges() const { return _pullBeyondEdges; }
    void setPullBeyondEdges(bool beyond);
    double swell() const { return _swell; }
    void setSwell(double swell);
    double maxPull() const { return _maxPull; }
    void setMaxPull(double maxPull);
    QRectF surfaceRect() const { return _surfaceRect; }
    void setSurfaceRect(const QRectF &rect);

    double lift() const { return _lift.value(); }
    QPointF pull() const { return {_pullX.value(), _pullY.value()}; }
    QMatrix4x4 pressMatrix() const;
    QRectF effectiveSurface() const;
    double pullLimit() const;

    // Scene positions, for popup menus moving the press between rows.
    Q_INVOKABLE void press(QPointF scenePosition);
    Q_INVOKABLE void drag(QPointF scenePosition);
    Q_INVOKABLE void release();

    // The nearest enclosing press (for menus), or nullptr.
    static ElasticPress *maybeOf(const QQuickItem *item);

    // Where `item` is actually drawn, in its own (unpressed) coordinates,
    // after the press transforms of every enclosing press; its plain
    // rectangle when no laid-out press encloses it. Popup menus use it to
    // find the row under a finger.
    static QRectF paintBoundsOf(const QQuickItem *item);

Q_SIGNALS:
    void settingsChanged();
    void motionChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void swellAt(QPointF local);
    void pullToward(QPointF local);
    void settle();
    bool handlePointer(QEvent *event);

    bool _enabled = true;
    bool _pullBeyondEdges = false;
    double _swell = 16;
    double _maxPull = -1;
    QRectF _surfaceRect;
    SpringValue _lift, _pullX, _pullY;
    QPointF _pressPosition;
    bool _tracking = false;
    bool _releasing = false;
    QList<QPointer<ElasticPressTransform>> _transforms;
};

// Puts standard buttons under an elastic press: enabled, no pull beyond the
// edges, swell 16. The kit's buttons draw no ink of their own, so nothing
// else needs switching off.
class ElasticButton : public ElasticPress {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ElasticButton(QQuickItem *parent = nullptr) : ElasticPress(parent)
    {
        setPressEnabled(true);
        setPullBeyondEdges(false);
        setSwell(16);
    }
};
