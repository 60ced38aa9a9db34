/*
 * Issues the CREATE statements for a chosen schema version and stamps the file with that number,
 * so that a test can add rows and reopen the file through Database. Layouts that differ from
 * today's are spelled out as SQL text, while the rest come from the current Schema objects. A
 * change to one of those objects therefore changes the old fixtures too, unless its earlier text
 * is first written out here. The tests close the connection that build returns before they open
 * the same path as a Database.
 */
#include "fixtures.h"

#include "database/database.h"

namespace old_schema {

namespace {

std::string profilesTable(int v)
{
    std::string sql = "CREATE TABLE profiles (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, "
                      "current_group_name TEXT NULL, url TEXT NOT NULL, last_update_date INTEGER NULL, ";
    // The column is swapped at version 17, not added: a file has one name or the other, and seed
    // in the migration tests picks its column name by the same limit.
    sql += v < 17 ? "overwrite_type TEXT NOT NULL, " : "extend_type TEXT NOT NULL, ";
    sql += "script_id INTEGER NULL, auto_update_duration_millis INTEGER NOT NULL, subscription_info TEXT NULL, "
           "auto_update INTEGER NOT NULL CHECK (\"auto_update\" IN (0, 1)), selected_map TEXT NOT NULL, "
           "unfold_set TEXT NOT NULL, \"order\" INTEGER NULL";
    // The limits add up. Version 18, for example, gets match_target, type and overrides but not
    // age_secret_key.
    if (v >= 3)
        sql += ", match_target TEXT NULL";
    if (v >= 17)
        sql += ", type TEXT NOT NULL, overrides TEXT NULL";
    if (v >= 19)
        sql += ", age_secret_key TEXT NULL";
    return sql + ")";
}

std::string scriptsTable(int v)
{
    std::string sql = "CREATE TABLE scripts (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, "
                      "last_update_time INTEGER NOT NULL";
    if (v >= 4)
        sql += ", url TEXT NULL";
    if (v >= 5)
        sql += ", \"order\" INTEGER NULL";
    return sql + ")";
}

const char *oldGroupsTable =
    "CREATE TABLE proxy_groups (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER NOT NULL, name TEXT NOT NULL, "
    "type TEXT NOT NULL, proxies TEXT NULL, use TEXT NULL, \"order\" TEXT NULL, url TEXT NULL, interval INTEGER NULL, "
    "timeout INTEGER NULL, max_failed_times INTEGER NULL, filter TEXT NULL, exclude_filter TEXT NULL, "
    "exclude_type TEXT NULL, expected_status TEXT NULL, tolerance INTEGER NULL, strategy TEXT NULL, "
    "hash_key TEXT NULL, default_selected TEXT NULL, empty_fallback TEXT NULL, icon TEXT NULL, lazy INTEGER NULL, "
    "disable_u_d_p INTEGER NULL, include_all INTEGER NULL, include_all_proxies INTEGER NULL, "
    "include_all_providers INTEGER NULL, hidden INTEGER NULL)";

} // namespace

void create(SqliteConnection &c, int v)
{
    c.exec(profilesTable(v));
    c.exec(scriptsTable(v));
    // Version 1 keeps a rule as one text line, versions 2 to 16 split it into columns, and from 17
    // on the current table definition is used.
    if (v == 1) {
        c.exec("CREATE TABLE rules (id INTEGER NOT NULL PRIMARY KEY, value TEXT NOT NULL)");
    } else if (v < 17) {
        c.exec("CREATE TABLE rules (id INTEGER NOT NULL PRIMARY KEY, rule_action TEXT NOT NULL, content TEXT NULL, "
               "rule_target TEXT NULL, rule_provider TEXT NULL, sub_rule TEXT NULL, "
               "no_resolve INTEGER NOT NULL DEFAULT 0, src INTEGER NOT NULL DEFAULT 0)");
    } else {
        c.exec(Schema::rules().createSql());
        c.exec(Schema::disabledRules().createSql());
        // The indexes come after the tables because SQLite refuses an index on a table that does
        // not exist.
        c.exec(Schema::idxRuleTarget().sql);
        c.exec(Schema::idxRulesProfileOrder().sql);
    }
    // Before version 17 this table ties rules to profiles. Its order column is INTEGER in version
    // 1 and TEXT from version 2.
    if (v < 17) {
        c.exec(std::string("CREATE TABLE profile_rule_mapping (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER NULL, "
                           "rule_id INTEGER NOT NULL, scene TEXT NULL, \"order\" ")
               + (v == 1 ? "INTEGER" : "TEXT") + " NULL)");
    }
    if (v < 18) {
        c.exec(oldGroupsTable);
        // Version 17 has the index on the old table shape, so oldGroupsTable must keep the columns
        // that the index names.
        if (v == 17)
            c.exec(Schema::idxProxyGroupsProfileOrder().sql);
    } else {
        c.exec(Schema::proxyGroups().createSql());
        c.exec(Schema::idxProxyGroupsProfileOrder().sql);
    }
    if (v >= 2)
        c.exec(Schema::iconRecords().createSql());
    // The higher limit is tested first, which leaves versions 6 and 7 for the branch below.
    if (v >= 8) {
        c.exec(Schema::clashProviders().createSql());
    } else if (v >= 6) {
        // Before version 8 the table had looser column definitions.
        c.exec("CREATE TABLE clash_providers (id INTEGER PRIMARY KEY, kind TEXT, label TEXT NOT NULL, "
               "url TEXT NOT NULL, behavior TEXT, format TEXT, \"order\" INTEGER)");
    }
    // Versions 10 to 16 tie a proxy to a profile. From 17 on the profile column and its index are
    // gone.
    if (v >= 10 && v < 17) {
        c.exec("CREATE TABLE custom_proxies (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER NULL, "
               "definition TEXT NOT NULL, \"order\" TEXT NULL)");
        c.exec("CREATE INDEX idx_custom_proxies_profile_order ON custom_proxies (profile_id, \"order\")");
    } else if (v >= 17) {
        c.exec("CREATE TABLE custom_proxies (id INTEGER NOT NULL PRIMARY KEY, definition TEXT NOT NULL, "
               "\"order\" TEXT NULL)");
        if (v >= 20)
            c.exec("ALTER TABLE custom_proxies ADD COLUMN empty_options TEXT NULL");
    }
    if (v >= 10)
        c.exec("CREATE TABLE proxy_dialers (profile_id INTEGER NOT NULL, proxy_id INTEGER NOT NULL, "
               "target TEXT NOT NULL, PRIMARY KEY (profile_id, proxy_id))");
    if (v >= 17)
        c.exec(Schema::iconSets().createSql());
    // A new SQLite file has user version 0, so without this call the file would not count as
    // version v.
    c.setUserVersion(v);
}

std::unique_ptr<SqliteConnection> build(const std::string &path, int version)
{
    auto connection = SqliteConnection::open(path);
    create(*connection, version);
    return connection;
}

} // namespace old_schema

std::unique_ptr<Database> DatabaseFile::open() const
{
    // The path is copied into the lambda, so the Database does not refer back to this object. The
    // temporary folder must still outlive the Database.
    const QString file = QString::fromStdString(path());
    return std::make_unique<Database>([file]() -> QCoro::Task<QString> { co_return file; });
}

// An exception that does not derive from std::exception passes through to the caller.
std::string errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        return e.what();
    }
    return {};
}

// An empty result stands for a file that could not be opened as well as for an empty one.
QByteArray fileBytes(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
