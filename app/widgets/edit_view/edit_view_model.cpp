/*
 * Puts the state of the list and map editors behind models that QML can bind. A model builds its
 * state once in start() and gives it functions that ask the user: these emit a request signal and
 * suspend until finishEditor or finishConfirm delivers the answer. Actions run as coroutines
 * nobody waits for, and changed then tells QML to read the rows again. Such a coroutine can
 * outlast its model, so _alive and _closing are tested before the model is used, and the derived
 * destructors first answer whatever is still open.
 */
#include "widgets/edit_view/edit_view_model.h"
#include "features/form/form_glyphs.h"

#include "common/scheduling/completion.h"
#include "l10n/app_localizations.h"
#include "manager/dialogs/dialogs.h"
#include "providers/global_state.h"
#include "startup/error_hook.h"
#include "ui/navigation/navigator.h"

#include <QVariantMap>

EditViewModel::EditViewModel(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), _container(container)
{
    FormGlyphs::registerGlyphs();
}

EditViewModel::~EditViewModel() = default;

void EditViewModel::setTitle(const QString &title)
{
    _title = title;
    Q_EMIT configChanged();
}

void EditViewModel::componentComplete()
{
    // By now QML has set the initial properties, so start() sees the title, the entries and the
    // validator.
    start();
    Q_EMIT changed();
}

void EditViewModel::listenTo(const std::string &selectionKey)
{
    // The weak pointer is tested before self is touched, because a notification may come when the
    // model is already gone.
    std::weak_ptr<bool> alive = _alive;
    EditViewModel *self = this;
    auto subscription = _container.listen(itemsProvider(selectionKey),
                                          [self, alive](const OrderedSet<std::string> *, const OrderedSet<std::string> &) {
                                              if (alive.lock() && !self->_closing)
                                                  Q_EMIT self->changed();
                                          });
    _selection = state::keptSubscription(std::move(subscription));
}

void EditViewModel::run(std::function<QCoro::Task<void>()> action)
{
    // The lambda takes its data as parameters, because those are moved into the coroutine frame,
    // while captures would die with the temporary lambda at the end of this statement. The frame
    // also keeps action, and the entry it captured, until the task ends.
    startUnawaited([](std::function<QCoro::Task<void>()> action, std::weak_ptr<bool> alive,
                      EditViewModel *self) -> QCoro::Task<void> {
        auto running = action(); // apart from the co_await (temporaries)
        co_await std::move(running);
        // The model may have been destroyed during the wait, so _alive comes first in this test;
        // reading _closing through a dead self would be invalid.
        if (alive.lock() && !self->_closing)
            Q_EMIT self->changed();
    }(std::move(action), _alive, this));
}

template <class Entry>
typename EditViewState<Entry>::Dialogs
EditViewModel::dialogs(std::function<QObject *(std::optional<Entry>)> makeEditor,
                       std::function<std::optional<QList<Entry>>(QObject *)> answerOf)
{
    EditViewModel *self = this;
    std::weak_ptr<bool> alive = _alive;
    auto editor = [self, alive, makeEditor, answerOf](std::optional<Entry> entry)
        -> QCoro::Task<std::optional<QList<Entry>>> {
        // The answer is shared between this waiting coroutine and the stored callback, which
        // completes it later.
        auto answer = OneShot<std::optional<QList<Entry>>>::create();
        // An action already under way can ask after closing began. It gets the same reply as a
        // cancelled dialog, and no editor is made.
        if (!alive.lock() || self->_closing)
            co_return std::nullopt;
        // The editor may be destroyed before the answer comes; the pointer is then null and the
        // result counts as cancelled.
        QPointer<QObject> shown(makeEditor(std::move(entry)));
        // Stored before the signal goes out, so that a handler which answers at once finds the
        // callback in place.
        self->_answerEditor = [self, answer, shown, answerOf](bool accepted) {
            answer->complete(accepted && shown ? answerOf(shown.data()) : std::nullopt);
            // One that went to its dialog's route goes with the route.
            if (shown && shown->parent() == self)
                shown->deleteLater();
        };
        Q_EMIT self->editorRequested(shown.data());
        auto waiting = answer->get();
        co_return co_await std::move(waiting);
    };
    // Shared by the reset and delete questions, which differ just in the button's label. While
    // closing, the reply is "no", so nothing is reset or deleted on the way out.
    auto confirm = [self, alive](QString text, QString confirmText) -> QCoro::Task<bool> {
        auto answer = OneShot<bool>::create();
        if (!alive.lock() || self->_closing)
            co_return false;
        self->_answerConfirm = [answer](bool yes) { answer->complete(yes); };
        Q_EMIT self->confirmRequested(text, confirmText);
        auto waiting = answer->get();
        co_return co_await std::move(waiting);
    };
    // The labels are fetched when the question is asked, so they follow the current language.
    return {editor,
            [confirm](QString text) { return confirm(std::move(text), currentAppLocalizations().reset()); },
            [confirm](QString text) { return confirm(std::move(text), currentAppLocalizations().delete_()); }};
}

void EditViewModel::bindResult(QQuickItem *page)
{
    Route *route = page ? Route::of(page) : nullptr;
    // Binding the same route again has no effect, so QML may call this repeatedly.
    if (!route || route == _boundRoute)
        return;
    _boundRoute = route;
    QPointer<EditViewModel> self(this);
    // The route gets a function and not a value, so it reads the result as it stands when asked.
    // If the model is gone by then, the result is an invalid QVariant.
    route->setPageResult([self]() -> QVariant { return self ? self->result() : QVariant(); });
}

void EditViewModel::keepEditorWith(QObject *editor, QObject *route)
{
    // This has to happen before finishEditor, which deletes an editor whose parent is still the
    // model.
    if (editor && route)
        editor->setParent(route);
}

void EditViewModel::finishEditor(bool accepted)
{
    // The slot is emptied before the callback runs. A second call for the same dialog then finds
    // nothing, and a new question asked in response can store its own callback without losing it.
    if (auto answer = std::exchange(_answerEditor, {}))
        answer(accepted);
}

void EditViewModel::finishConfirm(bool yes)
{
    // Taken out before the call for the same reason; with no question open, the call is ignored.
    if (auto answer = std::exchange(_answerConfirm, {}))
        answer(yes);
}

void EditViewModel::askConfirm(const QString &text, const QString &confirmText)
{
    MessageDialogOptions options;
    options.confirmText = confirmText.toStdString();
    options.destructive = true;
    startUnawaited([](QPointer<EditViewModel> self, std::string message,
                      MessageDialogOptions options) -> QCoro::Task<void> {
        // The leading :: is needed, since the member template dialogs would otherwise hide the
        // global function.
        auto asking = ::dialogs().showMessage(std::move(message), std::move(options)); // apart from the co_await
        const std::optional<bool> answer = co_await std::move(asking);
        // A dialog closed without a choice gives no value, which compares unequal to true and so
        // counts as "no".
        if (self)
            self->finishConfirm(answer == true);
    }(QPointer<EditViewModel>(this), text.toStdString(), std::move(options)));
}

void EditViewModel::dropQuestions()
{
    // Set before the answers are given, so that the coroutines they resume neither ask again nor
    // emit changed. Completing the open questions lets those coroutines finish instead of staying
    // suspended.
    _closing = true;
    finishEditor(false);
    finishConfirm(false);
}

// ---- ListEditModel ----------------------------------------------------------

ListEditModel::ListEditModel(QObject *parent) : EditViewModel(globalState().container(), parent) {}

ListEditModel::ListEditModel(state::ProviderContainer &container, QString title, QStringList items, int maxLength,
                             TextValidator validator, QObject *parent)
    : EditViewModel(container, parent), _items(std::move(items)), _maxLength(maxLength), _validator(std::move(validator))
{
    _title = std::move(title);
    // An object made from C++ gets no componentComplete call from QML, so the constructor starts
    // it, after the title and members are set.
    start();
}

// Called here and not in the base destructor, because a resumed action may still use _state, which
// is destroyed before the base part.
ListEditModel::~ListEditModel() { dropQuestions(); }

void ListEditModel::setItems(const QStringList &items)
{
    // start() hands the list to the state and runs once, so entries have to be set before the
    // component is complete.
    _items = items;
    Q_EMIT configChanged();
}

void ListEditModel::setMaxLength(int maxLength)
{
    // Read each time an entry editor is made, so a new limit applies from the next editor on.
    _maxLength = maxLength;
    Q_EMIT configChanged();
}

void ListEditModel::setValidator(const QJSValue &validator)
{
    // The script value is kept beside the converted function, which is the one the rows and
    // editors use.
    _jsValidator = validator;
    _validator = textValidatorOf(validator);
    Q_EMIT configChanged();
}

void ListEditModel::start()
{
    // Building the state a second time would throw away the user's changes and selection.
    if (_started)
        return;
    _started = true;
    ListEditModel *self = this;
    // _state is still empty when this lambda is created, so it is reached through self at the time
    // an editor is opened.
    auto makeEditor = [self](std::optional<QString> entry) -> QObject * {
        ListEntryRules rules = self->_state->entryRules(std::move(entry), self->_maxLength, self->_validator, self->_title);
        // The model is the parent at first, so an editor that never moves to a route is deleted
        // once it is answered.
        return new EntryDialogModel(std::move(rules), self);
    };
    auto answerOf = [](QObject *editor) -> std::optional<QList<QString>> {
        auto *dialog = qobject_cast<EntryDialogModel *>(editor);
        // An object of another type is treated like a cancelled dialog.
        if (!dialog)
            return std::nullopt;
        return dialog->result();
    };
    _state = std::make_unique<ListEditState>(_container, _items, dialogs<QString>(makeEditor, answerOf));
    // The key comes from the state, so the subscription can be made only after the state exists.
    listenTo(_state->selectionKey());
}

QVariantList ListEditModel::rows() const
{
    QVariantList rows;
    if (!_state)
        return rows;
    // Rows keep the order of the entries, so a row's position is the index that tap, toggle and
    // reorder take. The subtitle is made with the validator, hence the error flag.
    for (const QString &entry : _state->entries()) {
        rows.append(QVariantMap{{QStringLiteral("key"), entry},
                                {QStringLiteral("title"), entry},
                                {QStringLiteral("subtitle"), ListEditState::subtitleOf(entry, _validator).value_or(QString())},
                                {QStringLiteral("error"), true},
                                {QStringLiteral("selected"), _state->isSelected(entry)}});
    }
    return rows;
}

std::optional<QString> ListEditModel::entryAt(int index) const
{
    // Covers both an index from QML that is out of range and a call before start(). A value
    // returned here therefore also proves that _state exists, which the callers rely on.
    if (!_state || index < 0 || index >= _state->entries().size())
        return std::nullopt;
    return _state->entries().at(index);
}

void ListEditModel::tap(int index)
{
    if (auto entry = entryAt(index))
        run([this, entry = *entry] { return _state->tap(entry); });
}

void ListEditModel::toggle(int index)
{
    // Nothing is emitted here, because the subscription made in listenTo reports changes of the
    // selection.
    if (auto entry = entryAt(index))
        _state->toggle(*entry);
}

void ListEditModel::selectAll()
{
    if (_state)
        _state->selectAll();
}

void ListEditModel::add()
{
    if (_state)
        run([this] { return _state->add(); });
}

void ListEditModel::reset()
{
    if (_state)
        run([this] { return _state->reset(currentAppLocalizations().resetPageChangesTip()); });
}

void ListEditModel::deleteSelected()
{
    if (_state)
        run([this] { return _state->deleteSelected(currentAppLocalizations().deleteMultipTip(_title)); });
}

void ListEditModel::reorder(int from, int to)
{
    // With three entries both indices must be 0 to 2. The test of from comes first and also guards
    // the use of _state in the test of to.
    if (!entryAt(from) || to < 0 || to >= _state->entries().size())
        return;
    _state->reorder(from, to);
    // Moving an entry does not go through run(), so the view has to be told here.
    Q_EMIT changed();
}

// Before start() there is no state to ask, and the answer is true.
bool ListEditModel::back() { return !_state || _state->back(); }

// Before start() the result is the list as it was given.
QVariant ListEditModel::result() const { return _state ? QVariant(_state->result()) : QVariant(_items); }

// ---- MapEditModel -----------------------------------------------------------

MapEditModel::MapEditModel(QObject *parent) : EditViewModel(globalState().container(), parent) {}

MapEditModel::MapEditModel(state::ProviderContainer &container, QString title, QList<MapInputEntry> map, QObject *parent)
    : EditViewModel(container, parent), _map(std::move(map))
{
    _title = std::move(title);
    start();
}

MapEditModel::~MapEditModel() { dropQuestions(); }

namespace {
QVariantList mapPairsForQml(const QList<MapInputEntry> &pairs)
{
    QVariantList list;
    // A list of small maps is used because a single QVariantMap would sort by key and keep one
    // value per key; this way order and repeated keys survive.
    for (const MapInputEntry &pair : pairs)
        list.append(QVariantMap{{QStringLiteral("key"), pair.first}, {QStringLiteral("value"), pair.second}});
    return list;
}
} // namespace

QVariantList MapEditModel::map() const { return mapPairsForQml(_map); }

void MapEditModel::setMap(const QVariantList &map)
{
    _map.clear();
    for (const QVariant &each : map) {
        // The shape is the one mapPairsForQml produces. A missing "key" or "value" becomes an
        // empty string, and the pair is still added.
        const QVariantMap pair = each.toMap();
        _map.append({pair.value(QStringLiteral("key")).toString(), pair.value(QStringLiteral("value")).toString()});
    }
    Q_EMIT configChanged();
}

void MapEditModel::start()
{
    if (_started)
        return;
    // As in the list model, the state is built once, and the editor lambda reaches it through self
    // because it does not exist yet.
    _started = true;
    MapEditModel *self = this;
    auto makeEditor = [self](std::optional<MapEditEntry> entry) -> QObject * {
        return new MapEntryFormModel(self->_state->entryForm(entry, self->_title), self);
    };
    auto answerOf = [](QObject *editor) -> std::optional<QList<MapEditEntry>> {
        auto *form = qobject_cast<MapEntryFormModel *>(editor);
        if (!form)
            return std::nullopt;
        // One form can return several pairs, so the answer is a list, with each pair turned into
        // the state's own entry type.
        QList<MapEditEntry> entries;
        for (const MapInputEntry &pair : form->pairs())
            entries.append(MapEditState::entryOf(pair));
        return entries;
    };
    _state = std::make_unique<MapEditState>(_container, _map, dialogs<MapEditEntry>(makeEditor, answerOf));
    listenTo(_state->selectionKey());
}

QVariantList MapEditModel::rows() const
{
    QVariantList rows;
    if (!_state)
        return rows;
    for (const MapEditEntry &entry : _state->entries()) {
        // Here the subtitle is the pair's value and not a message, so the error flag is off.
        rows.append(QVariantMap{{QStringLiteral("key"), entry->first},
                                {QStringLiteral("title"), entry->first},
                                {QStringLiteral("subtitle"), entry->second},
                                {QStringLiteral("error"), false},
                                {QStringLiteral("selected"), _state->isSelected(entry)}});
    }
    return rows;
}

std::optional<MapEditEntry> MapEditModel::entryAt(int index) const
{
    // Gives nothing before start() or for a bad index, so callers may use _state once they have an
    // entry.
    if (!_state || index < 0 || index >= _state->entries().size())
        return std::nullopt;
    return _state->entries().at(index);
}

void MapEditModel::tap(int index)
{
    if (auto entry = entryAt(index))
        run([this, entry = *entry] { return _state->tap(entry); });
}

void MapEditModel::toggle(int index)
{
    if (auto entry = entryAt(index))
        _state->toggle(*entry);
}

void MapEditModel::selectAll()
{
    if (_state)
        _state->selectAll();
}

void MapEditModel::add()
{
    if (_state)
        run([this] { return _state->add(); });
}

void MapEditModel::reset()
{
    if (_state)
        run([this] { return _state->reset(currentAppLocalizations().resetPageChangesTip()); });
}

void MapEditModel::deleteSelected()
{
    if (_state)
        run([this] { return _state->deleteSelected(currentAppLocalizations().deleteMultipTip(_title)); });
}

void MapEditModel::reorder(int from, int to)
{
    // The position to must be that of an existing entry, so the number of entries itself is
    // refused.
    if (!entryAt(from) || to < 0 || to >= _state->entries().size())
        return;
    _state->reorder(from, to);
    Q_EMIT changed();
}

bool MapEditModel::back() { return !_state || _state->back(); }

// Has the same shape as map() whether or not the state exists, so the result can be passed back to
// setMap.
QVariant MapEditModel::result() const { return mapPairsForQml(_state ? _state->result() : _map); }
