/*
 * Checks how names of rule sets are found and renamed in the places that hold them: prefix strings
 * such as rule-set:cn, comma-form rules, nested logic rules, single Rule records and a whole
 * ProfileOverrides. Finders and renamers mostly run on the same inputs, so a change to one form
 * has to keep both in step. For overrides the two differ on purpose: the finder looks only at
 * parts switched on by the override keys, while the renamer also rewrites parts that are switched
 * off. A rename may make two map keys equal, and the tests fix which value then survives.
 */
#include "models/references.h"

#include <gtest/gtest.h>

using namespace references_detail;

TEST(RuleSetReferences, PrefixFormRangesAndRenames)
{
    // The final true lets the name run to the end of the text, as the next checks on rule-set:a:b
    // show.
    EXPECT_EQ(ruleSetsIn("rule-set:cn,private", true), (std::vector<std::string>{"cn", "private"}));
    EXPECT_EQ(renamedRuleSetsIn("rule-set:cn,private", RenameMap{{"private", "lan"}}, true), "rule-set:cn,lan");
    // The prefix matches in either case and is written back as it was found.
    EXPECT_EQ(renamedRuleSetsIn("RULE-SET:cn", RenameMap{{"cn", "china"}}, true), "RULE-SET:china");
    EXPECT_EQ(ruleSetsIn("rule-set:a:b", true), (std::vector<std::string>{"a:b"}));
    // Without the flag a colon ends the names: rule-set:a:b refers to a, and the :b tail survives
    // the rename to rule-set:x:b.
    EXPECT_EQ(ruleSetsIn("rule-set:a:b"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(renamedRuleSetsIn("rule-set:a:b", RenameMap{{"a", "x"}}), "rule-set:x:b");
    // Blanks after a comma belong to the name in this form, so the second name is " b" and a
    // rename of "b" leaves the text as it is.
    EXPECT_EQ(ruleSetsIn("rule-set:a, b", true), (std::vector<std::string>{"a", " b"}));
    EXPECT_EQ(renamedRuleSetsIn("rule-set:a, b", RenameMap{{"b", "c"}}, true), "rule-set:a, b");
    EXPECT_TRUE(ruleSetsIn("geosite:cn").empty());
    // The prefix has to open the text; a leading blank makes it no reference, unlike in the comma
    // form, where blanks are skipped.
    EXPECT_TRUE(ruleSetsIn(" rule-set:cn").empty());
    // A swap swaps; a chain renames once.
    EXPECT_EQ(renamedRuleSetsIn("rule-set:a,b", RenameMap{{"a", "b"}, {"b", "a"}}), "rule-set:b,a");
    EXPECT_EQ(renamedRuleSetsIn("rule-set:a", RenameMap{{"a", "b"}, {"b", "c"}}), "rule-set:b");
}

TEST(RuleSetReferences, NestedAndLeadingRuleForms)
{
    // The comma form ignores case and the blanks around a name, and a set named twice is reported
    // twice.
    EXPECT_EQ(nestedRuleSets("((RULE-SET,cn),(DOMAIN,x),(rule-set , cn ))"), (std::vector<std::string>{"cn", "cn"}));
    // Only the name is replaced; the blanks around it and the case of the keyword stay.
    EXPECT_EQ(renamedNestedRuleSets("((rule-set , cn ),(RULE-SET,cn))", RenameMap{{"cn", "china"}}),
              "((rule-set , china ),(RULE-SET,china))");
    // A name with a parenthesis inside is not taken as a reference.
    EXPECT_TRUE(nestedRuleSets("((RULE-SET,c(n)))").empty());
    // Only the field after RULE-SET changes, so the target DIRECT is kept.
    EXPECT_EQ(renamedRuleText("RULE-SET,cn,DIRECT", RenameMap{{"cn", "china"}}), "RULE-SET,china,DIRECT");
    EXPECT_EQ(renamedRuleText(" rule-set , cn", RenameMap{{"cn", "china"}}), " rule-set , china");
}

TEST(RuleSetReferences, OverridesFindOnlySelectedPartsButRenameAll)
{
    ProfileOverrides overrides;
    overrides.dns.nameserverPolicy = {{"rule-set:a", "1.1.1.1"}, {"rule-set:b", "8.8.8.8"}};
    overrides.dns.fakeIpFilter = {"rule-set:f", "RULE-SET,g,DIRECT"};
    overrides.sniffer.skipDomain = {"rule-set:s"};
    // The fields are filled, but no override key is selected, so none of them counts as in use.
    EXPECT_TRUE(ProfileOverridesReferences::ruleSets(overrides).empty());

    overrides.dnsOverrideKeys = {DnsOverrideKey::nameserverPolicy, DnsOverrideKey::fakeIpFilter};
    overrides.snifferOverrideKeys = {SnifferOverrideKey::skipDomain};
    // The filter mode is still at its default here, so filter entries are read in the prefix form:
    // rule-set:f gives f, and the RULE-SET,g,DIRECT line gives nothing.
    EXPECT_EQ(ProfileOverridesReferences::ruleSets(overrides), (OrderedSet<std::string>{"a", "b", "f", "s"}));
    // In rule mode the same filter entries are read as rule lines, so g is found and f is not.
    // Both the key and the mode are set for this.
    overrides.dnsOverrideKeys.add(DnsOverrideKey::fakeIpFilterMode);
    overrides.dns.fakeIpFilterMode = FakeIpFilterMode::rule;
    EXPECT_EQ(ProfileOverridesReferences::ruleSets(overrides), (OrderedSet<std::string>{"a", "b", "g", "s"}));

    const ProfileOverrides renamed = ProfileOverridesReferences::renamedRuleSets(overrides, RenameMap{{"a", "b"}, {"g", "h"}, {"s", "t"}});
    EXPECT_EQ(renamed.dns.nameserverPolicy.size(), 1u);
    EXPECT_EQ(renamed.dns.nameserverPolicy.entries()[0], (std::pair<std::string, std::string>{"rule-set:b", "8.8.8.8"}));
    EXPECT_EQ(renamed.dns.fakeIpFilter, (std::vector<std::string>{"rule-set:f", "RULE-SET,h,DIRECT"}));
    EXPECT_EQ(renamed.sniffer.skipDomain, (std::vector<std::string>{"rule-set:t"}));

    ProxyProviderOptions filtered;
    filtered.filter = "x";
    overrides.proxyProviders = {{"one", ProxyProviderOptions{}}, {"two", filtered}};
    // A rename that matches no provider gives back an equal record.
    EXPECT_EQ(ProfileOverridesReferences::renamedProxyProviders(overrides, RenameMap{{"absent", "x"}}), overrides);
    // Provider one becomes two and meets the entry that already has that name. The later entry,
    // the one with filter x, is kept, so its options are not lost to the empty ones of the first.
    const ProfileOverrides collapsed = ProfileOverridesReferences::renamedProxyProviders(overrides, RenameMap{{"one", "two"}});
    ASSERT_EQ(collapsed.proxyProviders.size(), 1u);
    EXPECT_EQ(collapsed.proxyProviders.at("two").filter, std::optional<std::string>("x"));
}

TEST(RuleSetReferences, RulesFindAndRenameTheirRuleSets)
{
    const RenameMap renames{{"cn", "china"}};
    Rule ruleSet;
    ruleSet.ruleAction = RuleAction::RULE_SET;
    ruleSet.ruleProvider = "cn";
    ruleSet.ruleTarget = "DIRECT";
    EXPECT_EQ(RuleReferences::ruleSets(ruleSet), (std::vector<std::string>{"cn"}));
    EXPECT_EQ(RuleReferences::renamedRuleSets(ruleSet, renames),
              ruleSet.copyWith([](Rule &r) { r.ruleProvider = "china"; }));
    // RULE_SET without a provider has no name to report, and the rename must leave it empty
    // instead of filling it in.
    const Rule noProvider = ruleSet.copyWith([](Rule &r) { r.ruleProvider = std::nullopt; });
    EXPECT_TRUE(RuleReferences::ruleSets(noProvider).empty());
    EXPECT_EQ(RuleReferences::renamedRuleSets(noProvider, renames), noProvider);

    Rule logic;
    logic.ruleAction = RuleAction::AND;
    // For a logic rule the references sit in the content text, where blanks and case vary; the
    // rename below keeps both.
    logic.content = "((RULE-SET,cn),(NETWORK,udp),( rule-set , cn ))";
    EXPECT_EQ(RuleReferences::ruleSets(logic), (std::vector<std::string>{"cn", "cn"}));
    EXPECT_EQ(RuleReferences::renamedRuleSets(logic, renames).content,
              std::optional<std::string>("((RULE-SET,china),(NETWORK,udp),( rule-set , china ))"));

    // Only logic and sub rules nest rules.
    Rule domain;
    domain.ruleAction = RuleAction::DOMAIN;
    domain.content = "(RULE-SET,cn)";
    EXPECT_TRUE(RuleReferences::ruleSets(domain).empty());
    EXPECT_EQ(RuleReferences::renamedRuleSets(domain, renames), domain);
    // Walks through every action, so a newly added one is expected not to nest until it is listed
    // in this condition.
    for (RuleAction action : enumValues<RuleAction>()) {
        const bool nests = action == RuleAction::AND || action == RuleAction::OR || action == RuleAction::NOT
                           || action == RuleAction::SUB_RULE;
        EXPECT_EQ(RuleActionExt::nestsRules(action), nests) << enumText(action);
    }
}
