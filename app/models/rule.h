#pragma once
// A routing rule held as a record instead of a configuration line, and the
// switch that turns one rule off for one profile.

#include "enum/enums.h"
#include "models/record.h"

#include <cstdint>
#include <optional>
#include <string>

struct Rule {
    std::int64_t id = 0;
    std::optional<std::int64_t> profileId;
    RuleAction ruleAction = RuleAction::DOMAIN;
    std::optional<std::string> content;
    std::optional<std::string> ruleTarget;
    std::optional<std::string> ruleProvider;
    std::optional<std::string> subRule;
    bool noResolve = false;
    bool src = false;
    std::optional<std::string> order;

    VELNOR_RECORD(Rule,
                  VELNOR_FIELD(id),
                  VELNOR_FIELD(profileId),
                  VELNOR_FIELD(ruleAction),
                  VELNOR_FIELD(content),
                  VELNOR_FIELD(ruleTarget),
                  VELNOR_FIELD(ruleProvider),
                  VELNOR_FIELD(subRule),
                  VELNOR_FIELD(noResolve),
                  VELNOR_FIELD(src),
                  VELNOR_FIELD(order));

    // The rule that a configuration line describes; never fails. Without an
    // id, a new row identifier is taken.
    static Rule parse(const std::string &line, std::optional<std::int64_t> id = std::nullopt);

    // JSON form: the rule's fields without the profile.
    Json toJson() const;
};

struct DisabledRule {
    std::int64_t profileId = 0;
    std::int64_t ruleId = 0;

    VELNOR_RECORD(DisabledRule, VELNOR_FIELD(profileId), VELNOR_FIELD(ruleId));
};

// Rule types whose payload may itself hold commas.
bool ruleActionHasCommaPayload(RuleAction action);
