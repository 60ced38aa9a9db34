#include "ui/glass/liquid_glass_items.h"

#include "ui/animation_controller.h"
#include "ui/curves.h"
#include "ui/glass/liquid_glass_program.h"
#include "ui/theme_scope.h"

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

#include <cmath>
#include <cstring>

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

LiquidGlassHost::LiquidGlassHost(QQuickItem *parent) : QQuickItem(parent) {}

LiquidGlassHost::~LiquidGlassHost() = default;

void LiquidGlassHost::setGlassEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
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
    for (const auto &[factor, source] : std::as_const(_sources)) {
        if (source)
            source->setProperty("sourceItem", QVariant::fromValue(backdrop));
    }
    if (backdrop) {
        for (auto signal : {&QQuickItem::widthChanged, &QQuickItem::heightChanged, &QQuickItem::xChanged,
                            &QQuickItem::yChanged})
            _backdropConnections << connect(backdrop, signal, this, &LiquidGlassHost::resizeSources);
    }
    resizeSources();
    Q_EMIT changed();
}

double LiquidGlassHost::pixelRatio() const { return window() ? window()->effectiveDevicePixelRatio() : 1.0; }

QRectF LiquidGlassHost::captureRect() const
{
    if (!_backdrop)
        return {};
    return _backdrop->mapRectToItem(this, QRectF(0, 0, _backdrop->width(), _backdrop->height()));
}

QSize LiquidGlassHost::captureSize(int factor) const
{
    const QRectF c = captureRect();
    const double s = pixelRatio() / std::max(factor, 1);
    return QSize(std::max(1, int(std::ceil(c.width() * s))), std::max(1, int(std::ceil(c.height() * s))));
}

QQuickItem *LiquidGlassHost::captureSource(int factor)
{
    for (const auto &[f, source] : std::as_const(_sources)) {
        if (f == factor)
            return source;
    }
    QQmlEngine *engine = qmlEngine(this);
    if (!engine || !_backdrop)
        return nullptr;
    // A live texture layer of the backdrop, never shown itself; panes
    // update it before they draw, and it re-renders only when something in
    // the backdrop changed. Its mipmaps carry most of the panes' blur.
    QQmlComponent component(engine);
    component.setData("import QtQuick\nShaderEffectSource { width: 0; height: 0; live: true; hideSource: false; smooth: true; mipmap: true }",
                      QUrl());
    auto *source = qobject_cast<QQuickItem *>(component.create());
    if (!source)
        return nullptr;
    source->setParent(this);
    source->setParentItem(this);
    source->setProperty("sourceItem", QVariant::fromValue(_backdrop.data()));
    source->setProperty("textureSize", captureSize(factor));
    _sources.append({factor, source});
    Q_EMIT capturesChanged();
    return source;
}

QQuickItem *LiquidGlassHost::existingSource(int factor) const
{
    for (const auto &[f, source] : std::as_const(_sources)) {
        if (f == factor)
            return source;
    }
    return nullptr;
}

void LiquidGlassHost::resizeSources()
{
    for (const auto &[factor, source] : std::as_const(_sources)) {
        if (source)
            source->setProperty("textureSize", captureSize(factor));
    }
    Q_EMIT capturesChanged();
}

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
        if (a != o->a)
            return a < o->a ? -1 : 1;
        if (b != o->b)
            return b < o->b ? -1 : 1;
        const int c = std::memcmp(block.data(), o->block.data(), sizeof(float) * kBlockFloats);
        if (c)
            return c;
        return std::memcmp(extra, o->extra, sizeof(extra));
    }

    const GlassShaders *_shaders;
    QSGTexture *a = nullptr;
    QSGTexture *b = nullptr;
    std::array<float, kBlockFloats> block{};
    float extra[4] = {0, 0, 0, 0};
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
        QByteArray *buffer = state.uniformData();
        Q_ASSERT(buffer->size() >= 96 + kBlockFloats * 4);
        char *data = buffer->data();
        if (state.isMatrixDirty())
            std::memcpy(data, state.combinedMatrix().constData(), 64);
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(data + 64, &opacity, 4);
        }
        const auto *m = static_cast<GlassMaterial *>(newMaterial);
        std::memcpy(data + 80, m->extra, 16);
        std::memcpy(data + 96, m->block.data(), sizeof(float) * kBlockFloats);
        return true;
    }
    void updateSampledImage(RenderState &state, int binding, QSGTexture **texture, QSGMaterial *newMaterial,
                            QSGMaterial *) override
    {
        auto *m = static_cast<GlassMaterial *>(newMaterial);
        QSGTexture *t = binding == 1 ? m->a : m->b;
        if (!t)
            t = m->a;
        if (t) {
            t->setFiltering(QSGTexture::Linear);
            t->setMipmapFiltering(QSGTexture::Linear);
            t->setHorizontalWrapMode(QSGTexture::ClampToEdge);
            t->setVerticalWrapMode(QSGTexture::ClampToEdge);
            t->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        }
        *texture = t;
    }
};

QSGMaterialShader *GlassMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new GlassShader(*_shaders);
}

// The pane drawn by the program. Before each frame it brings its captures
// up to date (they re-render only when their backdrop changed).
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
        for (QSGTexture *t : {_material.a, _material.b}) {
            if (auto *dynamic = qobject_cast<QSGDynamicTexture *>(t))
                dynamic->updateTexture();
        }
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
    GlassMaterial &material() { return _material; }

private:
    QSGGeometry _geometry;
    GlassMaterial _material;
    QRectF _rect{0, 0, -1, -1};
};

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

void LiquidGlass::updatePolish()
{
    // Make the captures this pane will sample (outside the scene sync).
    LiquidGlassHost *host = LiquidGlassHost::capturing(this);
    if (!host || !window() || !(width() > 0 && height() > 0) || !GlassProgram::rendererRunsPrograms(window()))
        return;
    const std::optional<GlassGeometry::Placement> kept = _placement;
    const Requests requests = placeRequests(host, effectiveStyle());
    _placement = kept; // placing for real happens when the scene syncs
    if (requests.primary.placed)
        host->captureSource(requests.primary.placement.factor);
    if (requests.secondary)
        host->captureSource(requests.secondary->placement.factor);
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

    const Requests requests = placeRequests(host, paneStyle);
    if (!requests.primary.placed) {
        _mode = Mode::hidden;
        order(nullptr);
        return node;
    }
    const QTransform &toHost = requests.toHost;
    const double k = requests.k;
    const LiquidGlassStyle &style = requests.style;
    const GlassGeometry::PlaceResult &primary = requests.primary;
    const std::optional<GlassGeometry::PlaceResult> &secondary = requests.secondary;

    // The textures of the factors; a capture not made yet shows the frost
    // for this frame (the host asks for a repaint when it is there).
    auto textureOf = [&](int factor) -> QSGTexture * {
        // Captures are made while polishing, never while the scene syncs.
        QQuickItem *source = host->existingSource(factor);
        if (!source)
            return nullptr;
        QSGTextureProvider *provider = source->textureProvider();
        if (!provider)
            return nullptr;
        connect(provider, &QSGTextureProvider::textureChanged, this, &LiquidGlass::repaint,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        return provider->texture();
    };
    QSGTexture *texA = textureOf(primary.placement.factor);
    QSGTexture *texB = secondary ? textureOf(secondary->placement.factor) : nullptr;
    if (!texA || (secondary && !texB)) {
        QMetaObject::invokeMethod(this, [this] { polish(); update(); }, Qt::QueuedConnection);
        showFrost();
        return node;
    }

    // The numbers: slot A (and B) map the pane onto its capture.
    const QRectF capture = host->captureRect();
    auto slotFor = [&](const GlassGeometry::Placement &p) {
        const QSize atlas = host->captureSize(p.factor);
        const double s = atlas.width() / std::max(capture.width(), 1e-9);
        return GlassGeometry::sampling(toHost, rect, capture, s, QRectF(QPointF(0, 0), QSizeF(atlas)));
    };
    const auto slotA = slotFor(primary.placement);
    std::optional<std::array<double, 8>> slotB;
    if (secondary)
        slotB = slotFor(secondary->placement);
    const auto list = GlassGeometry::samplingList(slotA, 1.0 / (host->pixelRatio() * k), primary.placement.applied,
                                                  slotB, style.secondaryMix);
    const auto lookBlock = GlassGeometry::look(size, radii, style, effectiveGlow(), rim);
    const GlassGeometry::NumberBlock block =
        GlassGeometry::numberBlock(host->captureSize(primary.placement.factor), rect, list, lookBlock);

    if (!node->glass)
        node->glass = new GlassNode(program);
    GlassMaterial &material = node->glass->material();
    std::array<float, kBlockFloats> floats{};
    for (size_t i = 0; i < block.size(); ++i)
        floats[i] = float(block[i]);
    const float extra[4] = {float(primary.placement.residual), float(secondary ? secondary->placement.residual : 0.0),
                            0, 0};
    QSGTexture *const secondTexture = texB ? texB : texA;
    const bool changed = material.a != texA || material.b != secondTexture || material.block != floats
                         || std::memcmp(material.extra, extra, sizeof(extra)) != 0 || _mode != Mode::program;
    if (changed) {
        material.a = texA;
        material.b = secondTexture;
        material.block = floats;
        std::memcpy(material.extra, extra, sizeof(extra));
        node->glassRect = rect;
        node->glass->markDirty(QSGNode::DirtyMaterial);
        ++_blockUploads;
    }
    _lastBlock = block;
    _mode = Mode::program;
    order(node->glass);
    return node;
}
