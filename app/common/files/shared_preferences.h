#pragma once
// The app's key-value preferences layer and the store interface behind it.
//
// SharedPreferences is one process-wide instance, created on the first
// getInstance() by loading every entry through the installed store. It hands
// keys out without the store's fixed prefix, serves reads from its memory
// copy, and sends every write to the store (prefix added) after updating that
// copy at once; a write's task gives true when the store wrote its file.
//
//   auto prefs = co_await SharedPreferences::getInstance();
//   std::optional<std::string> email = prefs->getString("velnor_user_email");
//   co_await prefs->setString("velnor_user_email", "a@b.c");
//
// The entry point installs the store (AtomicFilePreferencesStore::install())
// before anything asks for preferences. Everything runs on the main thread.

#include "common/json/json.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the layer passes to the store's "WithParameters" calls; the app's store
// does not consult it (its fixed prefix applies).
struct PreferencesFilter {
    std::string prefix;
    std::optional<std::vector<std::string>> allowList;
};

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    // Entries whose key begins with the fixed prefix, keys with the prefix,
    // as a JSON object.
    virtual QCoro::Task<Json> getAll() = 0;
    virtual QCoro::Task<Json> getAllWithParameters(PreferencesFilter filter) = 0;
    // The writing operations give the result of their file write.
    virtual QCoro::Task<bool> setValue(std::string valueType, std::string key, Json value) = 0;
    virtual QCoro::Task<bool> remove(std::string key) = 0;
    virtual QCoro::Task<bool> clear() = 0;
    virtual QCoro::Task<bool> clearWithParameters(PreferencesFilter filter) = 0;
};

class SharedPreferences {
public:
    // The store's fixed key prefix, put before every key in the file.
    static constexpr std::string_view keyPrefix = "velnor_.";

    static void setStore(std::shared_ptr<PreferencesStore> store);
    static std::shared_ptr<PreferencesStore> store();

    // The instance; the first request loads it through the store. When that
    // load fails, the request fails and the next request loads again.
    static QCoro::Task<std::shared_ptr<SharedPreferences>> getInstance();
    // Tests: forgets the instance (the store stays).
    static void resetInstanceForTesting();

    bool containsKey(std::string_view key) const;
    std::vector<std::string> getKeys() const;
    // Absent keys give nothing; a value of another kind throws std::runtime_error.
    std::optional<std::string> getString(std::string_view key) const;
    std::optional<std::int64_t> getInt(std::string_view key) const;

    QCoro::Task<bool> setString(std::string key, std::string value);
    QCoro::Task<bool> setInt(std::string key, std::int64_t value);
    QCoro::Task<bool> remove(std::string key);
    // Removes every key of the layer (its memory copy and the prefixed keys of the file).
    QCoro::Task<bool> clear();

private:
    SharedPreferences(std::shared_ptr<PreferencesStore> store, Json values);
    const Json *find(std::string_view key) const;
    QCoro::Task<bool> set(std::string key, Json value, std::string valueType);

    std::shared_ptr<PreferencesStore> _store;
    Json _values; // keys without the prefix
};
