#include "plugins/system/single_instance_lock.h"

#include "common/files/app_path.h"
#include "common/print.h"

#include <filesystem>

std::function<QCoro::Task<QString>()> SingleInstanceLock::resolvePath = []() -> QCoro::Task<QString> {
    co_return co_await appPath().lockFilePath();
};

QCoro::Task<bool> SingleInstanceLock::acquire()
{
    if (_lock)
        co_return true;
    QString path;
    try {
        path = co_await resolvePath();
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("single instance lock acquire failed ") + error.what());
        throw;
    }
    // The lock is taken outside the coroutine's frame: the optional lock
    // must be moved into place exactly once, and nothing else may release it.
    co_return take(path);
}

bool SingleInstanceLock::take(const QString &path)
{
    try {
        std::optional<platform::FileLock> lock =
            platform::FileLock::tryAcquire(std::filesystem::path(path.toStdU16String()));
        if (!lock)
            return false;
        _lock.emplace(std::move(*lock));
        return true;
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("single instance lock acquire failed ") + error.what());
        throw;
    }
}

SingleInstanceLock &singleInstanceLock()
{
    static SingleInstanceLock instance;
    return instance;
}
