#include "ui/icons/raster_texture_cache.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace {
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
} // namespace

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
        QObject::connect(window, &QObject::destroyed, [window] {
            QMutexLocker inner(&registryLock());
            registry().remove(window);
        });
    }
    return slot;
}

void RasterTextureCache::clear()
{
    _recent.clear();
    _entries.clear();
}

RasterTextureCache::EntryRef RasterTextureCache::acquire(const QString &key, const std::function<QImage()> &paint)
{
    EntryRef entry = _entries.value(key).lock();
    if (!entry) {
        const QImage image = paint();
        ++_paints;
        entry = std::make_shared<Entry>();
        entry->pixelSize = image.size();
        entry->texture = _window->createTextureFromImage(image);
        if (entry->texture)
            entry->texture->setFiltering(QSGTexture::Linear);
        _entries.insert(key, entry);
        if (_entries.size() > 4 * kReuse) {
            for (auto it = _entries.begin(); it != _entries.end();)
                it = it->expired() ? _entries.erase(it) : std::next(it);
        }
    }
    _recent.remove(entry);
    _recent.push_front(entry);
    while (static_cast<int>(_recent.size()) > kReuse)
        _recent.pop_back();
    return entry;
}

int RasterTextureCache::liveEntries() const
{
    int n = 0;
    for (const auto &weak : _entries)
        n += !weak.expired();
    return n;
}

RasterNode::RasterNode(QSGImageNode *image) : _image(image)
{
    _image->setOwnsTexture(false);
    appendChildNode(_image);
}

void RasterNode::show(RasterTextureCache &cache, const QString &key, const std::function<QImage()> &paint)
{
    if (key == _key && _entry)
        return;
    _entry = cache.acquire(key, paint);
    _key = key;
    _image->setTexture(_entry->texture);
}
