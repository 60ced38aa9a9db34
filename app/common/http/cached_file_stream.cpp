/*
 * Yields up to two files for an address: the cached one at once, then a download if needed.
 */
#include "common/http/cached_file_stream.h"

namespace CacheManagerExt {

QCoro::AsyncGenerator<CachedFile> getFileStreamV2(FileCacheManager &cache, QString url, std::function<QDateTime()> now)
{
    std::optional<CachedFile> cached;
    try {
        auto lookup = cache.getFileFromCache(url);
        cached = co_await std::move(lookup);
    } catch (...) {
        cached.reset();
    }
    if (cached)
        co_yield *cached;
    // Read after the first yield, so time the consumer spends on the cached file counts towards
    // its expiry.
    const QDateTime current = now ? now() : QDateTime::currentDateTime();
    // A file whose validTill equals the current time still counts as valid.
    if (cached && !(cached->validTill < current))
        co_return;
    std::optional<CachedFile> downloaded;
    try {
        auto download = cache.downloadFile(url);
        downloaded = co_await std::move(download);
    } catch (...) {
        downloaded.reset();
    }
    if (downloaded)
        co_yield *downloaded;
}

} // namespace CacheManagerExt
