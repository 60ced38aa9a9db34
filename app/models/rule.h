#pragma once
// A routing rule held as a record instead of a configuration line, and the
// switch that turns one rule off for one profile.

#include "enum/enums.h"
#include "models/record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class AppLocalizations;
class QString;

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

namespace RuleActionExt {
// Rule types whose payload may itself hold commas: AND, OR, NOT, SUB-RULE and
// the three regular-expression types.
bool hasCommaPayload(RuleAction action);
// Rule types whose configuration line carries the flags src and no-resolve:
// GEOIP, IP-ASN, IP-CIDR, IP-CIDR6, IP-SUFFIX and RULE-SET.
bool hasParams(RuleAction action);
// The types the rule form offers: all but MATCH, RULE-SET and SUB-RULE, in order.
const std::vector<RuleAction> &addedRuleActions();
} // namespace RuleActionExt

// Kept for existing callers.
inline bool ruleActionHasCommaPayload(RuleAction action)
{
    return RuleActionExt::hasCommaPayload(action);
}

namespace RuleTargetExt {
// The core texts of the built-in targets: DIRECT, REJECT, REJECT-DROP, PASS,
// PASS-RULE, COMPATIBLE.
const std::array<std::string, 6> &baseTargetNames();
// baseTargetNames followed by GLOBAL: the targets the rule form offers.
const std::array<std::string, 7> &ruleTargetNames();
} // namespace RuleTargetExt

namespace RuleExt {
// The rule as one configuration line: type, payload and target when not
// empty, and for the types of hasParams "src" and "no-resolve" when set.
std::string rawValue(const Rule &rule);
// Whether the rule form must refuse the payload, and why; none when it passes.
std::optional<RulePayloadError> payloadError(const Rule &rule);
// The rule unchanged when it has an order key; otherwise a copy whose key
// sorts before `firstKey` (the key of the list's first rule), or the first
// key of all when there is none.
Rule autoOrder(const Rule &rule, const std::optional<std::string> &firstKey);
// The texts the rule search looks at: the type's member name and rawValue.
std::array<std::string, 2> searchFields(const Rule &rule);
} // namespace RuleExt

namespace RulePayloadErrorExt {
// The message the rule form shows next to the payload.
QString getMessage(RulePayloadError error, const AppLocalizations &l10n);
} // namespace RulePayloadErrorExt
