// The image cache's download stream.

#include "common/http/cached_file_stream.h"

#include "support/support.h"

#include <gtest/gtest.h>

namespace {

class FakeCache : public FileCacheManager {
public:
    std::optional<CachedFile> cached;
    bool lookupFails = false;
    bool downloadFails = false;
    int downloads = 0;

    QCoro::Task<std::optional<CachedFile>> getFileFromCache(QString) override
    {
        if (lookupFails)
            throw std::runtime_error("broken index");
        co_return cached;
    }
    QCoro::Task<CachedFile> downloadFile(QString url) override
    {
        ++downloads;
        if (downloadFails)
            throw std::runtime_error("offline");
        co_return CachedFile{"fresh:" + url, QDateTime::currentDateTime().addDays(7)};
    }
};

std::vector<QString> collect(FakeCache &cache)
{
    return testing_support::runTask([&]() -> QCoro::Task<std::vector<QString>> {
        std::vector<QString> paths;
        auto stream = CacheManagerExt::getFileStreamV2(cache, QStringLiteral("https://icons.example/a.png"));
        QCORO_FOREACH(const CachedFile &file, stream) {
            paths.push_back(file.path);
        }
        co_return paths;
    }());
}

} // namespace

TEST(CachedFileStream, EmitsCachedThenFreshWhenNeeded)
{
    const QString fresh = "fresh:https://icons.example/a.png";
    const QDateTime now = QDateTime::currentDateTime();
    struct Case {
        const char *name;
        std::optional<CachedFile> cached;
        bool lookupFails;
        bool downloadFails;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {"valid cached file only", CachedFile{"cached", now.addDays(1)}, false, false, {"cached"}},
        {"stale cached file, then fresh", CachedFile{"cached", now.addDays(-1)}, false, false, {"cached", fresh}},
        {"nothing cached", std::nullopt, false, false, {fresh}},
        {"failed lookup counts as none", CachedFile{"cached", now.addDays(1)}, true, false, {fresh}},
        {"failed download emits nothing", CachedFile{"cached", now.addDays(-1)}, false, true, {"cached"}},
    };
    for (const Case &c : cases) {
        FakeCache cache;
        cache.cached = c.cached;
        cache.lookupFails = c.lookupFails;
        cache.downloadFails = c.downloadFails;
        EXPECT_EQ(collect(cache), c.expected) << c.name;
    }
}
