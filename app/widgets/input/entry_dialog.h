#pragma once
// The entry dialog of the list editor without its window: one value, or,
// when an entry is added, a batch of many typed one per line or separated by
// commas, with a live preview of how many will be added and which lines are
// wrong. BatchInput says how a batch text is parsed and how its problems are
// worded (shared with the map entry form); ListEntryRules are the rules of a
// list of texts (a single value, the batch parse and its wording);
// EntryDialogState is the dialog's state: the mode, both texts, the parse
// and what Confirm gives back.
//
//   ListEntryRules rules{entries, std::nullopt, 512, validator, title};
//   EntryDialogState<QString> dialog(rules.dialog(l10n));
//   dialog.setValueText(" a ");
//   if (auto result = dialog.submit()) close(*result);   // {"a"}

#include "l10n/l10n.h"
#include "models/field.h"
#include "models/input_parsing.h"
#include "widgets/config_item/validators.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

template <typename T>
struct BatchInput {
    QString entryLabel; // names the values in the empty-input message
    QString hint;       // explains the batch format
    std::function<ParsedInput<T>(const QString &text)> parse;
    std::function<QString(const InputIssue &issue)> issueMessage;

    static constexpr int shownIssues = 3;

    // "Line <n>: <message>" for the first three issues, one per line; none
    // without a parse or without issues.
    std::optional<QString> issuesOf(const AppLocalizations &l10n, const std::optional<ParsedInput<T>> &parsed) const
    {
        if (!parsed || parsed->issues.isEmpty())
            return std::nullopt;
        QStringList lines;
        for (const InputIssue &issue : parsed->issues.mid(0, shownIssues))
            lines << l10n.lineIssueTip(issue.line, issueMessage(issue));
        return lines.join(QLatin1Char('\n'));
    }
    // The issues; else, when an empty result counts, "<label> cannot be empty"
    // for no parse or one without entries.
    std::optional<QString> errorOf(const AppLocalizations &l10n, const std::optional<ParsedInput<T>> &parsed,
                                   bool emptyIsError) const
    {
        if (auto issues = issuesOf(l10n, parsed))
            return issues;
        if (emptyIsError && (!parsed || parsed->entries.isEmpty()))
            return l10n.emptyTip(entryLabel);
        return std::nullopt;
    }
    // "<n> to add, <m> skipped as existing" under a text that is not blank.
    static std::optional<QString> previewOf(const AppLocalizations &l10n, const QString &text,
                                            const std::optional<ParsedInput<T>> &parsed)
    {
        if (!parsed || text.trimmed().isEmpty())
            return std::nullopt;
        return l10n.batchPreviewTip(parsed->entries.size(), parsed->skippedCount);
    }
};

// What an entry dialog is given.
template <typename T>
struct EntryDialogSpec {
    QString title; // in single mode
    // The single field: its hint and name in messages, the initial text and
    // its rule (none: only not empty).
    Field field;
    int maxLength = 0;
    std::function<T(const QString &text)> toValue;
    std::optional<BatchInput<T>> batchInput; // none: no batch mode
};

// The rules of the list editor's dialog for texts.
struct ListEntryRules {
    QStringList entries;          // the list's current entries
    std::optional<QString> entry; // the one being edited; none when adding
    int maxLength = 0;
    TextValidator validator;      // the entry check, optional
    QString title;                // the list's title

    // The single-value rule: one item of at most maxLength, not already in
    // the list (the edited entry itself excepted), passing the entry check.
    std::optional<QString> checkSingle(const AppLocalizations &l10n, const std::optional<QString> &text) const;
    // The batch text parsed against the current entries.
    ParsedInput<QString> parse(const QString &text) const;
    QString issueMessage(const AppLocalizations &l10n, const InputIssue &issue) const;
    // The stored form of a confirmed text: trimmed and unquoted.
    static QString toValue(const QString &text);
    // The dialog: "Add" or "Edit", the "Value" field, batch mode only when adding.
    EntryDialogSpec<QString> dialog(const AppLocalizations &l10n) const;
};

template <typename T>
class EntryDialogState {
public:
    EntryDialogState(EntryDialogSpec<T> spec, const AppLocalizations &l10n)
        : _spec(std::move(spec)), _l10n(l10n), _valueText(QString::fromStdString(_spec.field.value))
    {
    }

    // The single field's hint and its name in messages.
    QString label() const { return QString::fromStdString(_spec.field.label); }

    bool batchMode() const { return _batchMode; }
    bool hasBatchToggle() const { return _spec.batchInput.has_value(); }
    // "Batch add" in batch mode, else the dialog's title.
    QString title() const { return _batchMode ? _l10n.batchAdd() : _spec.title; }
    // The toggle names the mode that a press switches to.
    QString toggleTooltip() const { return _batchMode ? _l10n.singleAdd() : _l10n.batchAdd(); }

    const QString &valueText() const { return _valueText; }
    void setValueText(const QString &text) { _valueText = text; }
    const QString &batchText() const { return _batchText; }
    void setBatchText(const QString &text)
    {
        _batchText = text;
        reparse();
    }
    const std::optional<ParsedInput<T>> &parsed() const { return _parsed; }

    // The single field's error: the field's rule, or "<label> cannot be empty".
    std::optional<QString> fieldError() const
    {
        if (_spec.field.validator) {
            if (auto error = _spec.field.validator(_valueText.toStdString()))
                return QString::fromStdString(*error);
        }
        if (_valueText.isEmpty())
            return _l10n.emptyTip(label());
        return std::nullopt;
    }
    // Under the batch field: the issue lines (at most three).
    std::optional<QString> batchError() const
    {
        return _spec.batchInput ? _spec.batchInput->issuesOf(_l10n, _parsed) : std::nullopt;
    }
    // Under the batch field: the preview, else the format's explanation.
    QString batchHelper() const
    {
        if (auto preview = BatchInput<T>::previewOf(_l10n, _batchText, _parsed))
            return *preview;
        return _spec.batchInput ? _spec.batchInput->hint : QString();
    }

    // Confirm is enabled: always in single mode (checked on submit); in
    // batch mode for a parse without issues that adds something.
    bool canSubmit() const
    {
        if (!_batchMode)
            return true;
        return _parsed && _parsed->issues.isEmpty() && !_parsed->entries.isEmpty();
    }
    // What the dialog closes with; none keeps it open.
    std::optional<QList<T>> submit() const
    {
        if (!canSubmit())
            return std::nullopt;
        if (_batchMode)
            return _parsed->entries;
        if (fieldError())
            return std::nullopt;
        return QList<T>{_spec.toValue(_valueText)};
    }
    // Switches the mode; the batch text starts as the single text (trimmed)
    // only when it is empty at that moment.
    void toggleBatch()
    {
        if (!_spec.batchInput)
            return;
        _batchMode = !_batchMode;
        if (_batchMode && _batchText.isEmpty())
            _batchText = _valueText.trimmed();
        reparse();
    }

private:
    void reparse()
    {
        if (_batchMode && _spec.batchInput)
            _parsed = _spec.batchInput->parse(_batchText);
    }

    EntryDialogSpec<T> _spec;
    AppLocalizations _l10n;
    QString _valueText;
    QString _batchText;
    bool _batchMode = false;
    std::optional<ParsedInput<T>> _parsed;
};
