#pragma once
// A thin RAII layer over SQLite's C API: one connection, prepared statements
// with bound parameters, rows read by column name, and transactions that roll
// back unless committed. Values only ever reach SQL as bound parameters; the
// only text spliced into statements are the app's own table and column names.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One SQL value: NULL, integer, real or text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// An error reported by SQLite (or by this layer), with SQLite's result code.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string &message);
    int code() const { return _code; }
    // The primary result code (the low byte of an extended one).
    int primaryCode() const { return _code & 0xff; }

private:
    int _code;
};

// The values of one result row, addressed by column name or position.
class SqlRow {
public:
    SqlRow(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqlValue> values);

    const std::vector<std::string> &names() const { return *_names; }
    const std::vector<SqlValue> &values() const { return _values; }
    std::size_t size() const { return _values.size(); }
    bool has(std::string_view name) const;
    // Throws std::out_of_range when the row has no such column.
    const SqlValue &operator[](std::string_view name) const;
    const SqlValue &at(std::size_t index) const { return _values.at(index); }

    bool isNull(std::string_view name) const;
    // Typed reads; they throw when the value is NULL or of another kind.
    std::int64_t integer(std::string_view name) const;
    std::string text(std::string_view name) const;
    std::optional<std::int64_t> optionalInteger(std::string_view name) const;
    std::optional<std::string> optionalText(std::string_view name) const;

private:
    std::shared_ptr<const std::vector<std::string>> _names;
    std::vector<SqlValue> _values;
};

class SqliteConnection;

// A prepared statement; finalized when destroyed.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    ~SqliteStatement();

    // Binds a value to the 1-based parameter index.
    void bind(int index, const SqlValue &value);
    void bindAll(const std::vector<SqlValue> &values);
    // Runs one step; true while a row is available.
    bool step();
    // Resets the statement and clears its bindings so it can run again.
    void reset();

    int columnCount() const;
    SqlValue column(int index) const;
    std::shared_ptr<const std::vector<std::string>> columnNames() const;
    SqlRow row() const;

    // Tables this statement may write (recorded while it was prepared).
    const std::set<std::string> &writes() const { return _writes; }
    sqlite3_stmt *handle() const { return _stmt; }

private:
    friend class SqliteConnection;
    SqliteStatement(SqliteConnection &connection, sqlite3_stmt *stmt, std::set<std::string> writes);

    SqliteConnection *_connection = nullptr;
    sqlite3_stmt *_stmt = nullptr;
    std::set<std::string> _writes;
    mutable std::shared_ptr<const std::vector<std::string>> _names;
};

// One open SQLite database connection; closed when destroyed.
class SqliteConnection {
public:
    enum class OpenMode { ReadWriteCreate, ReadWrite, ReadOnly };

    // Opens (and by default creates) the file. Throws SqliteError on failure.
    static std::unique_ptr<SqliteConnection> open(const std::string &path, OpenMode mode = OpenMode::ReadWriteCreate);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Runs one or more statements without parameters (schema and pragmas).
    void exec(const std::string &sql);
    SqliteStatement prepare(const std::string &sql);
    // Runs one statement with bound parameters; gives the number of changed rows.
    std::int64_t execute(const std::string &sql, const std::vector<SqlValue> &params = {});
    // Runs one query with bound parameters and collects its rows.
    std::vector<SqlRow> query(const std::string &sql, const std::vector<SqlValue> &params = {});
    // The first column of the first row, or NULL when there is no row.
    SqlValue scalar(const std::string &sql, const std::vector<SqlValue> &params = {});

    std::int64_t lastInsertRowId() const;
    std::int64_t changes() const;
    bool inTransaction() const;

    std::int64_t userVersion();
    void setUserVersion(std::int64_t version);

    // Closes the connection now; throws when SQLite refuses (the handle stays open).
    void close();
    bool isOpen() const { return _db != nullptr; }

    // Change tracking: tables written since the last call of takeCommittedChanges
    // by transactions that committed (rows of rolled-back work are forgotten).
    // Each non-empty result raises changeSerial by one.
    std::set<std::string> takeCommittedChanges();
    // How many sets of committed changes have been taken so far. A read that
    // runs when the serial is N already sees every change of sets 1 to N.
    std::uint64_t changeSerial() const { return _changeSerial; }
    // Marks a table as written by the running transaction (or the next commit).
    void noteWrite(const std::string &table);

    sqlite3 *handle() const { return _db; }
    [[noreturn]] void fail(int code) const;

private:
    explicit SqliteConnection(sqlite3 *db);
    void installHooks();
    void commitPending();

    sqlite3 *_db = nullptr;
    std::set<std::string> _pending;
    std::set<std::string> _committed;
    std::uint64_t _changeSerial = 0;
    std::set<std::string> _preparing;
    bool _recordingWrites = false;

    friend class SqliteStatement;
    friend struct SqliteHooks;
};

// Begins a transaction (or a savepoint when one is already open) and rolls it
// back when destroyed without commit().
class SqliteTransaction {
public:
    enum class Kind { Deferred, Immediate };
    explicit SqliteTransaction(SqliteConnection &connection, Kind kind = Kind::Immediate);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;

    void commit();
    void rollback();

private:
    SqliteConnection &_connection;
    std::string _savepoint;
    bool _open = true;
};

// Quotes an identifier of the app's own schema ("order" -> "\"order\"").
std::string sqlIdentifier(std::string_view name);

// n bound-parameter marks for a VALUES or IN list: "?, ?, ?".
std::string sqlPlaceholders(std::size_t n);

// Text form of a value for logs and error texts.
std::string sqlValueText(const SqlValue &value);
