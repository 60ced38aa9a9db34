#pragma once
// The claim of the home folder: an exclusive lock on "VelnorVPN.lock" held
// for the life of the process, so two app processes never share one data folder.

#include "platform/file_lock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class SingleInstanceLock {
public:
    // The lock file's path; AppPath::lockFilePath by default.
    static std::function<QCoro::Task<QString>()> resolvePath;

    // True when this process now holds the lock (also when it already did),
    // false when another process holds it. Any other failure (the folder is
    // missing, the file cannot be opened or locked) is logged as "single
    // instance lock acquire failed <error>" and thrown, so start-up shows its
    // error screen instead of leaving silently.
    QCoro::Task<bool> acquire();

    bool held() const { return _lock.has_value(); }

private:
    bool take(const QString &path);

    std::optional<platform::FileLock> _lock;
};

SingleInstanceLock &singleInstanceLock();
