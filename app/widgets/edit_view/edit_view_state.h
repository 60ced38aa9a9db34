#pragma once
// The list and map editors' state without their page: the entries as the
// user adds, edits, deletes, selects and reorders them, whether Reset is
// offered, selection mode and what the page gives back when it closes.
// Nothing is stored while the page is open. The selection lives in the state
// container under a key made once per page (so two editors never share one);
// the dialogs (the entry editor, the confirmations) are handed in as
// asynchronous functions, and their answers are dropped once the page has
// gone.
//
//   ListEditState list(container, {"a", "b"}, editors);
//   co_await list.add();                       // the editor's entries appended
//   list.toggle(QStringLiteral("a"));           // selection mode
//   if (list.back()) close(list.result());      // the first back only clears it

#include "common/collections.h"
#include "common/identifiers.h"
#include "features/form/map_entry_form.h"
#include "models/input_parsing.h"
#include "models/ordered_collections.h"
#include "providers/app_state.h"
#include "providers/state/container.h"
#include "widgets/input/entry_dialog.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// One pair of a map editor: compared by identity, so a pair made by an edit
// or an addition counts as a change even with the same key and value.
using MapEditEntry = std::shared_ptr<const MapInputEntry>;

namespace EditViewTraits {
inline std::string idOf(const QString &entry) { return entry.toStdString(); }
inline std::string idOf(const MapEditEntry &entry) { return entry ? entry->first.toStdString() : std::string(); }
} // namespace EditViewTraits

template <typename Entry>
class EditViewState {
public:
    // The entry editor: given the entry being edited (none when adding), the
    // entries it gives back, or none when dismissed.
    using Editor = std::function<QCoro::Task<std::optional<QList<Entry>>>(std::optional<Entry> entry)>;
    // A destructive confirmation with its text; true when the user agreed.
    using Confirm = std::function<QCoro::Task<bool>(QString text)>;

    struct Dialogs {
        Editor editor;
        Confirm confirmReset;  // "This page has changes. Are you sure you want to reset?"
        Confirm confirmDelete; // "Are you sure you want to delete the selected <title>?"
    };

    EditViewState(state::ProviderContainer &container, QList<Entry> initial, Dialogs dialogs)
        : _container(container), _entries(initial), _initialEntries(std::move(initial)),
          _selectionKey(uniqueId()), _dialogs(std::move(dialogs))
    {
        // Watched while the page lives, so the selection is kept.
        _selection = _container.listen(itemsProvider(_selectionKey),
                                       [](const OrderedSet<std::string> *, const OrderedSet<std::string> &) {});
    }
    ~EditViewState() { *_alive = false; }
    EditViewState(const EditViewState &) = delete;
    EditViewState &operator=(const EditViewState &) = delete;

    const QList<Entry> &entries() const { return _entries; }
    const std::string &selectionKey() const { return _selectionKey; }
    OrderedSet<std::string> selection() const { return _container.read(itemsProvider(_selectionKey)); }
    bool selectionMode() const { return !selection().empty(); }
    bool isSelected(const Entry &entry) const { return selection().contains(EditViewTraits::idOf(entry)); }
    // Reset is offered while the entries differ from those the page opened with.
    bool showsReset() const { return _entries != _initialEntries; }
    // "No data" in place of the list.
    bool isEmpty() const { return _entries.isEmpty(); }

    // Back: in selection mode it clears the selection and stays (false);
    // otherwise the page closes with its result (true).
    bool back()
    {
        if (!selectionMode())
            return true;
        setSelection({});
        return false;
    }
    // A tap on a row: toggles it in selection mode, else edits it.
    QCoro::Task<void> tap(Entry entry)
    {
        if (selectionMode()) {
            toggle(entry);
            co_return;
        }
        auto editing = edit(std::move(entry));
        co_await std::move(editing);
    }
    void toggle(const Entry &entry)
    {
        OrderedSet<std::string> next = selection();
        const std::string id = EditViewTraits::idOf(entry);
        if (!next.remove(id))
            next.add(id);
        setSelection(std::move(next));
    }
    // Selects every entry, or clears a selection that holds them all.
    void selectAll()
    {
        OrderedSet<std::string> all;
        for (const Entry &entry : _entries)
            all.add(EditViewTraits::idOf(entry));
        const OrderedSet<std::string> current = selection();
        bool holdsAll = true;
        for (const std::string &id : all)
            holdsAll = holdsAll && current.contains(id);
        setSelection(holdsAll ? OrderedSet<std::string>{} : all);
    }
    void reorder(int oldIndex, int newIndex)
    {
        _entries = ListExt::copyAndReorder(_entries, std::size_t(oldIndex), std::size_t(newIndex));
    }

    // The editor's entries are appended in their order.
    QCoro::Task<void> add()
    {
        const std::weak_ptr<bool> alive = _alive;
        auto asking = _dialogs.editor(std::nullopt); // apart from the co_await (temporaries)
        std::optional<QList<Entry>> added = co_await std::move(asking);
        if (alive.expired() || !*alive.lock() || !added || added->isEmpty())
            co_return;
        _entries = _entries + *added;
    }
    // The editor's one entry replaces, in place, every entry of the edited one's identity.
    QCoro::Task<void> edit(Entry entry)
    {
        const std::weak_ptr<bool> alive = _alive;
        auto asking = _dialogs.editor(entry);
        std::optional<QList<Entry>> edited = co_await std::move(asking);
        if (alive.expired() || !*alive.lock() || !edited || edited->isEmpty())
            co_return;
        const std::string id = EditViewTraits::idOf(entry);
        QList<Entry> next = _entries;
        for (Entry &each : next) {
            if (EditViewTraits::idOf(each) == id)
                each = edited->first();
        }
        _entries = std::move(next);
    }
    QCoro::Task<void> reset(QString text)
    {
        const std::weak_ptr<bool> alive = _alive;
        auto asking = _dialogs.confirmReset(std::move(text));
        const bool yes = co_await std::move(asking);
        if (alive.expired() || !*alive.lock() || !yes)
            co_return;
        _entries = _initialEntries;
    }
    // Deletes the selected entries once the user agrees; a refusal keeps the selection.
    QCoro::Task<void> deleteSelected(QString text)
    {
        const std::weak_ptr<bool> alive = _alive;
        auto asking = _dialogs.confirmDelete(std::move(text));
        const bool yes = co_await std::move(asking);
        if (alive.expired() || !*alive.lock() || !yes)
            co_return;
        const OrderedSet<std::string> selected = selection();
        QList<Entry> kept;
        for (const Entry &entry : _entries) {
            if (!selected.contains(EditViewTraits::idOf(entry)))
                kept.append(entry);
        }
        _entries = std::move(kept);
        setSelection({});
    }

private:
    void setSelection(OrderedSet<std::string> next)
    {
        if (auto notifier = _container.notifier(itemsProvider(_selectionKey)))
            notifier->setState(std::move(next));
    }

    state::ProviderContainer &_container;
    QList<Entry> _entries;
    const QList<Entry> _initialEntries;
    const std::string _selectionKey;
    Dialogs _dialogs;
    state::ProviderSubscription<OrderedSet<std::string>> _selection;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The list editor: entries are texts, identified by themselves.
class ListEditState : public EditViewState<QString> {
public:
    using EditViewState<QString>::EditViewState;
    QStringList result() const { return entries(); }

    // What the entry dialog needs for adding (no entry) or editing `entry`:
    // the current entries, the list's limit, check and title.
    ListEntryRules entryRules(std::optional<QString> entry, int maxLength, TextValidator validator,
                              const QString &title) const
    {
        return ListEntryRules{entries(), std::move(entry), maxLength, std::move(validator), title};
    }
    // An entry's subtitle: the list check's message (entries that fail it
    // stay in the list and show why), none when it passes or there is no check.
    static std::optional<QString> subtitleOf(const QString &entry, const TextValidator &validator)
    {
        return validator ? validator(entry) : std::nullopt;
    }
};

// The map editor: entries are pairs, identified by their keys.
class MapEditState : public EditViewState<MapEditEntry> {
public:
    MapEditState(state::ProviderContainer &container, const QList<MapInputEntry> &map, Dialogs dialogs)
        : EditViewState<MapEditEntry>(container, entriesOf(map), std::move(dialogs))
    {
    }
    // The keys of the current pairs (the map entry form's existing keys).
    QSet<QString> keys() const
    {
        QSet<QString> keys;
        for (const MapEditEntry &entry : entries())
            keys.insert(entry->first);
        return keys;
    }
    // The map built from the pairs, in their order.
    QList<MapInputEntry> result() const
    {
        // A key met again keeps its first place and takes the later value.
        QList<MapInputEntry> pairs;
        QHash<QString, qsizetype> at;
        for (const MapEditEntry &entry : entries()) {
            if (const auto found = at.constFind(entry->first); found != at.cend()) {
                pairs[*found].second = entry->second;
            } else {
                at.insert(entry->first, pairs.size());
                pairs.append(*entry);
            }
        }
        return pairs;
    }
    static MapEditEntry entryOf(MapInputEntry pair) { return std::make_shared<const MapInputEntry>(std::move(pair)); }
    // What the map entry form needs for adding (no entry) or editing `entry`.
    MapEntryFormSpec entryForm(const std::optional<MapEditEntry> &entry, const QString &title) const
    {
        MapEntryFormSpec spec;
        spec.title = title;
        if (entry && *entry)
            spec.entry = **entry;
        spec.existingKeys = keys();
        return spec;
    }

private:
    static QList<MapEditEntry> entriesOf(const QList<MapInputEntry> &map)
    {
        QList<MapEditEntry> entries;
        for (const MapInputEntry &pair : map)
            entries.append(entryOf(pair));
        return entries;
    }
};
