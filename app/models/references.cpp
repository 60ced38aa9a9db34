/*
 * Collects and rewrites rule-set names held in plain text, in single Rule objects and across a
 * profile's DNS and sniffer overrides, and rewrites the keys of the proxy-provider map. Two kinds
 * of text search do the work: ruleSetRange locates the names of the prefix form, and two regular
 * expressions locate them in rule texts. The Rule and ProfileOverrides functions choose the search
 * that fits each field, so finding and renaming agree on where a name begins and ends. Nothing is
 * edited in place: renaming gives new strings and changed copies.
 */
#include "models/references.h"

#include <QRegularExpression>

namespace {

// Group 2 is the name; groups 1 and 3 hold what surrounds it. The name is matched lazily, so
// spaces after it fall to group 3: in "(RULE-SET, ads )" group 2 is "ads". A comma or parenthesis
// ends the name.
const QRegularExpression &nestedRuleSetPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"((\(\s*RULE-SET\s*,\s*)([^,()]+?)(\s*[,)]))"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &leadingRuleSetPattern()
{
    // Anchored at the start, so it matches once at most. The name runs to the first comma or the
    // end of the text and, unlike a nested name, may contain parentheses.
    static const QRegularExpression pattern(QStringLiteral(R"(^(\s*RULE-SET\s*,\s*)([^,]+?)(\s*(?:,|$)))"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string renamed(const std::string &name, const RenameMap &renames)
{
    // One lookup that does not follow chains: with a to b and b to c, "a" becomes "b". A name
    // missing from the map comes back as it is.
    const std::string *to = renames.find(name);
    return to ? *to : name;
}

// Replaces the name (group 2) of the matches of `pattern`; `all` or the first.
std::string renameMatches(std::string_view text, const QRegularExpression &pattern, const RenameMap &renames, bool all)
{
    // Match offsets count UTF-16 units, not UTF-8 bytes, so the text is cut as a QString and
    // converted back only at the end.
    const QString subject = toQString(text);
    QString result;
    qsizetype copied = 0;
    auto it = pattern.globalMatch(subject);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Copies the text between the previous name and this one, then the new name; `copied` then
        // moves past the old name. With a to xyz, "(RULE-SET,a)" is built from "(RULE-SET,", "xyz"
        // and, after the loop, ")". Matches come from the unchanged subject, so a new name is not
        // searched again in this call.
        result += subject.mid(copied, match.capturedStart(2) - copied);
        result += QString::fromStdString(renamed(match.captured(2).toStdString(), renames));
        copied = match.capturedEnd(2);
        if (!all)
            break;
    }
    result += subject.mid(copied);
    return result.toStdString();
}

bool startsWithRuleSetPrefix(std::string_view text)
{
    constexpr std::string_view prefix = "rule-set:";
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::vector<std::string> splitAtCommas(std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // An empty text gives one empty piece and "a,,b" gives three, so joining the pieces with
        // commas restores the text. renamedRuleSetsIn depends on this.
        pieces.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return pieces;
        start = comma + 1;
    }
}

} // namespace

namespace references_detail {

std::optional<std::pair<std::size_t, std::size_t>> ruleSetRange(std::string_view text, bool policyKey)
{
    if (!startsWithRuleSetPrefix(text))
        return std::nullopt;
    // The length of "rule-set:". The prefix check guarantees at least that many characters, so the
    // range may be empty but does not start past the end.
    constexpr std::size_t from = 9;
    // As a policy key "rule-set:a:b" holds the single name "a:b", otherwise the name "a". With a
    // comma both cases agree: "rule-set:a,b:c" holds "a" and "b".
    if (policyKey && text.find(',', from) == std::string_view::npos)
        return std::make_pair(from, text.size());
    const std::size_t colon = text.find(':', from);
    return std::make_pair(from, colon == std::string_view::npos ? text.size() : colon);
}

std::vector<std::string> ruleSetsIn(std::string_view text, bool policyKey)
{
    const auto range = ruleSetRange(text, policyKey);
    if (!range)
        return {};
    return splitAtCommas(text.substr(range->first, range->second - range->first));
}

std::string renamedRuleSetsIn(std::string_view text, const RenameMap &renames, bool policyKey)
{
    const auto range = ruleSetRange(text, policyKey);
    if (!range)
        return std::string(text);
    // The prefix keeps its letter case and the tail from the colon on is copied as it is: with a
    // to x, "Rule-Set:a,b:c" becomes "Rule-Set:x,b:c".
    std::string result(text.substr(0, range->first));
    bool first = true;
    for (const std::string &piece : splitAtCommas(text.substr(range->first, range->second - range->first))) {
        if (!first)
            result += ',';
        first = false;
        result += renamed(piece, renames);
    }
    result += text.substr(range->second);
    return result;
}

std::string renamedRuleText(std::string_view text, const RenameMap &renames)
{
    // No occurrence is matched by both patterns: the nested one needs a parenthesis before
    // RULE-SET, where the leading one allows only whitespace.
    const std::string leading = renameMatches(text, leadingRuleSetPattern(), renames, false);
    return renameMatches(leading, nestedRuleSetPattern(), renames, true);
}

std::vector<std::string> nestedRuleSets(std::string_view content)
{
    std::vector<std::string> names;
    auto it = nestedRuleSetPattern().globalMatch(toQString(content));
    while (it.hasNext())
        names.push_back(it.next().captured(2).toStdString());
    return names;
}

std::string renamedNestedRuleSets(std::string_view content, const RenameMap &renames)
{
    return renameMatches(content, nestedRuleSetPattern(), renames, true);
}

} // namespace references_detail

namespace RuleActionExt {

bool nestsRules(RuleAction action)
{
    return action == RuleAction::AND || action == RuleAction::OR || action == RuleAction::NOT
           || action == RuleAction::SUB_RULE;
}

} // namespace RuleActionExt

namespace RuleReferences {

std::vector<std::string> ruleSets(const Rule &rule)
{
    if (rule.ruleAction == RuleAction::RULE_SET)
        return rule.ruleProvider ? std::vector<std::string>{*rule.ruleProvider} : std::vector<std::string>{};
    // Absent content is searched as an empty text and gives no names.
    if (RuleActionExt::nestsRules(rule.ruleAction))
        return references_detail::nestedRuleSets(rule.content.value_or(std::string()));
    return {};
}

Rule renamedRuleSets(const Rule &rule, const RenameMap &renames)
{
    if (rule.ruleAction == RuleAction::RULE_SET) {
        if (!rule.ruleProvider)
            return rule;
        return rule.copyWith([&](Rule &r) { r.ruleProvider = renamed(*rule.ruleProvider, renames); });
    }
    if (RuleActionExt::nestsRules(rule.ruleAction) && rule.content)
        return rule.copyWith(
            [&](Rule &r) { r.content = references_detail::renamedNestedRuleSets(*rule.content, renames); });
    return rule;
}

} // namespace RuleReferences

namespace ProfileOverridesReferences {

using namespace references_detail;

OrderedSet<std::string> ruleSets(const ProfileOverrides &overrides)
{
    OrderedSet<std::string> names;
    auto addAll = [&](const std::vector<std::string> &found) {
        for (const std::string &name : found)
            names.add(name);
    };
    const auto &dnsKeys = overrides.dnsOverrideKeys;
    const Dns &dns = overrides.dns;
    // The mode counts only when its own key is selected too; otherwise the entries are read in the
    // prefix form, whatever dns.fakeIpFilterMode holds.
    const bool ruleMode =
        dnsKeys.contains(DnsOverrideKey::fakeIpFilterMode) && dns.fakeIpFilterMode == FakeIpFilterMode::rule;
    // Pairs each selection key with its map. The order of this table is also the order in which
    // the names are found.
    const std::pair<DnsOverrideKey, const OrderedMap<std::string, std::string> *> policies[] = {
        {DnsOverrideKey::nameserverPolicy, &dns.nameserverPolicy},
        {DnsOverrideKey::proxyServerNameserverPolicy, &dns.proxyServerNameserverPolicy},
    };
    for (const auto &[key, policy] : policies) {
        if (!dnsKeys.contains(key))
            continue;
        for (const auto &[pattern, servers] : *policy)
            addAll(ruleSetsIn(pattern, true));
    }
    if (dnsKeys.contains(DnsOverrideKey::fakeIpFilter)) {
        for (const std::string &entry : dns.fakeIpFilter) {
            // The id 0 keeps Rule::parse from drawing a new snowflake id for a rule that is
            // dropped once its names are read.
            if (ruleMode)
                addAll(RuleReferences::ruleSets(Rule::parse(entry, 0)));
            else
                addAll(ruleSetsIn(entry));
        }
    }
    const Sniffer &sniffer = overrides.sniffer;
    const std::pair<SnifferOverrideKey, const std::vector<std::string> *> matchers[] = {
        {SnifferOverrideKey::forceDomain, &sniffer.forceDomain},
        {SnifferOverrideKey::skipDomain, &sniffer.skipDomain},
        {SnifferOverrideKey::skipSrcAddress, &sniffer.skipSrcAddress},
        {SnifferOverrideKey::skipDstAddress, &sniffer.skipDstAddress},
    };
    for (const auto &[key, entries] : matchers) {
        if (!overrides.snifferOverrideKeys.contains(key))
            continue;
        for (const std::string &entry : *entries)
            addAll(ruleSetsIn(entry));
    }
    return names;
}

ProfileOverrides renamedRuleSets(const ProfileOverrides &overrides, const RenameMap &renames)
{
    auto renamedPolicy = [&](const OrderedMap<std::string, std::string> &policy) {
        OrderedMap<std::string, std::string> result;
        // The names sit in the keys, so the map has to be built anew; the servers are carried over
        // unchanged.
        for (const auto &[pattern, servers] : policy)
            result.set(renamedRuleSetsIn(pattern, renames, true), servers);
        return result;
    };
    auto renamedList = [&](const std::vector<std::string> &entries) {
        std::vector<std::string> result;
        result.reserve(entries.size());
        for (const std::string &entry : entries)
            result.push_back(renamedRuleSetsIn(entry, renames));
        return result;
    };
    return overrides.copyWith([&](ProfileOverrides &o) {
        o.dns.nameserverPolicy = renamedPolicy(overrides.dns.nameserverPolicy);
        o.dns.proxyServerNameserverPolicy = renamedPolicy(overrides.dns.proxyServerNameserverPolicy);
        o.dns.fakeIpFilter.clear();
        // Reads from `overrides`, since the copy's list was just cleared. Both forms are handled
        // whatever the mode: "rule-set:a" has a colon where the leading rule pattern needs a
        // comma, so that pattern leaves it alone.
        for (const std::string &entry : overrides.dns.fakeIpFilter)
            o.dns.fakeIpFilter.push_back(renamedRuleText(renamedRuleSetsIn(entry, renames), renames));
        o.sniffer.forceDomain = renamedList(overrides.sniffer.forceDomain);
        o.sniffer.skipDomain = renamedList(overrides.sniffer.skipDomain);
        o.sniffer.skipSrcAddress = renamedList(overrides.sniffer.skipSrcAddress);
        o.sniffer.skipDstAddress = renamedList(overrides.sniffer.skipDstAddress);
    });
}

ProfileOverrides renamedProxyProviders(const ProfileOverrides &overrides, const RenameMap &renames)
{
    return overrides.copyWith([&](ProfileOverrides &o) {
        OrderedMap<std::string, ProxyProviderOptions> providers;
        // Only the keys change; each provider's options go unchanged under the new name.
        for (const auto &[name, options] : overrides.proxyProviders)
            providers.set(renamed(name, renames), options);
        o.proxyProviders = std::move(providers);
    });
}

} // namespace ProfileOverridesReferences
