#include "ui/surfaces/gaussian_pass.h"

#include "ui/surfaces/offscreen_layer.h"

#include <QSGDynamicTexture>
#include <QSGMaterialShader>

#include <cstring>

namespace {

class GaussianPassShader : public QSGMaterialShader {
public:
    GaussianPassShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/shaders/glass_blur.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/shaders/glass_blur.frag.qsb"));
    }
    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        char *data = state.uniformData()->data();
        std::memcpy(data, state.combinedMatrix().constData(), 64);
        const float opacity = state.opacity();
        std::memcpy(data + 64, &opacity, 4);
        const GaussianPassUniforms &u = static_cast<GaussianPassMaterial *>(newMaterial)->uniforms;
        const float values[9] = {u.area.x(), u.area.y(), u.area.z(), u.area.w(), u.stride.x(), u.stride.y(),
                                 u.inset.x(), u.inset.y(), u.sigma};
        std::memcpy(data + 80, values, sizeof(values));
        return true;
    }
    void updateSampledImage(RenderState &state, int, QSGTexture **texture, QSGMaterial *newMaterial,
                            QSGMaterial *) override
    {
        bindClampedTexture(state, static_cast<GaussianPassMaterial *>(newMaterial)->texture, texture);
    }
};

} // namespace

QSGMaterialType *GaussianPassMaterial::type() const
{
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader *GaussianPassMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new GaussianPassShader;
}

int GaussianPassMaterial::compare(const QSGMaterial *other) const
{
    const auto *o = static_cast<const GaussianPassMaterial *>(other);
    if (texture != o->texture)
        return texture.data() < o->texture.data() ? -1 : 1;
    return std::memcmp(&uniforms, &o->uniforms, sizeof(GaussianPassUniforms));
}

GaussianPassNode::GaussianPassNode() : _geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4)
{
    _geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
    setGeometry(&_geometry);
    setMaterial(&_material);
    setFlag(UsePreprocess);
}

GaussianPassNode::~GaussianPassNode() { QObject::disconnect(_follow); }

void GaussianPassNode::preprocess()
{
    if (auto *dynamic = qobject_cast<QSGDynamicTexture *>(_material.texture.data()))
        updateSource(dynamic);
}

void GaussianPassNode::updateSource(QSGDynamicTexture *texture) { texture->updateTexture(); }

void GaussianPassNode::set(QSGTextureProvider *provider, const QRectF &rect, const GaussianPassUniforms &uniforms)
{
    if (provider != _provider) {
        QObject::disconnect(_follow);
        _provider = provider;
        if (provider)
            _follow = QObject::connect(provider, &QSGTextureProvider::textureChanged, provider,
                                       [this] { markDirty(DirtyMaterial); }, Qt::DirectConnection);
    }
    if (rect != _rect) {
        _rect = rect;
        QSGGeometry::updateTexturedRectGeometry(&_geometry, rect, QRectF(0, 0, 1, 1));
        markDirty(DirtyGeometry);
    }
    QSGTexture *texture = provider ? provider->texture() : nullptr;
    if (texture != _material.texture || !(uniforms == _material.uniforms)) {
        _material.texture = texture;
        _material.uniforms = uniforms;
        markDirty(DirtyMaterial);
    }
}

GaussianPassItem::GaussianPassItem(QQuickItem *parent) : QQuickItem(parent)
{
    setParent(parent);
    setFlag(ItemHasContents);
}

void GaussianPassItem::set(QQuickItem *source, const GaussianPassUniforms &uniforms)
{
    if (source == _source && uniforms == _uniforms)
        return;
    _source = source;
    _uniforms = uniforms;
    update();
}

QSGNode *GaussianPassItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QSGTextureProvider *provider = _source ? _source->textureProvider() : nullptr;
    if (!provider || !provider->texture() || !(width() > 0 && height() > 0)) {
        // A layer synced after this item: drawn once its texture is there.
        if (provider && !provider->texture() && provider != _waitingFor) {
            _waitingFor = provider;
            QObject::connect(provider, &QSGTextureProvider::textureChanged, this, &QQuickItem::update,
                             Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        }
        delete old;
        return nullptr;
    }
    _waitingFor = nullptr;
    auto *node = old ? static_cast<GaussianPassNode *>(old) : makeNode();
    prepare(node);
    node->set(provider, QRectF(0, 0, width(), height()), _uniforms);
    return node;
}
