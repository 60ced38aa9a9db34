#pragma once
// Brings the stored settings to the current form before the state container
// is built: compares the preferences file's data version with the current
// one, converts legacy settings (on a background worker) into the current
// settings plus database rows, and applies the numbered upgrade steps once
// each. The result is the Config the app starts with.
//
//   AppMigrationStore store(preferences(), Database::_database(), appPath());
//   Config config = co_await Migration(store).run();

#include "models/config.h"
#include "startup/legacy_migration.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

class AppPath;
class Database;
class Preferences;

// What the migration reads and writes: the preferences keys, the database
// and the home folder.
class AppMigrationStore {
public:
    AppMigrationStore(Preferences &preferences, Database &database, AppPath &paths);
    virtual ~AppMigrationStore() = default;

    virtual QCoro::Task<std::optional<Json>> getConfigMap();
    virtual QCoro::Task<std::int64_t> getVersion();
    virtual QCoro::Task<std::int64_t> getUpgradeVersion();
    virtual QCoro::Task<void> setVersion();
    virtual QCoro::Task<void> setUpgradeVersion();
    // True when written.
    virtual QCoro::Task<bool> saveConfig(Config config);
    virtual QCoro::Task<std::optional<Json>> getClashConfigMap();
    virtual QCoro::Task<void> clearClashConfig();
    // Whether the preferences file could be opened.
    virtual QCoro::Task<bool> isAvailable();
    // Writes the rows in one transaction (nothing when there are none).
    virtual QCoro::Task<void> restore(MigrationData data);
    // Removes the rows that restore(data) wrote, in one transaction.
    virtual QCoro::Task<void> removeRestored(MigrationData data);
    virtual QCoro::Task<QString> homeDirPath();
    Database &database() { return _database; }

private:
    Preferences &_preferences;
    Database &_database;
    AppPath &_paths;
};

class Migration {
public:
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::int64_t lastUpgrade = 2;

    explicit Migration(AppMigrationStore &store) : _store(store) {}

    // Throws "Local data version <v> is newer than 1." and "Failed to save
    // migrated preferences" (std::logic_error), and what the legacy
    // conversion throws.
    QCoro::Task<Config> run();

    QCoro::Task<Config> _migrate(std::optional<Json> map);
    QCoro::Task<Config> _upgrade(Config config, bool hadStoredMap);

    // The upgrade steps: 1 resets the theme colours, 2 keeps the glass look.
    static Config _resetThemeColors(Config config);
    static Config _keepGlassLook(Config config);

private:
    AppMigrationStore &_store;
};
