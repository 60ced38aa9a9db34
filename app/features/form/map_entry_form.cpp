/*
 * Keeps the texts of a key-value form and decides whether it may close. The single form is checked
 * on demand by issue(), while batch text is parsed on each change and the result kept in _parsed.
 * submit() either returns the entries or sets _submitted, which lets the single form's errors
 * appear; the caller applies the entries to the map.
 */
#include "features/form/map_entry_form.h"

#include <QStringList>

MapEntryFormState::MapEntryFormState(MapEntryFormSpec spec, AppLocalizations l10n)
    : _spec(std::move(spec)), _l10n(l10n)
{
    if (_spec.entry) {
        _key = _spec.entry->first;
        _value = _spec.entry->second;
    }
    _batchInput.entryLabel = _spec.title;
    _batchInput.hint = _l10n.batchMapInputTip();
    // The parser holds its own copy of the keys, taken here, so it does not reach back into the
    // form for them.
    _batchInput.parse = [keys = _spec.existingKeys](const QString &text) { return parseMapInput(text, keys); };
    _batchInput.issueMessage = [this](const InputIssue &issue) { return batchIssueMessage(issue); };
}

QString MapEntryFormState::title() const
{
    if (_batchMode)
        return _l10n.batchAdd();
    return adding() ? _l10n.add() : _l10n.edit();
}

QString MapEntryFormState::toggleTooltip() const { return _batchMode ? _l10n.singleAdd() : _l10n.batchAdd(); }

void MapEntryFormState::setBatchText(const QString &text)
{
    _batchText = text;
    reparse();
}

// Checks the key before the value, so a value problem is reported only once the key is acceptable.
// Both are judged trimmed, as submit() returns them.
std::optional<MapEntryIssue> MapEntryFormState::issue() const
{
    const QString key = _key.trimmed();
    if (key.isEmpty())
        return MapEntryIssue{MapEntryField::key, _l10n.emptyTip(_l10n.key())};
    // An edited entry may keep its key although existingKeys contains it: when editing "a" among
    // "a" and "b", "a" passes and "b" is refused.
    const bool ownKey = _spec.entry && _spec.entry->first == key;
    if (!ownKey && _spec.existingKeys.contains(key))
        return MapEntryIssue{MapEntryField::key, _l10n.existsTip(_l10n.key())};
    if (_value.trimmed().isEmpty())
        return MapEntryIssue{MapEntryField::value, _l10n.emptyTip(_l10n.value())};
    return std::nullopt;
}

std::optional<MapEntryIssue> MapEntryFormState::shownIssue() const
{
    if (!_submitted || _batchMode)
        return std::nullopt;
    return issue();
}

std::optional<QString> MapEntryFormState::errorText() const
{
    if (_batchMode)
        return _batchInput.errorOf(_l10n, _parsed, _submitted);
    if (auto shown = shownIssue())
        return shown->message;
    return std::nullopt;
}

bool MapEntryFormState::rowHasError(MapEntryField field) const
{
    const auto shown = shownIssue();
    return shown && shown->field == field;
}

std::optional<QString> MapEntryFormState::preview() const
{
    return BatchInput<MapInputEntry>::previewOf(_l10n, _batchText, _parsed);
}

QString MapEntryFormState::batchIssueMessage(const InputIssue &issue) const
{
    switch (issue.kind) {
    case InputIssueKind::keyTooLong:
        return _l10n.maxLengthTip(_l10n.key(), _spec.keyMaxLength);
    case InputIssueKind::valueTooLong:
        return _l10n.maxLengthTip(_l10n.value(), _spec.valueMaxLength);
    case InputIssueKind::missingValue:
        return _l10n.emptyTip(_l10n.value());
    case InputIssueKind::invalidUrl:
    case InputIssueKind::invalidValue:
        return _l10n.urlTip(_l10n.value());
    }
    return {};
}

std::optional<QList<MapInputEntry>> MapEntryFormState::submit()
{
    if (_batchMode) {
        // A batch is accepted whole or not at all: one line with an issue holds back the good
        // ones, and a text that yields no entries is refused too.
        if (_parsed && _parsed->issues.isEmpty() && !_parsed->entries.isEmpty())
            return _parsed->entries;
    } else if (!issue()) {
        return QList<MapInputEntry>{{_key.trimmed(), _value.trimmed()}};
    }
    _submitted = true;
    return std::nullopt;
}

void MapEntryFormState::toggleBatch()
{
    // An edited entry has no batch mode, so the call changes nothing.
    if (!hasBatchToggle())
        return;
    _batchMode = !_batchMode;
    _submitted = false;
    // Carries the single form's texts over only while the batch text is empty, so lines typed
    // earlier survive switching back and forth. Key " a " and value "1" give "a 1"; with an empty
    // value the text is just "a".
    if (_batchMode && _batchText.isEmpty()) {
        QStringList parts;
        for (const QString &part : {_key.trimmed(), _value.trimmed()}) {
            if (!part.isEmpty())
                parts << part;
        }
        _batchText = parts.join(QLatin1Char(' '));
    }
    // The text above was assigned without setBatchText, so _parsed must be brought up to date
    // here.
    reparse();
}

void MapEntryFormState::reparse()
{
    // In single mode the last result stays in _parsed, unused by submit() and errorText() until
    // batch mode returns and parses afresh.
    if (_batchMode)
        _parsed = _batchInput.parse(_batchText);
}
