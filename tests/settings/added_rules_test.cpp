// The added rules page on a real SQLite database: the form's rules at the
// top or in place, drags, deletes under a search, presets in one step, and a
// failed write rolled back with the failure notice. Also the rule form's
// checks and the presets' rules.
#include "views/rules/added_rules_model.h"
#include "views/rules/rule_form_model.h"
#include "views/rules/rule_presets.h"

#include "database/rules_dao.h"
#include "database_fixture.h"
#include "shell_recorder.h"
#include "support/log_capture.h"
#include "support/support.h"

#include <QFuture>

#include <gmock/gmock.h>

#include <future>

using namespace std::chrono_literals;
using namespace state_testing;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::spinUntil;
using ::testing::ElementsAre;

namespace {

// Drives the added rules page over a real database and compares what the page shows with what is
// stored. pageWith() writes the seed rows first and builds the page after them. An edit shows on
// the page at once while its write is still queued, so the tests call settled() before they read
// stored(). The search, selection and drag checks work on that same list. The tests without the
// fixture cover the rule form's checks, the rules behind the presets and the look of a rule's
// target.
class AddedRulesTest : public DatabaseFixture {
protected:
    // Reads the rows straight from the database, past the notifier and the page, so it shows only
    // what was really written.
    std::vector<Rule> stored() { return runTask(database->rulesDao().queryGlobalRules().get()); }
    std::shared_ptr<GlobalRules> rules() { return container->notifier(globalRulesProvider); }
    // Zero pending writes means that they have ended, not that they succeeded: the refused preset
    // settles too. It returns false at the time limit, so callers assert on it.
    bool settled() { return spinUntil([&] { return rules()->writes().pending() == 0; }); }
    bool loaded() { return spinUntil([&] { return container->read(globalRulesProvider).hasData(); }); }
    // Rows written by the test with their keys, then the page.
    std::unique_ptr<AddedRulesModel> pageWith(const std::vector<Rule> &seed)
    {
        for (const Rule &rule : seed)
            runTask(database->rulesDao().putRule(rule));
        // Built after the seed rows, so the page's first load already finds them. The waits below
        // cover the time until the notifier has data and the page has taken it over.
        auto page = std::make_unique<AddedRulesModel>(*container);
        EXPECT_TRUE(loaded());
        EXPECT_TRUE(spinUntil([&] { return page->rules().size() == seed.size(); }));
        return page;
    }
    // Goes through visibleRules(), so a search in force narrows the result; a rule without content
    // appears as an empty text.
    std::vector<std::string> shownContents(const AddedRulesModel &page)
    {
        std::vector<std::string> out;
        for (const auto &rule : page.visibleRules())
            out.push_back(rule->content.value_or(""));
        return out;
    }
    // Keeps the database busy with a job that waits until the returned function is called. Call
    // that function once only: a second set_value() throws.
    std::function<void()> holdDatabase()
    {
        // Shared, because std::function needs a callable that can be copied and a promise cannot
        // be. The job itself holds only the future.
        auto gate = std::make_shared<std::promise<void>>();
        std::shared_future<void> opened = gate->get_future().share();
        auto held = std::make_shared<QFuture<void>>(database->run([opened](SqliteConnection &) { opened.wait(); }));
        return [gate, held] { gate->set_value(); };
    }

    ShellRecorder shell;
};

TEST_F(AddedRulesTest, ANewRuleGoesToTheTopAnEditStaysInPlaceAndADragWritesOneKey)
{
    auto page = pageWith({ruleOf(1, "a.example", "a1"), ruleOf(2, "b.example", "a2"), ruleOf(3, "c.example", "a3")});

    // An empty identifier asks for a form for a new rule; an identifier written as text, as below,
    // opens that rule for editing.
    RuleFormModel *form = page->makeForm(QString());
    form->setAction(QStringLiteral("DOMAIN-SUFFIX"));
    form->setContent(QStringLiteral("new.example"));
    EXPECT_TRUE(page->submitForm(form));
    ASSERT_TRUE(settled());
    EXPECT_THAT(shownContents(*page), ElementsAre("new.example", "a.example", "b.example", "c.example"));
    EXPECT_EQ(contentsOf(stored()), shownContents(*page));
    // Being at the top is purely a matter of the key: the new one sorts before "a1", and no other
    // row has to change.
    EXPECT_LT(*stored().front().order, std::string("a1"));

    RuleFormModel *edit = page->makeForm(QStringLiteral("2"));
    EXPECT_EQ(edit->content(), QStringLiteral("b.example"));
    edit->setContent(QStringLiteral("b2.example"));
    EXPECT_TRUE(page->submitForm(edit));
    ASSERT_TRUE(settled());
    EXPECT_THAT(shownContents(*page), ElementsAre("new.example", "a.example", "b2.example", "c.example"));
    // Row 2 is now b2.example, since the new rule moved the others down by one.
    EXPECT_EQ(stored()[2].order, std::optional<std::string>("a2")) << "an edit keeps its key";

    // Dragging "a" below "b2": only its key changes, between theirs.
    const std::vector<Rule> before = stored();
    // The second index is the place after the move: from new, a, b2, c the rule at 1 goes to 2,
    // which gives new, b2, a, c.
    page->reorder(1, 2);
    ASSERT_TRUE(settled());
    EXPECT_THAT(shownContents(*page), ElementsAre("new.example", "b2.example", "a.example", "c.example"));
    const std::vector<Rule> after = stored();
    EXPECT_EQ(contentsOf(after), shownContents(*page));
    // Rows are matched by identifier and not by position, because the drag changed the order in
    // which they are read.
    int changedKeys = 0;
    for (const Rule &rule : after)
        for (const Rule &old : before)
            if (old.id == rule.id && old.order != rule.order)
                ++changedKeys;
    EXPECT_EQ(changedKeys, 1);
    // The dragged rule had "a1" and now stands between "a2" and "a3", so its new key must sort
    // strictly between the two.
    EXPECT_GT(*after[2].order, std::string("a2"));
    EXPECT_LT(*after[2].order, std::string("a3"));

    // No drags under a search.
    page->search(QStringLiteral("c.example"));
    EXPECT_FALSE(page->canReorder());
    page->search(QStringLiteral("   "));
    EXPECT_TRUE(page->canReorder()) << "blanks only are no query";
    EXPECT_TRUE(shell.notices.empty());
}

TEST_F(AddedRulesTest, SearchSelectAllAndDeleteTakeOnlyTheVisibleRules)
{
    // The only rule here with another action, so a search for the action's name can find just this
    // one.
    Rule suffix = ruleOf(4, "d.example", "a4");
    suffix.ruleAction = RuleAction::DOMAIN_SUFFIX;
    auto page = pageWith({ruleOf(1, "a.example", "a1"), ruleOf(2, "b.test", "a2"), ruleOf(3, "c.example", "a3"), suffix});

    // The action's name and its configuration form both find it.
    page->search(QStringLiteral("domain_suffix"));
    EXPECT_THAT(shownContents(*page), ElementsAre("d.example"));
    page->search(QStringLiteral("domain-suffix"));
    EXPECT_THAT(shownContents(*page), ElementsAre("d.example"));

    page->search(QString());
    page->toggle(QStringLiteral("2")); // b.test, hidden below
    // Each word must match somewhere, in any case: "EXAMPLE" finds the content and "direct" the
    // target. b.test fails on the first word and is hidden, although it is selected.
    page->search(QStringLiteral("EXAMPLE direct"));
    EXPECT_THAT(shownContents(*page), ElementsAre("a.example", "c.example", "d.example"));
    page->toggle(QStringLiteral("1"));
    page->toggle(QStringLiteral("3"));
    EXPECT_TRUE(page->selecting());
    // Selected are 1, 2 and 3, visible are 1, 3 and 4, so only 1 and 3 go.
    page->deleteSelected();
    ASSERT_TRUE(settled());
    EXPECT_THAT(contentsOf(stored()), ElementsAre("b.test", "d.example")) << "the hidden selected rule stays";
    EXPECT_TRUE(page->isSelected(2)) << "and stays selected";
    EXPECT_FALSE(page->isSelected(1));

    // Select all: the visible ones only; again: nothing.
    page->selectAll();
    EXPECT_TRUE(page->isSelected(4));
    EXPECT_FALSE(page->isSelected(2));
    page->selectAll();
    EXPECT_FALSE(page->selecting());
    page->toggle(QStringLiteral("4"));
    // False means that back was used up inside the page; true, two lines below, means that the
    // page may close.
    EXPECT_FALSE(page->back()) << "back clears the selection first";
    EXPECT_FALSE(page->selecting());
    EXPECT_TRUE(page->back());
}

TEST_F(AddedRulesTest, PresetsLandAtTheTopInOneTransactionAndAFailedWriteRollsBack)
{
    auto page = pageWith({ruleOf(1, "a.example", "a1")});
    RulePresetSheetModel *sheet = page->makePresetSheet();
    EXPECT_FALSE(sheet->canConfirm());
    // Chosen in the opposite order to the one expected below: the rules follow the order of the
    // presets, not that of the taps.
    sheet->toggle(4); // LAN direct
    sheet->toggle(0); // Block QUIC
    sheet->confirm();
    ASSERT_TRUE(settled());
    std::vector<Rule> rows = stored();
    // One seed rule, one for QUIC and two for LAN, with the presets' rules above the seed.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(RuleExt::rawValue(rows[0]), "AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP");
    EXPECT_EQ(RuleExt::rawValue(rows[1]), "GEOSITE,private,DIRECT");
    EXPECT_EQ(RuleExt::rawValue(rows[2]), "GEOIP,LAN,DIRECT,no-resolve");
    EXPECT_EQ(rows[3].content, std::optional<std::string>("a.example"));

    // A refused write: all of a preset's rules or none.
    LogCapture log;
    // The trigger refuses only rows whose target is exactly REJECT, so a REJECT-DROP row could be
    // inserted if each rule were written by itself.
    sql("CREATE TRIGGER refuse_stun BEFORE INSERT ON rules WHEN NEW.rule_target = 'REJECT' "
        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    // Holds the write back, so that the page can be seen with the new rules before the database
    // refuses them.
    auto release = holdDatabase();
    RulePresetSheetModel *second = page->makePresetSheet();
    second->toggle(3); // Block proxy loopback: five rules, all REJECT
    second->toggle(1); // Block STUN: REJECT-DROP, would pass alone
    second->confirm();
    // The four rules from before, five for loopback and one for STUN.
    EXPECT_EQ(page->rules().size(), 10u) << "shown at once";
    release();
    ASSERT_TRUE(settled());
    // The page returns to the stored rules by itself, so the test waits for that separately from
    // the end of the write.
    ASSERT_TRUE(spinUntil([&] { return page->rules().size() == 4u; }));
    EXPECT_EQ(stored().size(), 4u) << "one transaction: nothing of it was kept";
    // One line and one notice for the whole step, not one for each of its six rules.
    EXPECT_EQ(log.linesContaining("Optimistic database write failed: ").size(), 1u);
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0].text, "Failed to save the change; it has been rolled back");
}

TEST(RuleForm, IssuesInOrderAndTheSubmittedRule)
{
    // Called for its effect: it makes English the current language, so the messages can be
    // compared as fixed texts.
    AppLocalizations::load(LocaleValue(QStringLiteral("en")));
    ManualClock clock;
    state::ProviderContainer container({}, clock);
    struct Case {
        const char *action;
        const char *content;
        const char *error; // "" when it passes
    };
    const char *range = "Enter numbers or ranges such as 80 or 8000-9000, separated by /";
    // The rows stand at the edges. A comma divides ports as a slash does, a range has two numbers
    // at most, and a list of 29 parts is refused. For DSCP 63 passes and 64 does not. Blanks pass
    // as DOMAIN content, while an empty text does not.
    const Case cases[] = {
        {"DOMAIN", "", "Content cannot be empty"},
        {"DOMAIN", "   ", ""},
        {"DST-PORT", "80/443", ""},
        {"DST-PORT", "8000-9000", ""},
        {"DST-PORT", "80,443", ""},
        {"DST-PORT", "*", range},
        {"DST-PORT", "80-90-100", range},
        {"DST-PORT", "-1", range},
        {"DST-PORT", "abc", range},
        {"DST-PORT", "/", range},
        {"DST-PORT", "1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19/20/21/22/23/24/25/26/27/28/29", range},
        {"DSCP", "63", ""},
        {"DSCP", "64", "A DSCP mark cannot exceed 63"},
        {"DSCP", "a", range},
        {"NETWORK", "TCP", ""},
        {"NETWORK", "icmp", "Only tcp or udp is supported"},
    };
    // A new form for each row, since a failed confirmation leaves its message showing.
    for (const Case &c : cases) {
        RuleFormModel form(container, std::nullopt);
        form.setAction(QString::fromLatin1(c.action));
        form.setContent(QString::fromLatin1(c.content));
        // issue() reports a problem at any time, while error() stays empty until submit() has
        // failed once.
        const auto issue = form.issue();
        EXPECT_EQ(issue ? issue->second : QString(), QString::fromLatin1(c.error)) << c.action << " " << c.content;
        EXPECT_EQ(form.error(), QString()) << "shown only after a confirmation";
        const bool saved = form.submit().has_value();
        EXPECT_EQ(saved, QString::fromLatin1(c.error).isEmpty());
        EXPECT_EQ(form.error(), QString::fromLatin1(c.error)) << "shown after a failed confirmation";
    }

    // The target list, "MATCH" shown as MATCH-TARGET, flags kept across actions.
    Rule group = state_testing::ruleOf(7, "x.example", "k7");
    group.ruleAction = RuleAction::IP_CIDR;
    // Not one of the built-in targets, yet the form lists it, and first, so that editing a rule
    // does not lose its target.
    group.ruleTarget = "Proxies";
    RuleFormModel edit(container, group);
    EXPECT_EQ(edit.targets().first(), QStringLiteral("Proxies"));
    EXPECT_EQ(edit.targets().last(), QStringLiteral("MATCH"));
    EXPECT_EQ(edit.targetLabel(QStringLiteral("MATCH")), QStringLiteral("MATCH-TARGET"));
    EXPECT_TRUE(edit.showsParams());
    // Set while the action still shows the parameter. DOMAIN hides it, but the submitted rule
    // keeps the value.
    edit.setNoResolve(true);
    edit.setAction(QStringLiteral("DOMAIN"));
    EXPECT_FALSE(edit.showsParams());
    const auto rule = edit.submit();
    ASSERT_TRUE(rule);
    // Identifier and key pass through the form unchanged, so the result replaces the old rule in
    // its place.
    EXPECT_EQ(rule->id, 7);
    EXPECT_EQ(rule->order, std::optional<std::string>("k7"));
    EXPECT_TRUE(rule->noResolve);
    EXPECT_EQ(rule->ruleTarget, std::optional<std::string>("Proxies"));
    RuleFormModel fresh(container, std::nullopt);
    EXPECT_EQ(fresh.action(), QStringLiteral("DOMAIN"));
    EXPECT_EQ(fresh.target(), QStringLiteral("DIRECT"));
    EXPECT_FALSE(fresh.actions().contains(QStringLiteral("MATCH")));
    EXPECT_FALSE(fresh.actions().contains(QStringLiteral("SUB-RULE")));
}

TEST(RulePresets, LinesParseIntoTheirRules)
{
    const auto loopback = RulePresetExt::rulesOf({RulePreset::blockLoopback});
    ASSERT_EQ(loopback.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(loopback[std::size_t(i)].noResolve);
        EXPECT_EQ(loopback[std::size_t(i)].ruleTarget, std::optional<std::string>("REJECT"));
    }
    EXPECT_EQ(loopback[4].ruleAction, RuleAction::AND);
    // The commas inside the parentheses do not split the line: the whole condition is one content.
    EXPECT_EQ(loopback[4].content, std::optional<std::string>("((IN-TYPE,TUN),(DST-PORT,853))"));

    const auto torrent = RulePresetExt::rulesOf({RulePreset::bittorrentDirect});
    ASSERT_EQ(torrent.size(), 3u);
    EXPECT_EQ(torrent[2].ruleAction, RuleAction::PROCESS_NAME_REGEX);
    EXPECT_EQ(torrent[2].content,
              std::optional<std::string>("(?i)^(qbittorrent|transmission.*|deluge.*|aria2c|motrix|utorrent|bitcomet)(\\.exe)?$"));
    EXPECT_EQ(torrent[2].ruleTarget, std::optional<std::string>("DIRECT"));

    // Twice: new identifiers each time.
    const auto again = RulePresetExt::rulesOf({RulePreset::bittorrentDirect});
    // The same preset can be added again without its rules clashing with those already there.
    EXPECT_NE(again[0].id, torrent[0].id);
    EXPECT_EQ(RulePresetExt::all().size(), 7u);
}

TEST(RuleTargetLook, ColoursAndValidity)
{
    const AppLocalizations l10n = AppLocalizations::load(LocaleValue(QStringLiteral("en")));
    struct Case {
        const char *target;
        const char *text;
        const char *role;
        bool invalid;
    };
    // The built-in names are compared without regard to case: "match" is recognised and gets its
    // label, while "compatible" stays as written. "Proxies" is invalid here because no such group
    // is known, and so is an empty target.
    const Case cases[] = {
        {"DIRECT", "DIRECT", "success", false},   {"compatible", "compatible", "success", false},
        {"REJECT-DROP", "REJECT-DROP", "warning", false}, {"match", "MATCH-TARGET", "tertiary", false},
        {"GLOBAL", "GLOBAL", "tertiary", false},  {"Proxies", "Proxies", "error", true},
        {"", "", "error", true},
    };
    for (const Case &c : cases) {
        Rule rule = state_testing::ruleOf(1, "x");
        rule.ruleTarget = c.target;
        const auto look = AddedRulesModel::targetLook(rule, l10n);
        EXPECT_EQ(look.text, QString::fromLatin1(c.text)) << c.target;
        EXPECT_EQ(look.colorRole, QString::fromLatin1(c.role)) << c.target;
        EXPECT_EQ(look.invalid, c.invalid) << c.target;
    }
    Rule sub = state_testing::ruleOf(1, "x");
    sub.ruleAction = RuleAction::SUB_RULE;
    sub.subRule = "inner";
    // DIRECT is valid by itself, but for a sub-rule the look is taken from the sub-rule's name, so
    // the target does not help.
    sub.ruleTarget = "DIRECT";
    const auto look = AddedRulesModel::targetLook(sub, l10n);
    EXPECT_TRUE(look.invalid);
    EXPECT_EQ(look.text, QStringLiteral("inner"));
}

} // namespace
