// The map entry form without its window: the first issue and its row,
// errors only after a failed confirm, trimmed pairs, the batch mode's
// preview, wording and seeding.
#include "features/form/map_entry_form.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace {

AppLocalizations mapFormTexts() { return AppLocalizations::load(LocaleValue(QStringLiteral("en"))); }

TEST(MapEntryForm, ErrorsShowAfterAFailedConfirmAndFollowTheTyping)
{
    MapEntryFormState form({"Hosts", std::nullopt, {"a.org", "b.org"}}, mapFormTexts());
    EXPECT_EQ(form.title(), "Add");
    EXPECT_TRUE(form.hasBatchToggle());
    // Before a confirm nothing is shown.
    EXPECT_EQ(form.issue(), (MapEntryIssue{MapEntryField::key, "Key cannot be empty"}));
    EXPECT_EQ(form.errorText(), std::nullopt);
    EXPECT_FALSE(form.rowHasError(MapEntryField::key));
    EXPECT_EQ(form.submit(), std::nullopt);
    EXPECT_EQ(form.errorText(), "Key cannot be empty");
    EXPECT_TRUE(form.rowHasError(MapEntryField::key));
    // Typing a key moves the error to the value, without another confirm.
    form.setKey(QStringLiteral(" c.org "));
    EXPECT_EQ(form.errorText(), "Value cannot be empty");
    EXPECT_TRUE(form.rowHasError(MapEntryField::value));
    EXPECT_FALSE(form.rowHasError(MapEntryField::key));
    form.setKey(QStringLiteral("a.org"));
    EXPECT_EQ(form.errorText(), "Key already exists");
    form.setKey(QStringLiteral(" c.org "));
    form.setValue(QStringLiteral(" 1.2.3.4  "));
    EXPECT_EQ(form.errorText(), std::nullopt);
    EXPECT_EQ(form.submit(), (QList<MapInputEntry>{{"c.org", "1.2.3.4"}}));
}

TEST(MapEntryForm, AnEditedEntryKeepsItsOwnKeyAndOffersNoBatch)
{
    MapEntryFormState form({"Hosts", MapInputEntry{"a.org", "1"}, {"a.org", "b.org"}}, mapFormTexts());
    EXPECT_EQ(form.title(), "Edit");
    EXPECT_FALSE(form.hasBatchToggle());
    EXPECT_EQ(form.submit(), (QList<MapInputEntry>{{"a.org", "1"}}));
    form.setKey(QStringLiteral("b.org"));
    EXPECT_EQ(form.submit(), std::nullopt);
    EXPECT_EQ(form.errorText(), "Key already exists");
    form.toggleBatch();
    EXPECT_FALSE(form.batchMode());
}

TEST(MapEntryForm, BatchModePreviewsWordsAndSeeds)
{
    MapEntryFormState form({"Hosts", std::nullopt, {"a.org"}}, mapFormTexts());
    form.setKey(QStringLiteral(" c.org "));
    EXPECT_EQ(form.submit(), std::nullopt); // errors on
    form.toggleBatch();
    EXPECT_FALSE(form.submitted()); // switching turns them off
    EXPECT_EQ(form.title(), "Batch add");
    EXPECT_EQ(form.toggleTooltip(), "Single add");
    EXPECT_EQ(form.batchText(), "c.org"); // the empty value left out
    EXPECT_EQ(form.batchInput().hint, "One entry per line: key, a space, then value");

    // A key already in the map is skipped and counted; one repeated in the text is taken once.
    form.setBatchText(QStringLiteral("a.org 1\nd.org 2\nd.org 3\ne.org 4"));
    EXPECT_EQ(form.preview(), "2 to add, 1 skipped as existing");
    EXPECT_EQ(form.errorText(), std::nullopt);
    EXPECT_EQ(form.submit(), (QList<MapInputEntry>{{"d.org", "2"}, {"e.org", "4"}}));

    // A key without a value: the line and the value's empty message, nothing returned.
    form.setBatchText(QStringLiteral("d.org 2\nf.org"));
    EXPECT_EQ(form.submit(), std::nullopt);
    EXPECT_EQ(form.errorText(), "Line 2: Value cannot be empty");
    form.setBatchText(QStringLiteral("d.org 2\nf.org 5"));
    EXPECT_EQ(form.errorText(), std::nullopt);

    // An empty batch counts as an error only after a failed confirm.
    form.setBatchText(QString());
    EXPECT_EQ(form.preview(), std::nullopt);
    form.toggleBatch();
    form.setKey(QString()); // nothing to seed the empty batch text with
    form.toggleBatch();
    EXPECT_EQ(form.batchText(), QString());
    EXPECT_EQ(form.errorText(), std::nullopt);
    EXPECT_EQ(form.submit(), std::nullopt);
    EXPECT_EQ(form.errorText(), "Hosts cannot be empty");
}

TEST(MapEntryForm, BatchIssuesAreWordedByTheirKind)
{
    MapEntryFormState form({"Hosts", std::nullopt, {}}, mapFormTexts());
    struct Case {
        InputIssueKind kind;
        const char *message;
    };
    const Case cases[] = {
        {InputIssueKind::keyTooLong, "Key must be at most 512 characters"},
        {InputIssueKind::valueTooLong, "Value must be at most 2048 characters"},
        {InputIssueKind::missingValue, "Value cannot be empty"},
        {InputIssueKind::invalidUrl, "Value must be a URL"},
        {InputIssueKind::invalidValue, "Value must be a URL"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(form.batchIssueMessage({1, "x", c.kind}), c.message);
    form.toggleBatch();
    form.setBatchText(QString(513, QLatin1Char('k')) + " v\na\nb\nc");
    EXPECT_EQ(form.submit(), std::nullopt);
    EXPECT_EQ(form.errorText(), "Line 1: Key must be at most 512 characters\nLine 2: Value cannot be empty\n"
                                "Line 3: Value cannot be empty");
}

} // namespace
