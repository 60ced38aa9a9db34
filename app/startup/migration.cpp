/*
 * Brings stored settings up to the current data version, then applies one-time upgrade steps.
 * Migration::run reads the map, _migrate turns it into a Config and puts converted rows into the
 * database, and _upgrade adjusts the theme settings. Settings are read and written through a
 * store; AppMigrationStore forwards those calls to the preferences, the database and the paths. A
 * version mark is written only after the save it depends on, so after a failed save the work is
 * still due.
 */
#include "startup/migration.h"

#include "common/files/app_path.h"
#include "common/print.h"
#include "database/database.h"
#include "database/preferences.h"
#include "database/sqlite.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <stdexcept>

// Keeps references only, so the three objects must outlive the store.
AppMigrationStore::AppMigrationStore(Preferences &preferences, Database &database, AppPath &paths)
    : _preferences(preferences), _database(database), _paths(paths)
{
}

QCoro::Task<std::optional<Json>> AppMigrationStore::getConfigMap()
{
    co_return co_await _preferences.getConfigMap();
}

QCoro::Task<std::int64_t> AppMigrationStore::getVersion()
{
    co_return co_await _preferences.getVersion();
}

QCoro::Task<std::int64_t> AppMigrationStore::getUpgradeVersion()
{
    co_return co_await _preferences.getUpgradeVersion();
}

QCoro::Task<void> AppMigrationStore::setVersion()
{
    co_await _preferences.setVersion();
}

QCoro::Task<void> AppMigrationStore::setUpgradeVersion()
{
    co_await _preferences.setUpgradeVersion();
}

QCoro::Task<bool> AppMigrationStore::saveConfig(Config config)
{
    co_return co_await _preferences.saveConfig(config);
}

QCoro::Task<std::optional<Json>> AppMigrationStore::getClashConfigMap()
{
    co_return co_await _preferences.getClashConfigMap();
}

QCoro::Task<void> AppMigrationStore::clearClashConfig()
{
    co_await _preferences.clearClashConfig();
}

QCoro::Task<bool> AppMigrationStore::isAvailable()
{
    co_return co_await _preferences.isInit();
}

QCoro::Task<void> AppMigrationStore::restore(MigrationData data)
{
    co_await _database.restore(data.profiles, data.scripts, data.rules, data.disabledRules, data.proxyGroups,
                               data.clashProviders);
}

QCoro::Task<void> AppMigrationStore::removeRestored(MigrationData data)
{
    std::vector<std::int64_t> profileIds;
    std::vector<std::int64_t> scriptIds;
    std::vector<std::int64_t> ruleIds;
    for (const auto &profile : data.profiles)
        profileIds.push_back(profile.id);
    for (const auto &script : data.scripts)
        scriptIds.push_back(script.id);
    for (const auto &rule : data.rules)
        ruleIds.push_back(rule.id);
    // The profiles' own rules, links, groups and dialers go with them by cascade.
    auto removing = _database.transaction([profileIds = std::move(profileIds), scriptIds = std::move(scriptIds),
                                           ruleIds = std::move(ruleIds)](SqliteConnection &connection) {
        // The links naming a rule are deleted before the rule itself, within the same transaction.
        for (std::int64_t id : ruleIds) {
            connection.execute("DELETE FROM disabled_rules WHERE rule_id = ?", {id});
            connection.execute("DELETE FROM rules WHERE id = ?", {id});
        }
        for (std::int64_t id : profileIds)
            connection.execute("DELETE FROM profiles WHERE id = ?", {id});
        for (std::int64_t id : scriptIds)
            connection.execute("DELETE FROM scripts WHERE id = ?", {id});
    });
    co_await removing;
}

QCoro::Task<QString> AppMigrationStore::homeDirPath()
{
    co_return co_await _paths.homeDirPath();
}

QCoro::Task<Config> Migration::run()
{
    std::optional<Json> map = co_await _store.getConfigMap();
    // Noted before the map is moved away; _upgrade uses it to tell stored settings from plain
    // defaults.
    const bool hadStoredMap = map.has_value();
    Config config = co_await _migrate(std::move(map));
    co_return co_await _upgrade(std::move(config), hadStoredMap);
}

QCoro::Task<Config> Migration::_migrate(std::optional<Json> map)
{
    std::int64_t version = co_await _store.getVersion();
    // Newer data is refused before any write, so it stays as it is.
    if (version > currentVersion)
        throw std::logic_error("Local data version " + std::to_string(version) + " is newer than 1.");
    if (version == currentVersion) {
        if (!map)
            co_return Config{};
        if (!isLegacySettingsMap(*map))
            co_return Config::fromJson(*map);
        // At the current version the legacy key alone does not decide: settings that pass the
        // strict parse are used as they are, and those that fail it go on to the conversion below.
        try {
            co_return Config::strictFromJson(*map);
        } catch (const std::exception &error) {
            CommonPrint::log(std::string("legacy-shaped settings at version 1, converting: ") + error.what());
        }
        version = 0;
    }

    MigrationData data;
    bool clearLegacyKey = false;
    if (version != 0) {
        data.configMap = map ? *map : Json();
    } else {
        std::optional<Json> legacy = co_await _store.getClashConfigMap();
        if (map && isLegacySettingsMap(*map)) {
            Json copy = *map;
            if (legacy) {
                // The separately stored core settings replace any the map holds, and must be
                // inside before the conversion starts.
                copy["patchClashConfig"] = *legacy;
                clearLegacyKey = true;
            }
            QString home = co_await _store.homeDirPath();
            auto converting = oldToNowTask(std::move(copy), std::move(home));
            data = co_await std::move(converting);
        } else if (!legacy) {
            data.configMap = map ? *map : Json();
        } else {
            Json copy = map && map->is_object() ? *map : Json::object();
            // Here the map's own core settings win and the stored ones only fill a gap; the old
            // key is due for clearing in both cases.
            if (!copy.contains("patchClashConfig"))
                copy["patchClashConfig"] = *legacy;
            data.configMap = std::move(copy);
            clearLegacyKey = true;
        }
    }

    // Parsed before the database is touched, so settings that do not parse throw while no rows are
    // written.
    Config config = Config::realFromJson(data.configMap);
    co_await _store.restore(data);
    const bool saved = co_await _store.saveConfig(config);
    if (saved) {
        // The old key goes only once the new settings are saved, and the version mark comes last:
        // an error in between leaves the old version in place.
        if (clearLegacyKey)
            co_await _store.clearClashConfig();
        co_await _store.setVersion();
    } else if (co_await _store.isAvailable()) {
        // The legacy data stays in place and is converted again next time, under
        // new identifiers: the rows restored now must not stay beside those.
        if (!hasNoRows(data)) {
            // A failure here is only logged, so the caller still gets the save error thrown below.
            try {
                co_await _store.removeRestored(data);
            } catch (const std::exception &error) {
                CommonPrint::log(std::string("removing the restored rows failed: ") + error.what());
            }
        }
        throw std::logic_error("Failed to save migrated preferences");
    }
    // Also reached when the save failed and the preferences are not available: the caller gets a
    // usable config, but no version is stored.
    co_return config;
}

QCoro::Task<Config> Migration::_upgrade(Config config, bool hadStoredMap)
{
    const std::int64_t upgraded = co_await _store.getUpgradeVersion();
    if (upgraded >= lastUpgrade)
        co_return config;
    Config result = config;
    if (hadStoredMap) {
        // With 1 stored, the loop begins at step 2 and leaves the colours alone; a negative number
        // counts as 0 and begins at step 1.
        for (std::int64_t step = std::max<std::int64_t>(upgraded, 0) + 1; step <= lastUpgrade; ++step)
            result = step == 1 ? _resetThemeColors(std::move(result)) : _keepGlassLook(std::move(result));
    }
    // Unchanged settings are not saved again but still get the mark. When the save fails, the
    // caller gets the config without the steps, which stay due.
    if (!(result == config)) {
        if (!co_await _store.saveConfig(result))
            co_return config;
    }
    co_await _store.setUpgradeVersion();
    co_return result;
}

// Overwrites colours the user may have chosen, so it must not be repeated; the stored upgrade
// version sees to that.
Config Migration::_resetThemeColors(Config config)
{
    config.themeProps.primaryColor = defaultPrimaryColor;
    config.themeProps.primaryColors = defaultPrimaryColors();
    config.themeProps.colorStyle = ColorStyle::vivid;
    return config;
}

Config Migration::_keepGlassLook(Config config)
{
    // Only standard changes; none stays off. Repeated later, this would turn a newly chosen
    // standard into ultra.
    if (config.themeProps.liquidGlass == LiquidGlassMode::standard)
        config.themeProps.liquidGlass = LiquidGlassMode::ultra;
    return config;
}
