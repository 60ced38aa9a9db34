#pragma once
// Textures of small rasterised paintings (glyph icons at one size, fill and
// colour), shared per window: every item that shows the same painting uses
// the same texture, so the renderer batches them into one draw call.
// Lives on the render thread; entries go when no node uses them and they
// fall out of a small reuse list (morphing icons revisit their frames).

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSGNode>

#include <functional>
#include <list>
#include <memory>

class QQuickWindow;
class QSGTexture;
class QSGImageNode;

class RasterTextureCache {
public:
    struct Entry {
        QSGTexture *texture = nullptr;
        QSize pixelSize;
        ~Entry();
    };
    using EntryRef = std::shared_ptr<Entry>;

    static std::shared_ptr<RasterTextureCache> forWindow(QQuickWindow *window);

    // The texture of `key`, painting it with `paint` on a miss.
    EntryRef acquire(const QString &key, const std::function<QImage()> &paint);
    int liveEntries() const;
    int paintCount() const { return _paints; }
    static constexpr int kReuse = 192;

    explicit RasterTextureCache(QQuickWindow *window) : _window(window) {}
    void clear();

private:
    QQuickWindow *_window;
    QHash<QString, std::weak_ptr<Entry>> _entries;
    std::list<EntryRef> _recent;
    int _paints = 0;
};

// A node showing one cached texture in a rectangle.
class RasterNode : public QSGNode {
public:
    explicit RasterNode(QSGImageNode *image);
    QSGImageNode *image() const { return _image; }
    // Points the node at the key's texture (painting it when needed).
    void show(RasterTextureCache &cache, const QString &key, const std::function<QImage()> &paint);
    const QString &key() const { return _key; }

private:
    QSGImageNode *_image;
    QString _key;
    RasterTextureCache::EntryRef _entry;
};
