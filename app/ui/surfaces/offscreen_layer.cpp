/*
 * Makes ShaderEffectSource items from C++ and draws their textures as quads of the scene graph.
 * makeOffscreenLayer creates the item and setOffscreenLayerArea picks what it covers and at what
 * size; its texture provider then goes to a LayerQuadNode, which keeps the current texture in its
 * LayerMaterial. When a frame is rendered, preprocess() first refreshes a dynamic texture, and
 * afterwards the shader binds it and writes matrix and opacity. The material's `shown` callback is
 * asked at both steps, so a quad that is not shown skips the refresh and gets opacity 0.
 */
#include "ui/surfaces/offscreen_layer.h"

#include "common/print.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGDynamicTexture>
#include <QSGMaterialShader>

#include <algorithm>
#include <cstring>

QQuickItem *makeOffscreenLayer(QQuickItem *context, QQuickItem *source, QQuickItem *parent, bool hideSource, bool live,
                               bool recursive)
{
    // Items built in plain C++ belong to no QML engine, so callers pass what engineItemAbove finds
    // for them.
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return nullptr;
    QQmlComponent component(engine);
    component.setData(QByteArrayLiteral("import QtQuick\nShaderEffectSource { width: 0; height: 0; smooth: true; "
                                        "mipmap: false }"),
                      QUrl());
    // Completed under its parent, inside the scene.
    QObject *made = component.beginCreate(engine->rootContext());
    auto *layer = qobject_cast<QQuickItem *>(made);
    if (layer) {
        // Both parents are needed: the QObject parent owns and deletes the layer, the parent item
        // only places it in the scene.
        layer->setParent(parent);
        layer->setParentItem(parent);
        layer->setProperty("hideSource", hideSource);
        layer->setProperty("live", live);
        layer->setProperty("recursive", recursive);
        layer->setProperty("sourceItem", QVariant::fromValue(source));
    }
    // beginCreate has to be paired with completeCreate, even when the object is not an item and is
    // deleted just below.
    if (made)
        component.completeCreate();
    if (!layer) {
        CommonPrint::log(QStringLiteral("Offscreen layer failed: %1").arg(component.errorString()));
        delete made;
        return nullptr;
    }
    return layer;
}

QQuickItem *engineItemAbove(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (qmlEngine(p))
            return p;
    }
    return nullptr;
}

void setOffscreenLayerArea(QQuickItem *layer, const QRectF &rect, QSize pixelSize)
{
    if (!layer)
        return;
    // Compared first because OutlineClip calls this on every frame; an unchanged area then writes
    // no property.
    if (layer->property("sourceRect").toRectF() != rect)
        layer->setProperty("sourceRect", rect);
    // A layer's texture is its texture size times the display's pixel
    // ratio: ask for the size that makes `pixelSize`.
    const double dpr = layer->window() ? layer->window()->effectiveDevicePixelRatio() : 1.0;
    // At a ratio of 1.5, 300 pixels ask for 200. One pixel at ratio 3 would round to 0, and an
    // empty texture size makes the layer fall back to its source's size, hence the minimum of 1.
    const QSize request(std::max(1, qRound(pixelSize.width() / dpr)), std::max(1, qRound(pixelSize.height() / dpr)));
    if (layer->property("textureSize").toSize() != request)
        layer->setProperty("textureSize", request);
}

void bindClampedTexture(QSGMaterialShader::RenderState &state, QSGTexture *t, QSGTexture **texture)
{
    if (t) {
        t->setFiltering(QSGTexture::Linear);
        t->setMipmapFiltering(QSGTexture::None);
        t->setHorizontalWrapMode(QSGTexture::ClampToEdge);
        t->setVerticalWrapMode(QSGTexture::ClampToEdge);
        // Puts pending uploads into this frame's resource batch; a new image texture would
        // otherwise be sampled before its pixels are there.
        t->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
    }
    *texture = t;
}

int LayerMaterial::compareLayer(const LayerMaterial *other) const
{
    if (texture != other->texture)
        return texture.data() < other->texture.data() ? -1 : 1;
    // One callback on either side is enough to order by address, so such a material equals only
    // itself and its quad is not merged with one that may be hidden in the same pass.
    if (shown || other->shown)
        return this < other ? -1 : (this == other ? 0 : 1);
    return 0;
}

LayerMaterialShader::LayerMaterialShader(const QString &vertex, const QString &fragment)
{
    setShaderFileName(VertexStage, vertex);
    setShaderFileName(FragmentStage, fragment);
}

void LayerMaterialShader::updateSampledImage(RenderState &state, int, QSGTexture **texture, QSGMaterial *newMaterial,
                                             QSGMaterial *)
{
    // The binding number is ignored: a subclass whose shaders sample further textures has to
    // override this and tell the bindings apart.
    bindClampedTexture(state, static_cast<LayerMaterial *>(newMaterial)->texture, texture);
}

char *LayerMaterialShader::writeMatrixAndOpacity(RenderState &state, const LayerMaterial &material, float weight)
{
    char *data = state.uniformData()->data();
    // The block begins with a 4x4 float matrix (16 * 4 = 64 bytes) and the opacity at offset 64.
    // Subclasses put their own values after these through the returned pointer, and the shaders
    // must declare the same layout.
    std::memcpy(data, state.combinedMatrix().constData(), 64);
    // Written on every draw: whether the material shows may differ from one
    // pass of the same node to the next.
    const float opacity = material.isShown() ? state.opacity() * weight : 0.0f;
    std::memcpy(data + 64, &opacity, 4);
    return data;
}

// TextureQuadNode passes a member of its own that is constructed only after this base, so the
// material's address may be kept here but its contents must not be read. Neither geometry nor
// material is flagged as owned, since both are members.
LayerQuadNode::LayerQuadNode(LayerMaterial &material)
    : _layerMaterial(material), _geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4)
{
    _geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
    setGeometry(&_geometry);
    setMaterial(&material);
    // Without this flag the renderer does not call preprocess().
    setFlag(UsePreprocess);
}

// The lambda connected in setSource captures this node, and the provider may outlive it.
LayerQuadNode::~LayerQuadNode() { QObject::disconnect(_follow); }

bool LayerQuadNode::setSource(QSGTextureProvider *provider, const QRectF &rect, const QRectF &source, bool follow)
{
    bool changed = false;
    // A change of `follow` alone also lands here, to make or drop the connection.
    if (provider != _provider || follow != _following) {
        QObject::disconnect(_follow);
        _provider = provider;
        _following = follow;
        // A layer drawn again means this quad changed for the layers it lies in.
        if (provider && follow)
            _follow = QObject::connect(provider, &QSGTextureProvider::textureChanged, provider,
                                       [this] { markDirty(DirtyMaterial); }, Qt::DirectConnection);
        changed = true;
    }
    if (rect != _rect || source != _source) {
        _rect = rect;
        _source = source;
        QSGGeometry::updateTexturedRectGeometry(&_geometry, rect, source);
        markDirty(DirtyGeometry);
        changed = true;
    }
    // Looked up on every call, since a provider can replace its texture object while staying the
    // same itself.
    QSGTexture *texture = provider ? provider->texture() : nullptr;
    if (texture != _layerMaterial.texture) {
        _layerMaterial.texture = texture;
        changed = true;
    }
    if (changed)
        markDirty(DirtyMaterial);
    return changed;
}

void LayerQuadNode::setTexture(QSGTexture *texture)
{
    QObject::disconnect(_follow);
    // Forgetting the provider makes a later setSource with that same provider count as a change
    // and connect again.
    _provider = nullptr;
    _layerMaterial.texture = texture;
    markDirty(DirtyMaterial);
}

void LayerQuadNode::setRect(const QRectF &rect)
{
    if (rect == _rect)
        return;
    _rect = rect;
    // No setSource has run yet: take the whole texture, as a null source would stretch a single
    // point of it over the quad.
    if (_source.isNull())
        _source = QRectF(0, 0, 1, 1);
    QSGGeometry::updateTexturedRectGeometry(&_geometry, rect, _source);
    markDirty(DirtyGeometry);
}

void LayerQuadNode::updateSource(QSGDynamicTexture *texture) { texture->updateTexture(); }

void LayerQuadNode::preprocess()
{
    if (!_layerMaterial.isShown())
        return; // not drawn in this pass: nothing to bring up to date
    // Plain textures, such as those made from an image, fail this cast and need no refresh.
    if (auto *dynamic = qobject_cast<QSGDynamicTexture *>(_layerMaterial.texture.data()))
        updateSource(dynamic);
    beforeDraw();
}

namespace {

class TextureQuadShader : public LayerMaterialShader {
public:
    TextureQuadShader()
        : LayerMaterialShader(QStringLiteral(":/shaders/texture_quad.vert.qsb"),
                              QStringLiteral(":/shaders/texture_quad.frag.qsb"))
    {
        // The renderer calls updateGraphicsPipelineState only when this flag is set.
        setFlag(UpdatesGraphicsPipelineState);
    }
    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        const auto *m = static_cast<TextureQuadMaterial *>(newMaterial);
        writeMatrixAndOpacity(state, *m, m->weight);
        return true;
    }
    bool updateGraphicsPipelineState(RenderState &, GraphicsPipelineState *ps, QSGMaterial *newMaterial,
                                     QSGMaterial *) override
    {
        const auto *m = static_cast<TextureQuadMaterial *>(newMaterial);
        ps->blendEnable = true;
        ps->srcColor = GraphicsPipelineState::One;
        // The result is texture * weight + target * keep: weight 0.75 with keep 0.25 blends three
        // parts of the texture with one part of what is there. Without `keep` it is the usual
        // premultiplied source-over.
        if (m->keep) {
            ps->dstColor = GraphicsPipelineState::ConstantColor;
            ps->blendConstant = QColor::fromRgbF(*m->keep, *m->keep, *m->keep, *m->keep);
        } else {
            ps->dstColor = GraphicsPipelineState::OneMinusSrcAlpha;
        }
        return true;
    }
};

} // namespace

TextureQuadMaterial::TextureQuadMaterial() { setFlag(Blending | RequiresFullMatrix); }

QSGMaterialType *TextureQuadMaterial::type() const
{
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader *TextureQuadMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new TextureQuadShader;
}

int TextureQuadMaterial::compare(const QSGMaterial *other) const
{
    // The cast holds because the renderer compares only materials whose type() is the same.
    const auto *o = static_cast<const TextureQuadMaterial *>(other);
    if (const int layer = compareLayer(o))
        return layer;
    if (weight != o->weight)
        return weight < o->weight ? -1 : 1;
    // An empty optional sorts before any value, so the two ways of blending never compare equal.
    if (keep != o->keep)
        return keep < o->keep ? -1 : 1;
    return 0;
}

TextureQuadNode::TextureQuadNode() : LayerQuadNode(_material) {}

TextureQuadNode::~TextureQuadNode() = default;

void TextureQuadNode::setOwnedTexture(QSGTexture *texture, const QRectF &rect)
{
    _owned.reset(texture);
    setTexture(texture);
    // setRect returns early on an unchanged rectangle; passing this impossible one first makes the
    // next call write the vertices even if `rect` is the same as before.
    setRect(QRectF(0, 0, -1, -1));
    setRect(rect);
}
