#pragma once
// The kit's input borders. AppInputBorder paints a text field's outline
// with superellipse corners (and, for filled fields, the fill in the same
// shape); a floating label on the outline cuts a gap into its top edge
// (InputBorderGeometry::gapRect). NoInputBorder is the border that paints
// nothing, for borderless fields. The filled look of the kit's fields (no
// outline while idle, a 2-wide outline in the primary colour while focused,
// the error colour with an error) is FilledInputTheme.qml, built on
// AppInputBorder; every filled field uses it.
//
//   AppInputBorder { width: 200; height: 48; radius: 16; color: "black"; borderWidth: 1 }

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class AppInputBorder : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The side: its colour and width, drawn inside the edge.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)
    // The corner radius (limited to half the shorter side).
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
    // The fill inside the outline (transparent: none).
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY changed)
    // Space kept on each side of a floating label's gap.
    Q_PROPERTY(double gapInset READ gapInset WRITE setGapInset NOTIFY changed)
    // The label's gap: where it starts (negative: no gap), how wide the
    // label is and how far it has floated (0..1).
    Q_PROPERTY(double gapStart READ gapStart WRITE setGapStart NOTIFY changed)
    Q_PROPERTY(double gapExtent READ gapExtent WRITE setGapExtent NOTIFY changed)
    Q_PROPERTY(double gapPercentage READ gapPercentage WRITE setGapPercentage NOTIFY changed)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY changed)
public:
    explicit AppInputBorder(QQuickItem *parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor &color);
    double borderWidth() const { return _width; }
    void setBorderWidth(double width);
    double radius() const { return _radius; }
    void setRadius(double radius);
    QColor fillColor() const { return _fill; }
    void setFillColor(const QColor &color);
    double gapInset() const { return _gapInset; }
    void setGapInset(double inset);
    double gapStart() const { return _gapStart; }
    void setGapStart(double start);
    double gapExtent() const { return _gapExtent; }
    void setGapExtent(double extent);
    double gapPercentage() const { return _gapPercentage; }
    void setGapPercentage(double percentage);
    bool rightToLeft() const { return _rightToLeft; }
    void setRightToLeft(bool rtl);

    // The radius drawn at the current size.
    double effectiveRadius() const;
    // The rectangle the gap cuts out of the outline, in item coordinates (empty: none).
    Q_INVOKABLE QRectF gapRect() const;

Q_SIGNALS:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void touch();

    QColor _color = Qt::black;
    double _width = 1;
    double _radius = 16;
    QColor _fill = Qt::transparent;
    double _gapInset = 4;
    double _gapStart = -1;
    double _gapExtent = 0;
    double _gapPercentage = 0;
    bool _rightToLeft = false;
};

// The border of borderless fields: it paints nothing and takes no room.
class NoInputBorder : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit NoInputBorder(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
};
