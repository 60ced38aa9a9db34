#include "models/rule.h"

#include "common/identifiers.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace {

std::string trimmed(std::string_view text)
{
    auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::optional<std::string> nonEmpty(const std::optional<std::string> &text)
{
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

} // namespace

bool ruleActionHasCommaPayload(RuleAction action)
{
    switch (action) {
    case RuleAction::AND:
    case RuleAction::OR:
    case RuleAction::NOT:
    case RuleAction::SUB_RULE:
    case RuleAction::DOMAIN_REGEX:
    case RuleAction::PROCESS_NAME_REGEX:
    case RuleAction::PROCESS_PATH_REGEX:
        return true;
    default:
        return false;
    }
}

Rule Rule::parse(const std::string &line, std::optional<std::int64_t> id)
{
    Rule rule;
    rule.id = id ? *id : snowflake().id();
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const auto comma = line.find(',', start);
        parts.push_back(trimmed(std::string_view(line).substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    std::string head = parts.front();
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
    if (head.empty()) {
        rule.ruleTarget = "DIRECT";
        return rule;
    }
    rule.ruleAction = RuleAction::DOMAIN;
    for (const auto action : enumValues<RuleAction>())
        if (ruleActionCoreText(action) == head)
            rule.ruleAction = action;

    const std::vector<std::string> rest(parts.begin() + 1, parts.end());
    std::optional<std::string> payload;
    std::optional<std::string> target;
    std::vector<std::string> flags;
    if (rule.ruleAction == RuleAction::MATCH) {
        if (!rest.empty())
            target = rest.front();
    } else if (ruleActionHasCommaPayload(rule.ruleAction)) {
        if (!rest.empty())
            target = rest.back();
        if (rest.size() >= 2) {
            std::string joined;
            for (std::size_t i = 0; i + 1 < rest.size(); ++i)
                joined += (i ? "," : "") + rest[i];
            payload = joined;
        }
    } else {
        if (!rest.empty())
            payload = rest[0];
        if (rest.size() >= 2)
            target = rest[1];
        if (rest.size() > 2)
            flags.assign(rest.begin() + 2, rest.end());
    }
    payload = nonEmpty(payload);
    target = nonEmpty(target);
    (rule.ruleAction == RuleAction::RULE_SET ? rule.ruleProvider : rule.content) = payload;
    (rule.ruleAction == RuleAction::SUB_RULE ? rule.subRule : rule.ruleTarget) = target;
    for (const auto &flag : flags) {
        if (flag == "src")
            rule.src = true;
        if (flag == "no-resolve")
            rule.noResolve = true;
    }
    return rule;
}

Json Rule::toJson() const
{
    Json json = records::writeRecord(*this);
    json.erase("profileId");
    return json;
}
