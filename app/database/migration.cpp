// The upgrade ladder that brings a file of schema version 1 to 19 to the
// current version. Every step looks at the live schema first, so a step that
// meets a table or column already in its final shape does nothing. The whole
// ladder runs in the caller's transaction, before foreign keys are switched on.

#include "database/database.h"
#include "database/ladder_support.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// The schema has a column called order, which is an SQL keyword, so names spliced into a statement
// must be quoted.
std::string quoted(const std::string &name)
{
    return sqlIdentifier(name);
}

bool tableExists(SqliteConnection &connection, const std::string &table)
{
    return !Database::_columnsOf(connection, table).empty();
}

} // namespace

// Reads the live file and not the Schema constants, so a step sees the columns exactly as the
// steps before it left them. A missing table gives an empty set.
std::set<std::string> Database::_columnsOf(SqliteConnection &connection, const std::string &table)
{
    // Table names come from the app's own constants; pragmas take no parameters.
    std::set<std::string> names;
    for (const auto &row : connection.query("PRAGMA table_info(" + quoted(table) + ")"))
        names.insert(row.text("name"));
    return names;
}

// Returns true only when the table was made here. An existing table is left as it is, even when
// its columns differ from the schema; bringing those up to date is left to _addColumnIfMissing or
// _rebuildTable.
bool Database::_createTableIfMissing(SqliteConnection &connection, const TableSchema &table)
{
    if (!_columnsOf(connection, table.name).empty())
        return false;
    connection.exec(table.createSql());
    return true;
}

// Takes the column's definition from the current schema, and existing rows get its default. The
// table itself must exist: for a missing one the column set is empty too, so the ALTER would run
// and fail.
void Database::_addColumnIfMissing(SqliteConnection &connection, const TableSchema &table, const std::string &column)
{
    if (_columnsOf(connection, table.name).count(column))
        return;
    const auto &c = table.column(column);
    connection.exec("ALTER TABLE " + quoted(table.name) + " ADD COLUMN " + quoted(c.name) + " " + c.definition);
}

// Renaming keeps the stored values. This has to run before _migrateToCustomProfiles, whose table
// rebuild and queries address the column as extend_type.
void Database::_renameColumnIfPresent(SqliteConnection &connection)
{
    if (_columnsOf(connection, Tables::profiles).count("overwrite_type"))
        connection.exec("ALTER TABLE profiles RENAME COLUMN overwrite_type TO extend_type");
}

// Brings a table to its schema by filling a new table, dropping the old one and taking over its
// name. A column named in expressions is computed from the old row, one in newColumns is left to
// its default, and any other is copied by name and so must exist in the old table. Old columns
// that the schema lacks are lost with their data.
void Database::_rebuildTable(SqliteConnection &connection, const TableSchema &table,
                             const std::vector<std::pair<std::string, std::string>> &expressions,
                             const std::set<std::string> &newColumns)
{
    const bool foreignKeys = std::get<std::int64_t>(connection.scalar("PRAGMA foreign_keys")) != 0;
    if (foreignKeys)
        connection.exec("PRAGMA foreign_keys = OFF");
    try {
        SqliteTransaction tx(connection);
        std::vector<std::string> schemaSql;
        // Indexes and triggers vanish with the dropped table, so their SQL is kept for replay.
        // Automatic indexes have no SQL and return with the constraints of the new table.
        for (const auto &row : connection.query(
                 "SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN ('index', 'trigger', 'view') "
                 "AND sql IS NOT NULL",
                 {table.name}))
            schemaSql.push_back(row.text("sql"));
        const std::string temp = "tmp_for_copy_" + table.name;
        connection.exec(table.createSqlNamed(temp));
        std::string targets;
        std::string sources;
        for (const auto &c : table.columns) {
            std::string source;
            for (const auto &[name, expression] : expressions)
                if (name == c.name)
                    source = expression;
            // An expression is looked up first, so it wins over newColumns. When profiles gains
            // its type, that column takes the CASE expression, label is copied by name, and a
            // missing overrides is skipped.
            if (source.empty()) {
                // Leaving the column out of both lists lets the new table's default apply. A NOT
                // NULL column without a default would make the INSERT fail.
                if (newColumns.count(c.name))
                    continue;
                source = quoted(c.name);
            }
            if (!targets.empty()) {
                targets += ", ";
                sources += ", ";
            }
            targets += quoted(c.name);
            sources += source;
        }
        connection.exec("INSERT INTO " + quoted(temp) + " (" + targets + ") SELECT " + sources + " FROM "
                        + quoted(table.name));
        connection.exec("DROP TABLE " + quoted(table.name));
        // The name is free only after the drop, and the saved index and trigger SQL refers to the
        // final name, so the replay has to come after the rename.
        connection.exec("ALTER TABLE " + quoted(temp) + " RENAME TO " + quoted(table.name));
        for (const auto &sql : schemaSql)
            connection.exec(sql);
        tx.commit();
    } catch (...) {
        if (foreignKeys)
            connection.exec("PRAGMA foreign_keys = ON");
        throw;
    }
    if (foreignKeys)
        connection.exec("PRAGMA foreign_keys = ON");
}

// Does two separate jobs: splits each one-line rule into columns, then replaces the old mapping
// order with text order keys.
void Database::_migrateV1Rules(SqliteConnection &connection)
{
    // The value column marks the old shape. It is dropped only after every row has been split,
    // since it is the sole source of the new columns.
    if (_columnsOf(connection, Tables::rules).count("value")) {
        // SQLite adds a NOT NULL column only with a non-null default, which the existing rows hold
        // until the loop below fills them.
        for (const char *statement : {
                 "ALTER TABLE rules ADD COLUMN rule_action TEXT NOT NULL DEFAULT \"\"",
                 "ALTER TABLE rules ADD COLUMN content TEXT",
                 "ALTER TABLE rules ADD COLUMN rule_target TEXT",
                 "ALTER TABLE rules ADD COLUMN rule_provider TEXT",
                 "ALTER TABLE rules ADD COLUMN sub_rule TEXT",
                 "ALTER TABLE rules ADD COLUMN no_resolve INTEGER NOT NULL DEFAULT 0",
                 "ALTER TABLE rules ADD COLUMN src INTEGER NOT NULL DEFAULT 0",
             })
            connection.exec(statement);
        auto update = connection.prepare("UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, "
                                         "rule_provider = ?, sub_rule = ?, no_resolve = ?, src = ? WHERE id = ?");
        for (const auto &row : connection.query("SELECT id, value FROM rules")) {
            const std::int64_t id = row.integer("id");
            const auto value = row.optionalText("value").value_or(std::string());
            const auto parsed = ladderParseRule(value, id);
            // An absent part is stored as SQL NULL, which keeps it distinct from an empty text.
            auto optional = [](const std::optional<std::string> &text) -> SqlValue {
                if (text)
                    return *text;
                return std::monostate {};
            };
            update.reset();
            update.bindAll({parsed.action, optional(parsed.content), optional(parsed.target),
                            optional(parsed.provider), optional(parsed.subRule),
                            std::int64_t(parsed.noResolve ? 1 : 0), std::int64_t(parsed.src ? 1 : 0), id});
            // An UPDATE without RETURNING gives no rows; stepping it to the end is what carries it
            // out.
            while (update.step()) {
            }
        }
        connection.exec("ALTER TABLE rules DROP COLUMN value");
    }
    // Ascending keys are dealt out in this row order, so descending old numbers turn into an
    // ascending order. Within one scene, old orders 3, 1 and 2 are read as 3, 2, 1 and get the
    // first, second and third key. On a tie the higher id comes first. One run of keys covers the
    // mappings of all profiles.
    const auto mappings = connection.query(
        "SELECT id FROM profile_rule_mapping ORDER BY scene ASC, \"order\" DESC, id DESC");
    const auto keys = ladderOrderKeys(mappings.size());
    auto update = connection.prepare("UPDATE profile_rule_mapping SET \"order\" = ? WHERE id = ?");
    for (std::size_t i = 0; i < mappings.size(); ++i) {
        update.reset();
        update.bindAll({keys[i], mappings[i].integer("id")});
        while (update.step()) {
        }
    }
}

// Keeps only the proxies that belong to no profile. The profile_id column marks the old shape;
// without it, or without the table, there is nothing to do.
void Database::_dropProfileCustomProxies(SqliteConnection &connection)
{
    const auto columns = _columnsOf(connection, Tables::customProxies);
    if (!columns.count("profile_id"))
        return;
    connection.exec("DELETE FROM custom_proxies WHERE profile_id IS NOT NULL");
    // _rebuildTable replays the SQL of the indexes it finds, so the index of the per-profile order
    // has to be gone before it runs.
    connection.exec("DROP INDEX IF EXISTS idx_custom_proxies_profile_order");
    std::set<std::string> newColumns;
    // A table that already has empty_options keeps its values; otherwise the rebuilt column starts
    // from its default, and the later step for version 20 finds it present.
    if (!columns.count("empty_options"))
        newColumns.insert("empty_options");
    _rebuildTable(connection, Schema::customProxies(), {}, newColumns);
}

// Turns rules shared through profile_rule_mapping into rules with a single owner, either one
// profile or none for a global rule, plus disabled_rules links. It reads all it needs into memory,
// picks an owner for each rule, recreates the tables and then writes the rules and links back.
// Profiles with any other extend_type than standard or script become standard on the way.
void Database::_migrateToCustomProfiles(SqliteConnection &connection)
{
    const auto profileColumns = _columnsOf(connection, Tables::profiles);
    // Other columns that the file lacks are listed as new. A file from version 3 already has
    // match_target, so that is copied, while overrides starts from its default.
    if (!profileColumns.count("type")) {
        std::set<std::string> newColumns;
        for (const auto &c : Schema::profiles().columns)
            if (c.name != "type" && !profileColumns.count(c.name))
                newColumns.insert(c.name);
        _rebuildTable(connection, Schema::profiles(),
                      {{"type", "CASE WHEN url = '' THEN 'file' ELSE 'url' END"}}, newColumns);
    }

    // The ids must be collected before the UPDATE below, which overwrites the only value that
    // tells these profiles apart.
    std::vector<std::int64_t> legacyCustomIds;
    for (const auto &row : connection.query("SELECT id FROM profiles WHERE extend_type NOT IN ('standard', 'script')"))
        legacyCustomIds.push_back(row.integer("id"));
    connection.exec("UPDATE profiles SET extend_type = 'standard', match_target = NULL "
                    "WHERE extend_type NOT IN ('standard', 'script')");

    // The mapping table marks the old rule layout. Once it is gone, the rules have their owners
    // and must not be rebuilt.
    if (!tableExists(connection, "profile_rule_mapping"))
        return;

    std::unordered_set<std::int64_t> profileIds;
    for (const auto &row : connection.query("SELECT id FROM profiles"))
        profileIds.insert(row.integer("id"));
    const std::unordered_set<std::int64_t> legacyCustom(legacyCustomIds.begin(), legacyCustomIds.end());

    std::vector<SqlRow> oldRules;
    if (tableExists(connection, Tables::rules))
        oldRules = connection.query("SELECT id, rule_action, content, rule_target, rule_provider, sub_rule, "
                                    "no_resolve, src FROM rules");

    // The comparison gives 0 for global mappings and 1 for the others, so global ones come first.
    // As emplace never replaces an owner, rule 5 mapped both globally and as added to profile 2
    // becomes global, and a rule added to profiles 2 and 3 goes to the one with the lower order
    // key.
    const auto mappings = connection.query(
        "SELECT profile_id, rule_id, scene, \"order\" FROM profile_rule_mapping "
        "ORDER BY profile_id IS NOT NULL, \"order\", id");

    struct Owner {
        std::optional<std::int64_t> profileId;
        SqlValue order;
    };
    std::unordered_map<std::int64_t, Owner> owners;
    std::vector<std::int64_t> globalRules; // in the order their owner entry was made
    std::vector<std::pair<std::int64_t, std::int64_t>> disabled;
    std::set<std::pair<std::int64_t, std::int64_t>> disabledSeen;
    // Both the mappings and the later loop over the global rules can name the same pair, so
    // repeats are dropped before the inserts.
    auto disable = [&](std::int64_t profileId, std::int64_t ruleId) {
        if (disabledSeen.insert({profileId, ruleId}).second)
            disabled.emplace_back(profileId, ruleId);
    };
    for (const auto &mapping : mappings) {
        const auto profileId = mapping.optionalInteger("profile_id");
        const auto ruleId = mapping.integer("rule_id");
        const auto scene = mapping.optionalText("scene");
        // A mapping can outlive its profile. Foreign keys are off during the ladder, so nothing
        // else would stop a rule from being given to a profile that does not exist.
        if (profileId && !profileIds.count(*profileId))
            continue;
        // Only these combinations count. Rules added to a former non-standard profile and mappings
        // with other scenes make no owner, so a rule reached only through them is not carried
        // over.
        if (!profileId && !scene) {
            if (owners.emplace(ruleId, Owner {std::nullopt, mapping["order"]}).second)
                globalRules.push_back(ruleId);
        } else if (profileId && scene == "added" && !legacyCustom.count(*profileId)) {
            owners.emplace(ruleId, Owner {profileId, mapping["order"]});
        } else if (profileId && scene == "disabled") {
            disable(*profileId, ruleId);
        }
    }
    // The former non-standard profiles are now standard, so each gets a disabled link to every
    // global rule. Two such profiles and three global rules give six links, less those already
    // noted.
    for (const auto ruleId : globalRules)
        for (const auto customId : legacyCustomIds)
            disable(customId, ruleId);

    // All that is carried over is in memory by now. Rows of proxy_dialers and proxy_groups are
    // not: both tables start again empty.
    for (const char *table : {"profile_rule_mapping", "rules", "proxy_dialers", "proxy_groups"})
        connection.exec(std::string("DROP TABLE IF EXISTS ") + table);
    for (const auto *table : {&Schema::rules(), &Schema::disabledRules(), &Schema::proxyGroups(), &Schema::proxyDialers()})
        connection.exec(table->createSql());
    for (const auto *index : {&Schema::idxRuleTarget(), &Schema::idxRulesProfileOrder(), &Schema::idxProxyGroupsProfileOrder()})
        connection.exec(index->sql);

    std::unordered_set<std::int64_t> inserted;
    auto insertRule = connection.prepare(
        "INSERT INTO rules (id, profile_id, rule_action, content, rule_target, rule_provider, sub_rule, "
        "no_resolve, src, \"order\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto &rule : oldRules) {
        const auto id = rule.integer("id");
        const auto owner = owners.find(id);
        // No mapping gave this rule an owner, so it ends here.
        if (owner == owners.end())
            continue;
        SqlValue profile = std::monostate {};
        if (owner->second.profileId)
            profile = *owner->second.profileId;
        // The rule keeps its id, on which the disabled links rely, and takes its order from the
        // mapping that made it owned.
        insertRule.reset();
        insertRule.bindAll({id, profile, rule["rule_action"], rule["content"], rule["rule_target"],
                            rule["rule_provider"], rule["sub_rule"], rule["no_resolve"], rule["src"],
                            owner->second.order});
        while (insertRule.step()) {
        }
        inserted.insert(id);
    }
    auto insertLink = connection.prepare("INSERT INTO disabled_rules (profile_id, rule_id) VALUES (?, ?)");
    for (const auto &[profileId, ruleId] : disabled) {
        // A mapping may name a rule that was missing or had no owner; a link to it would point at
        // nothing.
        if (!inserted.count(ruleId))
            continue;
        insertLink.reset();
        insertLink.bindAll({profileId, ruleId});
        while (insertLink.step()) {
        }
    }
}

// Gathers the option columns of proxy groups into one JSON definition. An existing definition
// column means that the table is already in its final shape.
void Database::_moveGroupOptionsToDefinition(SqliteConnection &connection)
{
    const auto columns = _columnsOf(connection, Tables::proxyGroups);
    if (columns.empty() || columns.count("definition"))
        return;
    // The rows are read whole before the rebuild, because the rebuild drops the option columns.
    const auto oldRows = connection.query("SELECT * FROM proxy_groups");
    _rebuildTable(connection, Schema::proxyGroups(), {}, {"definition"});

    struct Option {
        const char *column;
        const char *key;
        bool boolean;
    };
    // Pairs each old column with its JSON key. The flag marks integers to be written as JSON
    // booleans: disable_u_d_p = 1 becomes "disable-udp": true.
    static const Option options[] = {
        {"url", "url", false},
        {"interval", "interval", false},
        {"timeout", "timeout", false},
        {"max_failed_times", "max-failed-times", false},
        {"filter", "filter", false},
        {"exclude_filter", "exclude-filter", false},
        {"exclude_type", "exclude-type", false},
        {"expected_status", "expected-status", false},
        {"tolerance", "tolerance", false},
        {"strategy", "strategy", false},
        {"hash_key", "hash-key", false},
        {"default_selected", "default-selected", false},
        {"empty_fallback", "empty-fallback", false},
        {"icon", "icon", false},
        {"lazy", "lazy", true},
        {"disable_u_d_p", "disable-udp", true},
        {"include_all", "include-all", true},
        {"include_all_proxies", "include-all-proxies", true},
        {"include_all_providers", "include-all-providers", true},
        {"hidden", "hidden", true},
    };
    auto update = connection.prepare("UPDATE proxy_groups SET definition = ? WHERE id = ?");
    for (const auto &row : oldRows) {
        nlohmann::ordered_json definition = nlohmann::ordered_json::object();
        for (const auto &option : options) {
            // Guards against files whose table never had this column.
            if (!row.has(option.column))
                continue;
            // A NULL matches none of the kinds below, so its key is left out of the definition.
            const auto &value = row[option.column];
            if (option.boolean) {
                if (const auto *i = std::get_if<std::int64_t>(&value))
                    definition[option.key] = *i != 0;
            } else if (const auto *i = std::get_if<std::int64_t>(&value)) {
                definition[option.key] = *i;
            } else if (const auto *d = std::get_if<double>(&value)) {
                definition[option.key] = *d;
            } else if (const auto *s = std::get_if<std::string>(&value)) {
                definition[option.key] = *s;
            }
        }
        // Nothing to store: the row keeps the default definition that the rebuild gave it.
        if (definition.empty())
            continue;
        update.reset();
        // By default dump throws on text that is not valid UTF-8. Replacing the bad bytes keeps
        // one damaged name or filter from aborting the whole upgrade.
        update.bindAll({definition.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                        row.integer("id")});
        while (update.step()) {
        }
    }
}

// The conditions add up: a file at version 16 skips everything up to the block for 17 and then
// runs that block and all later ones. The steps use the current schema and not that of their own
// version, so a table created early already has the columns that later steps look for.
void Database::_upgrade(SqliteConnection &c, std::int64_t from, std::int64_t)
{
    if (from < 2) {
        _createTableIfMissing(c, Schema::iconRecords());
        _migrateV1Rules(c);
    }
    if (from < 3)
        _addColumnIfMissing(c, Schema::profiles(), "match_target");
    if (from < 4)
        _addColumnIfMissing(c, Schema::scripts(), "url");
    if (from < 5)
        _addColumnIfMissing(c, Schema::scripts(), "order");
    if (from < 6)
        _createTableIfMissing(c, Schema::clashProviders());
    // Gives tables from versions 6 and 7 the current definition. For an older file the table was
    // normally just created above, and the rebuild copies no rows.
    if (from < 8)
        _rebuildTable(c, Schema::clashProviders(), {}, {});
    if (from < 10)
        _createTableIfMissing(c, Schema::customProxies());
    // The order matters: the rename supplies extend_type for the profile step, and the checks for
    // added columns come after the rebuild and the table creation that may already have supplied
    // them.
    if (from < 17) {
        _renameColumnIfPresent(c);
        _dropProfileCustomProxies(c);
        _migrateToCustomProfiles(c);
        _createTableIfMissing(c, Schema::iconSets());
        _addColumnIfMissing(c, Schema::iconSets(), "last_update_time");
        _addColumnIfMissing(c, Schema::profiles(), "overrides");
    }
    if (from < 18)
        _moveGroupOptionsToDefinition(c);
    if (from < 19)
        _addColumnIfMissing(c, Schema::profiles(), "age_secret_key");
    if (from < 20)
        _addColumnIfMissing(c, Schema::customProxies(), "empty_options");
}
