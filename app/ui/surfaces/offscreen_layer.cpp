#include "ui/surfaces/offscreen_layer.h"

#include "common/print.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSGDynamicTexture>
#include <QSGMaterialShader>

#include <cstring>

QQuickItem *makeOffscreenLayer(QQuickItem *context, QQuickItem *source, QQuickItem *parent, bool hideSource, bool live)
{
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
        layer->setParent(parent);
        layer->setParentItem(parent);
        layer->setProperty("hideSource", hideSource);
        layer->setProperty("live", live);
        layer->setProperty("sourceItem", QVariant::fromValue(source));
    }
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
    if (layer->property("sourceRect").toRectF() != rect)
        layer->setProperty("sourceRect", rect);
    if (layer->property("textureSize").toSize() != pixelSize)
        layer->setProperty("textureSize", pixelSize);
}

void bindClampedTexture(QSGMaterialShader::RenderState &state, QSGTexture *t, QSGTexture **texture)
{
    if (t) {
        t->setFiltering(QSGTexture::Linear);
        t->setMipmapFiltering(QSGTexture::None);
        t->setHorizontalWrapMode(QSGTexture::ClampToEdge);
        t->setVerticalWrapMode(QSGTexture::ClampToEdge);
        t->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
    }
    *texture = t;
}

namespace {

class TextureQuadShader : public QSGMaterialShader {
public:
    TextureQuadShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/shaders/texture_quad.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/shaders/texture_quad.frag.qsb"));
        setFlag(UpdatesGraphicsPipelineState);
    }
    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        const auto *m = static_cast<TextureQuadMaterial *>(newMaterial);
        char *data = state.uniformData()->data();
        std::memcpy(data, state.combinedMatrix().constData(), 64);
        // Written on every draw: whether the quad shows may differ from one
        // pass of the same node to the next.
        const float opacity = m->shown && !m->shown() ? 0.0f : state.opacity() * m->weight;
        std::memcpy(data + 64, &opacity, 4);
        return true;
    }
    void updateSampledImage(RenderState &state, int, QSGTexture **texture, QSGMaterial *newMaterial,
                            QSGMaterial *) override
    {
        bindClampedTexture(state, static_cast<TextureQuadMaterial *>(newMaterial)->texture, texture);
    }
    bool updateGraphicsPipelineState(RenderState &, GraphicsPipelineState *ps, QSGMaterial *newMaterial,
                                     QSGMaterial *) override
    {
        const auto *m = static_cast<TextureQuadMaterial *>(newMaterial);
        ps->blendEnable = true;
        ps->srcColor = GraphicsPipelineState::One;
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
    const auto *o = static_cast<const TextureQuadMaterial *>(other);
    if (texture != o->texture)
        return texture.data() < o->texture.data() ? -1 : 1;
    if (weight != o->weight)
        return weight < o->weight ? -1 : 1;
    if (keep != o->keep)
        return keep < o->keep ? -1 : 1;
    // Quads that decide per pass never share a draw.
    if (shown || o->shown)
        return this < o ? -1 : (this == o ? 0 : 1);
    return 0;
}

TextureQuadNode::TextureQuadNode() : _geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4)
{
    _geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
    setGeometry(&_geometry);
    setMaterial(&_material);
    setFlag(UsePreprocess);
}

TextureQuadNode::~TextureQuadNode() { QObject::disconnect(_follow); }

bool TextureQuadNode::set(QSGTextureProvider *provider, const QRectF &rect, const QRectF &source)
{
    bool changed = false;
    _owned.reset();
    if (provider != _provider) {
        QObject::disconnect(_follow);
        _provider = provider;
        // A layer drawn again means this quad changed for the layers it lies in.
        if (provider)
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
    QSGTexture *texture = provider ? provider->texture() : nullptr;
    if (texture != _material.texture) {
        _material.texture = texture;
        changed = true;
    }
    if (changed)
        markDirty(DirtyMaterial);
    return changed;
}

void TextureQuadNode::setOwnedTexture(QSGTexture *texture, const QRectF &rect)
{
    QObject::disconnect(_follow);
    _provider = nullptr;
    _owned.reset(texture);
    _material.texture = texture;
    markDirty(DirtyMaterial);
    _rect = QRectF(0, 0, -1, -1);
    setRect(rect);
}

void TextureQuadNode::setRect(const QRectF &rect)
{
    if (rect == _rect)
        return;
    _rect = rect;
    if (_source.isNull())
        _source = QRectF(0, 0, 1, 1);
    QSGGeometry::updateTexturedRectGeometry(&_geometry, rect, _source);
    markDirty(DirtyGeometry);
}

void TextureQuadNode::preprocess()
{
    if (_material.shown && !_material.shown())
        return; // not drawn in this pass: nothing to bring up to date
    if (auto *dynamic = qobject_cast<QSGDynamicTexture *>(_material.texture.data()))
        dynamic->updateTexture();
    if (_beforeDraw)
        _beforeDraw();
}
