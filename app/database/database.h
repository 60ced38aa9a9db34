#pragma once
// The app's database, "database.sqlite" in the home folder: one instance per
// process, opened lazily on its own thread at the first statement, created or
// upgraded to the current schema version, with foreign keys on.

#include "database/database_connection.h"
#include "database/schema.h"
#include "database/sqlite.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <algorithm>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Database;
class ProfilesDao;
class ScriptsDao;
class RulesDao;
class ProxyGroupsDao;
class IconSetsDao;
class ClashProvidersDao;
class CustomProxiesDao;
class ProxyDialersDao;
struct Profile;
struct Script;
struct Rule;
struct DisabledRule;
struct ProxyGroup;
struct ClashProvider;

// Statements added to one batch; they run together in one transaction.
class SqlBatch {
public:
    struct Entry {
        // Shared between the entries of one statement text.
        std::shared_ptr<const std::string> sql;
        std::vector<SqlValue> params;
    };

    void add(std::string sql, std::vector<SqlValue> params = {})
    {
        _entries.push_back({std::make_shared<const std::string>(std::move(sql)), std::move(params)});
    }
    void add(std::shared_ptr<const std::string> sql, std::vector<SqlValue> params)
    {
        _entries.push_back({std::move(sql), std::move(params)});
    }
    const std::vector<Entry> &entries() const { return _entries; }
    bool empty() const { return _entries.empty(); }
    // Runs every statement in order inside one transaction (a savepoint when
    // the connection is already inside one). Statements are prepared once per text.
    void runOn(SqliteConnection &connection) const;

private:
    std::vector<Entry> _entries;
};

// A live subscription to a watched query; cancelled when the last handle goes.
class DatabaseWatch {
public:
    virtual ~DatabaseWatch() = default;
    virtual void cancel() = 0;
};
using DatabaseWatchHandle = std::shared_ptr<DatabaseWatch>;

// A query of the database: run once with get(), re-run after every committed
// change of its tables with watch(), or run on a connection inside a transaction.
template <typename T>
class DbQuery {
public:
    using Fn = std::function<T(SqliteConnection &)>;
    DbQuery(Database &database, std::set<std::string> tables, Fn fn)
        : _database(&database)
        , _tables(std::move(tables))
        , _fn(std::move(fn))
    {
    }

    QCoro::Task<T> get() const;
    QFuture<T> future() const;
    T runOn(SqliteConnection &connection) const { return _fn(connection); }
    // Delivers the first result, then a new one after each change of the tables.
    DatabaseWatchHandle watch(std::function<void(const T &)> onData,
                              std::function<void(std::exception_ptr)> onError = {}) const;
    const std::set<std::string> &tables() const { return _tables; }

private:
    Database *_database;
    std::set<std::string> _tables;
    Fn _fn;
};

class Database : public QObject {
    Q_OBJECT
public:
    using PathProvider = std::function<QCoro::Task<QString>()>;

    static constexpr std::int64_t schemaVersion = 20;

    // The fourteen statements that create a new database, in order: the ten
    // tables (CREATE TABLE IF NOT EXISTS), then the four indexes.
    static std::vector<std::string> allSchemaEntities();

    // What opening does with the file's schema: create a new one, upgrade an
    // older one (from, to), and, in every case, prepare the connection.
    struct MigrationStrategy {
        std::function<void(SqliteConnection &)> onCreate;
        std::function<void(SqliteConnection &, std::int64_t from, std::int64_t to)> onUpgrade;
        std::function<void(SqliteConnection &)> beforeOpen;
    };
    static const MigrationStrategy &migration();

    // Creating the database touches no file; the file opens at the first statement.
    explicit Database(PathProvider pathProvider, QObject *parent = nullptr);
    ~Database() override;

    // The process's one database, over AppPath::databasePath; created on first
    // use and kept for the life of the process.
    static Database &_database();

    // Runs fn(connection) on the database thread; statements run one after another.
    template <typename F>
    auto run(F fn) -> QFuture<std::invoke_result_t<F &, SqliteConnection &>>
    {
        _ensureOpening();
        return _connection.run(std::move(fn));
    }

    // Runs fn(connection) inside one transaction; an error rolls all of it back.
    template <typename F>
    auto transaction(F fn) -> QFuture<std::invoke_result_t<F &, SqliteConnection &>>
    {
        using R = std::invoke_result_t<F &, SqliteConnection &>;
        return run([fn = std::move(fn)](SqliteConnection &connection) mutable -> R {
            SqliteTransaction tx(connection);
            if constexpr (std::is_void_v<R>) {
                fn(connection);
                tx.commit();
            } else {
                R result = fn(connection);
                tx.commit();
                return result;
            }
        });
    }

    // Builds a batch and runs it in one transaction.
    QCoro::Task<void> batch(std::function<void(SqlBatch &)> build);

    // Calls `rerun` with the change serial after every committed change of
    // any of `tables` (SqliteConnection::changeSerial).
    DatabaseWatchHandle _watchTables(std::set<std::string> tables, std::function<void(std::uint64_t)> rerun);

    // Deletes the profile; its rules, links, groups and dialers go by cascade.
    QCoro::Task<std::int64_t> deleteProfile(std::int64_t profileId);

    // The data-access objects of this database (include their headers to use them).
    ProfilesDao profilesDao();
    ScriptsDao scriptsDao();
    RulesDao rulesDao();
    ProxyGroupsDao proxyGroupsDao();
    IconSetsDao iconSetsDao();
    ClashProvidersDao clashProvidersDao();
    CustomProxiesDao customProxiesDao();
    ProxyDialersDao proxyDialersDao();

    // Writes the data of an old version at once, in one transaction: every row
    // an upsert, foreign keys checked at commit after the rows that point at
    // nothing were purged. Six empty lists write nothing. A failure keeps none
    // of it.
    QCoro::Task<void> restore(const std::vector<Profile> &profiles, const std::vector<Script> &scripts,
                              const std::vector<Rule> &rules, const std::vector<DisabledRule> &links,
                              const std::vector<ProxyGroup> &groups, const std::vector<ClashProvider> &providers);
    // Deletes the rules, links, groups and dialers whose profile, rule or custom proxy is gone.
    static void _purgeOrphans(SqliteConnection &connection);

    // Ends the connection. Later statements fail; the database is not reopened.
    // A database that was never opened stays unopened: its file is not
    // touched (not created, not upgraded).
    QCoro::Task<void> close();

    // Opening on the database thread: create, refuse or upgrade, then foreign keys.
    static std::unique_ptr<SqliteConnection> _openConnection(const std::string &path);
    // The upgrade ladder from `from` to the current version, inside the caller's transaction.
    static void _upgrade(SqliteConnection &connection, std::int64_t from, std::int64_t to);

    // Ladder helpers (they look at the live schema first).
    static std::set<std::string> _columnsOf(SqliteConnection &connection, const std::string &table);
    static bool _createTableIfMissing(SqliteConnection &connection, const TableSchema &table);
    static void _addColumnIfMissing(SqliteConnection &connection, const TableSchema &table, const std::string &column);
    static void _renameColumnIfPresent(SqliteConnection &connection);
    static void _rebuildTable(SqliteConnection &connection, const TableSchema &table,
                              const std::vector<std::pair<std::string, std::string>> &expressions,
                              const std::set<std::string> &newColumns);
    static void _migrateV1Rules(SqliteConnection &connection);
    static void _dropProfileCustomProxies(SqliteConnection &connection);
    static void _migrateToCustomProfiles(SqliteConnection &connection);
    static void _moveGroupOptionsToDefinition(SqliteConnection &connection);

private:
    struct WatchEntry;
    class WatchImpl;

    void _ensureOpening();
    QCoro::Task<void> _resolveAndOpen();
    void _onTablesChanged(const std::set<std::string> &tables, std::uint64_t serial);

    PathProvider _pathProvider;
    bool _openingStarted = false;
    std::list<std::weak_ptr<WatchEntry>> _watches;

    std::shared_ptr<QPromise<std::string>> _gate;

    // Last member: destroyed first, so the thread ends before the rest goes.
    DatabaseConnection _connection;
};

// ---------------------------------------------------------------- DbQuery

template <typename T>
QFuture<T> DbQuery<T>::future() const
{
    return _database->run([fn = _fn](SqliteConnection &connection) { return fn(connection); });
}

template <typename T>
QCoro::Task<T> DbQuery<T>::get() const
{
    co_return co_await future();
}

template <typename T>
DatabaseWatchHandle DbQuery<T>::watch(std::function<void(const T &)> onData,
                                      std::function<void(std::exception_ptr)> onError) const
{
    // One run at a time; a change during a run asks for one more run after it.
    // Every run notes the change serial it saw: a change notice that arrives
    // late, for commits which that run already read, starts no run.
    struct State {
        bool running = false;
        bool cancelled = false;
        std::uint64_t seen = 0;   // serial covered by the last delivered (or running) run
        std::uint64_t wanted = 0; // highest serial announced so far
    };
    auto state = std::make_shared<State>();
    auto self = *this;
    auto rerun = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakRerun = rerun;
    *rerun = [state, self, onData, onError, weakRerun]() {
        if (state->cancelled || state->running)
            return;
        state->running = true;
        const std::uint64_t wantedAtStart = state->wanted;
        auto future = self._database->run([fn = self._fn](SqliteConnection &connection) {
            const std::uint64_t serial = connection.changeSerial();
            return std::make_pair(fn(connection), serial);
        });
        future.then(self._database, [state, onData, onError, weakRerun, wantedAtStart](QFuture<std::pair<T, std::uint64_t>> done) {
            state->running = false;
            if (state->cancelled)
                return;
            try {
                auto result = done.result();
                state->seen = std::max(state->seen, result.second);
                if (onData)
                    onData(result.first);
            } catch (...) {
                // A failed run covers nothing: the next change runs again.
                if (onError)
                    onError(std::current_exception());
            }
            // Announced during the run and not covered by what it read.
            if (state->wanted > std::max(state->seen, wantedAtStart) && !state->cancelled)
                if (auto again = weakRerun.lock())
                    (*again)();
        });
    };
    auto handle = _database->_watchTables(_tables, [state, rerun](std::uint64_t serial) {
        state->wanted = std::max(state->wanted, serial);
        if (serial > state->seen)
            (*rerun)();
    });
    struct Handle : DatabaseWatch {
        DatabaseWatchHandle inner;
        std::shared_ptr<State> state;
        std::shared_ptr<std::function<void()>> rerun;
        void cancel() override
        {
            state->cancelled = true;
            inner->cancel();
        }
        ~Handle() override { cancel(); }
    };
    auto result = std::make_shared<Handle>();
    result->inner = handle;
    result->state = state;
    result->rerun = rerun;
    (*rerun)();
    return result;
}
