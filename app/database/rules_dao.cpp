/*
 * Maps rules and the links that disable them between model objects and SQL rows, and runs the
 * queries and updates on them. Writes go from a model through a companion, which holds the column
 * values by name, to TableInfoExt; reads come back through RawRule and readRule. The asynchronous
 * methods hand a closure to the database and await it, while the static ones work on a connection
 * or batch the caller supplies, so they can join a larger transaction.
 */
#include "database/rules_dao.h"

#include "common/text/indexing.h"
#include "database/row_values.h"
#include "models/references.h"

#include <algorithm>

namespace {

// SQLite sorts NULL first in ascending order, so NULLS LAST is needed to put rules without a key
// at the end. The id breaks ties between equal keys and keeps the order stable.
const std::string orderTerms = "\"order\" ASC NULLS LAST, id ASC";

} // namespace

// The fields are passed by position. A swap of two neighbours of the same type would still
// compile, so the sequence must follow the declaration of Rule.
Rule RawRuleExt::toRule(const RawRule &raw)
{
    return Rule {raw.id,      raw.profileId, raw.ruleAction, raw.content, raw.ruleTarget, raw.ruleProvider,
                 raw.subRule, raw.noResolve, raw.src,        raw.order};
}

// Sets every column of the table, so an empty optional is written as NULL and replaces an older
// value. The action is stored by name, which the SQL in renameRuleProvider relies on.
RulesCompanion RulesCompanionExt::toCompanion(const Rule &rule)
{
    RulesCompanion c;
    c.set("id", rule.id)
        .set("profile_id", sqlOptional(rule.profileId))
        .set("rule_action", std::string(enumName(rule.ruleAction)))
        .set("content", sqlOptional(rule.content))
        .set("rule_target", sqlOptional(rule.ruleTarget))
        .set("rule_provider", sqlOptional(rule.ruleProvider))
        .set("sub_rule", sqlOptional(rule.subRule))
        .set("no_resolve", sqlBool(rule.noResolve))
        .set("src", sqlBool(rule.src))
        .set("order", sqlOptional(rule.order));
    return c;
}

DisabledRulesCompanion DisabledRulesCompanionExt::toCompanion(const DisabledRule &link)
{
    DisabledRulesCompanion c;
    c.set("profile_id", link.profileId).set("rule_id", link.ruleId);
    return c;
}

namespace {
Rule readRule(const SqlRow &row)
{
    return RawRuleExt::toRule(RawRule::fromRow(row));
}
} // namespace

// No profile needs its own condition, because in SQL "profile_id = NULL" matches no row.
DbQuery<std::vector<Rule>> RulesDao::_ownedBy(std::optional<std::int64_t> profileId) const
{
    if (!profileId)
        return TableInfoExt::plain<Rule>(_database, Schema::rules(), readRule, "profile_id IS NULL", {}, orderTerms);
    return TableInfoExt::plain<Rule>(_database, Schema::rules(), readRule, "profile_id = ?", {*profileId}, orderTerms);
}

// ?1 occurs twice but is bound once. "profile_id IS NULL" yields 0 for the profile's own rules and
// 1 for global ones, so the own rules come first. The NOT IN filter covers both kinds: a link for
// profile 7 and rule 3 hides rule 3 even if profile 7 owns it. NOT IN would match nothing if the
// subquery gave a NULL; the NOT NULL on rule_id rules that out.
const std::string &RulesDao::addedRulesSql()
{
    static const std::string sql = TableInfoExt::selectSql(
        Schema::rules(),
        "(profile_id = ?1 OR profile_id IS NULL) AND id NOT IN (SELECT rule_id FROM disabled_rules WHERE profile_id = ?1)",
        "profile_id IS NULL ASC, " + orderTerms);
    return sql;
}

DbQuery<std::vector<Rule>> RulesDao::queryAddedRules(std::int64_t profileId) const
{
    // Both tables are named because a change to the links alters the result just as a change to
    // the rules does.
    return DbQuery<std::vector<Rule>>(_database, {Tables::rules, Tables::disabledRules},
                                      [profileId](SqliteConnection &connection) {
                                          auto statement = connection.prepare(addedRulesSql());
                                          statement.bind(1, profileId);
                                          std::vector<Rule> rules;
                                          while (statement.step())
                                              rules.push_back(readRule(statement.row()));
                                          return rules;
                                      });
}

std::int64_t RulesDao::putRule(SqliteConnection &connection, const Rule &rule)
{
    return TableInfoExt::put(connection, RulesCompanionExt::toCompanion(rule));
}

QCoro::Task<std::int64_t> RulesDao::putRule(const Rule &rule)
{
    // The rule is captured by value, so the work does not depend on the caller's object. The call
    // inside picks the static overload.
    auto future = _database.run([rule](SqliteConnection &connection) { return putRule(connection, rule); });
    co_return co_await future;
}

QCoro::Task<std::int64_t> RulesDao::order(const std::string &key, std::int64_t ruleId)
{
    auto future = _database.run([key, ruleId](SqliteConnection &connection) {
        RulesCompanion c;
        c.set("order", key);
        return TableInfoExt::update(connection, c, "id = ?", {ruleId});
    });
    co_return co_await future;
}

QCoro::Task<void> RulesDao::delRules(const std::vector<std::int64_t> &ids)
{
    // The statements are built before the first suspension, so ids is not read after it.
    SqlBatch batch;
    TableInfoExt::deleteInChunks(batch, Schema::rules(), ids,
                                 [](const std::string &list) { return "id IN (" + list + ")"; });
    auto future = _database.run([batch = std::move(batch)](SqliteConnection &connection) { batch.runOn(connection); });
    co_await future;
}

void RulesDao::putAllWithBatch(SqlBatch &batch, const std::vector<Rule> &rules, const std::vector<DisabledRule> &links)
{
    const auto keys = indexing.generateNKeys(static_cast<int>(rules.size()));
    for (std::size_t i = 0; i < rules.size(); ++i) {
        // Works on a copy, so the caller's list keeps its keys; the key the rule came with is
        // ignored.
        Rule rule = rules[i];
        rule.order = keys[i];
        TableInfoExt::putWithBatch(batch, RulesCompanionExt::toCompanion(rule));
    }
    // The links follow the rules because their rule_id refers to rows that must exist by then.
    for (const auto &link : links)
        TableInfoExt::putWithBatch(batch, DisabledRulesCompanionExt::toCompanion(link));
}

const std::vector<RuleAction> &RulesDao::_nestingRuleSet()
{
    static const std::vector<RuleAction> actions = [] {
        std::vector<RuleAction> nesting;
        for (const RuleAction action : enumValues<RuleAction>())
            if (action == RuleAction::AND || action == RuleAction::OR || action == RuleAction::NOT
                || action == RuleAction::SUB_RULE)
                nesting.push_back(action);
        return nesting;
    }();
    return actions;
}

std::int64_t RulesDao::renameRuleProvider(SqliteConnection &connection, const std::vector<std::int64_t> &profileIds,
                                          const std::string &newName, const std::string &oldName)
{
    // Without profiles there is nothing to match. Global rules are never touched, since NULL is
    // not in any list.
    if (profileIds.empty())
        return 0;
    const std::string inList = sqlPlaceholders(profileIds.size());
    const std::vector<SqlValue> ids(profileIds.begin(), profileIds.end());
    // The values must follow the placeholders: for profiles 1 and 2 they are new name, 1, 2, old
    // name.
    std::vector<SqlValue> params {newName};
    params.insert(params.end(), ids.begin(), ids.end());
    params.push_back(oldName);
    std::int64_t count = connection.execute("UPDATE rules SET rule_provider = ? WHERE profile_id IN (" + inList
                                                + ") AND rule_action = 'RULE_SET' AND rule_provider = ?",
                                            params);

    // Nested references: a coarse LIKE pre-filter, then the exact match. The
    // name is a bound value; its own % and _ only widen the pre-filter.
    std::vector<SqlValue> candidateParams = ids;
    const auto &nesting = _nestingRuleSet();
    for (const RuleAction action : nesting)
        candidateParams.push_back(std::string(enumName(action)));
    candidateParams.push_back("%" + oldName + "%");
    // The rows are read completely before the loop updates the same table.
    const auto candidates = connection.query(
        TableInfoExt::selectSql(Schema::rules(), "profile_id IN (" + inList + ") AND rule_action IN ("
                                                     + sqlPlaceholders(nesting.size()) + ") AND content LIKE ?"),
        candidateParams);
    const RenameMap renames {{oldName, newName}};
    for (const auto &row : candidates) {
        const Rule rule = readRule(row);
        const auto names = RuleReferences::ruleSets(rule);
        // Renaming "ads" also fetches a rule that names only "ads2"; the exact comparison drops it
        // here.
        if (std::find(names.begin(), names.end(), oldName) == names.end())
            continue;
        const Rule renamed = RuleReferences::renamedRuleSets(rule, renames);
        connection.execute("UPDATE rules SET content = ? WHERE id = ?", {sqlOptional(renamed.content), rule.id});
        // No rule is counted twice, because RULE_SET is not among the nesting actions.
        ++count;
    }
    return count;
}
