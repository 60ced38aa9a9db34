#pragma once
// Rule-set and proxy-provider names inside rules and a profile's overrides:
// finding them and renaming them. A name is renamed when it equals a key of the
// rename map exactly; every occurrence is looked up once (a map that swaps
// two names swaps them).
//
// Rule sets appear in the overrides in the prefix form "rule-set:a,b" (DNS
// policy keys, fake-IP filter entries, sniffer matchers) and, for fake-IP
// filter entries in rule mode, as whole rule texts ("RULE-SET,name,target");
// in rules as the provider field of a RULE-SET rule and nested inside logic
// and sub rules ("AND,((RULE-SET,name),(NETWORK,udp))").

#include "models/profile_overrides.h"
#include "models/rule.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using RenameMap = OrderedMap<std::string, std::string>;

namespace references_detail {

// The range of names after a "rule-set:" prefix (any letter case) of `text`,
// or nothing. A policy key without a comma takes everything after the prefix;
// otherwise the names end at the next colon.
std::optional<std::pair<std::size_t, std::size_t>> ruleSetRange(std::string_view text, bool policyKey = false);
// The names of that range, split at commas (not trimmed).
std::vector<std::string> ruleSetsIn(std::string_view text, bool policyKey = false);
// The text with the names of that range renamed.
std::string renamedRuleSetsIn(std::string_view text, const RenameMap &renames, bool policyKey = false);
// A rule text with the name of a leading "RULE-SET," and of every nested
// "(RULE-SET,name" renamed; everything around the names is kept.
std::string renamedRuleText(std::string_view text, const RenameMap &renames);
// The names of every nested "(RULE-SET,name" in `content`, in order.
std::vector<std::string> nestedRuleSets(std::string_view content);
// `content` with every nested rule-set name renamed.
std::string renamedNestedRuleSets(std::string_view content, const RenameMap &renames);

} // namespace references_detail

namespace RuleActionExt {
// True for the types whose content nests rules: AND, OR, NOT and SUB-RULE.
bool nestsRules(RuleAction action);
} // namespace RuleActionExt

namespace RuleReferences {
// The rule sets a rule refers to, in order, repeats included: the provider
// of a RULE-SET rule, the nested names of a rule that nests rules.
std::vector<std::string> ruleSets(const Rule &rule);
// The rule with its rule-set names renamed (the rule itself when it has none).
Rule renamedRuleSets(const Rule &rule, const RenameMap &renames);
} // namespace RuleReferences

namespace ProfileOverridesReferences {

// The rule-set names that the selected parts of the overrides refer to,
// without duplicates, in the order found. A fake-IP filter entry counts in
// the prefix form, or, in rule mode, as a rule text.
OrderedSet<std::string> ruleSets(const ProfileOverrides &overrides);
// Every part renamed, selected or not.
ProfileOverrides renamedRuleSets(const ProfileOverrides &overrides, const RenameMap &renames);
ProfileOverrides renamedProxyProviders(const ProfileOverrides &overrides, const RenameMap &renames);

} // namespace ProfileOverridesReferences
