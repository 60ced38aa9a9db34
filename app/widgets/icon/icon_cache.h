#pragma once
// The warm-up of proxy icons: each icon URL is read through an on-disk file
// cache (downloaded when missing or stale, at most 8 downloads at once) and
// its bytes are kept in a bounded in-memory cache (16 MiB, least recently
// used first out); inline "base64," images are left alone. Each icon that is
// not a vector (SVG) icon is then decoded ahead, on a worker, into the
// decoded-icon cache at no more than 192 by 192 pixels, so that showing it
// later costs nothing; unchanged bytes find the image decoded before.
//
// Icon URLs come from subscription profiles: only http and https URLs are
// read (a file: or qrc: URL is never opened), a cached file is named by a
// hash of its URL, and a failure is logged with the URL's query and user
// information removed.
//
//   co_await precacheTargetIcons({group.icon, ...});   // never fails

#include "common/http/cached_file_stream.h"

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class TaskPool;

// Icon bytes by URL within a byte budget, least recently used first out.
class IconBytesCache {
public:
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;

    // The bytes held for `url` (none, or an entry stored without bytes, as
    // nothing), made the most recently used.
    std::optional<QByteArray> read(const QString &url);
    // Stores the bytes (or nothing) as the most recently used; bytes over the
    // budget are not stored and the URL's older entry is gone. Then the least
    // recently used entries leave until the budget holds.
    void write(const QString &url, std::optional<QByteArray> bytes);
    void remove(const QString &url);
    // Membership without changing the order of use.
    bool contains(const QString &url) const { return _index.contains(url); }
    qint64 size() const { return _size; }
    int count() const { return int(_index.size()); }

private:
    struct Entry {
        QString url;
        std::optional<QByteArray> bytes;
    };
    static qint64 lengthOf(const Entry &entry) { return entry.bytes ? entry.bytes->size() : 0; }
    std::list<Entry> _entries; // least recently used first
    QHash<QString, std::list<Entry>::iterator> _index;
    qint64 _size = 0;
};

// Decoded icons by their bytes (unchanged bytes find the image decoded
// before), bounded by the images' size in memory.
class IconImageCache {
public:
    static constexpr int maxSide = 192;
    static constexpr qsizetype maxBytes = 64 * 1024 * 1024;
    // The image decoded from `bytes`, if it is held.
    std::optional<QImage> find(const QByteArray &bytes) const;
    void insert(const QByteArray &bytes, const QImage &image);
    int count() const { return int(_images.count()); }
    // The image of `bytes` fitted within maxSide by maxSide, aspect ratio
    // kept (a smaller image keeps its size); a null image when the bytes are
    // no image. Safe on a worker.
    static QImage decode(const QByteArray &bytes);

private:
    static QByteArray keyOf(const QByteArray &bytes);
    QCache<QByteArray, QImage> _images{maxBytes};
};

// The icons' file cache: one file per URL in a folder, named by the SHA-256
// of the URL, valid for 30 days after it was written; at most 200 files kept.
class IconFileCache : public FileCacheManager {
public:
    static constexpr int maxDownloads = 8;
    static constexpr int maxFiles = 200;
    static constexpr int staleDays = 30;
    using ClientFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;

    // `folder`: where the files live (made when missing); `client`: the HTTP
    // client of the downloads (by default one that follows the app's policy).
    explicit IconFileCache(QString folder, ClientFactory client = {});
    ~IconFileCache() override;

    QCoro::Task<std::optional<CachedFile>> getFileFromCache(QString key) override;
    // Only http and https URLs; anything else fails without being opened.
    QCoro::Task<CachedFile> downloadFile(QString url) override;

    QString folder() const { return _folder; }
    QString filePathOf(const QString &url) const;
    // The app's icon cache folder: "icons" in the user's cache folder.
    static QString defaultFolder();

private:
    QCoro::Task<void> fetchInto(QUrl url, QString path);
    void trim();
    QString _folder;
    ClientFactory _clientFactory;
    std::unique_ptr<QNetworkAccessManager> _client;
    std::unique_ptr<TaskPool> _downloads;
};

namespace IconLoading {
// Only http and https icons are read.
bool isFetchable(const QString &url);
// The URL as logged: without its query and user information.
QString loggedUrl(const QString &url);
// A vector icon, which is cached but not decoded ahead: a "data:" URL of
// type image/svg+xml, or a URL whose path (the whole text when it is no
// URL) ends in ".svg" in any letter case; query and fragment play no part.
bool isSvg(const QString &url);
} // namespace IconLoading

// The warm-up: the byte cache, the file cache and the reader of an icon's
// bytes (the file stream of the file cache, each file read whole; replaceable).
class IconWarmUp {
public:
    // Gives the icon's byte arrays one after another (the cached file, then
    // the download); a failure to read a file throws.
    using Reader = std::function<QCoro::AsyncGenerator<QByteArray>(QString url)>;
    // Decodes an icon's bytes ahead; completes when the image is decoded or
    // its decoding failed, never fails itself.
    using Decoder = std::function<QCoro::Task<void>(QByteArray bytes)>;

    explicit IconWarmUp(std::shared_ptr<FileCacheManager> files);
    IconWarmUp(const IconWarmUp &) = delete; // its reader points at it
    IconWarmUp &operator=(const IconWarmUp &) = delete;
    QCoro::Task<void> precache(QStringList urls);

    IconBytesCache &bytes() { return _bytes; }
    void setReader(Reader reader) { _reader = std::move(reader); }
    IconImageCache &images() { return _images; }
    void setDecoder(Decoder decoder) { _decoder = std::move(decoder); }
    // Decodes into images() on a worker unless the bytes were decoded before.
    QCoro::Task<void> decodeAhead(QByteArray bytes);
    // The file stream of the file cache, each file read whole.
    QCoro::AsyncGenerator<QByteArray> readCachedIcon(QString url);

private:
    QCoro::Task<void> precacheOne(QString url);
    QCoro::AsyncGenerator<QByteArray> loadRemoteIcon(QString url);

    std::shared_ptr<FileCacheManager> _files;
    IconBytesCache _bytes;
    IconImageCache _images;
    Reader _reader;
    Decoder _decoder;
};

// The app's one warm-up, on the icon cache folder, made on first use.
IconWarmUp &iconWarmUp();
// Warms the icons of `urls` up; completes when each has been processed, never fails.
QCoro::Task<void> precacheTargetIcons(QStringList urls);
