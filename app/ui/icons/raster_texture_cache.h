#pragma once
// Textures of small rasterised paintings (glyph icons at one size, fill and
// colour), shared per window: every item that shows the same painting uses
// the same texture. The paintings go into the scene graph's texture atlas,
// and they are drawn with one tinted-texture material that surfaces share
// (they sample the atlas's white texel), so rows of surfaces with icons on
// them render as one batch instead of one draw per icon.
// Lives on the render thread; entries go when no node uses them and they
// fall out of a small reuse list (morphing icons revisit their frames).

#include <QColor>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSGGeometry>
#include <QSGGeometryNode>
#include <QSGMaterial>

#include <functional>
#include <list>
#include <memory>

class QQuickWindow;
class QSGTexture;

class RasterTextureCache {
public:
    struct Entry {
        QSGTexture *texture = nullptr;
        QSize pixelSize;
        // The part of the painting that the texture holds: all of it, or with
        // `trim` the smallest rectangle around its pixels that are not fully
        // transparent and one pixel more (empty when none is).
        QRect content;
        ~Entry();
    };
    using EntryRef = std::shared_ptr<Entry>;

    static std::shared_ptr<RasterTextureCache> forWindow(QQuickWindow *window);

    // The texture of `key`, painting it with `paint` on a miss. With `trim`
    // the texture leaves out the painting's fully transparent edges, which
    // would otherwise be drawn (and blended) for nothing.
    EntryRef acquire(const QString &key, const std::function<QImage()> &paint, bool trim = false);
    // A small white texture in the atlas: plain colour geometry samples its
    // middle, so that it shares the icons' material. Not counted as an entry.
    QSGTexture *white();
    int liveEntries() const;
    int paintCount() const { return _paints; }
    static constexpr int kReuse = 192;

    explicit RasterTextureCache(QQuickWindow *window) : _window(window) {}
    void clear();

private:
    QQuickWindow *_window;
    QHash<QString, std::weak_ptr<Entry>> _entries;
    std::list<EntryRef> _recent;
    EntryRef _white;
    int _paints = 0;
};

// A vertex of tinted geometry: position, texture coordinate and a
// premultiplied colour.
struct TintedPoint2D {
    float x, y;
    float tx, ty;
    unsigned char r, g, b, a;
};
const QSGGeometry::AttributeSet &tintedPointAttributes();

// A texture times the vertex colours. Two materials whose textures live in
// the same atlas page compare equal, so their nodes batch together.
class TintedTextureMaterial : public QSGMaterial {
public:
    TintedTextureMaterial();
    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override;

    QSGTexture *texture = nullptr;
};

// A node showing one cached texture in a rectangle.
class RasterNode : public QSGGeometryNode {
public:
    RasterNode();
    // Points the node at the key's texture (painting it when needed).
    void show(RasterTextureCache &cache, const QString &key, const std::function<QImage()> &paint);
    // Where the painting shows, optionally mirrored left to right (the
    // quad drawn covers only its trimmed content).
    void setRect(const QRectF &rect, bool mirrored = false);
    const QString &key() const { return _key; }
    QSGTexture *texture() const { return _material.texture; }

private:
    void rebuild();

    QSGGeometry _geometry;
    TintedTextureMaterial _material;
    QString _key;
    RasterTextureCache::EntryRef _entry;
    QRectF _rect;
    bool _mirrored = false;
};
