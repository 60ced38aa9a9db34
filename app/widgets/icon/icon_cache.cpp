/*
 * Keeps icons at three levels, as files on disk, as raw bytes in memory and as decoded images, and
 * fills them ahead of use. A warm-up takes a list of URLs, drops those it can't or needn't fetch,
 * and runs one coroutine for each that is left. Files flow from the disk cache, which downloads
 * over HTTP through a limited pool, into the byte cache; arrays of non-SVG icons then go to a
 * worker for decoding and into the image cache. Bytes are looked up by URL, images by their
 * content.
 */
#include "widgets/icon/icon_cache.h"

#include "common/http/http_client.h"
#include "common/http/http_overrides.h"
#include "common/print.h"
#include "common/scheduling/run_on_worker.h"
#include "common/scheduling/task_pool.h"

#include <QCryptographicHash>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <stdexcept>
#include <vector>

// ---- bytes -----------------------------------------------------------------

std::optional<QByteArray> IconBytesCache::read(const QString &url)
{
    const auto found = _index.constFind(url);
    // A URL held with no bytes gives the same empty answer as one that is not held.
    if (found == _index.cend())
        return std::nullopt;
    // splice relinks the node without copying it, so the iterators stored in `_index` stay valid.
    _entries.splice(_entries.end(), _entries, *found); // most recently used
    return (*found)->bytes;
}

// The list runs from least to most recently used, `_index` points into it and `_size` is the sum
// of its lengths; all three must change together.
void IconBytesCache::write(const QString &url, std::optional<QByteArray> bytes)
{
    // The very array held already: only its place in the order of use changes.
    if (const auto found = _index.constFind(url); found != _index.cend() && bytes && (*found)->bytes
        && (*found)->bytes->constData() == bytes->constData() && (*found)->bytes->size() == bytes->size()) {
        _entries.splice(_entries.end(), _entries, *found);
        return;
    }
    // Removed before the size check, so an array too large to keep still drops the outdated one
    // for this URL.
    remove(url);
    const qint64 length = bytes ? bytes->size() : 0;
    if (length > maxBytes)
        return;
    _entries.push_back({url, std::move(bytes)});
    _index.insert(url, std::prev(_entries.end()));
    _size += length;
    // With a limit of 10, entries of 4 and 4 and a new one of 5 make 13; dropping the oldest
    // leaves 9 and ends the loop. The new entry sits at the back and fits alone, so it is not
    // evicted.
    while (_size > maxBytes && !_entries.empty()) {
        const QString oldest = _entries.front().url;
        _size -= lengthOf(_entries.front());
        _index.remove(oldest);
        _entries.pop_front();
    }
}

void IconBytesCache::remove(const QString &url)
{
    const auto found = _index.constFind(url);
    if (found == _index.cend())
        return;
    // The length is taken while the node still exists, and the list node goes before the index
    // entry whose iterator leads to it.
    _size -= lengthOf(**found);
    _entries.erase(*found);
    _index.erase(found);
}

// ---- decoded images ----------------------------------------------------------

QByteArray IconImageCache::keyOf(const QByteArray &bytes)
{
    // Hashing the content lets two URLs that serve the same picture share one decoded image.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

std::optional<QImage> IconImageCache::find(const QByteArray &bytes) const
{
    // The cache owns the pointer and may delete it at a later insert, so a QImage copy is handed
    // out; it shares the pixels and outlives the eviction.
    if (const QImage *image = _images.object(keyOf(bytes)))
        return *image;
    return std::nullopt;
}

void IconImageCache::insert(const QByteArray &bytes, const QImage &image)
{
    if (image.isNull())
        return;
    // The cache takes ownership of the new image and counts its cost in bytes of pixels, at least
    // 1.
    _images.insert(keyOf(bytes), new QImage(image), std::max<qsizetype>(image.sizeInBytes(), 1));
}

QImage IconImageCache::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    const QSize box(maxSide, maxSide);
    // Usually read from the header, before any pixels are decoded. Were `maxSide` 256, 1024x512
    // would be decoded at 256x128, and 5000x1 would scale to 256x0, which expandedTo lifts to
    // 256x1.
    const QSize size = reader.size();
    // Decoded straight at the smaller size where the format allows it.
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    // Catches images whose reader could not tell the size beforehand or did not honour the scaled
    // size.
    if (!image.isNull() && (image.width() > maxSide || image.height() > maxSide))
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// ---- files -----------------------------------------------------------------

namespace {

bool isHttpUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

IconFileCache::IconFileCache(QString folder, ClientFactory client)
    : _folder(std::move(folder)), _clientFactory(std::move(client)), _downloads(std::make_unique<TaskPool>(maxDownloads))
{
}

IconFileCache::~IconFileCache() = default;

// Qt builds the cache location from the application's name, so that must be set before the first
// call.
QString IconFileCache::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("icons"));
}

QString IconFileCache::filePathOf(const QString &url) const
{
    // Named by a hash of the whole URL: nothing of the URL reaches the path.
    const QByteArray name = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(_folder).filePath(QString::fromLatin1(name));
}

QCoro::Task<std::optional<CachedFile>> IconFileCache::getFileFromCache(QString key)
{
    const QFileInfo info(filePathOf(key));
    if (!info.isFile())
        co_return std::nullopt;
    // A file past its date is still returned; the date, counted from the last write, lets the
    // caller judge whether it is stale.
    co_return CachedFile{info.filePath(), info.lastModified().addDays(staleDays)};
}

QCoro::Task<CachedFile> IconFileCache::downloadFile(QString url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // Checked before anything is queued, so a refused URL takes no place in the pool; the
    // exception reaches whoever awaits the task.
    if (!isHttpUrl(parsed))
        throw std::invalid_argument("only http and https icons are downloaded");
    const QString path = filePathOf(url);
    // A plain lambda: the download's coroutine keeps its own copies.
    // Kept apart from the co_await: the compiler destroys temporaries of a
    // co_await expression twice.
    auto download = _downloads->run([this, parsed, path] { return fetchInto(parsed, path); });
    co_await std::move(download);
    trim();
    co_return CachedFile{path, QDateTime::currentDateTime().addDays(staleDays)};
}

QCoro::Task<void> IconFileCache::fetchInto(QUrl url, QString path)
{
    // Made at the first download and reused by later ones; an empty factory means the default
    // client.
    if (!_client)
        _client = _clientFactory ? _clientFactory() : createHttpClient(CertificateRule::followSetting);
    HttpExchange exchange;
    exchange.url = std::move(url);
    exchange.timeout = std::chrono::seconds(60);
    auto request = sendHttpRequest(*_client, std::move(exchange));
    const HttpResponse response = co_await std::move(request);
    // QSaveFile does not create missing folders; mkpath also succeeds when the folder is already
    // there.
    if (!QDir().mkpath(_folder))
        throw std::runtime_error("cannot make the icon cache folder");
    // Written to a temporary file that replaces the target only on commit, so a failed write
    // leaves the earlier icon whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(response.body) != response.body.size() || !file.commit())
        throw std::runtime_error("cannot write the icon file");
}

void IconFileCache::trim()
{
    QDir dir(_folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time); // newest first
    // With a limit of 3 and five files, those at 3 and 4, the oldest, are removed. Reading a file
    // doesn't renew its time, so age counts from the download, not the last use.
    for (qsizetype i = maxFiles; i < files.size(); ++i)
        QFile::remove(files[i].filePath());
}

// ---- URLs ------------------------------------------------------------------

namespace IconLoading {

bool isFetchable(const QString &url) { return isHttpUrl(QUrl(url, QUrl::StrictMode)); }

// Cuts the query and the user info, where tokens and passwords may sit, before a URL reaches the
// log.
QString loggedUrl(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid())
        return QStringLiteral("(an unreadable URL)");
    return parsed.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

bool isSvg(const QString &url)
{
    if (url.startsWith(QLatin1String("data:")))
        return url.startsWith(QLatin1String("data:image/svg+xml"));
    const QUrl parsed(url);
    // The path leaves out the query and fragment, so "logo.svg?v=2" still counts as SVG.
    const QString path = parsed.isValid() ? parsed.path() : url;
    return path.toLower().endsWith(QLatin1String(".svg"));
}

} // namespace IconLoading

// ---- warm-up ---------------------------------------------------------------

IconWarmUp::IconWarmUp(std::shared_ptr<FileCacheManager> files) : _files(std::move(files))
{
    // Both functions capture `this`, so the object must stay at its address while they can be
    // called.
    _reader = [this](QString url) { return readCachedIcon(std::move(url)); };
    _decoder = [this](QByteArray bytes) { return decodeAhead(std::move(bytes)); };
}

QCoro::Task<void> IconWarmUp::decodeAhead(QByteArray bytes)
{
    // Skips the worker when these bytes are already decoded, even if they came from another URL.
    if (_images.find(bytes))
        co_return;
    try {
        auto decoding = runOnWorker([bytes] { return IconImageCache::decode(bytes); });
        const QImage image = co_await std::move(decoding);
        _images.insert(bytes, image); // a failed decoding leaves nothing, quietly
    } catch (...) {
        // A decoding that fails is not reported.
    }
}

QCoro::AsyncGenerator<QByteArray> IconWarmUp::readCachedIcon(QString url)
{
    auto stream = CacheManagerExt::getFileStreamV2(*_files, url);
    QCORO_FOREACH(const CachedFile &file, stream) {
        QFile in(file.path);
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error("the cached icon file cannot be read");
        co_yield in.readAll();
    }
}

QCoro::AsyncGenerator<QByteArray> IconWarmUp::loadRemoteIcon(QString url)
{
    auto stream = _reader(url);
    // One URL can yield several arrays. If a second equals the first, the held array replaces it,
    // and `write` then sees the same buffer and only renews its place.
    QCORO_FOREACH(const QByteArray &read, stream) {
        QByteArray bytes = read;
        // Unchanged bytes keep the array held before.
        if (const std::optional<QByteArray> held = _bytes.read(url); held && *held == bytes)
            bytes = *held;
        _bytes.write(url, bytes);
        co_yield bytes;
    }
}

// Catches every exception itself, so one bad icon is logged and the others in `precache` go on.
QCoro::Task<void> IconWarmUp::precacheOne(QString url)
{
    try {
        // The byte cache takes each array as it passes; vector icons are
        // cached but not decoded.
        const bool svg = IconLoading::isSvg(url);
        auto stream = loadRemoteIcon(url);
        QCORO_FOREACH(const QByteArray &bytes, stream) {
            // Goes on rather than leaving the loop: the stream must be drained for later arrays to
            // reach the byte cache.
            if (svg)
                continue;
            auto decoding = _decoder(bytes);
            co_await std::move(decoding);
        }
    } catch (const std::exception &error) {
        CommonPrint::log(QStringLiteral("Failed to precache icon ") + IconLoading::loggedUrl(url) + QStringLiteral(": ")
                         + QString::fromUtf8(error.what()));
    } catch (...) {
        CommonPrint::log(QStringLiteral("Failed to precache icon ") + IconLoading::loggedUrl(url)
                         + QStringLiteral(": unknown error"));
    }
}

QCoro::Task<void> IconWarmUp::precache(QStringList urls)
{
    QSet<QString> seen;
    std::vector<QCoro::Task<void>> running;
    for (const QString &url : std::as_const(urls)) {
        if (seen.contains(url))
            continue;
        seen.insert(url);
        if (url.isEmpty() || url.contains(QLatin1String("base64,")) || _bytes.contains(url))
            continue;
        if (!IconLoading::isFetchable(url))
            continue; // only http and https icons are read
        // A QCoro task starts running when it is called, so the work begins here and not at the
        // co_await below.
        running.push_back(precacheOne(url)); // all at once; the file cache limits the downloads
    }
    // Each task is awaited, so the warm-up ends only when the slowest icon has finished or failed.
    for (auto &task : running)
        co_await std::move(task);
}

IconWarmUp &iconWarmUp()
{
    // Kept for the life of the process (its downloads may outlive the event loop's last turn).
    static IconWarmUp *const warmUp = new IconWarmUp(std::make_shared<IconFileCache>(IconFileCache::defaultFolder()));
    return *warmUp;
}

QCoro::Task<void> precacheTargetIcons(QStringList urls)
{
    auto warming = iconWarmUp().precache(std::move(urls));
    co_await std::move(warming);
}
