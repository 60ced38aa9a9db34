#pragma once
// The map entry form as QML sees it: MapEntryFormState with the texts the
// form shows (title, toggle tooltip, banner, preview, which row is marked)
// and the pairs Confirm closes with, as [{key, value}]. The map editor makes
// one per form; QML may make one too (the gallery), giving the map's title,
// the edited pair ({key, value}, undefined when adding) and the map's keys.
//
//   MapEntryFormModel { title: "Hosts"; existingKeys: ["a.org"] }
//   if (form.model.submit()) Sheets.close(form)

#include "features/form/map_entry_form.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

class MapEntryFormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mapTitle READ mapTitle WRITE setMapTitle NOTIFY configChanged)
    Q_PROPERTY(QVariant entry READ entry WRITE setEntry NOTIFY configChanged)
    Q_PROPERTY(QStringList existingKeys READ existingKeys WRITE setExistingKeys NOTIFY configChanged)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasBatchToggle READ hasBatchToggle NOTIFY changed)
    Q_PROPERTY(bool batchMode READ batchMode NOTIFY changed)
    Q_PROPERTY(QString toggleTooltip READ toggleTooltip NOTIFY changed)
    Q_PROPERTY(QString key READ key NOTIFY changed)
    Q_PROPERTY(QString value READ value NOTIFY changed)
    Q_PROPERTY(QString batchText READ batchText NOTIFY changed)
    Q_PROPERTY(QString batchHint READ batchHint NOTIFY changed)
    // The banner; "" for none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool keyHasError READ keyHasError NOTIFY changed)
    Q_PROPERTY(bool valueHasError READ valueHasError NOTIFY changed)
    // The batch section's footer; "" for none.
    Q_PROPERTY(QString preview READ preview NOTIFY changed)
    Q_PROPERTY(int keyMaxLength READ keyMaxLength CONSTANT)
    Q_PROPERTY(int valueMaxLength READ valueMaxLength CONSTANT)
    Q_PROPERTY(QVariantList result READ result NOTIFY changed)
public:
    explicit MapEntryFormModel(QObject *parent = nullptr);
    MapEntryFormModel(MapEntryFormSpec spec, QObject *parent = nullptr);

    QString mapTitle() const { return _spec.title; }
    void setMapTitle(const QString &title);
    QVariant entry() const;
    void setEntry(const QVariant &entry);
    QStringList existingKeys() const;
    void setExistingKeys(const QStringList &keys);

    QString title() const { return state().title(); }
    bool hasBatchToggle() const { return state().hasBatchToggle(); }
    bool batchMode() const { return state().batchMode(); }
    QString toggleTooltip() const { return state().toggleTooltip(); }
    QString key() const { return state().key(); }
    QString value() const { return state().value(); }
    QString batchText() const { return state().batchText(); }
    QString batchHint() const { return state().batchInput().hint; }
    QString errorText() const { return state().errorText().value_or(QString()); }
    bool keyHasError() const { return state().rowHasError(MapEntryField::key); }
    bool valueHasError() const { return state().rowHasError(MapEntryField::value); }
    QString preview() const { return state().preview().value_or(QString()); }
    int keyMaxLength() const { return _spec.keyMaxLength; }
    int valueMaxLength() const { return _spec.valueMaxLength; }
    QVariantList result() const;
    const QList<MapInputEntry> &pairs() const { return _result; }

    Q_INVOKABLE void setKey(const QString &key);
    Q_INVOKABLE void setValue(const QString &value);
    Q_INVOKABLE void setBatchText(const QString &text);
    Q_INVOKABLE void toggleBatch();
    // True when the form may close with `result`; false marks what is wrong.
    Q_INVOKABLE bool submit();

    MapEntryFormState &state() const;

Q_SIGNALS:
    void configChanged();
    void changed();

private:
    void rebuild();

    MapEntryFormSpec _spec;
    mutable std::unique_ptr<MapEntryFormState> _state;
    QList<MapInputEntry> _result;
};
