#pragma once
// Offscreen layers of the scene and the quads that draw them.
//
// makeOffscreenLayer renders `source` into a texture of its own (a
// ShaderEffectSource with no size of its own, so it draws nothing itself);
// with `hideSource` the source no longer draws in the window, and whatever
// draws the texture takes its place. TextureQuadNode draws a texture
// provider's texture over a rectangle, bringing a layer up to date before
// each frame it draws; a quad can be told not to draw while a given layer
// renders (the glass keeps panes out of their own backdrop that way).
//
//   QQuickItem *layer = makeOffscreenLayer(this, content, machine, true);
//   node->setSource(layer->textureProvider(), rect);

#include <QPointer>
#include <QMetaObject>
#include <QRectF>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGTextureProvider>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;
class QSGDynamicTexture;

// A layer of `source`, parented to `parent`, made by the QML engine of
// `context` (nullptr when `context` has none, or on failure, which is
// logged). Live layers render again whenever their source changes; a layer
// that is not live keeps its texture until it is scheduled again. A
// recursive layer may draw its own previous texture into itself.
QQuickItem *makeOffscreenLayer(QQuickItem *context, QQuickItem *source, QQuickItem *parent, bool hideSource,
                               bool live = true, bool recursive = false);

// The nearest item at or above `item` that a QML engine made (layers are
// made through its engine), or null.
QQuickItem *engineItemAbove(QQuickItem *item);

// The layer's texture covers `rect` of its source (in the source's
// coordinates) at `pixelSize` (pixels of the texture, whatever the
// display's pixel ratio).
void setOffscreenLayerArea(QQuickItem *layer, const QRectF &rect, QSize pixelSize);

// Hands `t` to a shader's sampler read filtered and clamped to its edges.
void bindClampedTexture(QSGMaterialShader::RenderState &state, QSGTexture *t, QSGTexture **texture);

// A material that draws a layer's texture (sampler 1 of its shaders).
class LayerMaterial : public QSGMaterial {
public:
    QPointer<QSGTexture> texture;
    // Asked on every draw: false draws nothing in that pass.
    std::function<bool()> shown;
    bool isShown() const { return !shown || shown(); }

protected:
    // Orders by texture; materials that decide per pass whether they show
    // never share a draw. 0 when the rest of the material decides.
    int compareLayer(const LayerMaterial *other) const;
};

// The shader side of a LayerMaterial: every such program starts its
// uniform block with the matrix and the opacity (0 in a pass that does not
// show the material, times `weight`), and reads the texture filtered and
// clamped.
class LayerMaterialShader : public QSGMaterialShader {
public:
    LayerMaterialShader(const QString &vertex, const QString &fragment);
    void updateSampledImage(RenderState &state, int binding, QSGTexture **texture, QSGMaterial *newMaterial,
                            QSGMaterial *oldMaterial) override;

protected:
    // Writes the matrix and the opacity; returns the uniform data.
    static char *writeMatrixAndOpacity(RenderState &state, const LayerMaterial &material, float weight = 1);
};

// A rectangle drawn with a LayerMaterial from a texture provider (a
// layer): it follows the provider, so that the layer drawn again marks the
// rectangle changed for the layers it lies in, and brings the layer up to
// date before each frame in which it shows.
class LayerQuadNode : public QSGGeometryNode {
public:
    explicit LayerQuadNode(LayerMaterial &material);
    ~LayerQuadNode() override;
    LayerQuadNode(const LayerQuadNode &) = delete;
    LayerQuadNode &operator=(const LayerQuadNode &) = delete;
    void preprocess() override;

protected:
    // Draws `provider`'s texture over `rect` (item coordinates), `source`
    // being the part of the texture to draw (0..1). Returns whether
    // anything changed (the material is then marked changed). A quad that
    // draws the layer it lies in (its previous texture) does not follow it.
    bool setSource(QSGTextureProvider *provider, const QRectF &rect, const QRectF &source = QRectF(0, 0, 1, 1),
                   bool follow = true);
    // A texture the node holds itself, no provider to follow.
    void setTexture(QSGTexture *texture);
    void setRect(const QRectF &rect);
    // Brings the layer up to date before the node draws.
    virtual void updateSource(QSGDynamicTexture *texture);
    // Called after the layer is up to date, before the node draws.
    virtual void beforeDraw() {}

private:
    LayerMaterial &_layerMaterial;
    QSGGeometry _geometry;
    QRectF _rect{0, 0, -1, -1}, _source;
    QPointer<QSGTextureProvider> _provider;
    bool _following = false;
    QMetaObject::Connection _follow;
};

class TextureQuadMaterial : public LayerMaterial {
public:
    TextureQuadMaterial();
    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override;

    // Multiplies the drawn texture (with the inherited opacity).
    float weight = 1;
    // Blending: the drawn texture over the target (premultiplied), or, when
    // `keep` is set, the texture (times weight) added to `keep` of the target.
    std::optional<float> keep;
};

class TextureQuadNode : public LayerQuadNode {
public:
    TextureQuadNode();
    ~TextureQuadNode() override;
    // Draws `provider`'s texture over `rect` (item coordinates), `source`
    // being the part of the texture to draw (0..1). Returns whether
    // anything changed.
    bool set(QSGTextureProvider *provider, const QRectF &rect, const QRectF &source = QRectF(0, 0, 1, 1))
    {
        _owned.reset();
        return setSource(provider, rect, source);
    }
    // Draws a texture of the node's own (taken over; the previous one is
    // released) over `rect`.
    void setOwnedTexture(QSGTexture *texture, const QRectF &rect);
    // Keeps its place in the scene but draws nothing (an empty rectangle).
    void hide() { setRect(QRectF()); }
    using LayerQuadNode::setRect;
    TextureQuadMaterial &quadMaterial() { return _material; }
    // Asks for the material to be handed to the shader again.
    void touch() { markDirty(DirtyMaterial); }
    // Called on the render thread each time the quad is about to be drawn,
    // after its layer is up to date.
    void setBeforeDraw(std::function<void()> beforeDraw) { _beforeDraw = std::move(beforeDraw); }

protected:
    void beforeDraw() override
    {
        if (_beforeDraw)
            _beforeDraw();
    }

private:
    TextureQuadMaterial _material;
    std::function<void()> _beforeDraw;
    std::unique_ptr<QSGTexture> _owned;
};
