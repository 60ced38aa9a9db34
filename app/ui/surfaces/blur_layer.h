#pragma once
// BlurLayer draws what lies in `inner()` through an image filter: moved and
// scaled by a transform, blurred by a Gaussian of `sigma` logical pixels of
// the drawn result (two passes, across and then down, each into a layer of
// its own) and optionally clipped to the continuous-corner outline of a
// rectangle. Only the drawing changes: the inner content keeps its own
// place and size for layout and input. Without a filter the content is
// drawn as it is, through no layer. The inner item keeps the layer's
// coordinates, and the layer's size is the content's box.
//
//   auto *blur = new BlurLayer(morph);
//   content->setParentItem(blur->inner());
//   blur->setFilter(BlurLayer::Filter{transform, 8 * (1 - c), BlurLayer::Clip{shape, radius}});

#include <QPointer>
#include <QQuickItem>
#include <QTransform>

#include <optional>

class GaussianPassItem;

class BlurLayer : public QQuickItem {
    Q_OBJECT
public:
    explicit BlurLayer(QQuickItem *parent = nullptr);

    QQuickItem *inner() const { return _inner; }

    struct Clip {
        QRectF rect; // in the layer's coordinates, after the transform
        double radius = 0;
        bool operator==(const Clip &) const = default;
    };
    struct Filter {
        // A scale (the same along both axes) and a move.
        QTransform transform;
        double sigma = 0;
        std::optional<Clip> clip;
        bool operator==(const Filter &) const = default;
    };
    void setFilter(const std::optional<Filter> &filter);
    const std::optional<Filter> &filter() const { return _filter; }
    // Whether the content is drawn through the layers now (false without a
    // filter, or without a QML engine above the item to make them).
    bool layered() const;
    // The sigma of each pass in texels of its layer (for tests).
    double passSigma() const { return _texelSigma; }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void ensureLayers();
    void place();

    QQuickItem *_inner;
    QPointer<QQuickItem> _rowsLayer, _columnsLayer;
    // The first pass: the content's layer blurred across, one unit per
    // texel; the second layer takes it from there.
    GaussianPassItem *_across = nullptr;
    std::optional<Filter> _filter;
    // The part of the content drawn, in the content's own coordinates, and
    // the texels of each layer.
    QRectF _area;
    QSize _texels;
    double _texelSigma = 0;
};
