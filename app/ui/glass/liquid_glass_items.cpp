#include "ui/glass/liquid_glass_items.h"

#include "ui/motion/animation_controller.h"
#include "ui/motion/curves.h"
#include "ui/glass/glass_damage.h"
#include "ui/glass/liquid_glass_program.h"
#include "ui/surfaces/inner_content.h"
#include "ui/surfaces/gaussian_pass.h"
#include "ui/surfaces/offscreen_layer.h"
#include "ui/theme/theme_scope.h"

#include <QMatrix4x4>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSet>
#include <QSGDynamicTexture>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGTextureProvider>
#include <QVector2D>
#include <QVector4D>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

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

// --- Backdrop passes ---------------------------------------------------------------

namespace {

// The backdrop of one level of one host against one capture root, while it
// renders. Backdrops render on the render thread, one inside another (a
// level's backdrop shows the glass of lower levels, whose atlases are
// brought up to date then), so the passes form a stack; the innermost one
// decides what a pane draws.
struct BackdropPass {
    const void *host;
    int level;
    const void *root;
    bool operator==(const BackdropPass &other) const = default;
};
thread_local std::vector<BackdropPass> backdropPasses;

struct BackdropPassScope {
    explicit BackdropPassScope(const BackdropPass &pass) { backdropPasses.push_back(pass); }
    ~BackdropPassScope() { backdropPasses.pop_back(); }
    BackdropPassScope(const BackdropPassScope &) = delete;
    BackdropPassScope &operator=(const BackdropPassScope &) = delete;
};

// Whether something a pane of `host` at `level` (-1: not in the host's plan)
// captured against `root` paints shows in the pass being rendered. The
// window and the backdrops of other hosts show everything, and so do the
// backdrops against another root (a pane inside an offscreen container is
// drawn into that container's own texture, the same in every pass). A
// backdrop against the pane's own root shows what lies beneath that
// level's panes in paint order: the glass and content of lower levels, and
// what panes of its own level paint before their glass.
bool showsInPass(const void *host, const void *root, int level, bool beforeGlass)
{
    if (backdropPasses.empty() || backdropPasses.back().host != host)
        return true;
    if (level < 0)
        return false;
    if (backdropPasses.back().root != root)
        return true;
    const int pass = backdropPasses.back().level;
    return beforeGlass ? level <= pass : level < pass;
}

// How one band of a level's atlas is drawn in the frame being rendered:
// blurred anew from what lies behind its captures, or copied from where the
// previous atlas holds it (`copyFrom`, texture coordinates). Written while
// the scene synchronises, read while it renders.
struct BandDraw {
    bool blurred = true;
    QRectF copyFrom;
};

// The scene nodes of what is painted after a level's panes over their
// captures: refreshed each time the scene synchronises, read while the
// level's backdrop renders.
using LaterNodes = std::vector<QSGTransformNode *>;

// Moves the nodes far out of every backdrop while one is drawn, and back
// (in reverse order) when it is done: what the window draws is untouched.
class LaterNodesAway {
public:
    explicit LaterNodesAway(const LaterNodes *nodes)
    {
        if (!nodes)
            return;
        for (QSGTransformNode *node : *nodes) {
            _moved.emplace_back(node, node->matrix());
            QMatrix4x4 away;
            away.translate(-kAway, -kAway);
            node->setMatrix(away * node->matrix());
        }
    }
    ~LaterNodesAway()
    {
        for (auto it = _moved.rbegin(); it != _moved.rend(); ++it)
            it->first->setMatrix(it->second);
    }
    LaterNodesAway(const LaterNodesAway &) = delete;
    LaterNodesAway &operator=(const LaterNodesAway &) = delete;

private:
    static constexpr float kAway = 1.0e6f;
    std::vector<std::pair<QSGTransformNode *, QMatrix4x4>> _moved;
};

// Brings the source layer up to date before the pass draws, as the
// backdrop pass of its level when it reads a backdrop (with what is painted
// after the level's panes moved out of it), and draws only while its band
// is blurred anew.
class BackdropPassNode : public GaussianPassNode {
public:
    std::optional<BackdropPass> backdrop;
    std::shared_ptr<const LaterNodes> later;
    void setBand(std::shared_ptr<const BandDraw> band)
    {
        _band = std::move(band);
        passMaterial().shown = _band ? std::function<bool()>([b = _band.get()] { return b->blurred; })
                                     : std::function<bool()>();
    }

protected:
    void updateSource(QSGDynamicTexture *texture) override
    {
        std::optional<BackdropPassScope> pass;
        if (backdrop)
            pass.emplace(*backdrop);
        const LaterNodesAway away(later.get());
        texture->updateTexture();
    }

private:
    std::shared_ptr<const BandDraw> _band;
};

// A pass of the atlas, reading a backdrop as the backdrop pass of its level.
class GlassPass : public GaussianPassItem {
public:
    explicit GlassPass(QQuickItem *parent) : GaussianPassItem(parent) {}
    void set(QQuickItem *source, const GaussianPassUniforms &uniforms, std::shared_ptr<const BandDraw> band,
             std::optional<BackdropPass> backdrop = std::nullopt, std::shared_ptr<const LaterNodes> later = nullptr)
    {
        if (backdrop != _backdrop || band != _band || later != _later) {
            _backdrop = backdrop;
            _band = std::move(band);
            _later = std::move(later);
            update();
        }
        GaussianPassItem::set(source, uniforms);
    }

protected:
    GaussianPassNode *makeNode() override { return new BackdropPassNode; }
    void prepare(GaussianPassNode *node) override
    {
        auto *pass = static_cast<BackdropPassNode *>(node);
        pass->backdrop = _backdrop;
        pass->later = _later;
        pass->setBand(_band);
    }

private:
    std::optional<BackdropPass> _backdrop;
    std::shared_ptr<const BandDraw> _band;
    std::shared_ptr<const LaterNodes> _later;
};

// A band of the atlas: blurred along its columns from the rows layer, or,
// when nothing behind it changed, copied from the atlas's own previous
// texture (the atlas layer keeps one for that).
class AtlasBandNode : public GaussianPassNode {
public:
    std::shared_ptr<const BandDraw> band;
    QPointer<QSGTextureProvider> atlas;
    GaussianPassUniforms blur;
    QSGTextureProvider *rows = nullptr;
    QRectF rect;

    void preprocess() override
    {
        if (!band || band->blurred) {
            set(rows, rect, blur);
            GaussianPassNode::preprocess();
            return;
        }
        // The previous atlas is read while the atlas draws: neither followed
        // nor brought up to date.
        const QVector2D texel = blur.inset * 2;
        set(atlas, rect,
            GaussianPassUniforms{QVector4D(float(band->copyFrom.x()), float(band->copyFrom.y()),
                                           float(band->copyFrom.width()), float(band->copyFrom.height())),
                                 QVector2D(texel.x(), 0), blur.inset, 0},
            false);
    }
};

class AtlasBandPass : public GaussianPassItem {
public:
    explicit AtlasBandPass(QQuickItem *parent) : GaussianPassItem(parent) {}
    void set(QQuickItem *rows, QQuickItem *atlas, const GaussianPassUniforms &blur, std::shared_ptr<const BandDraw> band)
    {
        if (atlas != _atlas || band != _band) {
            _atlas = atlas;
            _band = std::move(band);
            update();
        }
        GaussianPassItem::set(rows, blur);
        _blur = blur;
    }

protected:
    GaussianPassNode *makeNode() override { return new AtlasBandNode; }
    void prepare(GaussianPassNode *node) override
    {
        auto *band = static_cast<AtlasBandNode *>(node);
        band->band = _band;
        band->atlas = _atlas ? _atlas->textureProvider() : nullptr;
        band->blur = _blur;
        band->rows = source() ? source()->textureProvider() : nullptr;
        band->rect = QRectF(0, 0, width(), height());
    }

private:
    QPointer<QQuickItem> _atlas;
    std::shared_ptr<const BandDraw> _band;
    GaussianPassUniforms _blur;
};

} // namespace

// --- Host ----------------------------------------------------------------------

// Per level: the backdrops (the capture root, the host or an offscreen
// container, rendered over the level's captures against it at the
// display's resolution, with what must not show in it left out), the
// captures taken down to atlas pixels (each atlas pixel the average of the
// display pixels it covers), the bands blurred along their rows by their
// residual blur, and the atlas, where each band is blurred along its
// columns or, when nothing behind it changed, copied from the previous
// atlas. The pieces hang from an item under the window's content item,
// outside the host, so that nothing of them is ever part of a backdrop.
struct LiquidGlassHost::Atlases {
    struct Backdrop {
        QPointer<QQuickItem> root, layer;
        QRectF area; // host space
        QSize pixels;
        // What is painted after the level's panes against this root, over
        // their captures, and its scene nodes (kept for the backdrop's life).
        std::vector<QPointer<QQuickItem>> later;
        std::shared_ptr<LaterNodes> laterNodes;
    };
    // A capture of the level as the synchronisation weighs what changed.
    struct Capture {
        const LiquidGlass *pane;
        const QQuickItem *root;
        QRectF captureRect, device;
        int band;
    };
    struct Level {
        std::vector<Backdrop> backdrops;
        QPointer<QQuickItem> samplesRoot, samplesLayer, rowsRoot, rowsLayer, atlasRoot, atlasLayer;
        QList<QPointer<GlassPass>> samples, rows;
        QList<QPointer<AtlasBandPass>> bands;
        std::optional<GlassGeometry::AtlasLayout> layout;
        std::vector<const void *> roots;
        std::vector<QTransform> rootTransforms;
        std::vector<GlassGeometry::BandKey> keys;
        std::vector<std::shared_ptr<BandDraw>> draws;
        std::vector<Capture> captures;
        QSize capacity; // the atlas texture, grown only, so that it keeps what it holds
        // The atlas as last drawn (touched while the scene synchronises).
        bool fresh = true;
        // The atlas was asked to be drawn and has not been yet (it is drawn
        // when a pane first needs it): what it is to blur stays to blur.
        std::shared_ptr<std::atomic<bool>> pending = std::make_shared<std::atomic<bool>>(false);
        QPointer<QSGTextureProvider> followed;
        std::vector<GlassGeometry::BandKey> drawnKeys;
        std::vector<QRect> drawnRects;
        ~Level()
        {
            for (const Backdrop &b : backdrops)
                delete b.layer.data();
            for (QQuickItem *item : {samplesRoot.data(), samplesLayer.data(), rowsRoot.data(), rowsLayer.data(),
                                     atlasRoot.data(), atlasLayer.data()})
                delete item;
        }
    };
    QPointer<QQuickItem> machine;
    std::vector<std::unique_ptr<Level>> levels;
    ~Atlases()
    {
        levels.clear();
        delete machine.data();
    }

    QQuickItem *root(QSizeF size)
    {
        auto *item = new QQuickItem(machine);
        item->setParent(machine);
        item->setSize(size);
        return item;
    }
};

LiquidGlassHost::LiquidGlassHost(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    // The scope's flag and quality take effect at once.
    _scope = followScope<LiquidGlassScope>(this, &LiquidGlassScope::changed, [this] { capturesMoved(); });
}

LiquidGlassHost::~LiquidGlassHost() { dropAtlases(); }

void LiquidGlassHost::dropAtlases()
{
    // Deleting a backdrop layer lets go of the host, which reaches this
    // host's itemChange again: the atlases are gone before that.
    const std::unique_ptr<Atlases> dropped = std::move(_atlases);
}

bool LiquidGlassHost::isCapturing() const
{
    if (!_enabled)
        return false;
    const auto *scope = nearestScope<LiquidGlassScope>(this);
    return !scope || scope->glassEnabled();
}

void LiquidGlassHost::setGlassEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    capturesMoved();
    Q_EMIT changed();
}

void LiquidGlassHost::capturesMoved()
{
    polish();
    if (isCapturing() != _wasCapturing) {
        _wasCapturing = isCapturing();
        // A host that stops capturing drops its atlases at once.
        if (!_wasCapturing)
            dropAtlases();
    }
    Q_EMIT capturesChanged();
}

void LiquidGlassHost::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    capturesMoved();
}

void LiquidGlassHost::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        dropAtlases(); // its pieces belong to the window it leaves
        _damage.clear();
        disconnect(_sync);
        // What changed behind the captures is weighed while the scene
        // synchronises, on the thread that renders it.
        disconnect(_synced);
        if (data.window) {
            _sync = connect(data.window, &QQuickWindow::beforeSynchronizing, this, &LiquidGlassHost::syncCaptures,
                            Qt::DirectConnection);
            _synced = connect(data.window, &QQuickWindow::afterSynchronizing, this, &LiquidGlassHost::syncLaterNodes,
                              Qt::DirectConnection);
        }
        capturesMoved();
    }
    if (change == ItemDevicePixelRatioHasChanged)
        capturesMoved();
}

double LiquidGlassHost::pixelRatio() const { return window() ? window()->effectiveDevicePixelRatio() : 1.0; }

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
    return host && host->isCapturing() ? host : nullptr;
}

namespace {

// The children of `item` in paint order (by z, then in order).
QList<QQuickItem *> childrenInPaintOrder(const QQuickItem *item)
{
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    return children;
}

// The panes below `item` in paint order.
void panesInPaintOrder(QQuickItem *item, QList<LiquidGlass *> &out)
{
    const QList<QQuickItem *> children = childrenInPaintOrder(item);
    for (QQuickItem *child : children) {
        if (!child->isVisible())
            continue;
        if (auto *pane = qobject_cast<LiquidGlass *>(child))
            out << pane;
        panesInPaintOrder(child, out);
    }
}

// `rect` grown to whole pixels of `ratio`, then to a multiple of 32 pixels
// on each side, so that small movements keep the backdrop's size.
QRectF snappedArea(const QRectF &rect, double ratio, QSize *pixels)
{
    const double left = std::floor(rect.left() * ratio), top = std::floor(rect.top() * ratio);
    int w = int(std::ceil(rect.right() * ratio - left - 1e-6));
    int h = int(std::ceil(rect.bottom() * ratio - top - 1e-6));
    w = std::max(32, (w + 31) / 32 * 32);
    h = std::max(32, (h + 31) / 32 * 32);
    *pixels = QSize(w, h);
    return QRectF(left / ratio, top / ratio, w / ratio, h / ratio);
}

} // namespace

void LiquidGlassHost::updatePolish() { plan(); }

namespace {

// The capture root of `pane` under `host`: the nearest container above it
// that draws offscreen, or the host.
QQuickItem *captureRootOf(const QQuickItem *pane, QQuickItem *host)
{
    for (QQuickItem *p = pane->parentItem(); p && p != host; p = p->parentItem()) {
        if (drawsOffscreen(p))
            return p;
    }
    return host;
}

// Adds to `out` what is painted after `pane` inside `root` (its later
// siblings and the later siblings of its ancestors) and may reach `area`
// (host space). An item that holds panes of the backdrop's own level is
// looked into rather than taken whole, so that those panes keep what lies
// beneath them (its own painting then still shows).
void collectPaintedAfter(const QQuickItem *pane, const QQuickItem *root, const QRectF &area, const QQuickItem *host,
                         const QSet<const QQuickItem *> &holdingLevel, std::vector<QPointer<QQuickItem>> &out)
{
    std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (!item->isVisible() || item->opacity() <= 0)
            return;
        if (holdingLevel.contains(item)) {
            if (qobject_cast<LiquidGlass *>(item))
                return; // a pane of the level: its glass is not in the level's backdrops
            const QList<QQuickItem *> children = childrenInPaintOrder(item);
            for (QQuickItem *child : children)
                visit(child);
            return;
        }
        if (!GlassGeometry::overlaps(item->mapRectToItem(host, paintedArea(item)), area))
            return;
        if (std::find(out.begin(), out.end(), item) == out.end())
            out.emplace_back(item);
    };
    for (const QQuickItem *a = pane; a && a != root; a = a->parentItem()) {
        const QQuickItem *parent = a->parentItem();
        if (!parent)
            break;
        const QList<QQuickItem *> siblings = childrenInPaintOrder(parent);
        for (qsizetype i = siblings.indexOf(const_cast<QQuickItem *>(a)) + 1; i > 0 && i < siblings.size(); ++i)
            visit(siblings[i]);
    }
}

} // namespace

// Places every pane, sorts the panes into stacking levels and lays out the
// backdrops and atlas of each level (again only when they changed).
void LiquidGlassHost::plan()
{
    QQuickWindow *win = window();
    const bool gpu = isCapturing() && win && qmlEngine(this) && GlassProgram::rendererRunsPrograms(win);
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
    QList<LiquidGlass *> panes;
    panesInPaintOrder(this, panes);
    if (!gpu) {
        dropAtlases();
        _assignments = next;
        for (LiquidGlass *pane : std::as_const(panes))
            pane->setContentLayered(false);
        repaintPlanned();
        return;
    }
    if (!_atlases)
        _atlases = std::make_unique<Atlases>();
    Atlases &atlases = *_atlases;
    if (!atlases.machine) {
        atlases.levels.clear();
        atlases.machine = new QQuickItem(win->contentItem());
    }
    const double ratio = pixelRatio();

    struct Kept {
        LiquidGlass *pane;
        LiquidGlass::Requests requests;
        QQuickItem *root;
    };
    std::vector<Kept> kept;
    for (LiquidGlass *pane : std::as_const(panes)) {
        if (capturing(pane) != this)
            continue;
        _planned << pane;
        if (!(pane->width() > 0 && pane->height() > 0)) {
            pane->setContentLayered(false);
            continue;
        }
        LiquidGlass::Requests requests = pane->placeRequests(this, pane->effectiveStyle());
        if (!requests.primary.placed) {
            next.insert(pane, Assignment{});
            pane->setContentLayered(false);
            continue;
        }
        // The pane's own content must not show in its backdrop.
        pane->setContentLayered(!pane->contentHoldsPanes());
        kept.push_back({pane, std::move(requests), captureRootOf(pane, this)});
    }
    std::vector<QRectF> devices, reaches;
    for (const Kept &k : kept) {
        devices.push_back(k.requests.device);
        reaches.push_back(k.requests.primary.reachRect);
    }
    // A pane lies over an earlier one only where its root holds that one.
    const std::vector<int> levelOf = GlassGeometry::stackLevels(devices, reaches, [&](size_t i, size_t j) {
        return kept[j].root == this || kept[j].root->isAncestorOf(kept[i].pane);
    });
    const int count = kept.empty() ? 0 : *std::max_element(levelOf.begin(), levelOf.end()) + 1;
    while (int(atlases.levels.size()) > count)
        atlases.levels.pop_back();

    for (int level = 0; level < count; ++level) {
        if (int(atlases.levels.size()) <= level)
            atlases.levels.push_back(std::make_unique<Atlases::Level>());
        Atlases::Level &at = *atlases.levels[size_t(level)];

        // The captures of this level, each followed by its second sample.
        std::vector<GlassGeometry::Placement> placements;
        std::vector<const void *> roots;
        std::vector<QTransform> rootTransforms;
        std::vector<size_t> members, ofPlacement;
        for (size_t i = 0; i < kept.size(); ++i) {
            if (levelOf[i] != level)
                continue;
            members.push_back(i);
            const QTransform rootTransform = kept[i].root == this ? QTransform() : kept[i].root->itemTransform(this, nullptr);
            auto add = [&](const GlassGeometry::Placement &p) {
                placements.push_back(p);
                roots.push_back(kept[i].root);
                rootTransforms.push_back(rootTransform);
                ofPlacement.push_back(i);
            };
            add(kept[i].requests.primary.placement);
            if (kept[i].requests.secondary)
                add(kept[i].requests.secondary->placement);
        }
        const GlassGeometry::AtlasLayout layout = GlassGeometry::atlasLayout(placements);
        // The atlas texture only grows, so that the bands it holds stay
        // there to be copied when the layout changes.
        const QSize capacity = at.capacity.expandedTo(layout.size);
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
            a.root = kept[i].root;
            a.atlasSize = capacity;
            a.samplingList = GlassGeometry::samplingList(slotA, 1.0 / (ratio * r.k), r.primary.placement.applied, slotB,
                                                         r.style.secondaryMix);
            a.style = r.style;
            next.insert(kept[i].pane, a);
        }

        if (!at.samplesLayer) {
            // None of them live: each is drawn when the synchronisation
            // finds that a band must be (the atlas also reads its own
            // previous texture, which a live layer would draw every frame).
            at.samplesRoot = atlases.root(QSizeF(1, 1));
            at.samplesLayer = makeOffscreenLayer(this, at.samplesRoot, atlases.machine, true, false);
            at.rowsRoot = atlases.root(QSizeF(1, 1));
            at.rowsLayer = makeOffscreenLayer(this, at.rowsRoot, atlases.machine, true, false);
            at.atlasRoot = atlases.root(QSizeF(1, 1));
            at.atlasLayer = makeOffscreenLayer(this, at.atlasRoot, atlases.machine, true, false, true);
            at.layout.reset();
            at.capacity = QSize();
        }
        if (!at.samplesLayer || !at.rowsLayer || !at.atlasLayer)
            continue;
        // The backdrops: per capture root, the part of it its captures cover.
        std::vector<Atlases::Backdrop> backdrops;
        for (size_t c = 0; c < placements.size(); ++c) {
            auto *root = static_cast<QQuickItem *>(const_cast<void *>(roots[c]));
            auto same = std::find_if(backdrops.begin(), backdrops.end(), [&](const auto &b) { return b.root == root; });
            if (same == backdrops.end()) {
                backdrops.push_back({root, nullptr, placements[c].captureRect, {}});
                same = backdrops.end() - 1;
            }
            same->area = same->area.united(placements[c].captureRect);
        }
        for (Atlases::Backdrop &b : backdrops) {
            b.area = snappedArea(b.area, ratio, &b.pixels);
            auto old = std::find_if(at.backdrops.begin(), at.backdrops.end(), [&](const auto &o) { return o.root == b.root; });
            if (old != at.backdrops.end() && old->layer)
                b.layer = std::exchange(old->layer, nullptr);
            else
                b.layer = makeOffscreenLayer(this, b.root, atlases.machine, false, false);
            b.laterNodes = old != at.backdrops.end() && old->laterNodes ? old->laterNodes : std::make_shared<LaterNodes>();
            if (b.layer)
                setOffscreenLayerArea(b.layer, b.root == this ? b.area : b.root->mapRectFromItem(this, b.area), b.pixels);
        }
        // What is painted after the level's panes is left out of their
        // backdrops, as their own content is.
        QSet<const QQuickItem *> holdingLevel;
        for (size_t i : members) {
            for (const QQuickItem *a = kept[i].pane; a && a != this; a = a->parentItem())
                holdingLevel.insert(a);
        }
        for (size_t i : members) {
            QRectF reach = kept[i].requests.primary.placement.captureRect;
            if (kept[i].requests.secondary)
                reach = reach.united(kept[i].requests.secondary->placement.captureRect);
            const auto b = std::find_if(backdrops.begin(), backdrops.end(), [&](const auto &o) { return o.root == kept[i].root; });
            collectPaintedAfter(kept[i].pane, kept[i].root, reach, this, holdingLevel, b->later);
        }
        for (const Atlases::Backdrop &old : at.backdrops)
            delete old.layer.data();
        at.backdrops = std::move(backdrops);

        // What the synchronisation weighs per capture.
        at.captures.clear();
        for (const GlassGeometry::Band &band : layout.bands) {
            for (int m : band.members) {
                const Kept &k = kept[ofPlacement[size_t(m)]];
                at.captures.push_back({k.pane, k.root, placements[size_t(m)].captureRect, k.requests.device,
                                       int(&band - layout.bands.data())});
            }
        }
        if (at.layout == layout && at.capacity == capacity && at.roots == roots && at.rootTransforms == rootTransforms)
            continue;
        // A new layout.
        ++_atlasLayouts;
        at.layout = layout;
        at.roots = roots;
        at.rootTransforms = rootTransforms;
        at.keys = GlassGeometry::bandKeys(layout, roots, rootTransforms);
        if (capacity != at.capacity) {
            at.capacity = capacity;
            at.fresh = true; // a new texture holds nothing to copy
        }
        at.draws.resize(layout.bands.size());
        for (auto &draw : at.draws)
            draw = std::make_shared<BandDraw>();
        for (QQuickItem *root : {at.samplesRoot.data(), at.rowsRoot.data(), at.atlasRoot.data()})
            root->setSize(QSizeF(capacity));
        for (QQuickItem *layer : {at.samplesLayer.data(), at.rowsLayer.data(), at.atlasLayer.data()})
            setOffscreenLayerArea(layer, QRectF(QPointF(0, 0), QSizeF(capacity)), capacity);
        const QVector2D texel(1.0f / float(capacity.width()), 1.0f / float(capacity.height()));
        auto normalized = [&](const QRectF &r) {
            return QVector4D(float(r.x() * texel.x()), float(r.y() * texel.y()), float(r.width() * texel.x()),
                             float(r.height() * texel.y()));
        };
        // Each capture taken down to atlas pixels, into its place ...
        for (const GlassGeometry::Band &band : layout.bands) {
            const auto b = size_t(&band - layout.bands.data());
            for (size_t m = 0; m < band.members.size(); ++m) {
                const auto c = size_t(band.members[m]);
                const GlassGeometry::Placement &placement = placements[c];
                const auto backdrop = std::find_if(at.backdrops.begin(), at.backdrops.end(),
                                                   [&](const auto &o) { return o.root.data() == roots[c]; });
                const QRectF &area = backdrop->area;
                const QRectF &cr = placement.captureRect;
                while (at.samples.size() <= int(c))
                    at.samples << new GlassPass(at.samplesRoot);
                GlassPass *sample = at.samples[int(c)];
                sample->setPosition(QPointF(band.atlasRects[m].topLeft()));
                sample->setSize(QSizeF(band.atlasRects[m].size()));
                const QVector2D backdropTexel(1.0f / float(backdrop->pixels.width()), 1.0f / float(backdrop->pixels.height()));
                sample->set(backdrop->layer,
                            GaussianPassUniforms{QVector4D(float((cr.left() - area.left()) / area.width()),
                                                           float((cr.top() - area.top()) / area.height()),
                                                           float(cr.width() / area.width()), float(cr.height() / area.height())),
                                                 backdropTexel, backdropTexel * 0.5f, -float(placement.factor)},
                            at.draws[b], BackdropPass{this, level, roots[c]}, backdrop->laterNodes);
            }
            // ... then one blur per band by its residual blur: along the
            // rows, then along the columns into the atlas.
            while (at.rows.size() <= int(b))
                at.rows << new GlassPass(at.rowsRoot);
            GlassPass *rows = at.rows[int(b)];
            rows->setPosition(QPointF(band.rect.topLeft()));
            rows->setSize(QSizeF(band.rect.size()));
            rows->set(at.samplesLayer,
                      GaussianPassUniforms{normalized(QRectF(band.rect)), QVector2D(texel.x(), 0), texel * 0.5f, float(band.sigma)},
                      at.draws[b]);
            while (at.bands.size() <= int(b))
                at.bands << new AtlasBandPass(at.atlasRoot);
            AtlasBandPass *columns = at.bands[int(b)];
            columns->setPosition(QPointF(band.rect.topLeft()));
            columns->setSize(QSizeF(band.rect.size()));
            columns->set(at.rowsLayer, at.atlasLayer,
                         GaussianPassUniforms{normalized(QRectF(band.rect)), QVector2D(0, texel.y()), texel * 0.5f, float(band.sigma)},
                         at.draws[b]);
        }
        while (at.samples.size() > int(layout.captures.size()))
            delete at.samples.takeLast().data();
        while (at.rows.size() > int(layout.bands.size()))
            delete at.rows.takeLast().data();
        while (at.bands.size() > int(layout.bands.size()))
            delete at.bands.takeLast().data();
    }
    _assignments = next;
    repaintPlanned();
}

// Decides, while the scene synchronises, which bands are blurred anew and
// which are copied from the previous atlas: a band is copied when the
// previous atlas holds one with the same key and nothing changed behind
// its captures since (what changed is read from the items the window brings
// into the scene). A level with nothing to blur draws nothing; glass drawn
// anew counts as a change for the levels above.
void LiquidGlassHost::syncCaptures()
{
    std::vector<GlassChange> changes;
    const bool placed = _damage.collect(this, changes);
    if (!_atlases)
        return;
    // The pane each change belongs to (a pane itself or its content), if any.
    std::vector<const LiquidGlass *> paneOf(changes.size(), nullptr);
    for (size_t i = 0; i < changes.size(); ++i) {
        for (const QQuickItem *p = changes[i].item; p && p != this; p = p->parentItem()) {
            if (const auto *pane = qobject_cast<const LiquidGlass *>(p)) {
                paneOf[i] = pane;
                break;
            }
        }
    }
    auto shows = [&](size_t i, const Atlases::Capture &c, int level) {
        const QQuickItem *item = changes[i].item;
        if (c.root != this && c.root != item && !c.root->isAncestorOf(item))
            return false;
        const LiquidGlass *pane = paneOf[i];
        if (!pane || (item != pane && !pane->contentLayered()))
            return true;
        if (pane == c.pane)
            return false;
        const Assignment *a = assignmentOf(pane);
        if (!a || !a->placed)
            return false;
        if (a->root != c.root)
            return true;
        // A pane's glass and content show above its level; what it paints
        // before its glass (its shadows) at its level too.
        return a->level < level || (a->level == level && item == pane && pane->paintsBeforeGlass());
    };
    for (size_t l = 0; l < _atlases->levels.size(); ++l) {
        Atlases::Level &at = *_atlases->levels[l];
        if (!at.layout || at.draws.size() != at.keys.size())
            continue;
        const int level = int(l);
        std::vector<bool> changed(at.keys.size(), !placed || at.fresh);
        if (at.pending->load()) {
            for (size_t b = 0; b < changed.size(); ++b)
                changed[b] = changed[b] || at.draws[b]->blurred;
        }
        for (const Atlases::Capture &c : at.captures) {
            if (changed[size_t(c.band)])
                continue;
            for (size_t i = 0; i < changes.size() && !changed[size_t(c.band)]; ++i)
                changed[size_t(c.band)] = GlassGeometry::overlaps(changes[i].rect, c.captureRect) && shows(i, c, level);
        }
        const auto copies = GlassGeometry::bandCopies(at.drawnKeys, at.drawnRects, at.keys, changed);
        bool blurred = false, moved = false;
        const QSizeF capacity(at.capacity);
        for (size_t b = 0; b < at.keys.size(); ++b) {
            BandDraw &draw = *at.draws[b];
            draw.blurred = !copies[b];
            if (copies[b])
                draw.copyFrom = QRectF(copies[b]->x() / capacity.width(), copies[b]->y() / capacity.height(),
                                       copies[b]->width() / capacity.width(), copies[b]->height() / capacity.height());
            blurred = blurred || !copies[b];
            moved = moved || (copies[b] && *copies[b] != at.layout->bands[b].rect);
        }
        if (!blurred && !moved && at.drawnKeys == at.keys)
            continue;
        for (const auto &copy : copies)
            ++(copy ? _bandCopies : _bandBlurs);
        if (blurred) {
            for (const Atlases::Backdrop &b : at.backdrops)
                redrawOffscreenLayer(b.layer);
            redrawOffscreenLayer(at.samplesLayer);
            redrawOffscreenLayer(at.rowsLayer);
        }
        redrawOffscreenLayer(at.atlasLayer);
        at.pending->store(true);
        at.fresh = false;
        at.drawnKeys = at.keys;
        at.drawnRects.clear();
        for (const GlassGeometry::Band &band : at.layout->bands)
            at.drawnRects.push_back(band.rect);
        // The glass of the bands drawn anew changes for the levels above.
        for (const Atlases::Capture &c : at.captures) {
            if (at.draws[size_t(c.band)]->blurred) {
                changes.push_back({c.device, c.pane});
                paneOf.push_back(c.pane);
            }
        }
    }
}

// Takes the scene nodes of what each backdrop leaves out, once the scene
// holds every item's node (an item gone since has no node to take).
void LiquidGlassHost::syncLaterNodes()
{
    if (!_atlases)
        return;
    for (const auto &level : _atlases->levels) {
        for (Atlases::Backdrop &b : level->backdrops) {
            if (!b.laterNodes)
                continue;
            b.laterNodes->clear();
            for (const QPointer<QQuickItem> &item : b.later) {
                if (item && item->window() == window()) {
                    if (QSGTransformNode *node = sceneNodeOf(item))
                        b.laterNodes->push_back(node);
                }
            }
        }
    }
}

// Follows each level's atlas (texture providers are reached only here,
// while the scene syncs): counts its draws, and notes that the draw asked
// for has happened.
QSGNode *LiquidGlassHost::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (_atlases) {
        for (const auto &level : _atlases->levels) {
            if (!level->atlasLayer)
                continue;
            QSGTextureProvider *provider = level->atlasLayer->textureProvider();
            if (provider && provider != level->followed) {
                level->followed = provider;
                connect(provider, &QSGTextureProvider::textureChanged, this,
                        [this, pending = level->pending] {
                            pending->store(false);
                            ++_atlasDraws;
                        },
                        Qt::DirectConnection);
            }
        }
    }
    delete old;
    return nullptr;
}

// --- Scene-graph pieces -----------------------------------------------------------

namespace {

constexpr int kBlockFloats = 212; // 209 numbers padded to whole vec4s

// The glass drawn from its atlas: by the glass program, or, while there is
// none, by the built-in fallback (the capture re-coloured inside the shape,
// with the frost drawn over it by another node). Both read the same numbers.
// The glass keeps the coverage of what lies behind it, so it blends over
// what lies below it: inside an offscreen container, where its capture holds
// only that container's content, this gives what replacing it would wherever
// that content is opaque or empty (replacing through the pane's quad would
// also clear its corners outside the rounded shape).
class GlassMaterial : public LayerMaterial {
public:
    explicit GlassMaterial(const GlassShaders &shaders) : _shaders(shaders) { setFlag(Blending); }
    QSGMaterialType *type() const override
    {
        static QSGMaterialType program, fallback;
        return _shaders.fragment == fallbackShaders().fragment ? &fallback : &program;
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override
    {
        const auto *o = static_cast<const GlassMaterial *>(other);
        if (const int layer = compareLayer(o))
            return layer;
        return std::memcmp(block.data(), o->block.data(), sizeof(float) * kBlockFloats);
    }
    static const GlassShaders &fallbackShaders()
    {
        static const GlassShaders shaders{QStringLiteral(":/shaders/liquid_glass.vert.qsb"),
                                          QStringLiteral(":/shaders/glass_fallback.frag.qsb")};
        return shaders;
    }

    GlassShaders _shaders;
    std::array<float, kBlockFloats> block{};
};

class GlassShader : public LayerMaterialShader {
public:
    explicit GlassShader(const GlassShaders &shaders) : LayerMaterialShader(shaders.vertex, shaders.fragment) {}
    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        Q_ASSERT(state.uniformData()->size() >= 80 + kBlockFloats * 4);
        const auto *m = static_cast<GlassMaterial *>(newMaterial);
        char *data = writeMatrixAndOpacity(state, *m);
        std::memcpy(data + 80, m->block.data(), sizeof(float) * kBlockFloats);
        return true;
    }
};

QSGMaterialShader *GlassMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new GlassShader(_shaders);
}

// A pane drawn from its level's atlas, which it brings up to date before
// each frame (it is drawn again only when what lies behind its captures
// changed) unless the pass being rendered does not show it.
class GlassNode : public LayerQuadNode {
public:
    explicit GlassNode(const GlassShaders &shaders) : LayerQuadNode(_material), _material(shaders) {}
    void show(const QRectF &rect, bool visible)
    {
        _rect = visible ? rect : QRectF();
        setSource(_atlas, _rect, _rect); // item coordinates
    }
    // Sets the atlas and the numbers; returns whether anything changed.
    bool set(QSGTextureProvider *atlas, const GlassGeometry::NumberBlock &block)
    {
        std::array<float, kBlockFloats> floats{};
        for (size_t i = 0; i < block.size(); ++i)
            floats[i] = float(block[i]);
        _atlas = atlas;
        bool changed = setSource(atlas, _rect, _rect);
        if (_material.block != floats) {
            _material.block = floats;
            markDirty(DirtyMaterial);
            changed = true;
        }
        return changed;
    }
    void setShown(std::function<bool()> shown) { _material.shown = std::move(shown); }

private:
    GlassMaterial _material;
    QPointer<QSGTextureProvider> _atlas;
    QRectF _rect;
};

// The fallback from a capture on the software renderer, which runs no
// programs: the backdrop is read from what the renderer has already painted
// under the pane (so in paint order), blurred and downsampled as the
// program's capture would be, re-coloured through the style's colour matrix
// and frosted.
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
        // Each capture taken down to atlas pixels (each the average of the
        // display pixels it covers), then one blur per band by its residual.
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
    bool overCapture = false;
    bool operator==(const FrostKey &o) const
    {
        return size == o.size && radii == o.radii && style == o.style && rim == o.rim && dpr == o.dpr
               && overCapture == o.overCapture;
    }
};

struct ShadowKey {
    QSizeF size;
    CornerRadii radii;
    QList<BoxShadow> shadows;
    double dpr = 1;
    bool operator==(const ShadowKey &o) const = default;
};

struct LineKey {
    QSizeF size;
    double radius = 0;
    LiquidGlassRim rim;
    double dpr = 1;
    bool operator==(const LineKey &o) const = default;
};

// A picture of the pane (its frost or its shadows) as a texture: on the GPU
// renderers a quad that each backdrop pass may leave out, on the software
// renderer a plain image node. A picture that is not shown keeps its place
// with an empty rectangle (the software renderer repaints a region only for
// nodes it saw change).
struct PaneImage {
    QSGNode *node = nullptr;
    QRectF rect;
    bool visible = false;

    void set(QQuickWindow *window, bool rhi, const QImage &image, const QRectF &area, std::function<bool()> shown)
    {
        QSGTexture *texture = window->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel);
        rect = area;
        if (rhi) {
            auto *quad = node ? static_cast<TextureQuadNode *>(node) : new TextureQuadNode;
            quad->quadMaterial().shown = std::move(shown);
            quad->setOwnedTexture(texture, visible ? area : QRectF());
            node = quad;
            return;
        }
        auto *image_ = node ? static_cast<QSGImageNode *>(node) : window->createImageNode();
        image_->setOwnsTexture(true);
        image_->setFiltering(QSGTexture::Linear);
        image_->setTexture(texture);
        image_->setSourceRect(QRectF(QPointF(0, 0), image.size()));
        image_->setRect(visible ? area : QRectF());
        node = image_;
    }
    void show(bool on, bool rhi)
    {
        visible = on;
        if (!node)
            return;
        const QRectF want = on ? rect : QRectF();
        if (rhi) {
            static_cast<TextureQuadNode *>(node)->setRect(want);
        } else if (static_cast<QSGImageNode *>(node)->rect() != want) {
            static_cast<QSGImageNode *>(node)->setRect(want);
        }
    }
};

// The pane's nodes in the order the pane paints them: its shadows (before
// its glass, or after it while the pane morphs within a hold area), its
// glass (the frost, the program, the fallback with the frost over it, or on
// the software renderer the fallback drawn by the painter) and its content
// when that is drawn through a layer. Each sits in a slot of its own and is
// made once. The pane's host and level decide what a backdrop pass shows.
class PaneNode : public QSGNode {
public:
    enum class Glass { none, frost, program, fallback, painted };

    PaneNode()
    {
        for (QSGNode *slot : slots()) {
            slot->setFlag(OwnedByParent, false);
            appendChildNode(slot);
        }
    }
    ~PaneNode() override
    {
        for (QSGNode *slot : slots())
            removeChildNode(slot);
    }

    const void *host = nullptr;
    const void *root = nullptr;
    int level = -1;
    bool rhi = true;

    std::optional<ShadowKey> shadowKey;
    PaneImage shadow;
    std::optional<LineKey> lineKey;
    PaneImage line;
    std::optional<FrostKey> frostKey, overFrostKey;
    PaneImage frost, overFrost;
    GlassNode *program = nullptr, *fallback = nullptr;
    QRectF glassRect;
    CaptureFrostNode *painted = nullptr;
    TextureQuadNode *content = nullptr;

    std::function<bool()> shownBeforeGlass()
    {
        return [this] { return showsInPass(host, root, level, true); };
    }
    std::function<bool()> shownWithGlass()
    {
        return [this] { return showsInPass(host, root, level, false); };
    }

    // The shadows, before or after the glass (or none).
    void placeShadow(bool on, bool afterGlass)
    {
        if (!shadow.node)
            return;
        place(shadow.node, afterGlass ? _shadowAfter : _shadowBefore);
        if (rhi)
            static_cast<TextureQuadNode *>(shadow.node)->quadMaterial().shown =
                afterGlass ? shownWithGlass() : shownBeforeGlass();
        shadow.show(on, rhi);
    }
    // One kind of glass; the others keep their places, empty.
    void showGlass(Glass kind)
    {
        if (frost.node)
            place(frost.node, _frost);
        frost.show(kind == Glass::frost, rhi);
        // The GPU's glass nodes go when they are not shown: their atlas may
        // be gone with the host's captures.
        for (auto [node, shown] : {std::pair{&program, kind == Glass::program}, std::pair{&fallback, kind == Glass::fallback}}) {
            if (!*node)
                continue;
            if (!shown) {
                delete *node;
                *node = nullptr;
                continue;
            }
            place(*node, _glass);
            (*node)->show(glassRect, true);
        }
        if (overFrost.node)
            place(overFrost.node, _overFrost);
        overFrost.show(kind == Glass::fallback, rhi);
        if (painted) {
            place(painted, _glass);
            if (kind != Glass::painted)
                painted->set(std::nullopt);
        }
    }
    // The rim's hairline, over the glass (or none).
    void placeLine(bool on)
    {
        if (!line.node)
            return;
        place(line.node, _line);
        line.show(on, rhi);
    }
    void showContent(QSGTextureProvider *provider, const QRectF &area)
    {
        if (!provider) {
            if (content)
                content->hide();
            return;
        }
        if (!content) {
            content = new TextureQuadNode;
            content->quadMaterial().shown = shownWithGlass();
            _content.appendChildNode(content);
        }
        content->set(provider, area);
    }

private:
    std::array<QSGNode *, 7> slots()
    {
        return {&_shadowBefore, &_frost, &_glass, &_overFrost, &_shadowAfter, &_line, &_content};
    }
    static void place(QSGNode *child, QSGNode &slot)
    {
        if (child->parent() == &slot)
            return;
        if (child->parent())
            child->parent()->removeChildNode(child);
        slot.appendChildNode(child);
    }
    QSGNode _shadowBefore, _frost, _glass, _overFrost, _shadowAfter, _line, _content;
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

} // namespace

// --- Pane ------------------------------------------------------------------------

LiquidGlass::LiquidGlass(QQuickItem *parent)
    : QQuickItem(parent), _press(new AnimationController(this)), _content(new QQuickItem(this))
{
    setFlag(ItemHasContents);
    setFiltersChildMouseEvents(true);
    connect(_press, &AnimationController::valueChanged, this, [this] {
        if (_press->value() == 0)
            _touchPoint.reset();
        Q_EMIT pressValueChanged();
        repaint();
    });
    // The content's extent is the layer's (when there is one).
    connect(_content, &QQuickItem::childrenRectChanged, this, [this] {
        if (_contentLayer)
            repaint();
    });
    GlassPanes::registerPane(this, [this] { repaint(); });
    _themeTracker = followScope<ThemeScope>(this, &ThemeScope::schemeChanged, [this] { repaint(); });
}

LiquidGlass::~LiquidGlass()
{
    // The item's own teardown re-parents its children, which moves the theme
    // tracker; it must not reach back into this pane by then.
    delete std::exchange(_themeTracker, nullptr);
    GlassPanes::unregisterPane(this);
    GlassProgram::forget(this);
}

QQmlListProperty<QObject> LiquidGlass::content() { return innerContent(this, _content); }

bool LiquidGlass::contentHoldsPanes() const
{
    QList<LiquidGlass *> inner;
    panesInPaintOrder(_content, inner);
    return !inner.isEmpty();
}

QRectF LiquidGlass::contentArea() const
{
    // The pane and whatever of its content reaches beyond it, on whole
    // device pixels, so that the layer is drawn one texel per pixel.
    const QRectF area = QRectF(0, 0, width(), height()).united(_content->childrenRect());
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QPointF origin = mapToScene(QPointF(0, 0)) * dpr;
    const double fx = origin.x() - std::floor(origin.x()), fy = origin.y() - std::floor(origin.y());
    const double left = (std::floor(area.left() * dpr + fx) - fx) / dpr;
    const double top = (std::floor(area.top() * dpr + fy) - fy) / dpr;
    const double right = (std::ceil(area.right() * dpr + fx) - fx) / dpr;
    const double bottom = (std::ceil(area.bottom() * dpr + fy) - fy) / dpr;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void LiquidGlass::setContentLayered(bool layered)
{
    layered = layered && !_content->childItems().isEmpty();
    if (layered == (_contentLayer != nullptr)) {
        if (_contentLayer) {
            const QRectF area = contentArea();
            const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
            setOffscreenLayerArea(_contentLayer, area,
                                  QSize(int(std::lround(area.width() * dpr)), int(std::lround(area.height() * dpr))));
        }
        return;
    }
    if (layered) {
        // A pane made from C++ has no engine of its own: the layer is made
        // through the nearest one above it.
        _contentLayer = makeOffscreenLayer(engineItemAbove(this), _content, this, true);
        if (!_contentLayer)
            return;
        setContentLayered(true); // its area
    } else {
        delete _contentLayer.data();
        _contentLayer = nullptr;
    }
    update();
}

void LiquidGlass::updatePolish()
{
    // Content drawn through a layer only for a host that captures on the GPU.
    QQuickWindow *win = window();
    if (_contentLayer && (!LiquidGlassHost::capturing(this) || !win || !GlassProgram::rendererRunsPrograms(win)))
        setContentLayered(false);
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

void LiquidGlass::setHasRimLine(bool on)
{
    if (on == _rimLineOn)
        return;
    _rimLineOn = on;
    repaint();
    Q_EMIT appearanceChanged();
}

void LiquidGlass::setPressed(bool pressed)
{
    if (pressed == _pressed)
        return;
    _pressed = pressed;
    // 120 ms up, 360 ms down, ease-out; none when motion is reduced. A pane
    // not drawn yet starts where it is set (one made pressed shows pressed).
    const int ms = _drawn ? ThemeScope::motionDuration(this, pressed ? 120 : 360) : 0;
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

bool LiquidGlass::paintsBeforeGlass() const { return !_hold && !effectiveShadows().isEmpty(); }

std::optional<LiquidGlassRim> LiquidGlass::effectiveRim() const
{
    if (_rim)
        return _rim;
    if (!_rimOn)
        return std::nullopt;
    const bool dark = ThemeScope::schemeOf(this).isDark();
    // The alert surface of dialogs has a brighter rim than menus and popups.
    if (_preset == QLatin1String("alert"))
        return dark ? LiquidGlassRim{0.75, 0.1, 0.03, 0.22} : LiquidGlassRim{0.35, 0.22, 0.12, 0.16};
    return dark ? LiquidGlassRim{0.27, 0.1, 0.02, 0.22} : LiquidGlassRim{0.25, 0.15, 0.09, 0.16};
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
    _content->setSize(newGeometry.size());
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
    followPointer(event);
    return false;
}

void LiquidGlass::followPointer(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove: {
        // One synthesized from a touch is a single-point event, not always a QMouseEvent.
        auto *pointer = static_cast<QSinglePointEvent *>(event);
        _touchPoint = mapFromScene(pointer->scenePosition());
        if (_press->value() > 0)
            repaint();
        break;
    }
    default:
        if (_press->value() == 0)
            _touchPoint.reset();
        break;
    }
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
    _drawn = true; // the scene syncs with the GUI thread waiting
    auto *node = old ? static_cast<PaneNode *>(old) : new PaneNode;
    QQuickWindow *win = window();
    const QSizeF size(width(), height());
    LiquidGlassHost *host = LiquidGlassHost::capturing(this);
    const LiquidGlassHost::Assignment *assigned = host ? host->assignmentOf(this) : nullptr;
    node->rhi = win && GlassProgram::rendererRunsPrograms(win);
    node->host = host;
    node->level = assigned && assigned->placed ? assigned->level : -1;
    node->root = assigned && assigned->placed ? assigned->root : nullptr;
    // The content, drawn through its layer, whatever the glass does.
    node->showContent(_contentLayer && node->rhi ? _contentLayer->textureProvider() : nullptr, contentArea());
    if (!win || !(size.width() > 0 && size.height() > 0)) {
        node->placeShadow(false, false);
        node->placeLine(false);
        node->showGlass(PaneNode::Glass::none);
        _mode = Mode::none;
        return node;
    }
    const double dpr = win->effectiveDevicePixelRatio();
    const QRectF rect(QPointF(0, 0), size);
    const CornerRadii radii = effectiveRadii();
    const LiquidGlassStyle paneStyle = effectiveStyle();
    const std::optional<LiquidGlassRim> rim = effectiveRim();
    node->glassRect = rect;

    // Shadows: a picture outside the pane's shape.
    const QList<BoxShadow> shadows = effectiveShadows();
    if (!shadows.isEmpty()) {
        const ShadowKey key{size, radii, shadows, dpr};
        if (!node->shadow.node || node->shadowKey != key) {
            const double reach = glassShadowReach(shadows);
            const QRectF area = rect.adjusted(-reach, -reach, reach, reach);
            const QImage image = paintedImage(area.size(), dpr, [&](QPainter &p) {
                p.translate(-area.topLeft());
                paintGlassShadows(p, rect, radii, shadows);
            });
            node->shadow.set(win, node->rhi, image, area, node->shownBeforeGlass());
            node->shadowKey = key;
        }
    }
    // A morphing pane (with a hold area) paints its shadows after its glass,
    // keeping them out of the backdrop it reuses.
    node->placeShadow(!shadows.isEmpty(), _hold.has_value());
    // The rim's hairline, 0.67 wide just outside the shape, over the glass.
    const bool lined = _rimLineOn && rim.has_value();
    if (lined) {
        const LineKey key{size, radii.topLeft, *rim, dpr};
        if (!node->line.node || node->lineKey != key) {
            const QRectF area = rect.adjusted(-1, -1, 1, 1);
            const QImage image = paintedImage(area.size(), dpr, [&](QPainter &p) {
                p.translate(-area.topLeft());
                rim->paintLine(p, rect, radii.topLeft);
            });
            node->line.set(win, node->rhi, image, area, node->shownWithGlass());
            node->lineKey = key;
        }
    }
    node->placeLine(lined);
    // The frost: alone (0.2 more opaque) or over a capture.
    auto frostOf = [&](bool overCapture) {
        PaneImage &image = overCapture ? node->overFrost : node->frost;
        std::optional<FrostKey> &stored = overCapture ? node->overFrostKey : node->frostKey;
        const FrostKey key{size, radii, paneStyle, rim, dpr, overCapture};
        if (!image.node || stored != key) {
            image.set(win, node->rhi,
                      paintedImage(size, dpr, [&](QPainter &p) { drawGlassFrost(p, rect, radii, paneStyle, rim, overCapture); }),
                      rect, node->shownWithGlass());
            stored = key;
            ++_frostRecordings;
        }
    };
    auto showFrost = [&] {
        frostOf(false);
        _mode = Mode::frost;
        node->showGlass(PaneNode::Glass::frost);
    };

    if (GlassPanes::suppression() > 0) {
        _mode = Mode::suppressed;
        node->showGlass(PaneNode::Glass::none);
        return node;
    }
    const GlassShaders *program = GlassProgram::request(win, this, [this] { repaint(); });
    if (host && win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        const Requests requests = placeRequests(host, paneStyle);
        if (!requests.primary.placed) {
            _mode = Mode::hidden;
            node->showGlass(PaneNode::Glass::none);
            return node;
        }
        if (!node->painted)
            node->painted = new CaptureFrostNode(win);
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
        node->showGlass(PaneNode::Glass::painted);
        node->painted->set(input);
        return node;
    }
    if (!host) {
        showFrost();
        return node;
    }

    // The host's plan says where this pane's capture lies. A pane the host
    // has not planned yet shows the frost (the host repaints the panes it
    // plans); so does a pane whose atlas is not there yet, for one frame.
    if (assigned && !assigned->placed) {
        _mode = Mode::hidden;
        node->showGlass(PaneNode::Glass::none);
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
    if (!program) {
        // While the program loads (or when it failed): the capture
        // re-coloured, under the frost.
        if (!node->fallback) {
            node->fallback = new GlassNode(GlassMaterial::fallbackShaders());
            node->fallback->setShown(node->shownWithGlass());
        }
        node->fallback->set(provider, block);
        frostOf(true);
        _lastBlock = block;
        _mode = Mode::captureFrost;
        node->showGlass(PaneNode::Glass::fallback);
        return node;
    }
    if (!node->program) {
        node->program = new GlassNode(*program);
        node->program->setShown(node->shownWithGlass());
    }
    if (node->program->set(provider, block) || _mode != Mode::program)
        ++_blockUploads;
    _lastBlock = block;
    _mode = Mode::program;
    node->showGlass(PaneNode::Glass::program);
    return node;
}
