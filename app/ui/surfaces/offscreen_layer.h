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
#include <QRectF>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGTextureProvider>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

// A layer of `source`, parented to `parent`, made by the QML engine of
// `context` (nullptr when `context` has none, or on failure, which is
// logged). Live layers render again whenever their source changes; a layer
// that is not live keeps its texture until it is scheduled again.
QQuickItem *makeOffscreenLayer(QQuickItem *context, QQuickItem *source, QQuickItem *parent, bool hideSource,
                               bool live = true);

// The nearest item at or above `item` that a QML engine made (layers are
// made through its engine), or null.
QQuickItem *engineItemAbove(QQuickItem *item);

// The layer's texture covers `rect` of its source (in the source's
// coordinates) at `pixelSize`.
void setOffscreenLayerArea(QQuickItem *layer, const QRectF &rect, QSize pixelSize);

// Hands `t` to a shader's sampler read filtered and clamped to its edges.
void bindClampedTexture(QSGMaterialShader::RenderState &state, QSGTexture *t, QSGTexture **texture);

class TextureQuadMaterial : public QSGMaterial {
public:
    TextureQuadMaterial();
    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override;

    QPointer<QSGTexture> texture;
    // Multiplies the drawn texture (with the inherited opacity).
    float weight = 1;
    // Blending: the drawn texture over the target (premultiplied), or, when
    // `keep` is set, the texture (times weight) added to `keep` of the target.
    std::optional<float> keep;
    // Asked on every draw: false draws nothing in that pass (for quads
    // drawn over the target, not with `keep`).
    std::function<bool()> shown;
};

class TextureQuadNode : public QSGGeometryNode {
public:
    TextureQuadNode();
    ~TextureQuadNode() override;
    // Draws `provider`'s texture over `rect` (item coordinates), `source`
    // being the part of the texture to draw (0..1). Returns whether
    // anything changed.
    bool set(QSGTextureProvider *provider, const QRectF &rect, const QRectF &source = QRectF(0, 0, 1, 1));
    // Draws a texture of the node's own (taken over; the previous one is
    // released) over `rect`.
    void setOwnedTexture(QSGTexture *texture, const QRectF &rect);
    // Keeps its place in the scene but draws nothing (an empty rectangle).
    void hide() { setRect(QRectF()); }
    void setRect(const QRectF &rect);
    TextureQuadMaterial &quadMaterial() { return _material; }
    // Asks for the material to be handed to the shader again.
    void touch() { markDirty(DirtyMaterial); }
    // Called on the render thread each time the quad is about to be drawn,
    // after its layer is up to date.
    void setBeforeDraw(std::function<void()> beforeDraw) { _beforeDraw = std::move(beforeDraw); }
    void preprocess() override;

private:
    QSGGeometry _geometry;
    TextureQuadMaterial _material;
    QRectF _rect{0, 0, -1, -1}, _source;
    QPointer<QSGTextureProvider> _provider;
    QMetaObject::Connection _follow;
    std::function<void()> _beforeDraw;
    std::unique_ptr<QSGTexture> _owned;
};
