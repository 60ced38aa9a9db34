/*
 * Gives the ladder the key generator and rule parser in use elsewhere, so upgraded rows match new
 * ones. The count must fit an int.
 */
#include "database/ladder_support.h"

#include "common/text/indexing.h"
#include "models/rule.h"

std::vector<std::string> ladderOrderKeys(std::size_t n)
{
    return indexing.generateNKeys(static_cast<int>(n));
}

LadderRuleColumns ladderParseRule(const std::string &line, std::int64_t id)
{
    const Rule rule = Rule::parse(line, id);
    return {std::string(enumName(rule.ruleAction)), rule.content, rule.ruleTarget, rule.ruleProvider, rule.subRule,
            rule.noResolve, rule.src};
}
