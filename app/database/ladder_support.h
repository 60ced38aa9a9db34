#pragma once
// What the upgrade ladder borrows from the models: order keys for rows added
// together, and the split of an old one-line rule into its columns.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct LadderRuleColumns {
    std::string action; // identifier name, such as "DOMAIN_SUFFIX"
    std::optional<std::string> content;
    std::optional<std::string> target;
    std::optional<std::string> provider;
    std::optional<std::string> subRule;
    bool noResolve = false;
    bool src = false;
};

// n ascending order keys.
std::vector<std::string> ladderOrderKeys(std::size_t n);
// The columns of the rule that the line describes.
LadderRuleColumns ladderParseRule(const std::string &line, std::int64_t id);
