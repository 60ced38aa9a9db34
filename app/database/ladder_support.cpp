#include "database/ladder_support.h"

#include "common/indexing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

std::vector<std::string> ladderOrderKeys(std::size_t n)
{
    return indexing.generateNKeys(static_cast<int>(n));
}

namespace {

// The rule types in the core's spelling; the stored identifier swaps "-" for "_".
constexpr std::array<std::string_view, 37> ruleActionWireNames {
    "DOMAIN", "DOMAIN-SUFFIX", "DOMAIN-KEYWORD", "DOMAIN-REGEX", "DOMAIN-WILDCARD", "GEOSITE", "IP-CIDR",
    "IP-CIDR6", "IP-SUFFIX", "IP-ASN", "GEOIP", "SRC-GEOIP", "SRC-IP-ASN", "SRC-IP-CIDR", "SRC-IP-SUFFIX",
    "DST-PORT", "SRC-PORT", "IN-PORT", "IN-TYPE", "IN-USER", "IN-NAME", "REMATCH-NAME", "PROCESS-PATH",
    "PROCESS-PATH-REGEX", "PROCESS-PATH-WILDCARD", "PROCESS-NAME", "PROCESS-NAME-REGEX", "PROCESS-NAME-WILDCARD",
    "UID", "NETWORK", "DSCP", "RULE-SET", "AND", "OR", "NOT", "SUB-RULE", "MATCH"};

std::string trimmed(std::string_view text)
{
    auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::optional<std::string> nonEmpty(std::string text)
{
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace

// The old one-line rules of version 1 split the way the rule parser of the
// models splits a configuration line.
LadderRuleColumns ladderParseRule(const std::string &line, std::int64_t)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto comma = line.find(',', start);
        parts.push_back(trimmed(std::string_view(line).substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    LadderRuleColumns columns;
    std::string head = parts.front();
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
    if (head.empty()) {
        columns.action = "DOMAIN";
        columns.target = "DIRECT";
        return columns;
    }
    std::string_view wire = "DOMAIN";
    for (auto name : ruleActionWireNames)
        if (name == head)
            wire = name;
    const std::vector<std::string> rest(parts.begin() + 1, parts.end());
    std::optional<std::string> payload;
    std::optional<std::string> target;
    std::vector<std::string> flags;
    const bool commaPayload = wire == "AND" || wire == "OR" || wire == "NOT" || wire == "SUB-RULE"
                              || wire == "DOMAIN-REGEX" || wire == "PROCESS-NAME-REGEX" || wire == "PROCESS-PATH-REGEX";
    if (wire == "MATCH") {
        if (!rest.empty())
            target = rest[0];
    } else if (commaPayload) {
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
        flags.assign(rest.begin() + std::min<std::size_t>(2, rest.size()), rest.end());
    }
    payload = payload ? nonEmpty(*payload) : std::nullopt;
    target = target ? nonEmpty(*target) : std::nullopt;
    (wire == "RULE-SET" ? columns.provider : columns.content) = payload;
    (wire == "SUB-RULE" ? columns.subRule : columns.target) = target;
    for (const auto &flag : flags) {
        if (flag == "src")
            columns.src = true;
        if (flag == "no-resolve")
            columns.noResolve = true;
    }
    columns.action = std::string(wire);
    std::replace(columns.action.begin(), columns.action.end(), '-', '_');
    return columns;
}
