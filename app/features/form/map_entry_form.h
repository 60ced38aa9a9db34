#pragma once
// The form in which one key-value entry of a map is added or edited, or many
// are typed at once in batch mode, without its window. Errors show only
// after a failed confirm (then they follow every keystroke) and go away when
// the mode is switched; the single form reports its first problem and the
// row it concerns; the batch mode words each line's problem.
//
//   MapEntryFormState form({title, std::nullopt, existingKeys}, l10n);
//   form.setKey(" a "); form.setValue("1");
//   if (auto pairs = form.submit()) close(*pairs);   // {{"a", "1"}}

#include "l10n/l10n.h"
#include "models/input_parsing.h"
#include "widgets/input/entry_dialog.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

struct MapEntryFormSpec {
    QString title;                      // the map editor's title
    std::optional<MapInputEntry> entry; // the pair edited; none when adding
    QSet<QString> existingKeys;         // the editor's keys (the edited one's included)
    int keyMaxLength = InputParsing::maxKeyLength;
    int valueMaxLength = InputParsing::maxValueLength;
};

enum class MapEntryField { key, value };

struct MapEntryIssue {
    MapEntryField field = MapEntryField::key;
    QString message;
    bool operator==(const MapEntryIssue &) const = default;
};

class MapEntryFormState {
public:
    MapEntryFormState(MapEntryFormSpec spec, AppLocalizations l10n);
    MapEntryFormState(const MapEntryFormState &) = delete; // its batch input points at it
    MapEntryFormState &operator=(const MapEntryFormState &) = delete;

    bool adding() const { return !_spec.entry.has_value(); }
    bool batchMode() const { return _batchMode; }
    bool hasBatchToggle() const { return adding(); }
    bool submitted() const { return _submitted; }
    // "Batch add" in batch mode; else "Add" or "Edit".
    QString title() const;
    QString toggleTooltip() const;

    const QString &key() const { return _key; }
    const QString &value() const { return _value; }
    void setKey(const QString &key) { _key = key; }
    void setValue(const QString &value) { _value = value; }
    const QString &batchText() const { return _batchText; }
    void setBatchText(const QString &text);
    const std::optional<ParsedInput<MapInputEntry>> &parsed() const { return _parsed; }

    // The first problem of the single form, whether shown or not.
    std::optional<MapEntryIssue> issue() const;
    // The issue shown: only after a failed confirm, in single mode.
    std::optional<MapEntryIssue> shownIssue() const;
    // The banner's text.
    std::optional<QString> errorText() const;
    // The row drawn in the error state.
    bool rowHasError(MapEntryField field) const;
    // The batch section's footer.
    std::optional<QString> preview() const;

    const BatchInput<MapInputEntry> &batchInput() const { return _batchInput; }
    QString batchIssueMessage(const InputIssue &issue) const;

    // What the form closes with; none keeps it open and turns errors on.
    std::optional<QList<MapInputEntry>> submit();
    void toggleBatch();

private:
    void reparse();

    MapEntryFormSpec _spec;
    AppLocalizations _l10n;
    BatchInput<MapInputEntry> _batchInput;
    QString _key, _value, _batchText;
    bool _batchMode = false;
    bool _submitted = false;
    std::optional<ParsedInput<MapInputEntry>> _parsed;
};
