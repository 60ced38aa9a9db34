/*
 * Reads and writes the app's settings keys through a shared preferences instance that is opened
 * once and awaited by each member. A failed open is logged and turned into a null instance, which
 * the members test before use. The two JSON readers share readJsonMap, and the version markers
 * share readInt and writeInt. clearAppData builds on the facade to wipe preferences, database and
 * profiles in turn.
 */
#include "database/preferences.h"

#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "common/print.h"
#include "database/database.h"
#include "models/config.h"

#include "platform/stack_trace.h"

#include <QFileInfo>

namespace {

// Held by pointer, so that the test reset can destroy the facade and a later call can build
// another.
std::unique_ptr<Preferences> &facade()
{
    static std::unique_ptr<Preferences> instance;
    return instance;
}

// Turns an exception into a null result, so that those awaiting the instance need only a null
// check.
QCoro::Task<std::shared_ptr<SharedPreferences>> open()
{
    try {
        co_return co_await SharedPreferences::getInstance();
    } catch (const std::exception &error) {
        // The trace goes on the lines after the error.
        CommonPrint::log(std::string("open preferences failed: ") + error.what() + "\n" + platform::currentStackTrace());
    }
    co_return std::shared_ptr<SharedPreferences>();
}

} // namespace

Preferences::Preferences() : _instance(&open) {}

Preferences &preferences()
{
    if (!facade())
        facade() = std::make_unique<Preferences>();
    return *facade();
}

// The facade goes first, because it holds the layer instance it has resolved.
void resetPreferencesForTesting()
{
    facade().reset();
    SharedPreferences::resetInstanceForTesting();
}

QCoro::Task<bool> Preferences::isInit()
{
    co_return (co_await _instance.value()) != nullptr;
}

QCoro::Task<bool> Preferences::saveConfig(const Config &config)
{
    // The text is made before the first suspension: config is only a reference, and the caller may
    // change or destroy it while this coroutine waits.
    std::string text = dumpJson(config.toJson());
    const auto instance = co_await _instance.value();
    if (!instance)
        co_return false;
    auto writing = instance->setString("config", std::move(text));
    co_return co_await std::move(writing);
}

// The texts are taken by value because the callers return the task without awaiting it; references
// to their temporaries would dangle after the first suspension.
QCoro::Task<std::optional<Json>> Preferences::readJsonMap(std::string key, std::string what)
{
    const auto instance = co_await _instance.value();
    if (!instance)
        co_return std::nullopt;
    try {
        const std::optional<std::string> text = instance->getString(key);
        if (!text)
            co_return std::nullopt;
        Json value = parseJson(*text);
        // Thrown inside the try, so valid JSON of the wrong shape, such as a list, is logged and
        // yields nothing, just like text that does not parse.
        if (!value.is_object())
            throw std::runtime_error("The value of " + key + " is not a JSON object");
        co_return value;
    } catch (const std::exception &error) {
        CommonPrint::log(what + " error " + error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> Preferences::getConfigMap()
{
    return readJsonMap("config", "getConfigMap");
}

QCoro::Task<std::optional<Json>> Preferences::getClashConfigMap()
{
    return readJsonMap("clash_config", "getClashConfigMap");
}

QCoro::Task<void> Preferences::clearClashConfig()
{
    try {
        const auto instance = co_await _instance.value();
        if (instance) {
            auto removing = instance->remove("clash_config");
            co_await std::move(removing);
        }
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("clearClashConfig error ") + error.what());
    }
}

QCoro::Task<std::int64_t> Preferences::readInt(std::string key)
{
    const auto instance = co_await _instance.value();
    co_return instance ? instance->getInt(key).value_or(0) : 0;
}

QCoro::Task<void> Preferences::writeInt(std::string key, std::int64_t value)
{
    if (const auto instance = co_await _instance.value()) {
        auto writing = instance->setInt(std::move(key), value);
        co_await std::move(writing);
    }
}

QCoro::Task<std::int64_t> Preferences::getVersion()
{
    return readInt("version");
}

QCoro::Task<void> Preferences::setVersion()
{
    return writeInt("version", 1);
}

QCoro::Task<std::int64_t> Preferences::getUpgradeVersion()
{
    return readInt("upgradeVersion");
}

QCoro::Task<void> Preferences::setUpgradeVersion()
{
    return writeInt("upgradeVersion", 2);
}

QCoro::Task<void> Preferences::clearPreferences()
{
    if (const auto instance = co_await _instance.value()) {
        auto clearing = instance->clear();
        co_await std::move(clearing);
    }
}

// The database is closed before its file is deleted, so that an open connection does not keep hold
// of it. Even after a failed close the deletions are still attempted.
QCoro::Task<void> clearAppData()
{
    auto clearing = preferences().clearPreferences();
    co_await std::move(clearing);
    try {
        auto closing = Database::_database().close();
        co_await std::move(closing);
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("close database failed: ") + error.what());
    }
    auto databasePath = appPath().databasePath();
    FileSystemEntityExt::safeDelete(co_await std::move(databasePath));
    auto profilesPath = appPath().profilesPath();
    FileSystemEntityExt::safeDelete(co_await std::move(profilesPath), true);
}
