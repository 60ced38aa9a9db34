/*
 * Keeps a map entry form's settings in _spec and relays edits and submitted pairs between QML and
 * the live form state. Changing a setting drops that state, and state() makes it again from _spec
 * on the next read. Edits go straight to the state, then emit changed.
 */
#include "features/form/map_entry_form_model.h"
#include "features/form/form_glyphs.h"

#include "l10n/app_localizations.h"

#include <QVariantMap>

MapEntryFormModel::MapEntryFormModel(QObject *parent) : QObject(parent) { FormGlyphs::registerGlyphs(); }

MapEntryFormModel::MapEntryFormModel(MapEntryFormSpec spec, QObject *parent) : QObject(parent), _spec(std::move(spec))
{
    FormGlyphs::registerGlyphs();
}

void MapEntryFormModel::rebuild()
{
    // Dropped before the signals, so bindings that read again get a state made from the new _spec.
    // Text typed so far goes with it.
    _state.reset();
    Q_EMIT configChanged();
    Q_EMIT changed();
}

void MapEntryFormModel::setMapTitle(const QString &title)
{
    _spec.title = title;
    rebuild();
}

QVariant MapEntryFormModel::entry() const
{
    if (!_spec.entry)
        return {};
    return QVariantMap{{QStringLiteral("key"), _spec.entry->first}, {QStringLiteral("value"), _spec.entry->second}};
}

void MapEntryFormModel::setEntry(const QVariant &entry)
{
    const QVariantMap pair = entry.toMap();
    // An undefined entry converts to an empty map, so it takes the else branch: the form adds a
    // pair.
    if (pair.contains(QStringLiteral("key")))
        _spec.entry = MapInputEntry{pair.value(QStringLiteral("key")).toString(), pair.value(QStringLiteral("value")).toString()};
    else
        _spec.entry.reset();
    rebuild();
}

QStringList MapEntryFormModel::existingKeys() const { return QStringList(_spec.existingKeys.begin(), _spec.existingKeys.end()); }

void MapEntryFormModel::setExistingKeys(const QStringList &keys)
{
    // The set drops duplicates and order, so existingKeys() may list the keys in another order
    // than given.
    _spec.existingKeys = QSet<QString>(keys.begin(), keys.end());
    rebuild();
}

MapEntryFormState &MapEntryFormModel::state() const
{
    // Made on first need, hence mutable. A reference returned here is dead after the next
    // rebuild().
    if (!_state)
        _state = std::make_unique<MapEntryFormState>(_spec, currentAppLocalizations());
    return *_state;
}

QVariantList MapEntryFormModel::result() const
{
    QVariantList pairs;
    for (const MapInputEntry &pair : _result)
        pairs.append(QVariantMap{{QStringLiteral("key"), pair.first}, {QStringLiteral("value"), pair.second}});
    return pairs;
}

void MapEntryFormModel::setKey(const QString &key)
{
    if (key == state().key())
        return;
    state().setKey(key);
    Q_EMIT changed();
}

void MapEntryFormModel::setValue(const QString &value)
{
    if (value == state().value())
        return;
    state().setValue(value);
    Q_EMIT changed();
}

void MapEntryFormModel::setBatchText(const QString &text)
{
    if (text == state().batchText())
        return;
    state().setBatchText(text);
    Q_EMIT changed();
}

void MapEntryFormModel::toggleBatch()
{
    state().toggleBatch();
    Q_EMIT changed();
}

bool MapEntryFormModel::submit()
{
    std::optional<QList<MapInputEntry>> pairs = state().submit();
    // A refused submit leaves the earlier _result in place; changed is emitted either way, so the
    // error marks show.
    if (pairs)
        _result = std::move(*pairs);
    Q_EMIT changed();
    return pairs.has_value();
}
