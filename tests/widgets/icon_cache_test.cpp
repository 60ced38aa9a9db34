// The icon warm-up: the byte budget's edges, the file cache in the app's
// cache folder against a local HTTP server (at most 8 downloads at once, a
// URL read once per call, inline and non-HTTP URLs never read), the one
// log line of a failed read without the URL's query or user information,
// and the decoding ahead (within 192 by 192, vector icons left undecoded,
// a broken image quietly).
#include "support/log_capture.h"
#include "support/support.h"
#include "support/test_http_server.h"
#include "widgets/icon/icon_cache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testing_support::runTask;
using testing_support::TestHttpResponse;
using testing_support::TestHttpServer;

constexpr qint64 mib = 1024 * 1024;

QByteArray pngOf(QSize size, QColor color = Qt::red)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(IconBytesCache, KeepsToItsBudget)
{
    IconBytesCache cache;
    cache.write("a", QByteArray(4 * mib, 'a'));
    cache.write("b", QByteArray(4 * mib, 'b'));
    cache.write("none", std::nullopt); // counts 0
    EXPECT_EQ(cache.size(), 8 * mib);
    // Replacing corrects the size by the difference.
    cache.write("b", QByteArray(2 * mib, 'b'));
    EXPECT_EQ(cache.size(), 6 * mib);
    // A read makes an entry the most recently used; a membership test does not.
    EXPECT_TRUE(cache.read("a").has_value());
    EXPECT_TRUE(cache.contains("b"));
    cache.write("c", QByteArray(IconBytesCache::maxBytes - 5 * mib, 'c'));
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_TRUE(cache.contains("a"));
    EXPECT_EQ(cache.read("none"), std::nullopt);
    // Exactly the budget is stored and pushes every other icon out.
    cache.write("full", QByteArray(IconBytesCache::maxBytes, 'f'));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.size(), IconBytesCache::maxBytes);
    // One byte more is not stored, and the URL's older entry is gone.
    cache.write("full", QByteArray(IconBytesCache::maxBytes + 1, 'f'));
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.size(), 0);
    cache.write("x", QByteArray(10, 'x'));
    cache.remove("x");
    cache.remove("never");
    EXPECT_EQ(cache.size(), 0);
}

TEST(IconLoading, Urls)
{
    for (const char *url : {"https://h/a.png", "http://h:8080/a"})
        EXPECT_TRUE(IconLoading::isFetchable(QString::fromUtf8(url))) << url;
    for (const char *url : {"file:///etc/passwd", "qrc:/icons/a.png", "/tmp/a.png", "ftp://h/a.png", "data:image/png,x",
                            "https:///nohost.png", ""})
        EXPECT_FALSE(IconLoading::isFetchable(QString::fromUtf8(url))) << url;
    EXPECT_EQ(IconLoading::loggedUrl("https://user:secret@h.example:8443/i/a.png?token=abc#f"),
              "https://h.example:8443/i/a.png#f");
}

struct IconScene {
    TestHttpServer server;
    std::shared_ptr<IconFileCache> files;
    std::unique_ptr<IconWarmUp> warmUp;

    IconScene()
    {
        // The app's cache folder: a scratch folder of this test program's own.
        const QString folder = IconFileCache::defaultFolder();
        QDir(folder).removeRecursively();
        files = std::make_shared<IconFileCache>(folder);
        warmUp = std::make_unique<IconWarmUp>(files);
    }
    ~IconScene() { QDir(files->folder()).removeRecursively(); }
    int requestsFor(const QString &path) const
    {
        int count = 0;
        for (const auto &request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }
};

TEST(IconWarmUp, DownloadsAtMostEightAtOnceIntoTheAppsCacheFolder)
{
    IconScene s;
    EXPECT_TRUE(s.files->folder().startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    // Two servers, ten icons each (the network layer itself keeps to six
    // connections per server, so the limit of eight shows only across two).
    TestHttpServer second;
    QStringList urls;
    for (int i = 0; i < 20; ++i) {
        TestHttpServer &server = i % 2 ? second : s.server;
        const QString path = QStringLiteral("/icons/%1.png").arg(i);
        TestHttpResponse response = TestHttpResponse::text(200, pngOf({300, 300}, QColor::fromHsv(i * 15, 200, 200)));
        response.delay = std::chrono::milliseconds(2500);
        server.route(path, response);
        urls << server.urlText(path);
    }
    auto arrived = [&] { return s.server.requests().size() + second.requests().size(); };
    bool done = false;
    auto warm = [&]() -> QCoro::Task<void> {
        auto warming = s.warmUp->precache(urls);
        co_await std::move(warming);
        done = true;
    };
    auto task = warm();
    // Eight arrive, and no more while they are answered.
    EXPECT_TRUE(testing_support::spinUntil([&] { return arrived() >= 8; }, std::chrono::seconds(10)));
    testing_support::spinUntil([&] { return false; }, std::chrono::milliseconds(400));
    EXPECT_EQ(arrived(), 8u);
    // Three rounds of answers held 2.5 s each: a wide time-out for a loaded machine.
    runTask(std::move(task), std::chrono::seconds(90));
    EXPECT_TRUE(done);
    EXPECT_EQ(arrived(), 20u);
    EXPECT_EQ(s.warmUp->bytes().count(), 20);
    // The files are named by a hash of the URL, inside the folder.
    const QFileInfo file(s.files->filePathOf(urls[0]));
    EXPECT_TRUE(file.isFile());
    EXPECT_EQ(file.fileName().size(), 64);
    EXPECT_EQ(file.absolutePath(), QDir(s.files->folder()).absolutePath());
    EXPECT_EQ(QFileInfo(s.files->filePathOf(s.server.urlText("/../../x/../../etc/passwd"))).absolutePath(),
              QDir(s.files->folder()).absolutePath());
}

TEST(IconWarmUp, ReadsEachUrlOnceAndLeavesInlineAndLocalUrlsAlone)
{
    IconScene s;
    QTemporaryDir local;
    const QString localPng = local.filePath("a.png");
    {
        QFile out(localPng);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pngOf({50, 50}));
    }
    s.server.route("/a.png", TestHttpResponse::text(200, pngOf({40, 40})));
    s.server.route("/v.SVG", TestHttpResponse::text(200, "<svg xmlns='http://www.w3.org/2000/svg'/>"));
    const QString a = s.server.urlText("/a.png");
    const QString svg = s.server.urlText("/v.SVG?x=1");
    const QStringList urls{a,
                           a,
                           "",
                           "data:image/png;base64,iVBORw0KGgo=",
                           svg,
                           QUrl::fromLocalFile(localPng).toString(),
                           "qrc:/qt-project.org/imports/QtQuick/qmldir",
                           localPng};
    testing_support::LogCapture log;
    runTask(s.warmUp->precache(urls));
    EXPECT_EQ(s.requestsFor("/a.png"), 1);
    EXPECT_EQ(s.requestsFor("/v.SVG"), 1);
    EXPECT_EQ(s.server.requests().size(), 2u);
    EXPECT_TRUE(QFileInfo(s.files->filePathOf(svg)).isFile());
    EXPECT_TRUE(s.warmUp->bytes().contains(svg));
    // Local files and qrc resources were never opened.
    EXPECT_EQ(s.warmUp->bytes().count(), 2);
    EXPECT_TRUE(log.lines().empty());

    // Held URLs are not read again, even when their file is gone.
    QFile::remove(s.files->filePathOf(a));
    runTask(s.warmUp->precache({a}));
    EXPECT_EQ(s.requestsFor("/a.png"), 1);
}

TEST(IconWarmUp, AFailedDownloadIsQuietAndAFailedReadIsLoggedOnceWithoutSecrets)
{
    IconScene s;
    s.server.route("/ok.png", TestHttpResponse::text(200, pngOf({32, 32})));
    const QString missing = s.server.urlText("/missing.png");
    const QString ok = s.server.urlText("/ok.png");
    testing_support::LogCapture log;
    runTask(s.warmUp->precache({missing, ok}));
    EXPECT_FALSE(s.warmUp->bytes().contains(missing));
    EXPECT_TRUE(s.warmUp->bytes().contains(ok));
    EXPECT_TRUE(log.lines().empty());

    // A cached file that cannot be read: one line, the URL without its query
    // and user; the other URL goes on.
    struct UnreadableFiles : FileCacheManager {
        QCoro::Task<std::optional<CachedFile>> getFileFromCache(QString key) override
        {
            if (!key.contains(QLatin1String("locked")))
                co_return std::nullopt;
            co_return CachedFile{QStringLiteral("/nonexistent/velnor/icon"), QDateTime::currentDateTime().addDays(1)};
        }
        QCoro::Task<CachedFile> downloadFile(QString) override
        {
            throw std::runtime_error("offline");
            co_return CachedFile{};
        }
    };
    IconWarmUp unreadable(std::make_shared<UnreadableFiles>());
    QUrl secretUrl = s.server.url("/locked.png?token=s3cr3t");
    secretUrl.setUserInfo("me:hunter2");
    runTask(unreadable.precache({secretUrl.toString(), s.server.urlText("/other.png")}));
    const auto lines = log.linesContaining("Failed to precache icon ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Failed to precache icon " + s.server.urlText("/locked.png").toStdString() + ": "),
              std::string::npos);
    EXPECT_EQ(lines[0].find("s3cr3t"), std::string::npos);
    EXPECT_EQ(lines[0].find("hunter2"), std::string::npos);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(IconWarmUp, DecodesAheadWithinTheBoxButNotVectorIcons)
{
    IconScene s;
    const QByteArray wide = pngOf({400, 200});
    const QByteArray small = pngOf({40, 30}, Qt::blue);
    const QByteArray vector = pngOf({300, 300}, Qt::green); // decodable: only the URL makes it a vector icon
    const QHash<QString, QByteArray> served{{"https://h.example/wide.png", wide},
                                            {"https://h.example/small.png?v=2", small},
                                            {"https://h.example/logo.SVG?x=1", vector},
                                            {"https://h.example/broken.png", QByteArray("not an image")}};
    s.warmUp->setReader([&served](QString url) -> QCoro::AsyncGenerator<QByteArray> { co_yield served.value(url); });
    int decodings = 0;
    IconWarmUp *warmUp = s.warmUp.get();
    s.warmUp->setDecoder([&decodings, warmUp](QByteArray bytes) {
        ++decodings;
        return warmUp->decodeAhead(std::move(bytes));
    });
    testing_support::LogCapture log;
    runTask(s.warmUp->precache(served.keys()));
    EXPECT_EQ(decodings, 3) << "the vector icon is not decoded";
    EXPECT_TRUE(s.warmUp->bytes().contains("https://h.example/logo.SVG?x=1")) << "but its bytes are held";
    ASSERT_TRUE(s.warmUp->images().find(wide));
    EXPECT_EQ(s.warmUp->images().find(wide)->size(), QSize(192, 96));
    ASSERT_TRUE(s.warmUp->images().find(small));
    EXPECT_EQ(s.warmUp->images().find(small)->size(), QSize(40, 30)) << "a smaller icon keeps its size";
    EXPECT_FALSE(s.warmUp->images().find(vector));
    EXPECT_FALSE(s.warmUp->images().find(QByteArray("not an image")));
    EXPECT_EQ(s.warmUp->images().count(), 2);
    EXPECT_TRUE(log.lines().empty()) << "a broken image is not reported";

    EXPECT_TRUE(IconLoading::isSvg("data:image/svg+xml;utf8,<svg/>"));
    EXPECT_FALSE(IconLoading::isSvg("data:image/png;base64,iVBOR"));
    EXPECT_TRUE(IconLoading::isSvg("https://h.example/a.svg#top"));
    EXPECT_FALSE(IconLoading::isSvg("https://h.example/a.png?as=.svg"));
}

} // namespace
