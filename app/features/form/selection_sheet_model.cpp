/*
 * Turns the nested lists given by QML into a keyed selection state, and turns that state back into
 * one view per given section. rebuild() splits the input: texts go into _items by key, headers
 * into _titles by position, and the state itself handles only keys. The state's callbacks become
 * the signals selected and closeRequested, while changed tells QML to read the views again.
 */
#include "features/form/selection_sheet_model.h"

#include <QVariantMap>

// Even without sections a state is made, because the getters use _state without checking it.
SelectionSheetModel::SelectionSheetModel(QObject *parent) : QObject(parent) { rebuild(); }

void SelectionSheetModel::setSections(const QVariantList &sections)
{
    _sections = sections;
    // Comes before the signals, whose handlers read the new state. Earlier picks and the search
    // text are lost with the old one.
    rebuild();
    Q_EMIT configChanged();
    Q_EMIT changed();
}

void SelectionSheetModel::rebuild()
{
    _items.clear();
    _titles.clear();
    QList<SelectionSection<QString>> sections;
    for (const QVariant &each : std::as_const(_sections)) {
        const QVariantMap section = each.toMap();
        const QVariant title = section.value(QStringLiteral("title"));
        SelectionSection<QString> kept;
        if (title.isValid() && !title.isNull() && !title.toString().isEmpty())
            kept.title = title.toString();
        for (const QVariant &value : section.value(QStringLiteral("items")).toList()) {
            const QVariantMap item = value.toMap();
            const QString key = item.value(QStringLiteral("key")).toString();
            // A key given twice keeps the texts of its last item, as the hash holds one entry per
            // key.
            _items.insert(key, Item{item.value(QStringLiteral("title")).toString(), item.value(QStringLiteral("subtitle")).toString()});
            kept.items.append(key);
        }
        // Capturing this is sound here because the model owns the state that holds these
        // callbacks.
        kept.subtitleOf = [this](const QString &key) -> std::optional<QString> {
            const QString subtitle = _items.value(key).subtitle;
            return subtitle.isEmpty() ? std::nullopt : std::optional<QString>(subtitle);
        };
        // One entry per given section, even without a title, since views() reads _titles by the
        // section's index.
        _titles.append(kept.title);
        sections.append(std::move(kept));
    }
    auto textOf = [this](const QString &key) { return _items.value(key).title; };
    auto onSelected = [this](const QString &key) { Q_EMIT selected(key); };
    auto close = [this] { Q_EMIT closeRequested(); };
    _state = std::make_unique<SelectionSheetState<QString>>(std::move(sections), textOf, onSelected, close);
}

QVariantList SelectionSheetModel::views() const
{
    // The shown sections keep the caller's order and titles; sections that
    // are not shown stay as empty places, so QML keeps one delegate each.
    const QList<SelectionSection<QString>> shown = _state->shownSections();
    QVariantList views;
    // Walks both lists in step. If a search leaves only sections 0 and 2 of three, shown has two
    // entries: section 0 takes the first, section 1 finds no key of its own in the second and
    // stays unshown, section 2 takes it.
    qsizetype next = 0;
    for (qsizetype i = 0; i < _sections.size(); ++i) {
        QVariantMap view{{QStringLiteral("title"), _titles.at(i).value_or(QString())},
                         {QStringLiteral("shown"), false},
                         {QStringLiteral("items"), QVariantList{}},
                         {QStringLiteral("headerLeavesWith"), QString()}};
        // The shown sections are the caller's in order, minus the empty ones:
        // this section is the next shown one when its first remaining item belongs to it.
        if (next < shown.size()) {
            const SelectionSection<QString> &candidate = shown.at(next);
            const QVariantList callerItems = _sections.at(i).toMap().value(QStringLiteral("items")).toList();
            bool mine = false;
            for (const QVariant &item : callerItems)
                mine = mine || item.toMap().value(QStringLiteral("key")).toString() == candidate.items.first();
            if (mine) {
                ++next;
                QVariantList items;
                for (const QString &key : candidate.items) {
                    // Leaving items are omitted, but the section stays shown until left() is
                    // called for them. With a and then b leaving and nothing else, items is empty
                    // and headerLeavesWith is b.
                    if (_state->isLeaving(key))
                        continue;
                    const Item item = _items.value(key);
                    items.append(QVariantMap{{QStringLiteral("key"), key},
                                             {QStringLiteral("title"), item.title},
                                             {QStringLiteral("subtitle"), item.subtitle}});
                }
                view[QStringLiteral("shown")] = true;
                view[QStringLiteral("items")] = items;
                view[QStringLiteral("headerLeavesWith")] = _state->headerLeavesWith(candidate).value_or(QString());
            }
        }
        views.append(view);
    }
    return views;
}

void SelectionSheetModel::search(const QString &text)
{
    _state->search(text);
    Q_EMIT changed();
}

void SelectionSheetModel::select(const QString &key)
{
    // The state would report a repeated pick again, so it is stopped here. Items that are already
    // gone still count as leaving, so they are stopped too.
    if (_state->closed() || !_items.contains(key) || _state->isLeaving(key))
        return;
    // Emits selected, then closeRequested if this was the last item, both before changed.
    _state->select(key);
    Q_EMIT changed();
}

void SelectionSheetModel::left(const QString &key)
{
    _state->left(key);
    Q_EMIT changed();
}
