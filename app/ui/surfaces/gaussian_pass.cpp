/*
 * Blurs a layer's texture in one direction, either through a node placed directly in a scene graph
 * or through an item that manages such a node. The item stores its source and uniforms in set(),
 * then hands them to the node in updatePaintNode once the source has a texture. The node passes
 * them to its material, whose shader writes them to the uniform buffer.
 */
#include "ui/surfaces/gaussian_pass.h"

#include <QSGMaterialShader>

#include <cstring>

namespace {

class GaussianPassShader : public LayerMaterialShader {
public:
    GaussianPassShader()
        : LayerMaterialShader(QStringLiteral(":/shaders/glass_blur.vert.qsb"),
                              QStringLiteral(":/shaders/glass_blur.frag.qsb"))
    {
    }
    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        const auto *m = static_cast<GaussianPassMaterial *>(newMaterial);
        char *data = writeMatrixAndOpacity(state, *m);
        const GaussianPassUniforms &u = m->uniforms;
        const float values[9] = {u.area.x(), u.area.y(), u.area.z(), u.area.w(), u.stride.x(), u.stride.y(),
                                 u.inset.x(), u.inset.y(), u.sigma};
        // Nine floats in the order of the shader's block: area at byte 80, stride at 96, inset at
        // 104 and sigma at 112. The order leaves no gaps, so one copy is enough.
        std::memcpy(data + 80, values, sizeof(values));
        return true;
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
    // The layer part decides first; the uniforms matter only between materials for which it
    // reports no difference.
    if (const int layer = compareLayer(o))
        return layer;
    return std::memcmp(&uniforms, &o->uniforms, sizeof(GaussianPassUniforms));
}

void GaussianPassNode::set(QSGTextureProvider *provider, const QRectF &rect, const GaussianPassUniforms &uniforms,
                           bool follow)
{
    // The source rectangle is the whole texture, because the part to draw is chosen by the area in
    // the uniforms.
    const bool changed = setSource(provider, rect, QRectF(0, 0, 1, 1), follow);
    if (!(uniforms == _material.uniforms)) {
        _material.uniforms = uniforms;
        if (!changed)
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
            // Remembering the provider keeps repeated syncs from connecting again while the
            // texture is missing. The queued connection runs update() on the item's own thread,
            // even when the signal comes from the render thread.
            _waitingFor = provider;
            QObject::connect(provider, &QSGTextureProvider::textureChanged, this, &QQuickItem::update,
                             Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        }
        delete old;
        return nullptr;
    }
    // Cleared so that a provider which loses its texture later is waited for again.
    _waitingFor = nullptr;
    auto *node = old ? static_cast<GaussianPassNode *>(old) : makeNode();
    prepare(node);
    node->set(provider, QRectF(0, 0, width(), height()), _uniforms);
    return node;
}
