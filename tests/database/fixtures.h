#pragma once
// Builds database files in the shapes that older versions of the app wrote,
// so the upgrade ladder can be run on them.

#include "database/sqlite.h"

#include <QFile>
#include <QFuture>
#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorofuture.h>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "support/support.h"

class Database;

namespace old_schema {

// Creates every table that a file of `version` had, with the columns of that
// version, and sets its user version. No rows.
void create(SqliteConnection &connection, int version);

// Opens (creating) a file, builds the old shape and leaves it open for rows.
std::unique_ptr<SqliteConnection> build(const std::string &path, int version);

} // namespace old_schema

// A temporary folder with a database file in it and helpers around it.
struct DatabaseFile {
    QTemporaryDir dir;
    std::string path() const { return (dir.path() + QStringLiteral("/database.sqlite")).toStdString(); }
    std::unique_ptr<Database> open() const;
    // Direct connection for checks (no hooks of the app).
    std::unique_ptr<SqliteConnection> raw() const { return SqliteConnection::open(path()); }
};

// Waits for a database job on the test's event loop.
template <typename T>
T await(QFuture<T> future)
{
    return testing_support::runTask([](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(std::move(future)));
}

inline void awaitVoid(QFuture<void> future)
{
    testing_support::runTask([](QFuture<void> f) -> QCoro::Task<void> { co_await f; }(std::move(future)));
}

// The text of the error that fn throws, or empty.
std::string errorOf(const std::function<void()> &fn);

QByteArray fileBytes(const std::string &path);
