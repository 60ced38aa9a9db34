#pragma once
// The shadow of a rounded shape as an item of its own: the item's bounds are
// the shape (a superellipse with corner `radius`; half the side gives a
// disc), and it draws, around and under them, the shape's shadow moved by
// `offsetX`/`offsetY` and blurred by `blur` (a Gaussian, as the kit's box
// shadows) in `color`. It draws the shadow only: the shape itself is drawn
// by whatever lies above it.
//
//   ShapeShadow { anchors.fill: disc; radius: 75; color: "#732196F3"; offsetY: 10; blur: 32 }

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class ShapeShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shadowChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shadowChanged)
    Q_PROPERTY(double offsetX READ offsetX WRITE setOffsetX NOTIFY shadowChanged)
    Q_PROPERTY(double offsetY READ offsetY WRITE setOffsetY NOTIFY shadowChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY shadowChanged)
public:
    explicit ShapeShadow(QQuickItem *parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor &color);
    double radius() const { return _radius; }
    void setRadius(double radius);
    double offsetX() const { return _offset.x(); }
    void setOffsetX(double x);
    double offsetY() const { return _offset.y(); }
    void setOffsetY(double y);
    double blur() const { return _blur; }
    void setBlur(double blur);

Q_SIGNALS:
    void shadowChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void changed();

    QColor _color = Qt::transparent;
    double _radius = 0;
    QPointF _offset;
    double _blur = 0;
};
