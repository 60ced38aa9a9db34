#pragma once
// One direction of a Gaussian blur as scene-graph geometry: a
// GaussianPassNode draws a part (`area`) of a layer's texture over its
// rectangle, blurred by a Gaussian of `sigma` texels along `stride` (one
// texel of the source) and clamped `inset` (half a texel) inside the area's
// edges ("shaders/glass_blur.frag"). Two passes, the second reading a layer
// of the first, make a two-dimensional blur; the glass atlas and BlurLayer
// are built that way.
//
//   node->set(layer->textureProvider(), QRectF(0, 0, w, h),
//             {QVector4D(0, 0, 1, 1), QVector2D(1.0f / texels, 0), QVector2D(0.5f / texels, 0.5f / texelsHigh), 6});

#include "ui/surfaces/offscreen_layer.h"

#include <QPointer>
#include <QRectF>
#include <QSGTextureProvider>
#include <QVector2D>
#include <QVector4D>

#include <QQuickItem>

struct GaussianPassUniforms {
    QVector4D area; // x, y, width, height in texture coordinates
    QVector2D stride, inset;
    float sigma = 0; // in texels; 0 copies
    bool operator==(const GaussianPassUniforms &) const = default;
};

class GaussianPassMaterial : public LayerMaterial {
public:
    GaussianPassMaterial() { setFlag(Blending); }
    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override;

    GaussianPassUniforms uniforms;
};

// Brings its source layer up to date before it draws, and marks itself
// changed whenever the source is drawn again, so that a layer it lies in is
// drawn again too.
class GaussianPassNode : public LayerQuadNode {
public:
    GaussianPassNode() : LayerQuadNode(_material) {}
    // (`follow`: see LayerQuadNode::setSource.)
    void set(QSGTextureProvider *provider, const QRectF &rect, const GaussianPassUniforms &uniforms, bool follow = true);
    GaussianPassMaterial &passMaterial() { return _material; }

private:
    GaussianPassMaterial _material;
};

// An item that draws one pass over its own box from a layer (`source`, a
// texture provider such as a ShaderEffectSource); nothing while the source
// has no texture.
class GaussianPassItem : public QQuickItem {
public:
    explicit GaussianPassItem(QQuickItem *parent);
    void set(QQuickItem *source, const GaussianPassUniforms &uniforms);
    QQuickItem *source() const { return _source; }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    // The node the item draws with, and what it hands it before each frame.
    virtual GaussianPassNode *makeNode() { return new GaussianPassNode; }
    virtual void prepare(GaussianPassNode *) {}

private:
    QPointer<QQuickItem> _source;
    GaussianPassUniforms _uniforms;
    QPointer<QSGTextureProvider> _waitingFor;
};
