/*
 * Converts between a rule's one-line text and the Rule record, and checks, orders and labels
 * rules. Rule::parse splits a line at commas and sorts the pieces into type, payload, target and
 * flags; RuleExt::rawValue writes them back in that order. The payload lives in ruleProvider for
 * RULE_SET and in content otherwise, and the target in subRule for SUB_RULE and in ruleTarget
 * otherwise, so code here that reads a payload goes through rulePayload. The RuleActionExt
 * predicates tell parsing and writing which types have commas in the payload or take flags.
 */
#include "models/rule.h"

#include "common/identifiers.h"
#include "common/text/indexing.h"
#include "common/text/string_ext.h"
#include "l10n/l10n.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// The pieces of `text` between every `separator` (n separators, n + 1 pieces).
std::vector<std::string_view> splitAt(std::string_view text, char separator)
{
    // The pieces are views into `text`, so the string behind it must outlive them. An empty text
    // gives one empty piece.
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const auto found = text.find(separator, start);
        pieces.push_back(text.substr(start, found == std::string_view::npos ? std::string_view::npos : found - start));
        if (found == std::string_view::npos)
            return pieces;
        start = found + 1;
    }
}

std::optional<std::string> nonEmpty(const std::optional<std::string> &text)
{
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

} // namespace

bool RuleActionExt::hasCommaPayload(RuleAction action)
{
    // These payloads can contain commas, as in the regex "a{1,3}" or in nested rules, so
    // Rule::parse takes the last piece as the target instead of the second.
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
    // Tests whether an id was given, not its value: 0 is kept, and only a missing id draws a new
    // one.
    rule.id = id ? *id : snowflake().id();
    std::vector<std::string> parts;
    for (const auto part : splitAt(line, ','))
        parts.push_back(StringExtension::trimmedText(part));
    // Needs no emptiness check, as splitAt gives at least one piece.
    std::string head = parts.front();
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
    // Without a type the rest of the line is ignored, and the rule keeps its default type with the
    // target DIRECT.
    if (head.empty()) {
        rule.ruleTarget = "DIRECT";
        return rule;
    }
    // The fallback for an unknown type: "FOO,x,DIRECT" is read as a DOMAIN rule with the payload
    // "x". The comparison ignores the line's letter case, since the head is in upper case by now.
    rule.ruleAction = RuleAction::DOMAIN;
    for (const auto action : enumValues<RuleAction>())
        if (ruleActionCoreText(action) == head)
            rule.ruleAction = action;

    const std::vector<std::string> rest(parts.begin() + 1, parts.end());
    std::optional<std::string> payload;
    std::optional<std::string> target;
    std::vector<std::string> flags;
    // MATCH has no payload, so its first piece is the target and later ones are ignored.
    if (rule.ruleAction == RuleAction::MATCH) {
        if (!rest.empty())
            target = rest.front();
    } else if (RuleActionExt::hasCommaPayload(rule.ruleAction)) {
        // A single piece after the type counts as the target, leaving no payload.
        if (!rest.empty())
            target = rest.back();
        if (rest.size() >= 2) {
            // Puts back the commas lost in the split: "DOMAIN-REGEX,a{1,3},DIRECT" has the rest
            // "a{1", "3}" and "DIRECT", which gives the payload "a{1,3}" and the target "DIRECT".
            std::string joined;
            for (std::size_t i = 0; i + 1 < rest.size(); ++i)
                joined += (i ? "," : "") + rest[i];
            payload = joined;
        }
    } else {
        // Fixed positions: "GEOIP,CN,DIRECT,no-resolve" gives the payload "CN", the target
        // "DIRECT" and one flag.
        if (!rest.empty())
            payload = rest[0];
        if (rest.size() >= 2)
            target = rest[1];
        if (rest.size() > 2)
            flags.assign(rest.begin() + 2, rest.end());
    }
    // An empty piece becomes an absent value, so "DOMAIN,,DIRECT" has no content instead of an
    // empty one.
    payload = nonEmpty(payload);
    target = nonEmpty(target);
    (rule.ruleAction == RuleAction::RULE_SET ? rule.ruleProvider : rule.content) = payload;
    (rule.ruleAction == RuleAction::SUB_RULE ? rule.subRule : rule.ruleTarget) = target;
    // Flags may come in either order but must be in lower case; unknown ones are dropped. The list
    // is empty for MATCH and for types with commas in the payload.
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
    // The owning profile's id is left out of the JSON, though the record has it.
    json.erase("profileId");
    return json;
}

bool RuleActionExt::hasParams(RuleAction action)
{
    // rawValue writes the src and no-resolve flags for these types only, even if another rule has
    // them set.
    switch (action) {
    case RuleAction::GEOIP:
    case RuleAction::IP_ASN:
    case RuleAction::IP_CIDR:
    case RuleAction::IP_CIDR6:
    case RuleAction::IP_SUFFIX:
    case RuleAction::RULE_SET:
        return true;
    default:
        return false;
    }
}

const std::vector<RuleAction> &RuleActionExt::addedRuleActions()
{
    static const std::vector<RuleAction> actions = [] {
        std::vector<RuleAction> out;
        for (const auto action : enumValues<RuleAction>()) {
            if (action != RuleAction::MATCH && action != RuleAction::RULE_SET && action != RuleAction::SUB_RULE)
                out.push_back(action);
        }
        return out;
    }();
    return actions;
}

const std::array<std::string, 6> &RuleTargetExt::baseTargetNames()
{
    static const std::array<std::string, 6> names = [] {
        std::array<std::string, 6> out;
        const auto targets = enumValues<RuleTarget>();
        // Takes the first six enumerators, so the order of RuleTarget decides the result and the
        // enum needs at least six.
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = ruleTargetCoreText(targets[i]);
        return out;
    }();
    return names;
}

const std::array<std::string, 7> &RuleTargetExt::ruleTargetNames()
{
    static const std::array<std::string, 7> names = [] {
        std::array<std::string, 7> out;
        std::copy(baseTargetNames().begin(), baseTargetNames().end(), out.begin());
        out.back() = "GLOBAL";
        return out;
    }();
    return names;
}

namespace {

const std::optional<std::string> &rulePayload(const Rule &rule)
{
    // A static empty value, because the function returns a reference. Otherwise the reference
    // points into `rule`, which must outlive it.
    static const std::optional<std::string> none;
    if (rule.ruleAction == RuleAction::MATCH)
        return none;
    return rule.ruleAction == RuleAction::RULE_SET ? rule.ruleProvider : rule.content;
}

// A non-negative integer written with an optional "+" and decimal digits,
// within the 64-bit range.
std::optional<std::int64_t> readNonNegative(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Checks before multiplying, as signed overflow is undefined. At 922337203685477580 a
        // further 7 gives exactly the 64-bit maximum and passes, while for 8 the bound drops to
        // 922337203685477579 and the number is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Numbers and ranges separated by "/" or ",": every number read (both ends
// of a range), or none when the payload is not such a list.
std::optional<std::vector<std::int64_t>> _parseRanges(const std::string &payload)
{
    std::string text = payload;
    std::replace(text.begin(), text.end(), ',', '/');
    const std::vector<std::string_view> parts = splitAt(text, '/');
    // Counts empty parts too, although the loop skips them.
    if (parts.size() > 28)
        return std::nullopt;
    std::vector<std::int64_t> numbers;
    for (const auto part : parts) {
        const std::string range = StringExtension::trimmedText(part);
        if (range.empty())
            continue;
        // "80,443/8000-9000" yields 80, 443, 8000 and 9000. A third piece, as in "1-2-3", fails
        // the whole list, and so does "-5", whose first piece is empty.
        const std::vector<std::string_view> pieces = splitAt(range, '-');
        if (pieces.size() > 2)
            return std::nullopt;
        for (const auto raw : pieces) {
            std::string piece(raw);
            // Brackets go only after the split at "-", so "[80-90]" is read as 80 and 90.
            std::erase_if(piece, [](unsigned char c) { return c == '[' || c == ']' || std::isspace(c); });
            const auto number = readNonNegative(piece);
            if (!number)
                return std::nullopt;
            numbers.push_back(*number);
        }
    }
    // Reached with no numbers when all parts were empty, as for "/".
    if (numbers.empty())
        return std::nullopt;
    return numbers;
}

} // namespace

std::string RuleExt::rawValue(const Rule &rule)
{
    std::string line = ruleActionCoreText(rule.ruleAction);
    const auto append = [&](const std::optional<std::string> &part) {
        // An absent or empty part adds no comma, so the line has no empty slots.
        if (part && !part->empty())
            line += "," + *part;
    };
    append(rulePayload(rule));
    append(rule.ruleAction == RuleAction::SUB_RULE ? rule.subRule : rule.ruleTarget);
    if (RuleActionExt::hasParams(rule.ruleAction)) {
        if (rule.src)
            line += ",src";
        if (rule.noResolve)
            line += ",no-resolve";
    }
    return line;
}

std::optional<RulePayloadError> RuleExt::payloadError(const Rule &rule)
{
    const auto &raw = rulePayload(rule);
    const std::string payload = raw ? StringExtension::trimmedText(*raw) : std::string();
    // A missing payload is not reported as an error here.
    if (payload.empty())
        return std::nullopt;
    switch (rule.ruleAction) {
    case RuleAction::DST_PORT:
    case RuleAction::SRC_PORT:
    case RuleAction::IN_PORT:
    case RuleAction::UID:
        if (!_parseRanges(payload))
            return RulePayloadError::numberRange;
        return std::nullopt;
    case RuleAction::DSCP: {
        const auto numbers = _parseRanges(payload);
        if (!numbers)
            return RulePayloadError::numberRange;
        // Both ends of a range are in the list, so "10-64" fails through 64. Text that is no list
        // at all was already reported as numberRange.
        if (std::any_of(numbers->begin(), numbers->end(), [](std::int64_t n) { return n > 63; }))
            return RulePayloadError::dscpRange;
        return std::nullopt;
    }
    case RuleAction::NETWORK: {
        std::string lower = payload;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower != "tcp" && lower != "udp")
            return RulePayloadError::network;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

Rule RuleExt::autoOrder(const Rule &rule, const std::optional<std::string> &firstKey)
{
    // An empty order counts as missing. The new key has no lower bound and `firstKey` as its upper
    // one, which puts the rule ahead of the current first.
    if (rule.order && !rule.order->empty())
        return rule;
    return rule.copyWith([&](Rule &copy) { copy.order = indexing.generateKeyBetween(std::nullopt, firstKey); });
}

std::array<std::string, 2> RuleExt::searchFields(const Rule &rule)
{
    // The second field is the whole rule line, so a search can match payload, target or flags.
    return {std::string(enumName(rule.ruleAction)), rawValue(rule)};
}

QString RulePayloadErrorExt::getMessage(RulePayloadError error, const AppLocalizations &l10n)
{
    switch (error) {
    case RulePayloadError::network:
        return l10n.invalidNetworkContent();
    case RulePayloadError::numberRange:
        return l10n.invalidRangeContent();
    case RulePayloadError::dscpRange:
        return l10n.invalidDscpContent();
    }
    // Reached only for a value outside the listed errors; the function still has to return a text.
    return l10n.invalidRangeContent();
}
