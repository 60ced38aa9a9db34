#include "ui/glass/liquid_glass_items.h"

#include "ui/motion/animation_controller.h"
#include "ui/motion/curves.h"
#include "ui/glass/liquid_glass_program.h"
#include "ui/theme/theme_scope.h"

#include "common/print.h"

#include <QMouseEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGDynamicTexture>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGTextureProvider>
#include <QSGTransformNode>
#include <QVector2D>
#include <QVector4D>

#include <cmath>
#include <cstring>
#include <map>

// --- Scope -------------------------------------------------------------------

void LiquidGlassScope::setGlassEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    Q_EMIT changed();
}

void LiquidGlassScope::setQualityIndex(int quality)
{
    const auto q = quality <= 0 ? LiquidGlassQuality::standard : LiquidGlassQuality::ultra;
    if (q == _quality)
        return;
    _quality = q;
    Q_EMIT changed();
}

bool LiquidGlassScope::of(const QQuickItem *item)
{
    const auto *scope = nearestScope<LiquidGlassScope>(item);
    return scope && scope->glassEnabled();
}

LiquidGlassQuality LiquidGlassScope::qualityOf(const QQuickItem *item)
{
    const auto *scope = nearestScope<LiquidGlassScope>(item);
    return scope ? scope->quality() : LiquidGlassQuality::ultra;
}

// --- Host ----------------------------------------------------------------------

namespace {

// The offscreen pieces of the atlases are made from small QML snippets.
const char *const kLayerQml = "import QtQuick\nShaderEffectSource { width: 0; height: 0; live: true; "
                              "hideSource: %1; smooth: true; mipmap: false }";
// The numbers every program of the glass starts with: the matrix and the
// opacity. Returns the uniform data.
char *writeMatrixAndOpacity(QSGMaterialShader::RenderState &state)
{
    char *data = state.uniformData()->data();
    if (state.isMatrixDirty())
        std::memcpy(data, state.combinedMatrix().constData(), 64);
    if (state.isOpacityDirty()) {
        const float opacity = state.opacity();
        std::memcpy(data + 64, &opacity, 4);
    }
    return data;
}

// A layer's texture, read filtered and clamped to its edges.
void bindLayerTexture(QSGMaterialShader::RenderState &state, QSGTexture *t, QSGTexture **texture)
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

// One pass of the atlas: draws `area` of the source layer's texture over
// the item, blurred by `sigma` pixels along `stride` (see glass_blur.frag).
struct PassUniforms {
    QVector4D area;
    QVector2D stride, inset;
    float sigma = 0;
    bool operator==(const PassUniforms &) const = default;
};

class PassMaterial : public QSGMaterial {
public:
    PassMaterial() { setFlag(Blending); }
    QSGMaterialType *type() const override
    {
        static QSGMaterialType type;
        return &type;
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override
    {
        const auto *o = static_cast<const PassMaterial *>(other);
        if (texture != o->texture)
            return texture.data() < o->texture.data() ? -1 : 1;
        return std::memcmp(&uniforms, &o->uniforms, sizeof(PassUniforms));
    }
    QPointer<QSGTexture> texture;
    PassUniforms uniforms;
};

class PassShader : public QSGMaterialShader {
public:
    PassShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/shaders/glass_blur.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/shaders/glass_blur.frag.qsb"));
    }
    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        char *data = writeMatrixAndOpacity(state);
        const PassUniforms &u = static_cast<PassMaterial *>(newMaterial)->uniforms;
        const float values[9] = {u.area.x(), u.area.y(), u.area.z(), u.area.w(), u.stride.x(), u.stride.y(),
                                 u.inset.x(), u.inset.y(), u.sigma};
        std::memcpy(data + 80, values, sizeof(values));
        return true;
    }
    void updateSampledImage(RenderState &state, int, QSGTexture **texture, QSGMaterial *newMaterial,
                            QSGMaterial *) override
    {
        bindLayerTexture(state, static_cast<PassMaterial *>(newMaterial)->texture, texture);
    }
};

QSGMaterialShader *PassMaterial::createShader(QSGRendererInterface::RenderMode) const { return new PassShader; }

// Brings the source layer up to date before the pass draws, and marks the
// pass changed whenever the source is drawn again, so that the layer the
// pass lies in is drawn again too.
class PassNode : public QSGGeometryNode {
public:
    PassNode() : _geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4)
    {
        _geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
        setGeometry(&_geometry);
        setMaterial(&_material);
        setFlag(UsePreprocess);
    }
    ~PassNode() override { QObject::disconnect(_follow); }
    void preprocess() override
    {
        if (auto *dynamic = qobject_cast<QSGDynamicTexture *>(_material.texture.data()))
            dynamic->updateTexture();
    }
    void set(QSGTextureProvider *provider, const QRectF &rect, const PassUniforms &uniforms)
    {
        if (provider != _provider) {
            QObject::disconnect(_follow);
            _provider = provider;
            _follow = QObject::connect(provider, &QSGTextureProvider::textureChanged, provider,
                                       [this] { markDirty(DirtyMaterial); }, Qt::DirectConnection);
        }
        if (rect != _rect) {
            _rect = rect;
            QSGGeometry::updateTexturedRectGeometry(&_geometry, rect, QRectF(0, 0, 1, 1));
            markDirty(DirtyGeometry);
        }
        QSGTexture *texture = provider->texture();
        if (texture != _material.texture || !(uniforms == _material.uniforms)) {
            _material.texture = texture;
            _material.uniforms = uniforms;
            markDirty(DirtyMaterial);
        }
    }

private:
    QSGGeometry _geometry;
    PassMaterial _material;
    QRectF _rect;
    QPointer<QSGTextureProvider> _provider;
    QMetaObject::Connection _follow;
};

class GlassPass : public QQuickItem {
public:
    explicit GlassPass(QQuickItem *parent) : QQuickItem(parent)
    {
        setParent(parent);
        setFlag(ItemHasContents);
    }
    void set(QQuickItem *source, const PassUniforms &uniforms)
    {
        if (source == _source && uniforms == _uniforms)
            return;
        _source = source;
        _uniforms = uniforms;
        update();
    }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override
    {
        QSGTextureProvider *provider = _source ? _source->textureProvider() : nullptr;
        if (!provider || !provider->texture() || !(width() > 0 && height() > 0)) {
            delete old;
            return nullptr;
        }
        auto *node = old ? static_cast<PassNode *>(old) : new PassNode;
        node->set(provider, QRectF(0, 0, width(), height()), _uniforms);
        return node;
    }

private:
    QPointer<QQuickItem> _source;
    PassUniforms _uniforms;
};

QSize pixelsOf(QSizeF size, double ratio)
{
    return QSize(std::max(1, int(std::ceil(size.width() * ratio))), std::max(1, int(std::ceil(size.height() * ratio))));
}

// A pane's glass drawn again inside the backdrop of a higher level.
class GlassMirror : public QQuickItem {
public:
    GlassMirror(LiquidGlassHost *host, QQuickItem *parent) : QQuickItem(parent), _host(host)
    {
        setFlag(ItemHasContents);
    }
    ~GlassMirror() override { GlassProgram::forget(this); }
    void mirror(LiquidGlass *pane)
    {
        _pane = pane;
        update();
    }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    LiquidGlassHost *_host;
    QPointer<LiquidGlass> _pane;
};

} // namespace

// Per level: the texture the captures are cut from (the backdrop layer for
// level 0; for higher levels a stage of the backdrop with the lower
// levels' glass over it), the captures stacked in bands and blurred along
// x, and the atlas, blurred along y. Both are stored at half resolution
// when every band blurs enough; the panes read them by atlas pixels all
// the same.
struct LiquidGlassHost::Atlases {
    struct Level {
        QPointer<QQuickItem> stage, stageLayer;
        QPointer<GlassPass> stageView;
        QList<QPointer<GlassMirror>> mirrors;
        QPointer<QQuickItem> copyRoot, copyLayer, blurRoot, atlasLayer;
        QList<QPointer<GlassPass>> copies, blurs;
        std::optional<GlassGeometry::AtlasLayout> layout;
        ~Level()
        {
            for (QQuickItem *item : {stage.data(), stageLayer.data(), copyRoot.data(), copyLayer.data(),
                                     blurRoot.data(), atlasLayer.data()})
                delete item;
        }
    };
    QQuickItem machine; // parent of every offscreen piece, never drawn itself
    QPointer<QQuickItem> backdropLayer;
    std::vector<std::unique_ptr<Level>> levels;
    std::map<QString, std::unique_ptr<QQmlComponent>> components;

    QQuickItem *make(QQmlEngine *engine, const QString &qml, QQuickItem *parent)
    {
        auto &component = components[qml];
        if (!component) {
            component = std::make_unique<QQmlComponent>(engine);
            component->setData(qml.toUtf8(), QUrl());
        }
        // Completed inside the scene, under its parent.
        QObject *made = component->beginCreate(engine->rootContext());
        auto *item = qobject_cast<QQuickItem *>(made);
        if (item) {
            item->setParent(parent);
            item->setParentItem(parent);
        }
        if (made)
            component->completeCreate();
        if (!item) {
            CommonPrint::log(QStringLiteral("Glass atlas piece failed: %1").arg(component->errorString()));
            delete made;
            return nullptr;
        }
        return item;
    }
    QQuickItem *layer(QQmlEngine *engine, QQuickItem *source, bool hide)
    {
        QQuickItem *item = make(engine, QString::fromLatin1(kLayerQml).arg(hide ? "true" : "false"), &machine);
        if (item)
            item->setProperty("sourceItem", QVariant::fromValue(source));
        return item;
    }
    QQuickItem *root(QSizeF size)
    {
        auto *item = new QQuickItem(&machine);
        item->setParent(&machine);
        item->setSize(size);
        return item;
    }
};

LiquidGlassHost::LiquidGlassHost(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

LiquidGlassHost::~LiquidGlassHost() = default;

void LiquidGlassHost::setGlassEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    polish();
    Q_EMIT changed();
    Q_EMIT capturesChanged();
}

void LiquidGlassHost::setBackdrop(QQuickItem *backdrop)
{
    if (backdrop == _backdrop)
        return;
    for (const auto &c : std::as_const(_backdropConnections))
        disconnect(c);
    _backdropConnections.clear();
    _backdrop = backdrop;
    if (_atlases) {
        delete _atlases->backdropLayer.data();
        _atlases->levels.clear();
    }
    if (backdrop) {
        for (auto signal : {&QQuickItem::widthChanged, &QQuickItem::heightChanged, &QQuickItem::xChanged,
                            &QQuickItem::yChanged})
            _backdropConnections << connect(backdrop, signal, this, &LiquidGlassHost::backdropMoved);
    }
    backdropMoved();
    Q_EMIT changed();
}

void LiquidGlassHost::backdropMoved()
{
    polish();
    Q_EMIT capturesChanged();
}

void LiquidGlassHost::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    backdropMoved();
}

double LiquidGlassHost::pixelRatio() const { return window() ? window()->effectiveDevicePixelRatio() : 1.0; }

QRectF LiquidGlassHost::captureRect() const
{
    if (!_backdrop)
        return {};
    return _backdrop->mapRectToItem(this, QRectF(0, 0, _backdrop->width(), _backdrop->height()));
}

const LiquidGlassHost::Assignment *LiquidGlassHost::assignmentOf(const LiquidGlass *pane) const
{
    const auto it = _assignments.constFind(pane);
    return it == _assignments.cend() ? nullptr : &*it;
}

QQuickItem *LiquidGlassHost::atlasSource(int level) const
{
    if (!_atlases || level < 0 || level >= int(_atlases->levels.size()))
        return nullptr;
    return _atlases->levels[size_t(level)]->atlasLayer;
}

int LiquidGlassHost::levelCount() const { return _atlases ? int(_atlases->levels.size()) : 0; }

LiquidGlassHost *LiquidGlassHost::capturing(const QQuickItem *pane)
{
    auto *host = nearestScope<LiquidGlassHost>(pane);
    if (!host || !host->glassEnabled() || !host->backdrop())
        return nullptr;
    // A pane inside the backdrop would capture itself.
    if (host->backdrop() == pane || host->backdrop()->isAncestorOf(pane))
        return nullptr;
    return host;
}

namespace {

// The panes below `item` in paint order (children by z, then in order),
// not looking inside `skip` (the backdrop and the host's own pieces).
void panesInPaintOrder(QQuickItem *item, const std::array<const QQuickItem *, 2> &skip, QList<LiquidGlass *> &out)
{
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (QQuickItem *child : std::as_const(children)) {
        if (!child->isVisible() || child == skip[0] || child == skip[1])
            continue;
        if (auto *pane = qobject_cast<LiquidGlass *>(child))
            out << pane;
        panesInPaintOrder(child, skip, out);
    }
}

} // namespace

void LiquidGlassHost::updatePolish() { plan(); }

// Places every pane, sorts the panes into stacking levels and lays out the
// atlas of each level (again only when its layout changed).
void LiquidGlassHost::plan()
{
    QQmlEngine *engine = qmlEngine(this);
    QQuickWindow *win = window();
    const bool gpu = _enabled && _backdrop && engine && win && GlassProgram::rendererRunsPrograms(win);
    QHash<const LiquidGlass *, Assignment> next;
    // Every pane of the last plan and of this one looks again.
    QList<QPointer<LiquidGlass>> planned = std::exchange(_planned, {});
    auto repaintPlanned = [&] {
        planned << _planned;
        for (const QPointer<LiquidGlass> &pane : std::as_const(planned)) {
            if (pane)
                pane->update();
        }
        update();
    };
    if (!gpu) {
        _atlases.reset();
        _assignments = next;
        repaintPlanned();
        return;
    }
    if (!_atlases) {
        _atlases = std::make_unique<Atlases>();
        _atlases->machine.setParentItem(this);
    }
    Atlases &atlases = *_atlases;
    const double ratio = pixelRatio();
    const QRectF backdropRect = captureRect();
    if (!atlases.backdropLayer)
        atlases.backdropLayer = atlases.layer(engine, _backdrop, false);
    if (!atlases.backdropLayer) {
        _assignments = next;
        repaintPlanned();
        return;
    }
    atlases.backdropLayer->setProperty("textureSize", pixelsOf(backdropRect.size(), ratio));

    struct Kept {
        LiquidGlass *pane;
        LiquidGlass::Requests requests;
    };
    std::vector<Kept> kept;
    QList<LiquidGlass *> panes;
    panesInPaintOrder(this, {_backdrop.data(), &atlases.machine}, panes);
    for (LiquidGlass *pane : std::as_const(panes)) {
        if (capturing(pane) != this || !(pane->width() > 0 && pane->height() > 0))
            continue;
        LiquidGlass::Requests requests = pane->placeRequests(this, pane->effectiveStyle());
        if (!requests.primary.placed) {
            next.insert(pane, Assignment{});
            continue;
        }
        kept.push_back({pane, std::move(requests)});
    }
    for (LiquidGlass *pane : std::as_const(panes))
        _planned << pane;
    std::vector<QRectF> devices, reaches;
    for (const Kept &k : kept) {
        devices.push_back(k.requests.device);
        reaches.push_back(k.requests.primary.reachRect);
    }
    const std::vector<int> levelOf = GlassGeometry::stackLevels(devices, reaches);
    const int count = kept.empty() ? 0 : *std::max_element(levelOf.begin(), levelOf.end()) + 1;
    while (int(atlases.levels.size()) > count)
        atlases.levels.pop_back();

    for (int level = 0; level < count; ++level) {
        if (int(atlases.levels.size()) <= level)
            atlases.levels.push_back(std::make_unique<Atlases::Level>());
        Atlases::Level &at = *atlases.levels[size_t(level)];

        // Where this level's captures are cut from.
        QQuickItem *source = atlases.backdropLayer;
        QRectF sourceRect = backdropRect;
        QSize sourcePixels = pixelsOf(backdropRect.size(), ratio);
        if (level > 0) {
            const QSizeF hostSize(width(), height());
            if (!at.stage) {
                at.stage = atlases.root(hostSize);
                at.stageView = new GlassPass(at.stage);
                at.stageLayer = atlases.layer(engine, at.stage, true);
            }
            if (!at.stageView || !at.stageLayer)
                continue;
            at.stage->setSize(hostSize);
            at.stageView->set(atlases.backdropLayer, PassUniforms{QVector4D(0, 0, 1, 1), {}, {}, 0});
            at.stageView->setPosition(backdropRect.topLeft());
            at.stageView->setSize(backdropRect.size());
            int m = 0;
            for (size_t i = 0; i < kept.size(); ++i) {
                if (levelOf[i] >= level)
                    continue;
                if (m == at.mirrors.size())
                    at.mirrors << new GlassMirror(this, at.stage);
                at.mirrors[m]->setSize(hostSize);
                at.mirrors[m++]->mirror(kept[i].pane);
            }
            while (at.mirrors.size() > m)
                delete at.mirrors.takeLast().data();
            source = at.stageLayer;
            sourceRect = QRectF(QPointF(0, 0), hostSize);
            sourcePixels = pixelsOf(hostSize, ratio);
            source->setProperty("textureSize", sourcePixels);
        }

        // The captures of this level, each followed by its second sample.
        std::vector<GlassGeometry::Placement> placements;
        std::vector<size_t> members;
        for (size_t i = 0; i < kept.size(); ++i) {
            if (levelOf[i] != level)
                continue;
            members.push_back(i);
            placements.push_back(kept[i].requests.primary.placement);
            if (kept[i].requests.secondary)
                placements.push_back(kept[i].requests.secondary->placement);
        }
        const GlassGeometry::AtlasLayout layout = GlassGeometry::atlasLayout(placements);
        size_t p = 0;
        for (size_t i : members) {
            const LiquidGlass::Requests &r = kept[i].requests;
            const QRectF paneRect(0, 0, kept[i].pane->width(), kept[i].pane->height());
            auto slot = [&](const GlassGeometry::AtlasCapture &c) {
                return GlassGeometry::sampling(r.toHost, paneRect, c.captureRect, c.scale, QRectF(c.atlasRect));
            };
            const auto slotA = slot(layout.captures[p++]);
            std::optional<std::array<double, 8>> slotB;
            if (r.secondary)
                slotB = slot(layout.captures[p++]);
            Assignment a;
            a.placed = true;
            a.level = level;
            a.atlasSize = layout.size;
            a.samplingList = GlassGeometry::samplingList(slotA, 1.0 / (ratio * r.k), r.primary.placement.applied, slotB,
                                                         r.style.secondaryMix);
            a.style = r.style;
            next.insert(kept[i].pane, a);
        }

        if (!at.copyRoot) {
            at.copyRoot = atlases.root(QSizeF(layout.size));
            at.copyLayer = atlases.layer(engine, at.copyRoot, true);
            at.blurRoot = atlases.root(QSizeF(layout.size));
            at.atlasLayer = atlases.layer(engine, at.blurRoot, true);
            if (!at.copyLayer || !at.atlasLayer)
                continue;
            at.layout.reset();
        }
        if (at.layout == layout && at.copies.size() == int(layout.captures.size()))
            continue;
        // A new layout: cut each capture from the source, blurred along x...
        ++_atlasLayouts;
        at.layout = layout;
        const QSizeF atlasSize(layout.size);
        const int texel = GlassGeometry::atlasTexel(layout);
        const QSize texels = layout.size / texel; // band sizes are multiples of 32
        at.copyRoot->setSize(atlasSize);
        at.blurRoot->setSize(atlasSize);
        at.copyLayer->setProperty("textureSize", texels);
        at.atlasLayer->setProperty("textureSize", texels);
        const QVector2D inset(0.5f / float(sourcePixels.width()), 0.5f / float(sourcePixels.height()));
        for (size_t c = 0; c < layout.captures.size(); ++c) {
            if (at.copies.size() <= int(c))
                at.copies << new GlassPass(at.copyRoot);
            GlassPass *copy = at.copies[int(c)];
            const GlassGeometry::AtlasCapture &capture = layout.captures[c];
            const QRectF &cr = capture.captureRect;
            const QVector4D area(float((cr.left() - sourceRect.left()) / sourceRect.width()),
                                 float((cr.top() - sourceRect.top()) / sourceRect.height()),
                                 float(cr.width() / sourceRect.width()), float(cr.height() / sourceRect.height()));
            copy->setPosition(capture.atlasRect.topLeft());
            copy->setSize(capture.atlasRect.size());
            copy->set(source, PassUniforms{area, QVector2D(area.z() * float(texel) / float(capture.atlasRect.width()), 0),
                                           inset, float(GlassGeometry::texelSigma(placements[c].residual, texel))});
        }
        while (at.copies.size() > int(layout.captures.size()))
            delete at.copies.takeLast().data();
        // ... and blur every band along y.
        const QVector2D atlasInset(0.5f / float(texels.width()), 0.5f / float(texels.height()));
        for (size_t b = 0; b < layout.bands.size(); ++b) {
            if (at.blurs.size() <= int(b))
                at.blurs << new GlassPass(at.blurRoot);
            GlassPass *blur = at.blurs[int(b)];
            const QRect band = layout.bands[b].rect;
            blur->setPosition(band.topLeft());
            blur->setSize(band.size());
            const QVector4D area(float(band.left() / atlasSize.width()), float(band.top() / atlasSize.height()),
                                 float(band.width() / atlasSize.width()), float(band.height() / atlasSize.height()));
            blur->set(at.copyLayer, PassUniforms{area, QVector2D(0, float(texel / atlasSize.height())), atlasInset,
                                                 float(GlassGeometry::texelSigma(layout.bands[b].sigma, texel))});
        }
        while (at.blurs.size() > int(layout.bands.size()))
            delete at.blurs.takeLast().data();
    }
    _assignments = next;
    repaintPlanned();
}

// Counts the atlas draws (texture providers are reached only here, while
// the scene syncs).
QSGNode *LiquidGlassHost::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (_atlases) {
        for (const auto &level : _atlases->levels) {
            if (!level->atlasLayer)
                continue;
            if (QSGTextureProvider *provider = level->atlasLayer->textureProvider())
                connect(provider, &QSGTextureProvider::textureChanged, this, &LiquidGlassHost::countAtlasDraw,
                        Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
        }
    }
    delete old;
    return nullptr;
}

// --- Scene-graph pieces -----------------------------------------------------------

namespace {

constexpr int kBlockFloats = 212; // 209 numbers padded to whole vec4s

class GlassMaterial : public QSGMaterial {
public:
    explicit GlassMaterial(const GlassShaders *shaders) : _shaders(shaders) { setFlag(Blending); }
    QSGMaterialType *type() const override
    {
        static QSGMaterialType type;
        return &type;
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override
    {
        const auto *o = static_cast<const GlassMaterial *>(other);
        if (atlas != o->atlas)
            return atlas.data() < o->atlas.data() ? -1 : 1;
        return std::memcmp(block.data(), o->block.data(), sizeof(float) * kBlockFloats);
    }

    const GlassShaders *_shaders;
    QPointer<QSGTexture> atlas; // the level's atlas, gone when its host stops capturing
    std::array<float, kBlockFloats> block{};
};

class GlassShader : public QSGMaterialShader {
public:
    explicit GlassShader(const GlassShaders &shaders)
    {
        setShaderFileName(VertexStage, shaders.vertex);
        setShaderFileName(FragmentStage, shaders.fragment);
    }
    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        Q_ASSERT(state.uniformData()->size() >= 80 + kBlockFloats * 4);
        char *data = writeMatrixAndOpacity(state);
        const auto *m = static_cast<GlassMaterial *>(newMaterial);
        std::memcpy(data + 80, m->block.data(), sizeof(float) * kBlockFloats);
        return true;
    }
    void updateSampledImage(RenderState &state, int, QSGTexture **texture, QSGMaterial *newMaterial,
                            QSGMaterial *) override
    {
        bindLayerTexture(state, static_cast<GlassMaterial *>(newMaterial)->atlas, texture);
    }
};

QSGMaterialShader *GlassMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new GlassShader(*_shaders);
}

// The pane drawn by the program from its level's atlas, which it brings up
// to date before each frame (it is drawn again only when what lies behind
// its captures changed). A copy drawn inside a higher level's backdrop
// follows the atlas's draws, so that backdrop is drawn again with it.
class GlassNode : public QSGGeometryNode {
public:
    explicit GlassNode(const GlassShaders *shaders)
        : _geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4), _material(shaders)
    {
        _geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
        setGeometry(&_geometry);
        setMaterial(&_material);
        setFlag(UsePreprocess);
    }
    void preprocess() override
    {
        if (auto *dynamic = qobject_cast<QSGDynamicTexture *>(_material.atlas.data()))
            dynamic->updateTexture();
    }
    void show(const QRectF &rect, bool visible)
    {
        const QRectF want = visible ? rect : QRectF();
        if (want == _rect)
            return;
        _rect = want;
        QSGGeometry::updateTexturedRectGeometry(&_geometry, want, want); // item coordinates
        markDirty(DirtyGeometry);
    }
    // Sets the atlas and the numbers; returns whether anything changed.
    bool set(QSGTexture *atlas, const GlassGeometry::NumberBlock &block)
    {
        std::array<float, kBlockFloats> floats{};
        for (size_t i = 0; i < block.size(); ++i)
            floats[i] = float(block[i]);
        if (_material.atlas == atlas && _material.block == floats)
            return false;
        _material.atlas = atlas;
        _material.block = floats;
        markDirty(DirtyMaterial);
        return true;
    }
    void followDraws(QSGTextureProvider *provider)
    {
        if (provider == _followed)
            return;
        QObject::disconnect(_follow);
        _followed = provider;
        if (provider)
            _follow = QObject::connect(provider, &QSGTextureProvider::textureChanged, provider,
                                       [this] { markDirty(DirtyMaterial); }, Qt::DirectConnection);
    }
    ~GlassNode() override { QObject::disconnect(_follow); }

private:
    QSGGeometry _geometry;
    GlassMaterial _material;
    QRectF _rect{0, 0, -1, -1};
    QPointer<QSGTextureProvider> _followed;
    QMetaObject::Connection _follow;
};

QSGNode *GlassMirror::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *transform = static_cast<QSGTransformNode *>(old);
    LiquidGlass *pane = _pane;
    const GlassShaders *program = window() ? GlassProgram::request(window(), this, [this] { update(); }) : nullptr;
    const auto input = pane && program && GlassPanes::suppression() == 0 ? pane->programInput(_host) : std::nullopt;
    QQuickItem *source = input ? _host->atlasSource(input->level) : nullptr;
    QSGTextureProvider *provider = source ? source->textureProvider() : nullptr;
    QSGTexture *atlas = provider ? provider->texture() : nullptr;
    if (!atlas) {
        delete transform;
        return nullptr;
    }
    if (!transform) {
        transform = new QSGTransformNode;
        transform->appendChildNode(new GlassNode(program));
    }
    auto *glass = static_cast<GlassNode *>(transform->firstChild());
    if (transform->matrix() != QMatrix4x4(input->toHost))
        transform->setMatrix(QMatrix4x4(input->toHost));
    glass->followDraws(provider);
    glass->set(atlas, input->block);
    glass->show(input->rect, true);
    return transform;
}

// The fallback from a capture on the software renderer, which runs no
// programs: the backdrop is read from what the renderer has already painted
// under the pane, downsampled and blurred as the program's capture would
// be, re-coloured through the style's colour matrix and frosted.
class CaptureFrostNode : public QSGRenderNode {
public:
    explicit CaptureFrostNode(QQuickWindow *window) : _window(window) {}

    struct Input {
        QRectF rect;
        CornerRadii radii;
        LiquidGlassStyle style;
        std::optional<LiquidGlassRim> rim;
        QTransform toHost, hostToScene;
        double k = 1;
        double pixelRatio = 1;
        GlassGeometry::Placement primary;
        std::optional<GlassGeometry::Placement> secondary;
        bool operator==(const Input &o) const
        {
            return rect == o.rect && radii == o.radii && style == o.style && rim == o.rim && toHost == o.toHost
                   && hostToScene == o.hostToScene && k == o.k && pixelRatio == o.pixelRatio && primary == o.primary
                   && secondary == o.secondary;
        }
    };
    // Returns whether anything changed.
    bool set(const std::optional<Input> &input)
    {
        if (input.has_value() == _input.has_value() && (!input || *input == *_input))
            return false;
        _input = input;
        markDirty(DirtyMaterial);
        return true;
    }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return _input ? _input->rect : QRectF(); }
    void render(const RenderState *state) override
    {
        if (!_input)
            return;
        auto *painter = static_cast<QPainter *>(
            _window->rendererInterface()->getResource(_window, QSGRendererInterface::PainterResource));
        if (!painter)
            return;
        const Input &in = *_input;
        if (state->clipRegion() && !state->clipRegion()->isEmpty())
            painter->setClipRegion(*state->clipRegion(), Qt::ReplaceClip);
        painter->setTransform(matrix()->toTransform());
        painter->setOpacity(inheritedOpacity());
        QPaintDevice *device = painter->device();
        if (!device || device->devType() != QInternal::Image) {
            drawGlassFrost(*painter, in.rect, in.radii, in.style, in.rim, false);
            return;
        }
        const QImage &painted = *static_cast<const QImage *>(device);
        const double dpr = painted.devicePixelRatio();
        auto capture = [&](const GlassGeometry::Placement &p) {
            const QRectF scene = in.hostToScene.mapRect(p.captureRect);
            const QRect pixels(QPoint(int(std::floor(scene.left() * dpr)), int(std::floor(scene.top() * dpr))),
                               QPoint(int(std::ceil(scene.right() * dpr)) - 1, int(std::ceil(scene.bottom() * dpr)) - 1));
            QImage image = painted.copy(pixels).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(1);
            if (image.size() != p.pixelSize)
                image = image.scaled(p.pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return image;
        };
        std::vector<GlassGeometry::BandRequest> requests{{in.primary.residual, in.primary.pixelSize}};
        if (in.secondary)
            requests.push_back({in.secondary->residual, in.secondary->pixelSize});
        const auto bands = GlassGeometry::layoutBands(requests);
        QImage atlas(GlassGeometry::atlasSize(bands), QImage::Format_ARGB32_Premultiplied);
        atlas.fill(Qt::transparent);
        std::vector<QRect> atlasRects(requests.size());
        {
            QPainter fill(&atlas);
            fill.setCompositionMode(QPainter::CompositionMode_Source);
            for (const auto &band : bands) {
                QImage bandImage(band.rect.size(), QImage::Format_ARGB32_Premultiplied);
                bandImage.fill(Qt::transparent);
                {
                    QPainter b(&bandImage);
                    b.setCompositionMode(QPainter::CompositionMode_Source);
                    for (size_t m = 0; m < band.members.size(); ++m) {
                        const int i = band.members[m];
                        atlasRects[size_t(i)] = band.atlasRects[m];
                        b.drawImage(band.atlasRects[m].topLeft() - band.rect.topLeft(),
                                    capture(i == 0 ? in.primary : *in.secondary));
                    }
                }
                GlassGeometry::blurImage(bandImage, band.sigma);
                fill.drawImage(band.rect.topLeft(), bandImage);
            }
        }
        auto slot = [&](const GlassGeometry::Placement &p, const QRect &at) {
            return GlassGeometry::sampling(in.toHost, in.rect, p.captureRect, p.scale, QRectF(at));
        };
        std::optional<std::array<double, 8>> slotB;
        if (in.secondary)
            slotB = slot(*in.secondary, atlasRects[1]);
        const auto list = GlassGeometry::samplingList(slot(in.primary, atlasRects[0]), 1.0 / (in.pixelRatio * in.k),
                                                      in.primary.applied, slotB, in.style.secondaryMix);
        drawGlassFrostFrom(*painter, atlas, list, in.rect, in.radii, in.style, in.rim,
                           QPainter::CompositionMode_SourceOver);
    }

private:
    QQuickWindow *_window;
    std::optional<Input> _input;
};

struct FrostKey {
    QSizeF size;
    CornerRadii radii;
    LiquidGlassStyle style;
    std::optional<LiquidGlassRim> rim;
    double dpr = 1;
    bool operator==(const FrostKey &o) const
    {
        return size == o.size && radii == o.radii && style == o.style && rim == o.rim && dpr == o.dpr;
    }
};

struct ShadowKey {
    QSizeF size;
    CornerRadii radii;
    QList<BoxShadow> shadows;
    double dpr = 1;
    bool operator==(const ShadowKey &o) const = default;
};

// The pane's nodes: its shadows and its glass (program or frost), in the
// order the pane paints them. Each sits in a slot of its own and is made
// once; a node that is not shown keeps its place with an empty rectangle
// (the software renderer repaints a region only for nodes it saw change).
class PaneNode : public QSGNode {
public:
    PaneNode()
    {
        for (QSGNode *slot : {&shadowBefore, &frostSlot, &glassSlot, &shadowAfter}) {
            slot->setFlag(OwnedByParent, false);
            appendChildNode(slot);
        }
    }
    ~PaneNode() override
    {
        for (QSGNode *slot : {&shadowBefore, &frostSlot, &glassSlot, &shadowAfter})
            removeChildNode(slot);
    }
    QSGImageNode *shadow = nullptr;
    QRectF shadowRect;
    std::optional<ShadowKey> shadowKey;
    QSGImageNode *frost = nullptr;
    QRectF frostRect;
    std::optional<FrostKey> frostKey;
    GlassNode *glass = nullptr;
    QRectF glassRect;
    CaptureFrostNode *captureFrost = nullptr;
    QSGNode shadowBefore, frostSlot, glassSlot, shadowAfter;

    static void place(QSGNode *child, QSGNode &slot)
    {
        if (child->parent() == &slot)
            return;
        if (child->parent())
            child->parent()->removeChildNode(child);
        slot.appendChildNode(child);
    }
    static void show(QSGImageNode *node, const QRectF &rect, bool visible)
    {
        const QRectF want = visible ? rect : QRectF();
        if (node->rect() != want)
            node->setRect(want);
    }
    // Shows the shadows before or after the glass, and one kind of glass.
    void arrange(bool shadows, bool shadowsAfter, QSGNode *shown)
    {
        if (shadow) {
            place(shadow, shadowsAfter ? shadowAfter : shadowBefore);
            show(shadow, shadowRect, shadows);
        }
        if (frost) {
            place(frost, frostSlot);
            show(frost, frostRect, shown && shown == frost);
        }
        if (glass) {
            place(glass, glassSlot);
            glass->show(glassRect, shown && shown == glass);
        }
        if (captureFrost) {
            place(captureFrost, glassSlot);
            if (!(shown && shown == captureFrost))
                captureFrost->set(std::nullopt);
        }
    }
};

QImage paintedImage(QSizeF size, double dpr, const std::function<void(QPainter &)> &paint)
{
    QImage image(QSize(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr)))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(dpr, dpr);
    paint(painter);
    return image;
}

QSGImageNode *imageNode(QQuickWindow *window, QSGImageNode *node, const QImage &image, const QRectF &rect)
{
    if (!node) {
        node = window->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    node->setTexture(window->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
    node->setRect(rect);
    node->setSourceRect(QRectF(QPointF(0, 0), image.size()));
    return node;
}

} // namespace

// --- Pane ------------------------------------------------------------------------

LiquidGlass::LiquidGlass(QQuickItem *parent) : QQuickItem(parent), _press(new AnimationController(this))
{
    setFlag(ItemHasContents);
    setFiltersChildMouseEvents(true);
    connect(_press, &AnimationController::valueChanged, this, [this] {
        if (_press->value() == 0)
            _touchPoint.reset();
        Q_EMIT pressValueChanged();
        repaint();
    });
    GlassPanes::registerPane(this, [this] { repaint(); });
    _themeTracker = followScope<ThemeScope>(this, &ThemeScope::schemeChanged, [this] { repaint(); });
}

LiquidGlass::~LiquidGlass()
{
    GlassPanes::unregisterPane(this);
    GlassProgram::forget(this);
}

void LiquidGlass::setPreset(const QString &preset)
{
    if (preset == _preset)
        return;
    _preset = preset;
    repaint();
    Q_EMIT appearanceChanged();
}

void LiquidGlass::setAccent(const QColor &accent)
{
    if (accent == _accent)
        return;
    _accent = accent;
    repaint();
    Q_EMIT appearanceChanged();
}

void LiquidGlass::setRadius(double radius)
{
    if (radius == _radius)
        return;
    _radius = radius;
    repaint();
    Q_EMIT appearanceChanged();
}

void LiquidGlass::setShadowPreset(const QString &preset)
{
    if (preset == _shadowPreset)
        return;
    _shadowPreset = preset;
    repaint();
    Q_EMIT appearanceChanged();
}

void LiquidGlass::setHasRim(bool on)
{
    if (on == _rimOn)
        return;
    _rimOn = on;
    repaint();
    Q_EMIT appearanceChanged();
}

void LiquidGlass::setPressed(bool pressed)
{
    if (pressed == _pressed)
        return;
    _pressed = pressed;
    // 120 ms up, 360 ms down, ease-out; none when motion is reduced.
    const int ms = ThemeScope::motionDuration(this, pressed ? 120 : 360);
    if (ms <= 0)
        _press->setValue(pressed ? 1.0 : 0.0);
    else
        _press->animateTo(pressed ? 1.0 : 0.0, ms, Curves::easeOut);
    repaint();
    Q_EMIT pressedChanged();
}

double LiquidGlass::press() const { return _press->value(); }

void LiquidGlass::setStyle(const std::optional<LiquidGlassStyle> &style)
{
    if (style.has_value() == _style.has_value() && (!style || *style == *_style))
        return;
    _style = style;
    repaint();
}

void LiquidGlass::setShadows(const std::optional<QList<BoxShadow>> &shadows)
{
    if (shadows == _shadows)
        return;
    _shadows = shadows;
    repaint();
}

void LiquidGlass::setRimValue(const std::optional<LiquidGlassRim> &rim)
{
    if (rim == _rim)
        return;
    _rim = rim;
    repaint();
}

void LiquidGlass::setGlow(const std::optional<LiquidGlassGlow> &glow)
{
    if (glow == _glow)
        return;
    _glow = glow;
    repaint();
}

void LiquidGlass::setHold(const std::optional<QRectF> &hold)
{
    if (hold == _hold)
        return;
    _hold = hold;
    if (!hold)
        _placement.reset();
    repaint();
}

LiquidGlassStyle LiquidGlass::effectiveStyle() const
{
    if (_style)
        return *_style;
    const ColorScheme &scheme = ThemeScope::schemeOf(this);
    if (_preset == QLatin1String("menu"))
        return LiquidGlassStyle::menu(scheme);
    if (_preset == QLatin1String("alert"))
        return LiquidGlassStyle::alert(scheme);
    if (_preset == QLatin1String("pill"))
        return LiquidGlassStyle::pill(scheme);
    if (_preset == QLatin1String("tinted"))
        return LiquidGlassStyle::tinted(scheme, _accent.isValid() ? _accent.rgba() : scheme.get(ColorRole::primary));
    return LiquidGlassStyle::regular(scheme);
}

QList<BoxShadow> LiquidGlass::effectiveShadows() const
{
    if (_shadows)
        return *_shadows;
    const ColorScheme &scheme = ThemeScope::schemeOf(this);
    if (_shadowPreset == QLatin1String("menu"))
        return glassMenuShadows(scheme);
    if (_shadowPreset == QLatin1String("dock"))
        return dockShadows(scheme);
    if (_shadowPreset == QLatin1String("dockGlass"))
        return dockGlassShadows(scheme);
    return {};
}

std::optional<LiquidGlassRim> LiquidGlass::effectiveRim() const
{
    if (_rim)
        return _rim;
    if (!_rimOn)
        return std::nullopt;
    return ThemeScope::schemeOf(this).isDark() ? LiquidGlassRim{0.27, 0.1, 0.02, 0.22}
                                               : LiquidGlassRim{0.25, 0.15, 0.09, 0.16};
}

CornerRadii LiquidGlass::effectiveRadii() const
{
    const QSizeF size(width(), height());
    const double r = _radius < 0 ? std::min(size.width(), size.height()) / 2 : _radius;
    return clampedRadii(size, AppRadius::all(r));
}

LiquidGlassGlow LiquidGlass::effectiveGlow() const
{
    if (_glow)
        return *_glow;
    // The press glow: strength press x 0.16 around the pointer; on release
    // the radius widens while the strength falls.
    const double p = _press->value();
    const bool fading = !_pressed;
    LiquidGlassGlow glow;
    glow.origin = _touchPoint.value_or(QPointF(width() / 2, height() / 2));
    glow.radius = height() / std::sqrt(2.0) * (fading ? 2 + 3 * (1 - p) : 2);
    glow.strength = p * 0.16;
    glow.softness = 0;
    return glow;
}

void LiquidGlass::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    repaint();
}

void LiquidGlass::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemVisibleHasChanged && LiquidGlassHost::capturing(this))
        LiquidGlassHost::capturing(this)->polish();
    if (change == ItemParentHasChanged || change == ItemSceneChange) {
        watchAncestors();
        repaint();
    }
}

// The pane's numbers depend on where it sits relative to its host: follow
// every ancestor's position and size.
void LiquidGlass::watchAncestors()
{
    for (const auto &c : std::as_const(_ancestorConnections))
        disconnect(c);
    _ancestorConnections.clear();
    for (QQuickItem *p = parentItem(); p; p = p->parentItem()) {
        for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::scaleChanged,
                            &QQuickItem::widthChanged, &QQuickItem::heightChanged})
            _ancestorConnections << connect(p, signal, this, &LiquidGlass::repaint);
        _ancestorConnections << connect(p, &QQuickItem::parentChanged, this, [this] {
            watchAncestors();
            repaint();
        });
        if (auto *host = qobject_cast<LiquidGlassHost *>(p))
            _ancestorConnections << connect(host, &LiquidGlassHost::capturesChanged, this, &LiquidGlass::repaint);
    }
}

bool LiquidGlass::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        _touchPoint = mapFromScene(mouse->scenePosition());
        if (_press->value() > 0)
            repaint();
        break;
    }
    default:
        if (_press->value() == 0)
            _touchPoint.reset();
        break;
    }
    return false;
}

void LiquidGlass::releaseResources() { QQuickItem::releaseResources(); }

LiquidGlass::Requests LiquidGlass::placeRequests(LiquidGlassHost *host, const LiquidGlassStyle &paneStyle)
{
    Requests r;
    const QRectF rect(0, 0, width(), height());
    r.toHost = itemTransform(host, nullptr);
    r.k = std::max(std::abs(r.toHost.m11()), std::abs(r.toHost.m22()));
    r.style = GlassGeometry::reducedForQuality(paneStyle, host->quality());
    GlassGeometry::PlaceInput in;
    in.k = r.k;
    in.device = r.toHost.mapRect(rect);
    r.device = in.device;
    if (_hold)
        in.holdArea = r.toHost.mapRect(*_hold);
    in.bounds = QRectF(0, 0, host->width(), host->height());
    in.sigma = r.style.blur;
    in.refraction = r.style.refraction;
    in.reach = r.style.reach;
    in.spread = r.style.spread;
    in.pixelRatio = host->pixelRatio();
    in.stored = _placement;
    r.primary = GlassGeometry::place(in);
    // A holding pane keeps its placement while the reuse rules allow it.
    if (r.primary.placed && _hold)
        _placement = r.primary.placement;
    else
        _placement.reset();
    if (r.primary.placed && r.style.secondaryMix > 0) {
        GlassGeometry::PlaceInput second = in;
        second.holdArea.reset();
        second.stored.reset();
        second.sigma = r.style.secondaryBlur;
        const GlassGeometry::PlaceResult placed = GlassGeometry::place(second);
        if (placed.placed)
            r.secondary = placed;
    }
    return r;
}

void LiquidGlass::repaint()
{
    polish();
    update();
    if (LiquidGlassHost *host = LiquidGlassHost::capturing(this))
        host->polish();
}

std::optional<LiquidGlass::ProgramInput> LiquidGlass::programInput(const LiquidGlassHost *host) const
{
    const LiquidGlassHost::Assignment *a = host ? host->assignmentOf(this) : nullptr;
    if (!a || !a->placed)
        return std::nullopt;
    ProgramInput in;
    in.level = a->level;
    in.rect = QRectF(0, 0, width(), height());
    in.toHost = itemTransform(const_cast<LiquidGlassHost *>(host), nullptr);
    const auto lookBlock = GlassGeometry::look(in.rect.size(), effectiveRadii(), a->style, effectiveGlow(), effectiveRim());
    in.block = GlassGeometry::numberBlock(a->atlasSize, in.rect, a->samplingList, lookBlock);
    return in;
}

QSGNode *LiquidGlass::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<PaneNode *>(old);
    if (!node)
        node = new PaneNode;
    QQuickWindow *win = window();
    const QSizeF size(width(), height());
    if (!win || !(size.width() > 0 && size.height() > 0)) {
        node->arrange(false, false, nullptr);
        _mode = Mode::none;
        return node;
    }
    const double dpr = win->effectiveDevicePixelRatio();
    const QRectF rect(QPointF(0, 0), size);
    const CornerRadii radii = effectiveRadii();
    const LiquidGlassStyle paneStyle = effectiveStyle();
    const std::optional<LiquidGlassRim> rim = effectiveRim();

    // Shadows: a picture outside the pane's shape.
    const QList<BoxShadow> shadows = effectiveShadows();
    QSGNode *shadowNode = nullptr;
    if (!shadows.isEmpty()) {
        const ShadowKey key{size, radii, shadows, dpr};
        if (!node->shadow || node->shadowKey != key) {
            const double reach = glassShadowReach(shadows);
            const QRectF area = rect.adjusted(-reach, -reach, reach, reach);
            const QImage image = paintedImage(area.size(), dpr, [&](QPainter &p) {
                p.translate(-area.topLeft());
                paintGlassShadows(p, rect, radii, shadows);
            });
            node->shadow = imageNode(win, node->shadow, image, area);
            node->shadowRect = area;
            node->shadowKey = key;
        }
        shadowNode = node->shadow;
    }
    // A morphing pane (with a hold area) paints its shadows after its glass,
    // keeping them out of the backdrop it reuses.
    auto order = [&](QSGNode *glass) { node->arrange(shadowNode != nullptr, _hold.has_value(), glass); };
    auto showFrost = [&] {
        const FrostKey key{size, radii, paneStyle, rim, dpr};
        if (!node->frost || node->frostKey != key) {
            const QImage image = paintedImage(size, dpr, [&](QPainter &p) {
                drawGlassFrost(p, rect, radii, paneStyle, rim, false);
            });
            node->frost = imageNode(win, node->frost, image, rect);
            node->frostRect = rect;
            node->frostKey = key;
            ++_frostRecordings;
        }
        _mode = Mode::frost;
        order(node->frost);
    };

    if (GlassPanes::suppression() > 0) {
        _mode = Mode::suppressed;
        order(nullptr);
        return node;
    }
    LiquidGlassHost *host = LiquidGlassHost::capturing(this);
    const GlassShaders *program = GlassProgram::request(win, this, [this] { repaint(); });
    if (host && win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        const Requests requests = placeRequests(host, paneStyle);
        if (!requests.primary.placed) {
            _mode = Mode::hidden;
            order(nullptr);
            return node;
        }
        if (!node->captureFrost)
            node->captureFrost = new CaptureFrostNode(win);
        CaptureFrostNode::Input input{rect,
                                      radii,
                                      requests.style,
                                      rim,
                                      requests.toHost,
                                      host->itemTransform(nullptr, nullptr),
                                      requests.k,
                                      host->pixelRatio(),
                                      requests.primary.placement,
                                      std::nullopt};
        if (requests.secondary)
            input.secondary = requests.secondary->placement;
        _mode = Mode::captureFrost;
        order(node->captureFrost);
        node->captureFrost->set(input);
        return node;
    }
    if (!host || !program) {
        showFrost();
        return node;
    }

    // The host's plan says where this pane's capture lies. A pane the host
    // has not planned yet shows the frost (the host repaints the panes it
    // plans); so does a pane whose atlas is not there yet, for one frame.
    const LiquidGlassHost::Assignment *assigned = host->assignmentOf(this);
    if (assigned && !assigned->placed) {
        _mode = Mode::hidden;
        order(nullptr);
        return node;
    }
    const std::optional<ProgramInput> input = programInput(host);
    QQuickItem *source = input ? host->atlasSource(input->level) : nullptr;
    QSGTextureProvider *provider = source ? source->textureProvider() : nullptr;
    QSGTexture *atlas = provider ? provider->texture() : nullptr;
    if (!atlas) {
        if (input)
            QMetaObject::invokeMethod(this, [this] { repaint(); }, Qt::QueuedConnection);
        showFrost();
        return node;
    }
    const GlassGeometry::NumberBlock &block = input->block;
    if (!node->glass)
        node->glass = new GlassNode(program);
    node->glassRect = rect;
    if (node->glass->set(atlas, block) || _mode != Mode::program)
        ++_blockUploads;
    _lastBlock = block;
    _mode = Mode::program;
    order(node->glass);
    return node;
}
