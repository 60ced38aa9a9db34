#pragma once
// The labels of the profiles in the app's SQLite database at `path`, read
// from outside the app (the road tests and the launch benchmark watch a
// running product's database).

#include <sqlite3.h>

#include <QString>
#include <QStringList>

namespace testing_support {

inline QStringList profileLabels(const QString &path)
{
    QStringList labels;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT label FROM profiles", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                labels << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return labels;
}

} // namespace testing_support
