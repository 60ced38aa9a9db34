/*
 * Exposes the dialog state to QML by building it lazily from the rules. Changing a rule discards
 * the state, and the next getter makes a new one; editing a text or the mode changes the state in
 * place and emits changed.
 */
#include "widgets/input/entry_dialog_model.h"
#include "features/form/form_glyphs.h"

#include "l10n/app_localizations.h"

TextValidator textValidatorOf(const QJSValue &function)
{
    if (!function.isCallable())
        return {};
    return [function](const std::optional<QString> &text) -> std::optional<QString> {
        QJSValue message = QJSValue(function).call({QJSValue(text.value_or(QString()))});
        // Undefined and null are sorted out before toString, which would turn them into the words
        // "undefined" and "null" and show them as messages.
        if (message.isUndefined() || message.isNull() || message.isError())
            return std::nullopt;
        const QString value = message.toString();
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    };
}

EntryDialogModel::EntryDialogModel(QObject *parent) : QObject(parent) { FormGlyphs::registerGlyphs(); }

EntryDialogModel::EntryDialogModel(ListEntryRules rules, QObject *parent) : QObject(parent), _rules(std::move(rules))
{
    FormGlyphs::registerGlyphs();
}

void EntryDialogModel::rebuild()
{
    // Typed texts and the batch mode go with the old state. The reset comes before the signals, so
    // that bindings that read again see the new rules.
    _state.reset();
    Q_EMIT configChanged();
    Q_EMIT changed();
}

void EntryDialogModel::setEntries(const QStringList &entries)
{
    _rules.entries = entries;
    rebuild();
}

void EntryDialogModel::setEntry(const QVariant &entry)
{
    // Both an invalid and a null variant mean adding, which also brings back batch mode.
    if (entry.isValid() && !entry.isNull())
        _rules.entry = entry.toString();
    else
        _rules.entry.reset();
    rebuild();
}

void EntryDialogModel::setMaxLength(int maxLength)
{
    _rules.maxLength = maxLength;
    rebuild();
}

void EntryDialogModel::setListTitle(const QString &title)
{
    _rules.title = title;
    rebuild();
}

void EntryDialogModel::setValidator(const QJSValue &validator)
{
    _validator = validator;
    _rules.validator = textValidatorOf(validator);
    rebuild();
}

EntryDialogState<QString> &EntryDialogModel::state() const
{
    // The localizations current at this moment stay with the state until the next rebuild.
    if (!_state) {
        const AppLocalizations l10n = currentAppLocalizations();
        _state = std::make_unique<EntryDialogState<QString>>(_rules.dialog(l10n), l10n);
    }
    return *_state;
}

QString EntryDialogModel::label() const { return state().label(); }

void EntryDialogModel::setValueText(const QString &text)
{
    if (text == state().valueText())
        return;
    state().setValueText(text);
    Q_EMIT changed();
}

void EntryDialogModel::setBatchText(const QString &text)
{
    if (text == state().batchText())
        return;
    state().setBatchText(text);
    Q_EMIT changed();
}

void EntryDialogModel::toggleBatch()
{
    state().toggleBatch();
    Q_EMIT changed();
}

bool EntryDialogModel::submit()
{
    const std::optional<QList<QString>> result = state().submit();
    if (!result)
        return false;
    // Stored before the signal so that its listeners read the new result; a refused submit leaves
    // the earlier one.
    _result = *result;
    Q_EMIT changed();
    return true;
}
