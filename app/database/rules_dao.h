#pragma once
// Reads and writes of the rules and of the links that switch a rule off for a
// profile. A rule belongs to one profile or, without one, is global.

#include "database/database.h"
#include "database/row_records.h"
#include "database/table_info.h"
#include "models/rule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace RawRuleExt {
Rule toRule(const RawRule &raw);
}
namespace RulesCompanionExt {
RulesCompanion toCompanion(const Rule &rule);
}
namespace DisabledRulesCompanionExt {
DisabledRulesCompanion toCompanion(const DisabledRule &link);
}

class RulesDao {
public:
    explicit RulesDao(Database &database) : _database(database) {}

    // Rules without profile, by order key (no key last), then id.
    DbQuery<std::vector<Rule>> queryGlobalRules() const { return _ownedBy(std::nullopt); }
    // The profile's own rules, by order key (no key last), then id.
    DbQuery<std::vector<Rule>> queryProfileRules(std::int64_t profileId) const { return _ownedBy(profileId); }
    // The profile's own rules, then the global rules it has not disabled.
    DbQuery<std::vector<Rule>> queryAddedRules(std::int64_t profileId) const;

    // Inserts the rule, or updates all its columns when the id exists.
    static std::int64_t putRule(SqliteConnection &connection, const Rule &rule);
    QCoro::Task<std::int64_t> putRule(const Rule &rule);
    // Sets only the order key of the rule.
    QCoro::Task<std::int64_t> order(const std::string &key, std::int64_t ruleId);
    // Deletes the rules in one transaction, in chunks; their links go by cascade.
    QCoro::Task<void> delRules(const std::vector<std::int64_t> &ids);
    // Adds upserts of the rules (with new order keys in list order) and of the links.
    static void putAllWithBatch(SqlBatch &batch, const std::vector<Rule> &rules, const std::vector<DisabledRule> &links);
    // Renames a rule provider inside the rules of the given profiles; gives the
    // number of rules changed. Runs in the caller's transaction.
    static std::int64_t renameRuleProvider(SqliteConnection &connection, const std::vector<std::int64_t> &profileIds,
                                           const std::string &newName, const std::string &oldName);

    // The statement behind queryAddedRules (the benchmark runs it directly too).
    static const std::string &addedRulesSql();
    // The actions whose content may name rule providers in nested rules
    // (AND, OR, NOT, SUB_RULE), in the order of their declaration.
    static const std::vector<RuleAction> &_nestingRuleSet();

private:
    DbQuery<std::vector<Rule>> _ownedBy(std::optional<std::int64_t> profileId) const;

    Database &_database;
};
