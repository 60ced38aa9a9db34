#pragma once
// The warm-up of proxy icons: so that an icon shows at once when a screen
// needs it, each icon URL is read through an on-disk file cache (downloaded
// when missing or stale, at most 8 downloads at once), its bytes are kept in
// a bounded in-memory cache (16 MiB, least recently used first out), and the
// image is decoded ahead at no more than 192 x 192 pixels. Vector (SVG) icons
// are cached but not decoded; inline "base64," images are left alone.
//
// Icon URLs come from subscription profiles: only http and https URLs are
// read (a file: or qrc: URL is never opened), a cached file is named by a
// hash of its URL, decoding keeps to the scaled size within Qt's allocation
// limit, and a failure is logged with the URL's query and user information
// removed.
//
//   co_await precacheTargetIcons({group.icon, ...});   // never fails

#include "common/http/cached_file_stream.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QSize>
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
    // Called with the URL of every entry that leaves (removed, replaced by
    // other bytes, or pushed out by the budget).
    void setOnLeave(std::function<void(const QString &url)> onLeave) { _onLeave = std::move(onLeave); }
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
    void left(const QString &url);
    std::list<Entry> _entries; // least recently used first
    QHash<QString, std::list<Entry>::iterator> _index;
    qint64 _size = 0;
    std::function<void(const QString &)> _onLeave;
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
inline constexpr int decodeSide = 192;
// Only http and https icons are read.
bool isFetchable(const QString &url);
// "data:image/svg+xml..." or a path that ends in ".svg" in any case.
bool isSvgIcon(const QString &url);
// The URL as logged: without its query and user information.
QString loggedUrl(const QString &url);
// The size an image of `size` is decoded at: within 192 x 192, aspect kept, never larger.
QSize decodeSizeFor(QSize size);
// The image of the bytes, decoded at decodeSizeFor its size within Qt's
// allocation limit; a null image when it cannot be decoded.
QImage iconImage(const QByteArray &bytes);
} // namespace IconLoading

// The images decoded ahead, by URL; each kept with the bytes it was made
// from, so unchanged bytes find the image made before. An image leaves with
// its bytes (the warm-up drops it when the byte cache lets the URL go), and
// the images together stay within their own budget of 16 MiB of pixels, the
// earliest stored leaving first.
class IconImageCache {
public:
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;

    std::optional<QImage> imageFor(const QString &url, const QByteArray &bytes) const;
    void store(const QString &url, const QByteArray &bytes, QImage image);
    void drop(const QString &url);
    int count() const { return int(_images.size()); }
    // The pixels held, in bytes.
    qint64 size() const { return _size; }
    int decodes() const { return _decodes; }
    void countDecode() { ++_decodes; }

private:
    struct Held {
        QByteArray bytes;
        QImage image;
    };
    QHash<QString, Held> _images;
    std::list<QString> _order; // earliest stored first
    qint64 _size = 0;
    int _decodes = 0;
};

// The warm-up: the byte cache, the file cache and the reader of an icon's
// bytes (the file stream of the file cache, each file read whole; replaceable).
class IconWarmUp {
public:
    // Gives the icon's byte arrays one after another (the cached file, then
    // the download); a failure to read a file throws.
    using Reader = std::function<QCoro::AsyncGenerator<QByteArray>(QString url)>;

    explicit IconWarmUp(std::shared_ptr<FileCacheManager> files);
    IconWarmUp(const IconWarmUp &) = delete; // its reader points at it
    IconWarmUp &operator=(const IconWarmUp &) = delete;
    QCoro::Task<void> precache(QStringList urls);

    IconBytesCache &bytes() { return _bytes; }
    IconImageCache &images() { return _images; }
    void setReader(Reader reader) { _reader = std::move(reader); }
    // The file stream of the file cache, each file read whole.
    QCoro::AsyncGenerator<QByteArray> readCachedIcon(QString url);

private:
    QCoro::Task<void> precacheOne(QString url);
    QCoro::AsyncGenerator<QByteArray> loadRemoteIcon(QString url);
    void decodeAhead(const QString &url, const QByteArray &bytes);

    std::shared_ptr<FileCacheManager> _files;
    IconBytesCache _bytes;
    IconImageCache _images;
    Reader _reader;
};

// The app's one warm-up, on the icon cache folder, made on first use.
IconWarmUp &iconWarmUp();
// Warms the icons of `urls` up; completes when each has been processed, never fails.
QCoro::Task<void> precacheTargetIcons(QStringList urls);
