#pragma once
// The image cache's download stream: the cached file first, then a fresh
// download when there was none or it has gone stale.

#include <QDateTime>
#include <QString>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct CachedFile {
    QString path;
    QDateTime validTill;
};

// The store behind the stream (the app's image cache).
class FileCacheManager {
public:
    virtual ~FileCacheManager() = default;
    // The cached file for `key`, none when there is none.
    virtual QCoro::Task<std::optional<CachedFile>> getFileFromCache(QString key) = 0;
    // Downloads `url` into the cache (the URL is the key) and gives the file.
    virtual QCoro::Task<CachedFile> downloadFile(QString url) = 0;
};

namespace CacheManagerExt {
// Emits the cached file when there is one (a failed lookup counts as none);
// then, when there was none or it is no longer valid at `now`, the freshly
// downloaded file (a failed download emits nothing); then ends.
QCoro::AsyncGenerator<CachedFile> getFileStreamV2(FileCacheManager &cache, QString url,
                                                  std::function<QDateTime()> now = {});
} // namespace CacheManagerExt
