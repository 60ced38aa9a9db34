/*
 * Gives each start-up test its own environment: SetUp points the process-wide paths, key location
 * and preferences store into a temporary folder, and TearDown clears them again. A test lays out a
 * preferences file, runs a migration through the scratch store, then reads the file and the tables
 * back with the helpers. Writing the preferences also replaces the preferences layer, so the tests
 * build their migration store after that step.
 */
#pragma once
// A scratch home folder with a real preferences file and a real SQLite
// database for the start-up tests, and helpers to lay out and read them.

#include "common/files/app_path.h"
#include "common/files/atomic_file_preferences_store.h"
#include "common/files/shared_preferences.h"
#include "database/database.h"
#include "database/preferences.h"
#include "platform/data_protection.h"
#include "startup/migration.h"
#include "support/support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        QDir().mkpath(home());
        QDir().mkpath(_dir.path() + "/temp");
        platform::setDataProtectionKeyPath((_dir.path() + "/key/data_protection.key").toStdString());
        setAppPathFoldersForTesting(home(), _dir.path() + "/temp");
        usePreferencesFile();
        // The path is captured by value, so opening the database later does not depend on this
        // fixture's members.
        _database = std::make_unique<Database>([path = home() + "/database.sqlite"]() -> QCoro::Task<QString> {
            co_return path;
        });
    }
    void TearDown() override
    {
        // TearDown runs even when the assertion at the top of SetUp failed, so there may be no
        // database. Closing is awaited so that it is finished before the object goes.
        if (_database)
            testing_support::runTask(_database->close());
        _database.reset();
        resetPreferencesForTesting();
        SharedPreferences::setStore(nullptr);
        setAppPathFoldersForTesting({}, {});
        platform::setDataProtectionKeyPath({});
    }

    QString home() const { return _dir.path() + "/home"; }
    QString preferencesPath() const { return home() + "/shared_preferences.json"; }

    // A fresh preferences layer over the file, as after a restart.
    void usePreferencesFile()
    {
        // The cached layer is dropped before the new store is set, so the next use reads the file
        // again.
        resetPreferencesForTesting();
        SharedPreferences::setStore(std::make_shared<AtomicFilePreferencesStore>(
            [path = preferencesPath()]() -> QCoro::Task<QString> { co_return path; }));
    }

    // Writes the preferences file as plain JSON; keys get the store's prefix.
    void writePreferences(const Json &entries)
    {
        Json file = Json::object();
        for (const auto &[key, value] : entries.items())
            file[std::string(SharedPreferences::keyPrefix) + key] = value;
        // This writes past the store, so any layer already loaded would be stale; hence the
        // renewal below.
        writeFile(preferencesPath(), file.dump());
        usePreferencesFile();
    }
    // The file's entries without the prefix.
    Json storedPreferences() const
    {
        Json stored = Json::object();
        const Json content = AtomicFilePreferencesStore::decodeFile(preferencesPath());
        for (const auto &[key, value] : content.items())
            if (key.starts_with(SharedPreferences::keyPrefix))
                stored[key.substr(SharedPreferences::keyPrefix.size())] = value;
        return stored;
    }
    static void writeFile(const QString &path, const std::string &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed assertion leaves only this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, the same as an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static Json fixture(const QString &name)
    {
        return Json::parse(readFile(testing_support::dataPath("startup/" + name)).toStdString());
    }

    // Rows of the database.
    std::vector<SqlRow> rows(const std::string &sql)
    {
        auto future = _database->run([sql](SqliteConnection &connection) { return connection.query(sql); });
        // The future is a parameter and not a capture: the coroutine frame keeps its own
        // parameters, while captures would go with the temporary lambda.
        return testing_support::runTask([](QFuture<std::vector<SqlRow>> f) -> QCoro::Task<std::vector<SqlRow>> {
            co_return co_await f;
        }(std::move(future)));
    }
    std::int64_t count(const std::string &table) { return rows("SELECT COUNT(*) AS n FROM " + table)[0].integer("n"); }

    Database &database() { return *_database; }

    // Members are destroyed in reverse order, so the folder must stay declared before the database
    // that has its file in it.
    QTemporaryDir _dir;
    std::unique_ptr<Database> _database;
};

// The migration store over the scratch files; saving the settings can be made to fail.
class ScratchMigrationStore : public AppMigrationStore {
public:
    explicit ScratchMigrationStore(Database &database) : AppMigrationStore(preferences(), database, appPath()) {}

    QCoro::Task<bool> saveConfig(Config config) override
    {
        // Counted before the failure check, so refused saves are included.
        ++saves;
        // The failure is reported as a false result, not an exception, and nothing reaches the
        // real save.
        if (failSave)
            co_return false;
        co_return co_await AppMigrationStore::saveConfig(std::move(config));
    }

    bool failSave = false;
    int saves = 0;
};
