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
    try {
        const QString path = co_await resolvePath();
        auto lock = platform::FileLock::tryAcquire(std::filesystem::path(path.toStdU16String()));
        if (!lock)
            co_return false;
        _lock.emplace(std::move(*lock));
        co_return true;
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
