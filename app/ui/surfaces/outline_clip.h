#pragma once
// OutlineClip clips what lies in `inner()` to the continuous-corner outline
// of a rectangle of its box. Qt Quick clips children to rectangles only, so
// the inner content is drawn into an offscreen layer of its own (still
// taking input where it lies) and that layer is drawn through a stencil
// clip of the outline; the layer's texels sit on the window's pixels, so
// text stays as sharp as it is drawn directly. Without a QML engine above
// it (no layer can be made) the clip falls back to the outline's rectangle.
// The inner item keeps the box's coordinates.
//
//   auto *clip = new OutlineClip(card);
//   new Rows(clip->inner());
//   clip->setOutline(QRectF(0, 0, 200, 300), 24, card->size());

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>

class OutlineClip : public QQuickItem {
    Q_OBJECT
public:
    explicit OutlineClip(QQuickItem *parent = nullptr);
    ~OutlineClip() override;

    QQuickItem *inner() const { return _inner; }
    // Clips to the outline of `rect` with corner `radius`, in a box of `box`.
    void setOutline(const QRectF &rect, double radius, QSizeF box);
    QRectF outlineRect() const { return _rect; }
    double outlineRadius() const { return _radius; }
    // Whether the content is drawn through the outline (false: the fallback
    // to its rectangle).
    bool layered() const { return _layer != nullptr; }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void ensureLayer();
    void placeLayer();

    QQuickItem *_inner;
    QPointer<QQuickItem> _layer;
    QRectF _rect;
    double _radius = 0;
    // The layer's area: the outline's rectangle widened to whole window pixels.
    QRectF _layerRect;
    bool _outlineDirty = true;
    QMetaObject::Connection _frames;
};
