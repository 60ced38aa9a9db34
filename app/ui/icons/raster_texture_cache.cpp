/*
 * Turns painted images into textures that are shared by key within a window, and draws them as
 * textured quads. RasterNode::show() asks the window's cache for an entry; the cache finds entries
 * through weak references and keeps only the most recently acquired ones alive itself, so an older
 * texture lives just as long as some node shows it. Images are trimmed to their visible pixels
 * before upload, and rebuild() uses the recorded content rectangle to put the smaller quad where
 * the full painting would have shown it. Materials with the same texture key compare equal, which
 * lets the renderer batch them.
 */
#include "ui/icons/raster_texture_cache.h"

#include <QQuickWindow>
#include <QSGMaterialShader>
#include <QSGTexture>

#include <cstring>
#include <tuple>
#include <utility>

namespace {
// Windows may render on separate threads, so the registry is shared between them. The lock covers
// only the map, not the contents of a cache, which belong to its window's rendering.
QMutex &registryLock()
{
    static QMutex lock;
    return lock;
}
QHash<QQuickWindow *, std::shared_ptr<RasterTextureCache>> &registry()
{
    static QHash<QQuickWindow *, std::shared_ptr<RasterTextureCache>> caches;
    return caches;
}

class TintedTextureShader : public QSGMaterialShader {
public:
    TintedTextureShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/shaders/tinted_texture.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/shaders/tinted_texture.frag.qsb"));
    }
    bool updateUniformData(RenderState &state, QSGMaterial *, QSGMaterial *) override
    {
        // The byte offsets mirror the shader's uniform block: a 4 x 4 float matrix in bytes 0 to
        // 63, then the opacity at 64. Both sides must change together. Returning false tells the
        // renderer that the block needs no update.
        bool changed = false;
        char *data = state.uniformData()->data();
        if (state.isMatrixDirty()) {
            std::memcpy(data, state.combinedMatrix().constData(), 64);
            changed = true;
        }
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(data + 64, &opacity, 4);
            changed = true;
        }
        return changed;
    }
    void updateSampledImage(RenderState &state, int, QSGTexture **texture, QSGMaterial *newMaterial,
                            QSGMaterial *) override
    {
        // Pending uploads have to be committed before the draw that samples the texture, atlas
        // pages included.
        QSGTexture *t = static_cast<TintedTextureMaterial *>(newMaterial)->texture;
        if (t)
            t->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = t;
    }
};

// The texture's own key: atlas pieces share their page's.
qint64 textureKey(const QSGTexture *texture)
{
    return texture ? texture->comparisonKey() : 0;
}
} // namespace

// The entry owns its texture, which therefore goes with the last reference, be it a node's or the
// recent list's.
RasterTextureCache::Entry::~Entry() { delete texture; }

std::shared_ptr<RasterTextureCache> RasterTextureCache::forWindow(QQuickWindow *window)
{
    QMutexLocker locker(&registryLock());
    auto &slot = registry()[window];
    if (!slot) {
        slot = std::make_shared<RasterTextureCache>(window);
        // Textures must go while the graphics context still exists; nodes
        // are gone by the time the scene graph is invalidated.
        QObject::connect(window, &QQuickWindow::sceneGraphInvalidated, window, [window] {
            QMutexLocker inner(&registryLock());
            if (auto cache = registry().take(window))
                cache->clear();
        }, Qt::DirectConnection);
        // Removes the key when the window dies, so that a later window allocated at the same
        // address cannot pick up the old cache.
        QObject::connect(window, &QObject::destroyed, [window] {
            QMutexLocker inner(&registryLock());
            registry().remove(window);
        });
    }
    return slot;
}

// Drops only the cache's own references; a texture that a node still holds lives until that node
// lets go.
void RasterTextureCache::clear()
{
    _recent.clear();
    _entries.clear();
    _white.reset();
}

namespace {
// The smallest rectangle around the pixels of `image` (premultiplied ARGB32)
// that are not fully transparent.
QRect opaqueBounds(const QImage &image)
{
    // Starting from inverted bounds lets min and max work from the first hit, and `right` staying
    // at -1 marks an image with nothing visible.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int first = 0;
        while (first < image.width() && qAlpha(line[first]) == 0)
            ++first;
        if (first == image.width())
            continue;
        // Needs no lower bound: the row is known to have a visible pixel at `first`, where the
        // scan stops at the latest.
        int last = image.width() - 1;
        while (qAlpha(line[last]) == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    // The corner points are inclusive: left 3 and right 5 make a width of 3.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}
} // namespace

RasterTextureCache::EntryRef RasterTextureCache::acquire(const QString &key, const std::function<QImage()> &paint,
                                                         bool trim)
{
    EntryRef entry = _entries.value(key).lock();
    if (!entry) {
        QImage image = paint();
        ++_paints;
        entry = std::make_shared<Entry>();
        // Keeps the size before trimming, because rebuild() expresses the content rectangle as a
        // fraction of it.
        entry->pixelSize = image.size();
        entry->content = image.rect();
        // Other formats stay whole, since opaqueBounds() reads the pixels as 32-bit values with
        // alpha.
        if (trim && image.format() == QImage::Format_ARGB32_Premultiplied) {
            // One transparent pixel stays around what shows, so that a quad
            // at a fractional place or scale still fades its edge out as the
            // whole painting would.
            entry->content = opaqueBounds(image);
            // Visible columns 2 to 21 of a 24-pixel image grow to 1 to 22; at the image's edge the
            // intersection stops the margin from leaving it.
            if (!entry->content.isEmpty())
                entry->content = entry->content.adjusted(-1, -1, 1, 1) & image.rect();
            // An empty painting keeps one transparent pixel: a texture of
            // nothing cannot be made.
            image = entry->content.isEmpty() ? image.copy(0, 0, 1, 1) : image.copy(entry->content);
        }
        entry->texture = _window->createTextureFromImage(image, QQuickWindow::TextureCanUseAtlas);
        if (entry->texture)
            entry->texture->setFiltering(QSGTexture::Linear);
        _entries.insert(key, entry);
        // Expired weak references stay in the map until their key is painted again, so they are
        // swept out once it has grown past four times the reuse limit. Live entries are kept, even
        // beyond that number.
        if (_entries.size() > 4 * kReuse) {
            for (auto it = _entries.begin(); it != _entries.end();)
                it = it->expired() ? _entries.erase(it) : std::next(it);
        }
    }
    // Moves the entry to the front without listing it twice; the local reference keeps it alive in
    // between. Entries pushed off the end lose their texture unless a node still shows them.
    _recent.remove(entry);
    _recent.push_front(entry);
    while (static_cast<int>(_recent.size()) > kReuse)
        _recent.pop_back();
    return entry;
}

// Held apart from the keyed entries, so it is never evicted and lasts until clear(). The cache
// keeps ownership of the returned texture.
QSGTexture *RasterTextureCache::white()
{
    if (!_white) {
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        _white = std::make_shared<Entry>();
        _white->pixelSize = image.size();
        _white->texture = _window->createTextureFromImage(image, QQuickWindow::TextureCanUseAtlas);
    }
    return _white->texture;
}

int RasterTextureCache::liveEntries() const
{
    int n = 0;
    for (const auto &weak : _entries)
        n += !weak.expired();
    return n;
}

// Describes TintedPoint2D field by field: position, texture coordinates, then four colour bytes.
// The order must match the struct, and the locations 0 to 2 the shader's inputs. It is static
// because QSGGeometry keeps a reference to the set rather than a copy.
const QSGGeometry::AttributeSet &tintedPointAttributes()
{
    static const QSGGeometry::Attribute attributes[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType, QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::TexCoordAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 4, QSGGeometry::UnsignedByteType,
                                                        QSGGeometry::ColorAttribute),
    };
    static const QSGGeometry::AttributeSet set = {3, sizeof(TintedPoint2D), attributes};
    return set;
}

// Without blending, the transparent pixels of a raster would be drawn as opaque.
TintedTextureMaterial::TintedTextureMaterial() { setFlag(Blending); }

// The scene graph tells materials apart by this address, so all instances must return the same
// one.
QSGMaterialType *TintedTextureMaterial::type() const
{
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader *TintedTextureMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new TintedTextureShader;
}

int TintedTextureMaterial::compare(const QSGMaterial *other) const
{
    const qint64 a = textureKey(texture), b = textureKey(static_cast<const TintedTextureMaterial *>(other)->texture);
    return a == b ? 0 : (a < b ? -1 : 1);
}

RasterNode::RasterNode() : _geometry(tintedPointAttributes(), 4, 6, QSGGeometry::UnsignedShortType)
{
    _geometry.setDrawingMode(QSGGeometry::DrawTriangles);
    quint16 *indices = _geometry.indexDataAsUShort();
    // Vertices run top left, top right, bottom left, bottom right; the two triangles share the
    // diagonal from 1 to 2.
    const quint16 quad[] = {0, 1, 2, 2, 1, 3};
    std::copy(std::begin(quad), std::end(quad), indices);
    // Geometry and material are members, so the ownership flags stay unset and the node does not
    // try to delete them.
    setGeometry(&_geometry);
    setMaterial(&_material);
}

void RasterNode::show(RasterTextureCache &cache, const QString &key, const std::function<QImage()> &paint)
{
    // The entry is tested too, so that a new node, whose key is still empty, does not take an
    // empty key for one already shown.
    if (key == _key && _entry)
        return;
    _entry = cache.acquire(key, paint, true);
    _key = key;
    // Has to follow the new entry at once, as releasing the previous one may have deleted the
    // texture the material pointed to. The rebuild is needed because the new texture can have
    // another place in the atlas and another trim.
    _material.texture = _entry->texture;
    markDirty(QSGNode::DirtyMaterial);
    rebuild();
}

void RasterNode::setRect(const QRectF &rect, bool mirrored)
{
    if (rect == _rect && mirrored == _mirrored)
        return;
    _rect = rect;
    _mirrored = mirrored;
    rebuild();
}

void RasterNode::rebuild()
{
    const QRectF source = _material.texture ? _material.texture->normalizedTextureSubRect() : QRectF(0, 0, 1, 1);
    // Swapping the horizontal texture coordinates flips the picture without a second texture.
    const float left = float(_mirrored ? source.right() : source.left());
    const float right = float(_mirrored ? source.left() : source.right());
    const float top = float(source.top()), bottom = float(source.bottom());
    // The quad covers the painting's content, placed in the rectangle as the
    // whole painting would be (mirrored, its place mirrors too).
    double l = 0, r = 1, t = 0, b = 1;
    if (_entry && _entry->pixelSize.width() > 0 && _entry->pixelSize.height() > 0) {
        // An empty painting collapses the quad to zero size, so its placeholder pixel is not
        // stretched over the rectangle.
        const QRect content = _entry->content.isEmpty() ? QRect(0, 0, 0, 0) : _entry->content;
        const double w = _entry->pixelSize.width(), h = _entry->pixelSize.height();
        // In a 24-pixel painting, content at x = 12 with width 6 covers 0.5 to 0.75 of the
        // rectangle; mirrored, it covers 0.25 to 0.5.
        l = content.x() / w;
        r = (content.x() + content.width()) / w;
        t = content.y() / h;
        b = (content.y() + content.height()) / h;
        if (_mirrored)
            std::tie(l, r) = std::pair(1 - r, 1 - l);
    }
    auto *v = static_cast<TintedPoint2D *>(_geometry.vertexData());
    const auto x0 = float(_rect.left() + l * _rect.width()), x1 = float(_rect.left() + r * _rect.width());
    const auto y0 = float(_rect.top() + t * _rect.height()), y1 = float(_rect.top() + b * _rect.height());
    v[0] = {x0, y0, left, top, 255, 255, 255, 255};
    v[1] = {x1, y0, right, top, 255, 255, 255, 255};
    v[2] = {x0, y1, left, bottom, 255, 255, 255, 255};
    v[3] = {x1, y1, right, bottom, 255, 255, 255, 255};
    _geometry.markVertexDataDirty();
    markDirty(QSGNode::DirtyGeometry);
}
