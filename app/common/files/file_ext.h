#pragma once
// The app's safe file operations. Paths are QStrings at this boundary.

#include "common/scheduling/clock.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A failed file-system operation: what was tried, on which path, and why.
class FileSystemException : public std::runtime_error {
public:
    FileSystemException(const std::string &operation, const QString &path, const std::string &reason);
    const QString &path() const noexcept { return _path; }

private:
    QString _path;
};

std::filesystem::path toFsPath(const QString &path);
QString fromFsPath(const std::filesystem::path &path);

namespace FileExt {

// Replaces the file's content atomically: the text goes to a fresh temporary
// file beside the target (created exclusively, owner-only, flushed to disk),
// which is then renamed over the target, retrying while the target is held
// open. Missing folders are created. On failure the temporary file is removed
// and the error re-raised; the target keeps its old content. The temporary
// file is "<path>.<pid>.tmp" (atomicWriteTempPath); a write that overlaps
// another write of the same target in this process, or that finds a file of
// that name left over, uses "<path>.<pid>.<uniqueId>.tmp" instead.
QCoro::Task<void> writeAsStringAtomically(QString path, std::string text, Clock &clock = systemClock());
QCoro::Task<void> writeAsStringAtomically(QString path, QString text, Clock &clock = systemClock());

// Renames `from` over `to`: at most 10 attempts, 50 ms apart, while the
// rename fails with a file-system error; the 10th failure is re-raised.
QCoro::Task<void> renameRetryingWhileHeldOpen(QString from, QString to, Clock &clock = systemClock());

// Create the file (and missing folders) when needed, then replace its content.
// Both give the path back.
QString safeWriteAsString(const QString &path, std::string_view text);
QString safeWriteAsBytes(const QString &path, const QByteArray &bytes);

// Copies `source` over `target`, creating the target's folders. A missing
// source is an error and creates nothing: passing quietly would report a copy
// that never happened as done and leave an empty file where the source was
// looked for.
void safeCopy(const QString &source, const QString &target);

// True when the file starts with the age format's armour line
// "-----BEGIN AGE ENCRYPTED FILE-----". A missing file is an error.
bool isAgeEncrypted(const QString &path);

// The name of the temporary file of an atomic write of `target`:
// "<target>.<pid>.tmp".
QString atomicWriteTempPath(const QString &target);

// Removes, in `folder` (not below it), the temporary files that atomic writes
// left when their process was killed midway: files named as above whose
// process no longer runs (or, for this process's id, that no write of this
// process holds). Nothing else is touched; failures are ignored. Gives the
// number of files removed.
int removeLeftoverTemporaryFiles(const QString &folder);

} // namespace FileExt

namespace FileSystemEntityExt {

// Deletes the file or folder when it exists (a folder with its content when
// `recursive`); nothing when it does not.
void safeDelete(const QString &path, bool recursive = false);

} // namespace FileSystemEntityExt

// The file's whole content, checked to be UTF-8, read on a background worker;
// nothing when the file does not exist. Other failures and bytes that are not
// UTF-8 raise FileSystemException.
QCoro::Task<std::optional<std::string>> readTextFileTask(QString path);
