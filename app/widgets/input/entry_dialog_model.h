#pragma once
// The list editor's entry dialog as QML sees it: EntryDialogState over the
// rules of a list of texts, with the texts the dialog shows (title, toggle
// tooltip, the field's error, the batch preview and its issue lines) and
// what Confirm closes with. The list editor makes one per dialog; QML may
// make one too (the gallery), giving the entries, the edited entry, the
// length limit, the list's title and, optionally, an entry check as a
// function of the text giving a message or "".
//
//   EntryDialogModel { entries: ["a.com"]; maxLength: 64; listTitle: "Bypass" }
//   if (dialog.model.submit()) FloatingDialog.close(dialog, dialog.model.result)

#include "widgets/input/entry_dialog.h"

#include <QJSValue>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

class EntryDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList entries READ entries WRITE setEntries NOTIFY configChanged)
    // The entry being edited; undefined when adding.
    Q_PROPERTY(QVariant entry READ entry WRITE setEntry NOTIFY configChanged)
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength NOTIFY configChanged)
    Q_PROPERTY(QString listTitle READ listTitle WRITE setListTitle NOTIFY configChanged)
    // function(text) -> message, or "" for a good entry.
    Q_PROPERTY(QJSValue validator READ validator WRITE setValidator NOTIFY configChanged)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(bool hasBatchToggle READ hasBatchToggle NOTIFY changed)
    Q_PROPERTY(bool batchMode READ batchMode NOTIFY changed)
    Q_PROPERTY(QString toggleTooltip READ toggleTooltip NOTIFY changed)
    Q_PROPERTY(QString valueText READ valueText NOTIFY changed)
    Q_PROPERTY(QString batchText READ batchText NOTIFY changed)
    Q_PROPERTY(QString batchLabel READ batchLabel NOTIFY changed)
    // "" when the single field is fine.
    Q_PROPERTY(QString fieldError READ fieldError NOTIFY changed)
    // The issue lines, at most three; "" without issues.
    Q_PROPERTY(QString batchError READ batchError NOTIFY changed)
    // The preview, or the batch format's explanation.
    Q_PROPERTY(QString batchHelper READ batchHelper NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(QStringList result READ result NOTIFY changed)
public:
    explicit EntryDialogModel(QObject *parent = nullptr);
    // The list editor's dialog over its rules.
    EntryDialogModel(ListEntryRules rules, QObject *parent = nullptr);

    QStringList entries() const { return _rules.entries; }
    void setEntries(const QStringList &entries);
    QVariant entry() const { return _rules.entry ? QVariant(*_rules.entry) : QVariant(); }
    void setEntry(const QVariant &entry);
    int maxLength() const { return _rules.maxLength; }
    void setMaxLength(int maxLength);
    QString listTitle() const { return _rules.title; }
    void setListTitle(const QString &title);
    QJSValue validator() const { return _validator; }
    void setValidator(const QJSValue &validator);

    QString title() const { return state().title(); }
    QString label() const;
    bool hasBatchToggle() const { return state().hasBatchToggle(); }
    bool batchMode() const { return state().batchMode(); }
    QString toggleTooltip() const { return state().toggleTooltip(); }
    QString valueText() const { return state().valueText(); }
    QString batchText() const { return state().batchText(); }
    QString batchLabel() const { return _rules.title; }
    QString fieldError() const { return state().fieldError().value_or(QString()); }
    QString batchError() const { return state().batchError().value_or(QString()); }
    QString batchHelper() const { return state().batchHelper(); }
    bool canSubmit() const { return state().canSubmit(); }
    QStringList result() const { return _result; }

    Q_INVOKABLE void setValueText(const QString &text);
    Q_INVOKABLE void setBatchText(const QString &text);
    Q_INVOKABLE void toggleBatch();
    // True when the dialog may close with `result`; false keeps it open.
    Q_INVOKABLE bool submit();

    EntryDialogState<QString> &state() const;

Q_SIGNALS:
    void configChanged();
    void changed();

private:
    void rebuild();

    ListEntryRules _rules;
    QJSValue _validator;
    mutable std::unique_ptr<EntryDialogState<QString>> _state;
    QStringList _result;
};

// A check given by QML as a function of the text: its message, none for ""
// or undefined. A value that is not a function checks nothing.
TextValidator textValidatorOf(const QJSValue &function);
