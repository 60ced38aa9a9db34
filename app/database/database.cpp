#include "database/database.h"

#include "common/files/app_path.h"
#include "common/print.h"
#include "database/table_info.h"

#include <QPointer>

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>

// ---------------------------------------------------------------- SqlBatch

void SqlBatch::runOn(SqliteConnection &connection) const
{
    SqliteTransaction tx(connection);
    std::unordered_map<const std::string *, SqliteStatement> prepared;
    for (const auto &entry : _entries) {
        auto it = prepared.find(entry.sql.get());
        if (it == prepared.end())
            it = prepared.emplace(entry.sql.get(), connection.prepare(*entry.sql)).first;
        auto &statement = it->second;
        statement.reset();
        statement.bindAll(entry.params);
        while (statement.step()) {
        }
    }
    tx.commit();
}

// ---------------------------------------------------------------- watches

struct Database::WatchEntry {
    std::set<std::string> tables;
    std::function<void(std::uint64_t)> rerun;
};

class Database::WatchImpl : public DatabaseWatch {
public:
    std::shared_ptr<WatchEntry> entry;
    void cancel() override { entry.reset(); }
};

DatabaseWatchHandle Database::_watchTables(std::set<std::string> tables, std::function<void(std::uint64_t)> rerun)
{
    auto entry = std::make_shared<WatchEntry>();
    entry->tables = std::move(tables);
    entry->rerun = std::move(rerun);
    _watches.push_back(entry);
    auto handle = std::make_shared<WatchImpl>();
    handle->entry = std::move(entry);
    return handle;
}

void Database::_onTablesChanged(const std::set<std::string> &tables, std::uint64_t serial)
{
    std::vector<std::shared_ptr<WatchEntry>> due;
    for (auto it = _watches.begin(); it != _watches.end();) {
        auto entry = it->lock();
        if (!entry) {
            it = _watches.erase(it);
            continue;
        }
        const bool touched = std::any_of(entry->tables.begin(), entry->tables.end(),
                                         [&](const std::string &t) { return tables.count(t) > 0; });
        if (touched)
            due.push_back(std::move(entry));
        ++it;
    }
    for (const auto &entry : due)
        entry->rerun(serial);
}

// ---------------------------------------------------------------- lifecycle

Database::Database(PathProvider pathProvider, QObject *parent)
    : QObject(parent)
    , _pathProvider(std::move(pathProvider))
{
    _connection.setChangeListener(this, [this](const std::set<std::string> &tables, std::uint64_t serial) {
        _onTablesChanged(tables, serial);
    });
}

Database::~Database()
{
    // Release statements still waiting for a path that will never be used.
    if (_gate && !_gate->future().isFinished())
        _gate->finish();
}

void Database::_ensureOpening()
{
    if (_openingStarted)
        return;
    _openingStarted = true;
    // Statements posted while the path resolves wait behind the open job, which
    // is posted first: the path is resolved before anything else is posted.
    _resolveAndOpen();
}

QCoro::Task<void> Database::_resolveAndOpen()
{
    // Statements posted while the path resolves must wait for the open: a gate
    // job holds the database thread until the path is known.
    _gate = std::make_shared<QPromise<std::string>>();
    _gate->start();
    auto pathFuture = _gate->future();
    _connection.post([pathFuture](DatabaseConnection::Slot &) mutable { pathFuture.waitForFinished(); });
    QPointer<Database> self(this);
    std::exception_ptr failure;
    std::string path;
    try {
        path = (co_await _pathProvider()).toStdString();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The open job goes ahead of every statement still waiting.
    _connection.postFront([this, path, failure](DatabaseConnection::Slot &slot) {
        if (failure) {
            _connection.setFailure(failure);
            return;
        }
        try {
            slot = _openConnection(path);
        } catch (...) {
            _connection.setFailure(std::current_exception());
        }
    });
    _gate->finish();
}

Database &Database::_database()
{
    static Database *instance = new Database([]() -> QCoro::Task<QString> { co_return co_await appPath().databasePath(); });
    return *instance;
}

QCoro::Task<void> Database::batch(std::function<void(SqlBatch &)> build)
{
    SqlBatch batch;
    build(batch);
    // The job is made before the await: GCC 12 mishandles lambda temporaries
    // inside co_await expressions.
    auto future = run([batch = std::move(batch)](SqliteConnection &connection) { batch.runOn(connection); });
    co_await future;
}

QCoro::Task<std::int64_t> Database::deleteProfile(std::int64_t profileId)
{
    auto future = run([profileId](SqliteConnection &connection) {
        return TableInfoExt::remove(connection, Schema::profiles(), "id = ?", {profileId});
    });
    co_return co_await future;
}

QCoro::Task<void> Database::close()
{
    // A database that was never opened is closed without touching its file:
    // opening would create it, or upgrade it just before clearAppData deletes it.
    _openingStarted = true;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto future = promise->future();
    _connection.post([this, promise](DatabaseConnection::Slot &slot) {
        try {
            if (slot) {
                slot->close();
                slot.reset();
            }
            _connection.setFailure(std::make_exception_ptr(SqliteError(SQLITE_MISUSE, "database is closed")));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    co_await future;
}

// ---------------------------------------------------------------- opening

std::vector<std::string> Database::allSchemaEntities()
{
    std::vector<std::string> statements;
    for (const auto *t : Schema::tables())
        statements.push_back(t->createSql());
    for (const auto *i : Schema::indexes())
        statements.push_back(i->sql);
    return statements;
}

const Database::MigrationStrategy &Database::migration()
{
    static const MigrationStrategy strategy {
        [](SqliteConnection &connection) {
            for (const auto &statement : allSchemaEntities())
                connection.exec(statement);
        },
        [](SqliteConnection &connection, std::int64_t from, std::int64_t to) {
            SqliteTransaction tx(connection);
            _upgrade(connection, from, to);
            tx.commit();
        },
        [](SqliteConnection &connection) { connection.exec("PRAGMA foreign_keys = ON"); },
    };
    return strategy;
}

std::unique_ptr<SqliteConnection> Database::_openConnection(const std::string &path)
{
    auto connection = SqliteConnection::open(path);
    const std::int64_t version = connection->userVersion();
    // A file of a newer app is refused, not relabelled: this version would
    // rewrite its rows with only the fields it knows (profile updates do that
    // unasked), and the newer app could no longer tell which of its upgrade
    // steps already ran. The file stays as it is for the newer app.
    if (version > schemaVersion) {
        throw SqliteError(SQLITE_CANTOPEN,
                          "The app's database (" + path + ") has schema version " + std::to_string(version)
                              + ", but this version of the app reads versions up to " + std::to_string(schemaVersion)
                              + ": a newer version of the app wrote it. The file was left unchanged, so nothing in "
                                "it is lost. To go on with your profiles and rules, install the newer version of "
                                "the app again. Clear data deletes them, with all settings, and starts this version "
                                "afresh.");
    }
    if (version < 0) {
        throw SqliteError(SQLITE_CANTOPEN,
                          "The app's database (" + path + ") has schema version " + std::to_string(version)
                              + ", which no version of the app writes. The file was left unchanged. Clear data "
                                "deletes it, with all settings, and starts the app afresh.");
    }
    const auto &strategy = migration();
    if (version != schemaVersion) {
        // The schema and its version are written together, so an interrupted
        // first start or a failed upgrade leaves the file as it was (a create
        // that ran halfway could never run again: its indexes exist). The
        // version is written before foreign keys are switched on, as that
        // pragma does nothing inside a transaction and the ladder must run
        // without them.
        SqliteTransaction tx(*connection);
        if (version == 0)
            strategy.onCreate(*connection);
        else
            strategy.onUpgrade(*connection, version, schemaVersion);
        connection->setUserVersion(schemaVersion);
        tx.commit();
        // Nothing a watcher could be waiting for has changed yet.
        connection->takeCommittedChanges();
    }
    strategy.beforeOpen(*connection);
    return connection;
}
