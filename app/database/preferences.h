#pragma once
// The app's facade over the preferences layer for the settings keys:
// "config" (the settings record as JSON text), the data-version markers
// "version" and "upgradeVersion", and the legacy "clash_config".
//
// Every member waits for the layer's instance first. When the instance could
// not be opened (a damaged preferences file), the facade stays without one
// for the rest of the run: isInit() is false, readers give nothing or 0 and
// writers do nothing.

#include "common/scheduling/resolve_once.h"
#include "common/files/shared_preferences.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct Config;

class Preferences {
public:
    Preferences();

    QCoro::Task<bool> isInit();
    // Sets "config" to the record's JSON text; the write's result, false
    // without an instance.
    QCoro::Task<bool> saveConfig(const Config &config);
    // The JSON object under "config" / "clash_config"; nothing when absent,
    // without an instance, or when it cannot be read (logged).
    QCoro::Task<std::optional<Json>> getConfigMap();
    QCoro::Task<std::optional<Json>> getClashConfigMap();
    QCoro::Task<void> clearClashConfig();
    // 0 when absent or without an instance; a value of another kind throws.
    QCoro::Task<std::int64_t> getVersion();
    QCoro::Task<void> setVersion();
    QCoro::Task<std::int64_t> getUpgradeVersion();
    QCoro::Task<void> setUpgradeVersion();
    QCoro::Task<void> clearPreferences();

private:
    QCoro::Task<std::optional<Json>> readJsonMap(std::string key, std::string what);
    QCoro::Task<std::int64_t> readInt(std::string key);
    QCoro::Task<void> writeInt(std::string key, std::int64_t value);

    ResolveOnce<std::shared_ptr<SharedPreferences>> _instance;
};

// The process-wide facade, created on first use.
Preferences &preferences();
// Tests: a fresh facade (and a fresh layer instance) on the next use.
void resetPreferencesForTesting();

// Wipes the app's data after a failed start: clears the preferences, closes
// the database, deletes the database file and the profiles folder. Nothing
// else is removed.
// A failure to close the database is logged as "close database failed:
// <error>" and the wipe goes on.
QCoro::Task<void> clearAppData();
