/*
 * Writes, copies, deletes and reads files, and turns failures into FileSystemException with the
 * path concerned. An atomic write makes the folders, creates and fills a temporary file beside the
 * target, flushes and closes it, then renames it over the target with retries. The safeWrite
 * functions share writeReplacing, which rewrites the target in place. claimedPaths, guarded by
 * claimedMutex, is shared by the atomic writes and the clean-up of leftovers: a write holds its
 * temporary name there until it ends, and the clean-up consults it for names carrying this
 * process's id.
 */
#include "common/files/file_ext.h"

#include "common/identifiers.h"
#include "common/scheduling/run_on_worker.h"

#include "platform/atomic_rename.h"
#include "platform/core_process.h"
#include "platform/error.h"
#include "platform/exclusive_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <qcoro/qcorofuture.h>

#include <mutex>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Ten attempts have nine pauses between them, so a target that stays held open costs about 9 * 50
// = 450 ms of waiting before the error is raised.
constexpr int renameAttempts = 10;
constexpr auto renameRetryDelay = 50ms;

std::string errorReason(const std::error_code &code) { return code.message(); }

void createParentFolders(const QString &path)
{
    const fs::path parent = toFsPath(path).parent_path();
    // A bare name such as "a.json" has an empty parent, and there is nothing to create.
    if (parent.empty())
        return;
    std::error_code error;
    // A folder that already exists is no error here, so callers need not look first.
    fs::create_directories(parent, error);
    if (error)
        throw FileSystemException("Cannot create folder", fromFsPath(parent), errorReason(error));
}

// Opening with Truncate empties the target at once, so a failure after that does not bring the old
// content back. Content that must survive a failed write belongs in writeAsStringAtomically.
QString writeReplacing(const QString &path, const char *data, qsizetype size)
{
    createParentFolders(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileSystemException("Cannot open file", path, file.errorString().toStdString());
    // QFile buffers, so a full disk may show only at the flush; close() returns nothing, which
    // makes this the last place to notice it.
    if (file.write(data, size) != size || !file.flush())
        throw FileSystemException("Cannot write file", path, file.errorString().toStdString());
    file.close();
    return path;
}

// The temporary files of this process's atomic writes that are in use, so
// that overlapping writes of one target never share a file and the clean-up
// of leftovers never takes one that is being written.
std::mutex claimedMutex;
std::set<QString> claimedPaths;

bool isClaimed(const QString &path)
{
    std::lock_guard lock(claimedMutex);
    return claimedPaths.contains(path);
}

// Holds one temporary path claimed for the life of one write.
class TemporaryClaim {
public:
    // Looks up and inserts under one lock, so of two overlapping writes exactly one gets the path
    // and the other gets nothing.
    static std::optional<TemporaryClaim> take(const QString &path)
    {
        std::lock_guard lock(claimedMutex);
        if (!claimedPaths.insert(path).second)
            return std::nullopt;
        return TemporaryClaim(path);
    }
    // Emptying the source leaves one owner of the claim. Otherwise the moved-from object's
    // destructor would release the path while the write is still using it.
    TemporaryClaim(TemporaryClaim &&other) noexcept : _path(std::exchange(other._path, QString())) {}
    TemporaryClaim &operator=(TemporaryClaim &&) = delete;
    ~TemporaryClaim()
    {
        // An empty path marks a moved-from object, which has nothing to release.
        if (_path.isEmpty())
            return;
        std::lock_guard lock(claimedMutex);
        claimedPaths.erase(_path);
    }

private:
    explicit TemporaryClaim(QString path) : _path(std::move(path)) {}
    QString _path;
};

// Creates the temporary file of one atomic write of `target`: the name
// "<target>.<pid>.tmp" when no other write of this process uses it and
// nothing stands there, else "<target>.<pid>.<uniqueId>.tmp". Sets `path`
// and `claim` to what was taken. Throws platform::Error.
platform::ExclusiveFile createTemporaryFile(const QString &target, QString &path,
                                            std::optional<TemporaryClaim> &claim)
{
    const QString plain = FileExt::atomicWriteTempPath(target);
    if (auto taken = TemporaryClaim::take(plain)) {
        try {
            auto file = platform::ExclusiveFile::create(toFsPath(plain));
            // The claim is handed to the caller only once the file exists. When create throws,
            // `taken` releases the plain name at the end of this block.
            claim.emplace(std::move(*taken));
            // Set after the creation, because the caller removes whatever `path` names when the
            // write fails; before that, a file standing there belongs to someone else.
            path = plain;
            return file;
        } catch (const platform::Error &) {
            // Something stands there (a leftover of an earlier process with
            // this id): fall back to a name of this write's own.
        }
    }
    // The pattern in removeLeftoverTemporaryFiles has to match this form, so change the two
    // together.
    const QString unique = target + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid())
        + QLatin1Char('.') + QString::fromStdString(uniqueId()) + QStringLiteral(".tmp");
    if (auto taken = TemporaryClaim::take(unique))
        claim.emplace(std::move(*taken));
    // Set before the creation, so that the caller's error message names the file when create
    // throws.
    path = unique;
    return platform::ExclusiveFile::create(toFsPath(unique));
}

} // namespace

// "Cannot open file", "a.txt" and "Denied" give "Cannot open file, path = 'a.txt' (Denied)"; an
// empty reason drops the brackets.
FileSystemException::FileSystemException(const std::string &operation, const QString &path, const std::string &reason)
    : std::runtime_error(operation + ", path = '" + path.toStdString() + "'" + (reason.empty() ? "" : " (" + reason + ")")),
      _path(path)
{
}

fs::path toFsPath(const QString &path)
{
#ifdef _WIN32
    // Windows paths are natively UTF-16; a narrow string would be read in the active code page and
    // could lose characters.
    return fs::path(path.toStdWString());
#else
    const QByteArray utf8 = path.toUtf8();
    return fs::path(std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
#endif
}

QString fromFsPath(const fs::path &path)
{
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QString::fromStdString(path.native());
#endif
}

namespace FileExt {

// The process id keeps two running processes from choosing the same name, and the clean-up reads
// it back to learn whether the writer still runs.
QString atomicWriteTempPath(const QString &target)
{
    // Beside the target, so the rename stays on one volume.
    return target + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".tmp");
}

QCoro::Task<void> writeAsStringAtomically(QString path, std::string text, Clock &clock)
{
    QString tempPath;
    // Declared outside the try block, so the name stays claimed through the rename and, after a
    // failure, through the removal below.
    std::optional<TemporaryClaim> claim;
    std::exception_ptr failure;
    try {
        createParentFolders(path);
        try {
            auto file = createTemporaryFile(path, tempPath, claim);
            file.write(text);
            // The content must reach the disk before the rename; otherwise a power cut could leave
            // the new name on a file with missing content.
            file.flushToDisk();
            // Closed before the rename, since Windows can refuse to rename a file that is still
            // open.
            file.close();
        } catch (const platform::Error &error) {
            throw FileSystemException("Cannot write file", tempPath, error.what());
        }
        auto rename = renameRetryingWhileHeldOpen(tempPath, path, clock);
        co_await std::move(rename);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Empty when the failure came before a temporary name was chosen, for example while creating
    // the folders.
    if (!tempPath.isEmpty()) {
        std::error_code ignored;
        // A failed removal is ignored so that the caller sees the error that stopped the write.
        fs::remove(toFsPath(tempPath), ignored);
    }
    std::rethrow_exception(failure);
}

int removeLeftoverTemporaryFiles(const QString &folder)
{
    // "<name>.<pid>.tmp", or "<name>.<pid>.<id>.tmp" for a write that overlapped another.
    static const QRegularExpression pattern(QStringLiteral("^.+\\.([0-9]{1,10})(\\.[0-9A-Za-z_-]+)?\\.tmp$"));
    const qint64 ownPid = QCoreApplication::applicationPid();
    int removed = 0;
    std::error_code error;
    // An error on opening or advancing ends the loop, and the count reached so far is returned.
    for (fs::directory_iterator it(toFsPath(folder), error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        // is_regular_file follows links, so a link to a regular file needs the second test to be
        // left alone.
        if (!it->is_regular_file(statusError) || it->is_symlink(statusError))
            continue;
        const QString name = fromFsPath(it->path().filename());
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        // "prefs.json.1234.tmp" and "prefs.json.1234.ab_9.tmp" both give 1234; at most ten digits
        // always fit in 64 bits.
        const qint64 pid = match.captured(1).toLongLong();
        // This process is certainly running, so asking whether its id is alive would keep
        // leftovers of an earlier process with the same id forever; the claims decide instead.
        const bool writerRuns = pid == ownPid ? isClaimed(fromFsPath(it->path())) : platform::isProcessAlive(pid);
        if (writerRuns)
            continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError))
            ++removed;
    }
    return removed;
}

QCoro::Task<void> writeAsStringAtomically(QString path, QString text, Clock &clock)
{
    const QByteArray utf8 = text.toUtf8();
    // Built with an explicit length, so zero characters inside the text are kept.
    std::string bytes(utf8.constData(), static_cast<size_t>(utf8.size()));
    auto write = writeAsStringAtomically(std::move(path), std::move(bytes), clock);
    co_await std::move(write);
}

// `clock` is held by reference across the pauses and must outlive the task; the paths are the
// coroutine's own copies.
QCoro::Task<void> renameRetryingWhileHeldOpen(QString from, QString to, Clock &clock)
{
    const fs::path source = toFsPath(from);
    const fs::path target = toFsPath(to);
    for (int attempt = 1;; ++attempt) {
        try {
            platform::renameReplacing(source, target);
            co_return;
        } catch (const platform::Error &error) {
            // A file-system error, typically the target held open elsewhere.
            if (attempt >= renameAttempts)
                throw FileSystemException("Cannot rename file to '" + to.toStdString() + "'", from, error.what());
        }
        // Stands after the handler because co_await is not allowed inside a catch block.
        co_await clock.sleep(renameRetryDelay);
    }
}

QString safeWriteAsString(const QString &path, std::string_view text)
{
    return writeReplacing(path, text.data(), static_cast<qsizetype>(text.size()));
}

QString safeWriteAsBytes(const QString &path, const QByteArray &bytes)
{
    return writeReplacing(path, bytes.constData(), bytes.size());
}

void safeCopy(const QString &source, const QString &target)
{
    const fs::path from = toFsPath(source);
    std::error_code error;
    // Tested before the target's folders are created; a source that is a folder fails here too.
    if (!fs::is_regular_file(from, error))
        throw FileSystemException("Cannot copy file to '" + target.toStdString() + "'", source,
                                  error ? errorReason(error) : std::string("No such file"));
    createParentFolders(target);
    fs::copy_file(from, toFsPath(target), fs::copy_options::overwrite_existing, error);
    if (error)
        throw FileSystemException("Cannot copy file to '" + target.toStdString() + "'", source, errorReason(error));
}

bool isAgeEncrypted(const QString &path)
{
    static constexpr char armour[] = "-----BEGIN AGE ENCRYPTED FILE-----";
    // sizeof counts the closing zero, so 35 - 1 = 34 characters are compared.
    constexpr qint64 length = sizeof armour - 1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException("Cannot open file", path, file.errorString().toStdString());
    // A shorter file gives fewer bytes and the answer false. Only the armoured text form at the
    // very first byte counts, so a leading blank line also gives false.
    const QByteArray head = file.read(length);
    return head.size() == length && head == QByteArrayView(armour, length);
}

} // namespace FileExt

namespace FileSystemEntityExt {

void safeDelete(const QString &path, bool recursive)
{
    const fs::path target = toFsPath(path);
    std::error_code error;
    // Does not follow links, so a link whose target is gone still counts as present and is
    // deleted.
    const fs::file_status status = fs::symlink_status(target, error);
    // Tested before `error`, which can be set for a missing path as well.
    if (status.type() == fs::file_type::not_found)
        return;
    if (error)
        throw FileSystemException("Cannot delete", path, errorReason(error));
    // Without `recursive`, a folder that still has content makes remove fail, and that is thrown
    // below.
    if (recursive)
        fs::remove_all(target, error);
    else
        fs::remove(target, error);
    if (error)
        throw FileSystemException("Cannot delete", path, errorReason(error));
}

} // namespace FileSystemEntityExt

QCoro::Task<std::optional<std::string>> readTextFileTask(QString path)
{
    struct Outcome {
        bool exists = false;
        std::string text;
        std::string failure; // empty on success
    };
    // The worker gets its own copy of the path and hands back plain values.
    // (Named locals: GCC 12 mishandles temporaries inside a co_await expression.)
    auto read = [path]() -> Outcome {
        Outcome result;
        QFile file(path);
        if (!file.exists())
            return result;
        result.exists = true;
        if (!file.open(QIODevice::ReadOnly)) {
            result.failure = "Cannot open file: " + file.errorString().toStdString();
            return result;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            result.failure = "Cannot read file: " + file.errorString().toStdString();
            return result;
        }
        // Stateless makes a character cut off at the end of the file an error instead of a state
        // kept for a next call. decode() is lazy, so the conversion to QString is what runs the
        // check.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)QString(decoder.decode(bytes));
        if (decoder.hasError()) {
            result.failure = "Failed to decode data using encoding 'utf-8'";
            return result;
        }
        // The original bytes are returned, not the decoded text, so a leading byte order mark
        // stays in.
        result.text.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
        return result;
    };
    const Outcome outcome = co_await runOnWorker(std::move(read));
    if (!outcome.exists)
        co_return std::nullopt;
    // `failure` already contains the reason, so the separate reason is left empty.
    if (!outcome.failure.empty())
        throw FileSystemException(outcome.failure, path, {});
    co_return outcome.text;
}
