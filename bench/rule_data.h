#pragma once
// Rules in bulk for the benchmarks: `count` DOMAIN-SUFFIX rules to PROXY with
// ids from 1 and a host of their own each; `profileOf` gives the profile of
// the i-th rule (none: global, as when it is not given).

#include "models/rule.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline std::vector<Rule> makeRules(int count, const std::function<std::optional<std::int64_t>(int)> &profileOf = {})
{
    std::vector<Rule> rules;
    rules.reserve(count);
    for (int i = 0; i < count; ++i) {
        Rule rule;
        rule.id = i + 1;
        if (profileOf)
            rule.profileId = profileOf(i);
        rule.ruleAction = RuleAction::DOMAIN_SUFFIX;
        rule.content = "host" + std::to_string(i) + ".example.com";
        rule.ruleTarget = "PROXY";
        rules.push_back(std::move(rule));
    }
    return rules;
}
