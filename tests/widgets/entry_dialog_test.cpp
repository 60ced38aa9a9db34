// The list editor's entry dialog without its window: the single-value rule,
// the batch parse against the current entries with its wording and three
// issue lines at most, Confirm, and the batch text seeded once.
#include "l10n/app_localizations.h"
#include "widgets/input/entry_dialog.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

AppLocalizations englishTexts() { return AppLocalizations::load(LocaleValue(QStringLiteral("en"))); }

// Accepts host names of letters and dots only.
std::optional<QString> lettersOnly(const std::optional<QString> &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z.]+$"));
    if (pattern.match(text.value_or(QString())).hasMatch())
        return std::nullopt;
    return QStringLiteral("Not a name");
}

TEST(EntryDialog, TheSingleValueRule)
{
    const AppLocalizations l10n = englishTexts();
    struct Case {
        const char *text;
        std::optional<QString> editing;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"c.org", std::nullopt, std::nullopt},
        {"  \"c.org\" ", std::nullopt, std::nullopt},
        {"", std::nullopt, "Value cannot be empty"},
        {"c.org, d.org", std::nullopt, "Value must be a single item"},
        {"c.org\nd.org", std::nullopt, "Value must be a single item"},
        {"c.org, c.org", std::nullopt, std::nullopt}, // a repeated item counts once
        {"a.org", std::nullopt, "Value already exists"},
        {"a.org", QString("a.org"), std::nullopt}, // the edited entry unchanged
        {"b.org", QString("a.org"), "Value already exists"},
        {"c0.org", std::nullopt, "Not a name"},
        {"abcdefghijk", std::nullopt, "Value must be at most 10 characters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ListEntryRules rules{{"a.org", "b.org"}, c.editing, 10, lettersOnly, "Domains"};
        EXPECT_EQ(rules.checkSingle(l10n, QString::fromUtf8(c.text)), c.error);
    }
}

TEST(EntryDialog, SingleModeReturnsTheCleanValueAndAnUnchangedEditIsAccepted)
{
    const AppLocalizations l10n = englishTexts();
    ListEntryRules adding{{"a.org"}, std::nullopt, 64, lettersOnly, "Domains"};
    EntryDialogState<QString> add(adding.dialog(l10n), l10n);
    EXPECT_EQ(add.title(), "Add");
    EXPECT_TRUE(add.hasBatchToggle());
    EXPECT_TRUE(add.canSubmit()); // single mode: checked on submit
    EXPECT_EQ(add.submit(), std::nullopt);
    EXPECT_EQ(add.fieldError(), "Value cannot be empty");
    add.setValueText(QStringLiteral("  'c.org' "));
    EXPECT_EQ(add.submit(), (QList<QString>{"c.org"}));

    ListEntryRules editing{{"a.org", "b.org"}, QString("a.org"), 64, lettersOnly, "Domains"};
    // The dialog holds its single field as a Field: label, initial text, rule.
    const Field field = editing.dialog(l10n).field;
    EXPECT_EQ(field.label, "Value");
    EXPECT_EQ(field.value, "a.org");
    EXPECT_EQ(field.validator(std::string("b.org")), std::optional<std::string>("Value already exists"));
    EXPECT_EQ(field.validator(std::string("a.org")), std::nullopt);
    EntryDialogState<QString> edit(editing.dialog(l10n), l10n);
    EXPECT_EQ(edit.label(), "Value");
    EXPECT_EQ(edit.title(), "Edit");
    EXPECT_FALSE(edit.hasBatchToggle()); // editing offers no batch mode
    EXPECT_EQ(edit.valueText(), "a.org");
    EXPECT_EQ(edit.submit(), (QList<QString>{"a.org"}));
    edit.toggleBatch();
    EXPECT_FALSE(edit.batchMode());
}

TEST(EntryDialog, BatchModeParsesAgainstTheEntriesAndListsThreeIssuesAtMost)
{
    const AppLocalizations l10n = englishTexts();
    ListEntryRules rules{{"a.org", "b.org"}, std::nullopt, 12, lettersOnly, "Domains"};
    EntryDialogState<QString> dialog(rules.dialog(l10n), l10n);
    dialog.setValueText(QStringLiteral("  c.org "));
    dialog.toggleBatch();
    EXPECT_TRUE(dialog.batchMode());
    EXPECT_EQ(dialog.title(), "Batch add");
    EXPECT_EQ(dialog.toggleTooltip(), "Single add");
    EXPECT_EQ(dialog.batchText(), "c.org"); // seeded from the single field, trimmed
    EXPECT_EQ(dialog.batchHelper(), "1 to add, 0 skipped as existing");

    // All existing: 0 to add, Confirm stays off.
    dialog.setBatchText(QStringLiteral("a.org\nb.org"));
    EXPECT_EQ(dialog.batchHelper(), "0 to add, 2 skipped as existing");
    EXPECT_FALSE(dialog.canSubmit());
    EXPECT_EQ(dialog.submit(), std::nullopt);

    // One bad line among good ones.
    dialog.setBatchText(QStringLiteral("d.org\nx1.org, e.org\nf.org"));
    EXPECT_EQ(dialog.batchError(), "Line 2: Not a name");
    EXPECT_FALSE(dialog.canSubmit());
    dialog.setBatchText(QStringLiteral("d.org\ne.org, a.org\n\nf.org"));
    EXPECT_EQ(dialog.batchError(), std::nullopt);
    EXPECT_EQ(dialog.submit(), (QList<QString>{"d.org", "e.org", "f.org"}));

    // Five bad lines: the first three, a long one worded by the length limit.
    dialog.setBatchText(QStringLiteral("1\nabcdefghijklmn\n3\n4\n5"));
    EXPECT_EQ(dialog.batchError(),
              "Line 1: Not a name\nLine 2: Value must be at most 12 characters\nLine 3: Not a name");

    // Only spaces: no preview, the format's explanation instead.
    dialog.setBatchText(QStringLiteral("   "));
    EXPECT_EQ(dialog.batchHelper(), "One item per line, or separated by commas");
    EXPECT_FALSE(dialog.canSubmit());

    // Back and forth: each text kept; the batch text is seeded only when empty.
    dialog.setBatchText(QStringLiteral("g.org"));
    dialog.toggleBatch();
    EXPECT_EQ(dialog.valueText(), "  c.org ");
    dialog.setValueText(QStringLiteral("h.org"));
    dialog.toggleBatch();
    EXPECT_EQ(dialog.batchText(), "g.org");
}

TEST(EntryDialog, BatchInputWordsEmptyResultsOnlyWhenAsked)
{
    const AppLocalizations l10n = englishTexts();
    ListEntryRules rules{{}, std::nullopt, 12, {}, "Domains"};
    const BatchInput<QString> input = *rules.dialog(l10n).batchInput;
    EXPECT_EQ(input.errorOf(l10n, std::nullopt, false), std::nullopt);
    EXPECT_EQ(input.errorOf(l10n, std::nullopt, true), "Domains cannot be empty");
    EXPECT_EQ(input.errorOf(l10n, input.parse(QStringLiteral("a")), true), std::nullopt);
}

} // namespace
