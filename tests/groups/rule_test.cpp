/*
 * Checks how rule lines are split into Rule values, written back, searched, validated and ordered.
 * Tables hold most of the cases, and one loop in each test runs them. The parsing table goes
 * through expectParsed, which compares whole Rule values, so a field that a row leaves out is
 * checked for being unset. The payload table builds its Rule values directly and does not depend
 * on parsing. The tests share no state and can run in any order.
 */
#include "models/rule.h"

#include "common/text/indexing.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace {

using Text = std::optional<std::string>;

// The wanted fields of one parsed line, without the id. Rows fill it by position, so the member
// order matters: {} skips an optional, and noResolve comes before src although a written line has
// src first.
struct Parsed {
    RuleAction action;
    Text content;
    Text target;
    Text provider;
    Text subRule;
    bool noResolve = false;
    bool src = false;
};

void expectParsed(const std::string &line, const Parsed &expected)
{
    // The id is fixed on both sides because parse makes up a new one when none is given, and two
    // such rules would not compare equal.
    const Rule rule = Rule::parse(line, 9);
    const Rule wanted{.id = 9,
                      .ruleAction = expected.action,
                      .content = expected.content,
                      .ruleTarget = expected.target,
                      .ruleProvider = expected.provider,
                      .subRule = expected.subRule,
                      .noResolve = expected.noResolve,
                      .src = expected.src};
    EXPECT_EQ(rule, wanted) << "line: \"" << line << "\"\n got: " << rule.toString();
}

} // namespace

TEST(RuleParse, EveryTypeIsReadFromItsCoreTextAndWrittenBack)
{
    // A type added to the enumeration fails here first. The form's list further down depends on
    // the same total: 37 less its three exclusions is 34.
    ASSERT_EQ(enumValues<RuleAction>().size(), 37u);
    for (const auto action : enumValues<RuleAction>()) {
        const std::string type = ruleActionCoreText(action);
        std::string line;
        // The flags stand in the order rawValue writes them, src before no-resolve, because the
        // line must come back character for character.
        if (action == RuleAction::MATCH)
            line = type + ",Proxy";
        else if (RuleActionExt::hasParams(action))
            line = type + ",payload,Proxy,src,no-resolve";
        else
            line = type + ",payload,Proxy";
        const Rule rule = Rule::parse(line);
        EXPECT_EQ(rule.ruleAction, action) << line;
        // For RULE-SET the word "payload" lands in ruleProvider, and for SUB-RULE "Proxy" lands in
        // subRule, so the writer has to pick the same fields as the parser for the text to match.
        EXPECT_EQ(RuleExt::rawValue(rule), line) << line;
        // The type is found whatever its letter case.
        std::string lower = line;
        // Only the type is lowered, as in "domain,payload,Proxy". The flags keep their case, since
        // they are matched exactly: NO-RESOLVE in the table below is not taken as a flag.
        std::transform(lower.begin(), lower.begin() + type.size(), lower.begin(), ::tolower);
        EXPECT_EQ(Rule::parse(lower).ruleAction, action) << lower;
    }
}

TEST(RuleParse, LinesOfEveryShape)
{
    // An unknown type falls back to DOMAIN and keeps its fields, while a blank type drops the
    // whole line for DOMAIN with DIRECT. Payloads of logical and regex types may hold commas, so
    // there the last field is the target: "(?i)a,b,Proxy" gives "(?i)a,b" and "Proxy". With a
    // single field after the type, OR takes it as target but DOMAIN takes it as payload. An empty
    // field leaves its optional unset.
    const std::pair<std::string, Parsed> cases[] = {
        {"MATCH,PROXY", {RuleAction::MATCH, {}, "PROXY"}},
        {"MATCH", {RuleAction::MATCH}},
        {"MATCH,PROXY,src", {RuleAction::MATCH, {}, "PROXY"}},
        {"domain-suffix,example,DIRECT", {RuleAction::DOMAIN_SUFFIX, "example", "DIRECT"}},
        {"NO-SUCH-TYPE,example.com,Proxy", {RuleAction::DOMAIN, "example.com", "Proxy"}},
        {"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve", {RuleAction::IP_CIDR, "10.0.0.0/8", "DIRECT", {}, {}, true}},
        {"IP-CIDR,10.0.0.0/8,DIRECT,NO-RESOLVE", {RuleAction::IP_CIDR, "10.0.0.0/8", "DIRECT"}},
        {"GEOIP , CN , DIRECT , src , no-resolve", {RuleAction::GEOIP, "CN", "DIRECT", {}, {}, true, true}},
        {"IP-CIDR,1.2.3.4/32,DIRECT,src,extra", {RuleAction::IP_CIDR, "1.2.3.4/32", "DIRECT", {}, {}, false, true}},
        {"RULE-SET,ads,REJECT", {RuleAction::RULE_SET, {}, "REJECT", "ads"}},
        {"RULE-SET,,REJECT", {RuleAction::RULE_SET, {}, "REJECT"}},
        {"SUB-RULE,(NETWORK,tcp),tcp-rules", {RuleAction::SUB_RULE, "(NETWORK,tcp)", {}, {}, "tcp-rules"}},
        {"AND,((DOMAIN,a.com),(NETWORK,UDP), (DST-PORT,443)),Proxy",
         {RuleAction::AND, "((DOMAIN,a.com),(NETWORK,UDP),(DST-PORT,443))", "Proxy"}},
        {"OR,Proxy", {RuleAction::OR, {}, "Proxy"}},
        {"NOT,((DOMAIN,a.com)),", {RuleAction::NOT, "((DOMAIN,a.com))"}},
        {"DOMAIN-REGEX,^a{1,3}\\.com$,DIRECT", {RuleAction::DOMAIN_REGEX, "^a{1,3}\\.com$", "DIRECT"}},
        {"PROCESS-NAME-REGEX,(?i)a,b,Proxy", {RuleAction::PROCESS_NAME_REGEX, "(?i)a,b", "Proxy"}},
        {"DOMAIN,,", {RuleAction::DOMAIN}},
        {"DOMAIN,example.com", {RuleAction::DOMAIN, "example.com"}},
        {"", {RuleAction::DOMAIN, {}, "DIRECT"}},
        {"   ", {RuleAction::DOMAIN, {}, "DIRECT"}},
        {" ,example.com,Proxy", {RuleAction::DOMAIN, {}, "DIRECT"}},
        // White space as Unicode has it: no-break and ideographic spaces too.
        {"DOMAIN,\u00a0example.com\u3000,\u2003Proxy\u00a0", {RuleAction::DOMAIN, "example.com", "Proxy"}},
        {"\u3000,example.com,Proxy", {RuleAction::DOMAIN, {}, "DIRECT"}},
    };
    for (const auto &[line, expected] : cases)
        expectParsed(line, expected);

    EXPECT_NE(Rule::parse("DOMAIN,a,b").id, 0);
    EXPECT_NE(Rule::parse("DOMAIN,a,b").id, Rule::parse("DOMAIN,a,b").id);
}

TEST(RuleParse, ConfigurationLineWritesFlagsOnlyWhereTheCoreReadsThem)
{
    Rule rule{.ruleAction = RuleAction::DOMAIN, .content = "a.com", .ruleTarget = "DIRECT", .noResolve = true, .src = true};
    EXPECT_EQ(RuleExt::rawValue(rule), "DOMAIN,a.com,DIRECT");
    // Only the type changes, and the flags set above now appear: the writer decides by type and
    // leaves the stored flags alone.
    rule.ruleAction = RuleAction::IP_ASN;
    EXPECT_EQ(RuleExt::rawValue(rule), "IP-ASN,a.com,DIRECT,src,no-resolve");
    EXPECT_EQ(RuleExt::rawValue(Rule{.ruleAction = RuleAction::MATCH, .content = "ignored", .ruleTarget = "Proxy"}),
              "MATCH,Proxy");
    // The sub-rule takes the place of the target, so "x" is not written.
    EXPECT_EQ(RuleExt::rawValue(Rule{.ruleAction = RuleAction::SUB_RULE, .content = "(DOMAIN,a)", .ruleTarget = "x",
                                     .subRule = "sub"}),
              "SUB-RULE,(DOMAIN,a),sub");
    EXPECT_EQ(RuleExt::rawValue(Rule{.ruleAction = RuleAction::DOMAIN, .content = "", .ruleTarget = "DIRECT"}),
              "DOMAIN,DIRECT");

    const Rule suffix = Rule::parse("DOMAIN-SUFFIX,example.com,Proxy");
    // The first text spells the type with an underscore and the second with a hyphen, so either
    // spelling can be searched for.
    EXPECT_EQ(RuleExt::searchFields(suffix), (std::array<std::string, 2>{"DOMAIN_SUFFIX", "DOMAIN-SUFFIX,example.com,Proxy"}));
}

TEST(RulePayload, ChecksOverATable)
{
    using enum RulePayloadError;
    // Builds "1/2/3" and so on up to 28, the longest list accepted. Adding "/29" makes 29 parts,
    // and so does a bare "/", because the empty part counts.
    const std::string twentyEight = [] {
        std::string text = "1";
        for (int i = 2; i <= 28; ++i)
            text.append("/").append(std::to_string(i));
        return text;
    }();
    // No value means the payload is accepted. Number lists are checked for form, not sense:
    // "9000-8000" and "99999" pass, while twenty nines, too large for 64 bits, do not. Empty parts
    // are skipped, but at least one number must remain, so "/" fails. DSCP looks at the form
    // before the limit, which is why "64-x" gives numberRange and "10-64" gives dscpRange. A blank
    // payload is no error.
    const std::tuple<RuleAction, std::string, std::optional<RulePayloadError>> cases[] = {
        {RuleAction::DST_PORT, "80", std::nullopt},
        {RuleAction::DST_PORT, "80/443", std::nullopt},
        {RuleAction::DST_PORT, "80,443", std::nullopt},
        {RuleAction::DST_PORT, "8000-9000", std::nullopt},
        {RuleAction::DST_PORT, "[8000-9000]", std::nullopt},
        {RuleAction::DST_PORT, " 80 / / [ 81 - 82 ] ", std::nullopt},
        {RuleAction::DST_PORT, "9000-8000", std::nullopt},
        {RuleAction::DST_PORT, "+80", std::nullopt},
        {RuleAction::DST_PORT, "99999", std::nullopt},
        {RuleAction::DST_PORT, twentyEight, std::nullopt},
        {RuleAction::DST_PORT, twentyEight + "/29", numberRange},
        {RuleAction::DST_PORT, twentyEight + "/", numberRange},
        {RuleAction::DST_PORT, "8000-9000-9100", numberRange},
        {RuleAction::DST_PORT, "-80", numberRange},
        {RuleAction::DST_PORT, "80-", numberRange},
        {RuleAction::DST_PORT, "http", numberRange},
        {RuleAction::DST_PORT, "8o", numberRange},
        {RuleAction::DST_PORT, "*", numberRange},
        {RuleAction::DST_PORT, "/", numberRange},
        {RuleAction::DST_PORT, "[]", numberRange},
        {RuleAction::DST_PORT, "99999999999999999999", numberRange},
        {RuleAction::SRC_PORT, "x", numberRange},
        {RuleAction::IN_PORT, "7890", std::nullopt},
        {RuleAction::UID, "1000-2000", std::nullopt},
        {RuleAction::UID, "root", numberRange},
        {RuleAction::DSCP, "63", std::nullopt},
        {RuleAction::DSCP, "0/10-63", std::nullopt},
        {RuleAction::DSCP, "64", dscpRange},
        {RuleAction::DSCP, "10-64", dscpRange},
        {RuleAction::DSCP, "ef", numberRange},
        {RuleAction::DSCP, "64-x", numberRange},
        {RuleAction::NETWORK, "TCP", std::nullopt},
        {RuleAction::NETWORK, " udp ", std::nullopt},
        {RuleAction::NETWORK, "icmp", network},
        {RuleAction::NETWORK, "tcp/udp", network},
        {RuleAction::DOMAIN, "not a port", std::nullopt},
        {RuleAction::IP_CIDR, "300.1.1.1/99", std::nullopt},
        {RuleAction::DST_PORT, "", std::nullopt},
        {RuleAction::DST_PORT, "   ", std::nullopt},
        {RuleAction::NETWORK, "", std::nullopt},
    };
    for (const auto &[action, payload, expected] : cases) {
        // Built by hand so that the spaces in the payload reach the check; parse would trim the
        // outer ones.
        const Rule rule{.ruleAction = action, .content = payload};
        EXPECT_EQ(RuleExt::payloadError(rule), expected) << ruleActionCoreText(action) << " " << payload;
    }
    // The payload of RULE-SET is the provider; MATCH has none.
    EXPECT_EQ(RuleExt::payloadError(Rule{.ruleAction = RuleAction::DST_PORT}), std::nullopt);
    EXPECT_EQ(RuleExt::payloadError(Rule{.ruleAction = RuleAction::MATCH, .content = "x"}), std::nullopt);

    // The language is loaded by name, so the texts do not hang on the locale of the machine.
    const AppLocalizations english = AppLocalizations::load(LocaleValue(QStringLiteral("en")));
    EXPECT_EQ(RulePayloadErrorExt::getMessage(network, english), QStringLiteral("Only tcp or udp is supported"));
    EXPECT_EQ(RulePayloadErrorExt::getMessage(numberRange, english),
              QStringLiteral("Enter numbers or ranges such as 80 or 8000-9000, separated by /"));
    EXPECT_EQ(RulePayloadErrorExt::getMessage(dscpRange, english), QStringLiteral("A DSCP mark cannot exceed 63"));
}

TEST(RuleForm, OfferedTypesTargetsAndNewRulesOnTop)
{
    const auto &actions = RuleActionExt::addedRuleActions();
    ASSERT_EQ(actions.size(), 34u);
    EXPECT_EQ(actions.front(), RuleAction::DOMAIN);
    for (const auto excluded : {RuleAction::MATCH, RuleAction::RULE_SET, RuleAction::SUB_RULE})
        EXPECT_EQ(std::count(actions.begin(), actions.end(), excluded), 0);
    EXPECT_EQ(std::vector<std::string>(RuleTargetExt::ruleTargetNames().begin(), RuleTargetExt::ruleTargetNames().end()),
              (std::vector<std::string>{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE", "GLOBAL"}));

    const Rule fresh = Rule::parse("DOMAIN,a,DIRECT", 1);
    const Rule first = RuleExt::autoOrder(fresh, std::nullopt);
    EXPECT_EQ(first.order, "a0");
    // Only the position is checked, not the key itself: keys sort as plain strings, and a rule put
    // on top needs one below the present first key.
    const Rule before = RuleExt::autoOrder(fresh.copyWith([](Rule &r) { r.order = ""; }), std::string("a0"));
    ASSERT_TRUE(before.order);
    EXPECT_LT(*before.order, "a0");
    // A rule that already has a key comes back unchanged, even when that key equals the one it is
    // to precede.
    EXPECT_EQ(RuleExt::autoOrder(first, std::string("a0")), first);
}
