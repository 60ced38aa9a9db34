/*
 * Wraps the SQLite C interface in owning connection, statement, row and transaction objects and
 * turns error codes into SqliteError. A connection also tracks which tables were written. Table
 * names come from the update hook and from the authorizer, which lists a statement's targets while
 * it is prepared. Inside a transaction they wait in _pending; the commit hook moves them to
 * _committed, a rollback drops them, and takeCommittedChanges hands them out. A statement keeps a
 * plain pointer to its connection, so the connection must stay alive while the statement is used.
 */
#include "database/sqlite.h"

#include <sqlite3.h>

#include <atomic>
#include <utility>

SqliteError::SqliteError(int code, const std::string &message)
    : std::runtime_error(message)
    , _code(code)
{
}

// ---------------------------------------------------------------- SqlRow

SqlRow::SqlRow(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqlValue> values)
    : _names(std::move(names))
    , _values(std::move(values))
{
}

// True also for a column whose value is NULL; isNull tells those apart and throws if the column is
// missing.
bool SqlRow::has(std::string_view name) const
{
    for (const auto &n : *_names)
        if (n == name)
            return true;
    return false;
}

// If two result columns share a name, the first one wins.
const SqlValue &SqlRow::operator[](std::string_view name) const
{
    const auto &names = *_names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return _values[i];
    throw std::out_of_range("no column " + std::string(name));
}

bool SqlRow::isNull(std::string_view name) const
{
    return std::holds_alternative<std::monostate>((*this)[name]);
}

// Converts nothing: a text "5" or a double 5.0 throws. NULL has its own message, so a missing
// value can be told from a wrong type.
std::int64_t SqlRow::integer(std::string_view name) const
{
    const auto &value = (*this)[name];
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return *i;
    if (std::holds_alternative<std::monostate>(value))
        throw std::runtime_error("null value in column " + std::string(name));
    throw std::runtime_error("no integer in column " + std::string(name));
}

std::string SqlRow::text(std::string_view name) const
{
    const auto &value = (*this)[name];
    if (const auto *s = std::get_if<std::string>(&value))
        return *s;
    if (std::holds_alternative<std::monostate>(value))
        throw std::runtime_error("null value in column " + std::string(name));
    throw std::runtime_error("no text in column " + std::string(name));
}

// Only NULL becomes an empty optional; a wrong type or an unknown column still throws.
std::optional<std::int64_t> SqlRow::optionalInteger(std::string_view name) const
{
    if (isNull(name))
        return std::nullopt;
    return integer(name);
}

std::optional<std::string> SqlRow::optionalText(std::string_view name) const
{
    if (isNull(name))
        return std::nullopt;
    return text(name);
}

// ---------------------------------------------------------------- hooks

struct SqliteHooks {
    // Called by SQLite for each changed row; the set keeps a table once however many rows change.
    // Names starting with "sqlite_" belong to SQLite's own tables and are skipped.
    static void onUpdate(void *self, int, const char *, const char *table, sqlite3_int64)
    {
        if (table && std::string_view(table).rfind("sqlite_", 0) != 0)
            static_cast<SqliteConnection *>(self)->_pending.insert(table);
    }
    static int onCommit(void *self)
    {
        static_cast<SqliteConnection *>(self)->commitPending();
        // Zero lets the commit proceed; any other value would make SQLite turn it into a rollback.
        return 0;
    }
    static void onRollback(void *self) { static_cast<SqliteConnection *>(self)->_pending.clear(); }
    // Only observes: it returns SQLITE_OK on every path, so no statement is refused. For the three
    // write actions arg1 is the table name. This also catches writes the update hook is not called
    // for, such as a DELETE without WHERE that SQLite carries out by clearing the whole table.
    static int onAuthorize(void *self, int action, const char *arg1, const char *, const char *, const char *)
    {
        auto *connection = static_cast<SqliteConnection *>(self);
        if (!connection->_recordingWrites || !arg1)
            return SQLITE_OK;
        if (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) {
            if (std::string_view(arg1).rfind("sqlite_", 0) != 0)
                connection->_preparing.insert(arg1);
        }
        return SQLITE_OK;
    }
};

// ---------------------------------------------------------------- SqliteStatement

SqliteStatement::SqliteStatement(SqliteConnection &connection, sqlite3_stmt *stmt, std::set<std::string> writes)
    : _connection(&connection)
    , _stmt(stmt)
    , _writes(std::move(writes))
{
}

// Leaves the source without a handle, so only one object finalizes it.
SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : _connection(other._connection)
    , _stmt(std::exchange(other._stmt, nullptr))
    , _writes(std::move(other._writes))
    , _names(std::move(other._names))
{
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        // The handle held so far is finalized first, or it would leak and keep the database from
        // closing.
        if (_stmt)
            sqlite3_finalize(_stmt);
        _connection = other._connection;
        _stmt = std::exchange(other._stmt, nullptr);
        _writes = std::move(other._writes);
        _names = std::move(other._names);
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    if (_stmt)
        sqlite3_finalize(_stmt);
}

// Indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text at once, so the value may be
// destroyed before the statement runs.
void SqliteStatement::bind(int index, const SqlValue &value)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
        rc = sqlite3_bind_null(_stmt, index);
    } else if (const auto *i = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(_stmt, index, *i);
    } else if (const auto *d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(_stmt, index, *d);
    } else {
        const auto &s = std::get<std::string>(value);
        rc = sqlite3_bind_text64(_stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK)
        _connection->fail(rc);
}

void SqliteStatement::bindAll(const std::vector<SqlValue> &values)
{
    // SQLite treats an unbound parameter as NULL without an error, so a list that is too short has
    // to be caught here.
    const int expected = sqlite3_bind_parameter_count(_stmt);
    if (expected != static_cast<int>(values.size()))
        throw SqliteError(SQLITE_RANGE,
                          "statement expects " + std::to_string(expected) + " parameters, got "
                              + std::to_string(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        bind(static_cast<int>(i) + 1, values[i]);
}

// Returns true while a row is available. The written tables are noted only on completion, so a
// statement that is abandoned earlier does not report them this way; one that completes reports
// them even if no row matched. The last call always throws, so no return follows it.
bool SqliteStatement::step()
{
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        for (const auto &table : _writes)
            _connection->noteWrite(table);
        return false;
    }
    _connection->fail(rc);
}

// The result of sqlite3_reset is ignored because it repeats the error of the last step, which
// step() has already thrown. A reset alone keeps the old bindings, so they are cleared separately.
void SqliteStatement::reset()
{
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(_stmt);
}

SqlValue SqliteStatement::column(int index) const
{
    switch (sqlite3_column_type(_stmt, index)) {
    case SQLITE_NULL:
        return std::monostate {};
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(_stmt, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(_stmt, index);
    default: {
        // Text and blobs are both handed out as their bytes.
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(_stmt, index));
        // Must follow the text call: that call may convert the value, and the size has to be that
        // of the converted bytes. Using the size also keeps embedded zero bytes.
        const int size = sqlite3_column_bytes(_stmt, index);
        return std::string(data ? data : "", static_cast<std::size_t>(size));
    }
    }
}

// Built on first use and then shared by all rows of the statement, so each row carries only a
// pointer to the names.
std::shared_ptr<const std::vector<std::string>> SqliteStatement::columnNames() const
{
    if (!_names) {
        auto names = std::make_shared<std::vector<std::string>>();
        const int count = columnCount();
        names->reserve(count);
        for (int i = 0; i < count; ++i) {
            const char *name = sqlite3_column_name(_stmt, i);
            names->emplace_back(name ? name : "");
        }
        _names = std::move(names);
    }
    return _names;
}

// Copies the values, so the row stays valid after the next step or the end of the statement.
SqlRow SqliteStatement::row() const
{
    const int count = columnCount();
    std::vector<SqlValue> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.push_back(column(i));
    return SqlRow(columnNames(), std::move(values));
}

// ---------------------------------------------------------------- SqliteConnection

SqliteConnection::SqliteConnection(sqlite3 *db)
    : _db(db)
{
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const std::string &path, OpenMode mode)
{
    // FULLMUTEX lets SQLite serialize calls on this connection from several threads; EXRESCODE
    // makes its calls return extended error codes.
    int flags = SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_EXRESCODE;
    switch (mode) {
    case OpenMode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case OpenMode::ReadWrite:
        // Without the create flag a missing file is an error.
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may supply a handle even when opening fails. The message and code are read before
        // that handle is closed, because they belong to it.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close(db);
        throw SqliteError(code, "cannot open database " + path + ": " + message);
    }
    // A locked database is retried for up to 5000 milliseconds before the call fails as busy.
    sqlite3_busy_timeout(db, 5000);
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db));
    connection->installHooks();
    return connection;
}

// The hooks receive this object's address, so the connection must not move while the handle is
// open.
void SqliteConnection::installHooks()
{
    sqlite3_update_hook(_db, &SqliteHooks::onUpdate, this);
    sqlite3_commit_hook(_db, &SqliteHooks::onCommit, this);
    sqlite3_rollback_hook(_db, &SqliteHooks::onRollback, this);
    sqlite3_set_authorizer(_db, &SqliteHooks::onAuthorize, this);
}

SqliteConnection::~SqliteConnection()
{
    // Unlike sqlite3_close, this variant accepts unfinished statements and frees the handle once
    // the last of them is finalized.
    if (_db)
        sqlite3_close_v2(_db);
}

void SqliteConnection::close()
{
    if (!_db)
        return;
    // Fails as busy while statements are still open. The handle is then kept, so closing can be
    // tried again after they are gone; a second call after success does nothing.
    const int rc = sqlite3_close(_db);
    if (rc != SQLITE_OK)
        fail(rc);
    _db = nullptr;
}

// Throws on both paths. The extended code is preferred, and the given code is used when the
// connection has none recorded.
void SqliteConnection::fail(int code) const
{
    if (!_db)
        throw SqliteError(code, sqlite3_errstr(code));
    const int extended = sqlite3_extended_errcode(_db);
    throw SqliteError(extended ? extended : code, sqlite3_errmsg(_db));
}

// Runs text that may hold several statements, without parameters or result rows. Write targets are
// not collected here, so changed tables are noticed through the update hook alone.
void SqliteConnection::exec(const std::string &sql)
{
    if (!_db)
        throw SqliteError(SQLITE_MISUSE, "database is closed");
    char *error = nullptr;
    _recordingWrites = false;
    const int rc = sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(sqlite3_extended_errcode(_db), message);
    }
}

SqliteStatement SqliteConnection::prepare(const std::string &sql)
{
    if (!_db)
        throw SqliteError(SQLITE_MISUSE, "database is closed");
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    // A prepare that failed may have left names behind, which must not be charged to this
    // statement.
    _preparing.clear();
    _recordingWrites = true;
    const int rc = sqlite3_prepare_v2(_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
    _recordingWrites = false;
    if (rc != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(_db);
        throw SqliteError(sqlite3_extended_errcode(_db), message + " in: " + sql);
    }
    // Text with only blanks or comments compiles without error but yields no statement.
    if (!stmt)
        throw SqliteError(SQLITE_MISUSE, "empty statement: " + sql);
    return SqliteStatement(*this, stmt, std::exchange(_preparing, {}));
}

// Rows the statement returns are discarded. The count is that of the latest INSERT, UPDATE or
// DELETE, so after another kind of statement, such as CREATE TABLE, it still shows the earlier
// one. Rows removed by cascade are not included.
std::int64_t SqliteConnection::execute(const std::string &sql, const std::vector<SqlValue> &params)
{
    auto statement = prepare(sql);
    statement.bindAll(params);
    while (statement.step()) {
    }
    return changes();
}

std::vector<SqlRow> SqliteConnection::query(const std::string &sql, const std::vector<SqlValue> &params)
{
    auto statement = prepare(sql);
    statement.bindAll(params);
    std::vector<SqlRow> rows;
    while (statement.step())
        rows.push_back(statement.row());
    return rows;
}

SqlValue SqliteConnection::scalar(const std::string &sql, const std::vector<SqlValue> &params)
{
    auto statement = prepare(sql);
    statement.bindAll(params);
    SqlValue value;
    if (statement.step())
        value = statement.column(0);
    // Runs past the remaining rows so that the statement completes and its writes are noted.
    while (statement.step()) {
    }
    return value;
}

std::int64_t SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(_db);
}

std::int64_t SqliteConnection::changes() const
{
    return sqlite3_changes64(_db);
}

// SQLite leaves autocommit mode between BEGIN and the end of the transaction, so a value of 0
// means one is open.
bool SqliteConnection::inTransaction() const
{
    return _db && sqlite3_get_autocommit(_db) == 0;
}

std::int64_t SqliteConnection::userVersion()
{
    const auto value = scalar("PRAGMA user_version");
    return std::get<std::int64_t>(value);
}

void SqliteConnection::setUserVersion(std::int64_t version)
{
    // Pragmas take no bound parameters; the value is an integer of ours.
    exec("PRAGMA user_version = " + std::to_string(version));
}

// Called after a statement has finished. Outside a transaction its changes are already committed
// by then, so the table skips the pending set.
void SqliteConnection::noteWrite(const std::string &table)
{
    if (inTransaction())
        _pending.insert(table);
    else
        _committed.insert(table);
}

void SqliteConnection::commitPending()
{
    _committed.merge(_pending);
    // merge leaves names that were already in the target behind, so the rest has to be cleared.
    _pending.clear();
}

// Empties the set, so each commit is reported once. The serial grows only when there is something
// to report.
std::set<std::string> SqliteConnection::takeCommittedChanges()
{
    if (!_committed.empty())
        ++_changeSerial;
    return std::exchange(_committed, {});
}

// ---------------------------------------------------------------- SqliteTransaction

namespace {
// Shared by all connections, hence atomic. Unique names matter because SQLite resolves a repeated
// savepoint name to the most recent one.
std::atomic<unsigned> savepointCounter {0};
}

SqliteTransaction::SqliteTransaction(SqliteConnection &connection, Kind kind)
    : _connection(connection)
{
    // SQLite does not nest BEGIN, so an inner transaction becomes a savepoint and its kind has no
    // effect. At the outer level, IMMEDIATE takes the write lock at once, while a plain BEGIN
    // waits until the first access.
    if (connection.inTransaction()) {
        _savepoint = "velnor_sp_" + std::to_string(++savepointCounter);
        connection.exec("SAVEPOINT " + _savepoint);
    } else {
        connection.exec(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    }
}

// An object that was not committed is rolled back, for instance when an exception leaves the
// scope. Nothing may be thrown from here.
SqliteTransaction::~SqliteTransaction()
{
    if (_open) {
        try {
            rollback();
        } catch (...) {
            // The connection rolls back by itself when the handle goes away.
        }
    }
}

void SqliteTransaction::commit()
{
    if (!_open)
        throw SqliteError(SQLITE_MISUSE, "transaction already ended");
    if (_savepoint.empty()) {
        _connection.exec("COMMIT");
    } else {
        _connection.exec("RELEASE " + _savepoint);
    }
    // Reached only on success; after a failed COMMIT the destructor still rolls back.
    _open = false;
}

void SqliteTransaction::rollback()
{
    if (!_open)
        return;
    // Cleared before the statements run, so a failure here is not followed by a second attempt in
    // the destructor.
    _open = false;
    if (_savepoint.empty()) {
        // SQLite ends a transaction by itself after some errors, and ROLLBACK would then fail.
        if (_connection.inTransaction())
            _connection.exec("ROLLBACK");
    } else {
        _connection.exec("ROLLBACK TO " + _savepoint);
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so it has to be released
        // as well.
        _connection.exec("RELEASE " + _savepoint);
    }
}

// ---------------------------------------------------------------- helpers

std::string sqlIdentifier(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name) {
        // A quote inside the name is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Three gives "?, ?, ?" and zero gives an empty string.
std::string sqlPlaceholders(std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += i ? ", ?" : "?";
    return out;
}

// Text comes back without quotes or escaping, so the result is no SQL literal. Doubles get six
// decimals: 0.5 becomes "0.500000".
std::string sqlValueText(const SqlValue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        return "NULL";
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return std::to_string(*i);
    if (const auto *d = std::get_if<double>(&value))
        return std::to_string(*d);
    return std::get<std::string>(value);
}
