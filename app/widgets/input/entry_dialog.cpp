/*
 * Turns the rules of a text list into the callbacks and texts of an entry dialog. A single value
 * and a batch go through the same list parser, so both are split by the same rules; the single
 * path then insists on exactly one entry, while the batch path leaves duplicates and bad items to
 * the parser's result.
 */
#include "widgets/input/entry_dialog.h"

#include <QSet>

std::optional<QString> ListEntryRules::checkSingle(const AppLocalizations &l10n, const std::optional<QString> &text) const
{
    const QString valueLabel = l10n.value();
    // Neither existing nor isValid is set, because a duplicate and a refused value each get their
    // own message below.
    ListInputOptions options;
    options.maxLength = maxLength;
    const ParsedInput<QString> parsed = parseListInput(text.value_or(QString()), options);
    if (!parsed.issues.isEmpty())
        return l10n.maxLengthTip(valueLabel, maxLength);
    if (parsed.entries.isEmpty())
        return l10n.emptyTip(valueLabel);
    if (parsed.entries.size() > 1)
        return l10n.singleValueTip(valueLabel);
    const QString &single = parsed.entries.first();
    // When adding, entry is empty and equals no text, so each duplicate is refused; when editing
    // "a", "a" itself passes but another listed value does not.
    if (single != entry && entries.contains(single))
        return l10n.existsTip(valueLabel);
    if (validator)
        return validator(single);
    return std::nullopt;
}

ParsedInput<QString> ListEntryRules::parse(const QString &text) const
{
    ListInputOptions options;
    options.existing = QSet<QString>(entries.begin(), entries.end());
    options.maxLength = maxLength;
    if (validator) {
        // The validator returns a message for a bad item, so having none means valid.
        options.isValid = [check = validator](const QString &item) { return !check(item).has_value(); };
    }
    return parseListInput(text, options);
}

QString ListEntryRules::issueMessage(const AppLocalizations &l10n, const InputIssue &issue) const
{
    // The validator runs again on the raw text to obtain its wording.
    if (issue.kind == InputIssueKind::invalidValue && validator)
        return validator(issue.raw).value_or(QString());
    return l10n.maxLengthTip(l10n.value(), maxLength);
}

QString ListEntryRules::toValue(const QString &text)
{
    const ParsedInput<QString> parsed = parseListInput(text);
    return parsed.entries.isEmpty() ? text.trimmed() : parsed.entries.first();
}

EntryDialogSpec<QString> ListEntryRules::dialog(const AppLocalizations &l10n) const
{
    EntryDialogSpec<QString> spec;
    spec.title = entry ? l10n.edit() : l10n.add();
    spec.field.label = l10n.value().toStdString();
    spec.field.value = entry.value_or(QString()).toStdString();
    // The callbacks capture copies of the rules, so the spec may outlive this object.
    spec.field.validator = [rules = *this, l10n](const std::optional<std::string> &text) -> std::optional<std::string> {
        const std::optional<QString> error =
            rules.checkSingle(l10n, text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt);
        return error ? std::optional<std::string>(error->toStdString()) : std::nullopt;
    };
    spec.maxLength = maxLength;
    spec.toValue = &ListEntryRules::toValue;
    if (!entry) {
        BatchInput<QString> batch;
        batch.entryLabel = title;
        batch.hint = l10n.batchListInputTip();
        batch.parse = [rules = *this](const QString &text) { return rules.parse(text); };
        batch.issueMessage = [rules = *this, l10n](const InputIssue &issue) { return rules.issueMessage(l10n, issue); };
        spec.batchInput = std::move(batch);
    }
    return spec;
}
