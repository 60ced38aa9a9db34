/*
 * Turns a page's declared actions, menu items, search and sort flags into the action row its bar
 * shows, and runs the search and sort modes. Setters and list changes call scheduleRebuild(),
 * which folds a burst of them into one later rebuild(); that pass settles the form, then the
 * leading button, then the row, and signals what differs. Presses come back as entry and button
 * indexes into the stored row, whose handlers emit an action's triggered signal or run a built-in
 * such as search or close. Search and sorting share one back layer, so syncBackLayer() has to run
 * after their state changes.
 */
#include "ui/scaffold/scaffold_state.h"

#include "common/print.h"
#include "l10n/app_localizations.h"
#include "l10n/messages_all.h"
#include "models/input_parsing.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/navigation/keyboard_inset_hold.h"
#include "ui/navigation/navigator.h"
#include "ui/navigation/pop_scope.h"
#include "ui/popups/popup_box.h"
#include "ui/scaffold/page_scopes.h"
#include "ui/scaffold/scaffold_geometry.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/motion/animation_controller.h"
#include "ui/sheets/sheets.h"
#include "ui/text/kit_localizations.h"
#include "ui/view_scope.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <utility>

// ---- BarAction, BarMenuItem -------------------------------------------------

#define BAR_SETTER(Class, name, field, Type)  \
    void Class::name(Type value)              \
    {                                         \
        if (field == value)                   \
            return;                           \
        field = value;                        \
        Q_EMIT changed();                     \
    }

// Setting an equal value stays quiet, so a binding that evaluates to the same result does not make
// the scaffold rebuild its bar.
BAR_SETTER(BarAction, setGlyph, _glyph, const QString &)
BAR_SETTER(BarAction, setTooltip, _tooltip, const QString &)
BAR_SETTER(BarAction, setIsLoading, _loading, bool)
BAR_SETTER(BarAction, setIsSelected, _selected, const QVariant &)
BAR_SETTER(BarAction, setEnabled, _enabled, bool)
BAR_SETTER(BarMenuItem, setLabel, _label, const QString &)
BAR_SETTER(BarMenuItem, setIcon, _icon, const QString &)
BAR_SETTER(BarMenuItem, setIsDestructive, _destructive, bool)
BAR_SETTER(BarMenuItem, setChecked, _checked, const QVariant &)
BAR_SETTER(BarMenuItem, setEnabled, _enabled, bool)
#undef BAR_SETTER

IconButtonData BarAction::data() const
{
    // Made on the first call and then kept, so repeated data() calls hand out the same callback.
    // The guarded pointer lets a copy held by a row outlive this object: pressing it then does
    // nothing.
    if (!_handler) {
        QPointer<const BarAction> self(this);
        _handler = BarCallback<>([self] {
            if (self)
                Q_EMIT const_cast<BarAction *>(self.data())->triggered();
        });
    }
    IconButtonData data;
    data.glyph = _glyph;
    data.tooltip = _tooltip;
    data.isLoading = _loading;
    // Three states: an unset or null variant leaves isSelected without a value, while true and
    // false are values of their own. rebuild() publishes the missing value as false.
    if (_selected.isValid() && !_selected.isNull())
        data.isSelected = _selected.toBool();
    // Being disabled travels as a missing handler; press() and confirm() check for that before
    // they call it.
    if (_enabled)
        data.onPressed = _handler;
    return data;
}

CommonPopupMenuItem BarMenuItem::item() const
{
    CommonPopupMenuItem item;
    item.label = _label;
    item.icon = _icon;
    item.isDestructive = _destructive;
    // An unset or null variant leaves the entry without a checked value, which differs from a
    // value of false.
    if (_checked.isValid() && !_checked.isNull())
        item.checked = _checked.toBool();
    if (_enabled) {
        // The menu may still be open when the QML object goes away, so the callback holds it
        // guarded and then emits nothing.
        QPointer<const BarMenuItem> self(this);
        item.onPressed = [self] {
            if (self)
                Q_EMIT const_cast<BarMenuItem *>(self.data())->triggered();
        };
    }
    return item;
}

void openBarOverflowMenu(QQuickItem *anchor, std::vector<CommonPopupMenuItem> items)
{
    showPopupMenu(anchor, std::move(items));
}

// ---- CommonScaffoldState ----------------------------------------------------

namespace {

// The app's texts (the close action's tooltip); English until the app has
// loaded its locale.
const AppLocalizations &scaffoldTexts()
{
    try {
        return currentAppLocalizations();
    } catch (const std::logic_error &) {
        // Built on the first failure and kept for the life of the program, so the returned
        // reference stays valid. Each call tries the current texts first, so the fallback is
        // dropped as soon as those load.
        static const AppLocalizations english =
            AppLocalizations::load(AppLocalizationDelegate::supportedLocales().first());
        return english;
    }
}

QString rowKindName(ActionRowEntry::Kind kind)
{
    // Six kinds become four names: closePill is published as "pill" and close as "single". With no
    // default label, the compiler can warn when a new kind is left out.
    switch (kind) {
    case ActionRowEntry::Kind::pill:
    case ActionRowEntry::Kind::closePill: return QStringLiteral("pill");
    case ActionRowEntry::Kind::extra: return QStringLiteral("extra");
    case ActionRowEntry::Kind::overflow: return QStringLiteral("overflow");
    case ActionRowEntry::Kind::single:
    case ActionRowEntry::Kind::close: break;
    }
    return QStringLiteral("single");
}

} // namespace

CommonScaffoldState::CommonScaffoldState(QQuickItem *parent) : QQuickItem(parent)
{
    BarGlyphs::registerAll();
    // The handlers may outlive the page in an open menu: they hold it guarded.
    QPointer<CommonScaffoldState> self(this);
    _searchHandler = BarCallback<>([self] {
        if (self)
            self->toSearch();
    });
    _clearHandler = BarCallback<>([self] {
        if (self)
            self->clear();
    });
    _sortHandler = BarCallback<>([self] {
        if (self)
            self->toggleSorting();
    });
    _closeHandler = BarCallback<>([self] {
        if (self)
            self->closeSheet();
    });
    // The bar's tooltips are kit texts: read again in the new language.
    connect(&localeNotifier(), &LocaleNotifier::localeChanged, this, &CommonScaffoldState::scheduleRebuild);
    // Where the page stands: its sheet, its view's layout and its route.
    for (const ScopeTracker::Matcher &matches :
         QList<ScopeTracker::Matcher>{&isScope<SheetProvider>, &isScope<ViewScope>, &isScope<Navigator>}) {
        // A change in any of the three scopes goes through the same deferred rebuild, so moving
        // the page into a new sheet, view and navigator at once costs one pass.
        auto *tracker = new ScopeTracker(this, matches, this);
        connect(tracker, &ScopeTracker::scopeChanged, this, &CommonScaffoldState::scheduleRebuild);
        _trackers << tracker;
    }
    // The keyboard as the page sees it (a covered page keeps the inset it had).
    followScope<MediaScope>(this, &MediaScope::mediaChanged, [this] { refreshKeyboardInset(); });
    // The inset depends on the form as well as on the media: it is 0 while the form is compact. A
    // change of form must therefore recompute it even when the keyboard did not move.
    connect(this, &CommonScaffoldState::formChanged, this, &CommonScaffoldState::refreshKeyboardInset);
    // Installed on the application rather than on a window, so it keeps working when the page
    // moves to another window. eventFilter() picks out the events of the page's current window.
    qApp->installEventFilter(this);
}

CommonScaffoldState::~CommonScaffoldState() { qApp->removeEventFilter(this); }

void CommonScaffoldState::syncBackLayer()
{
    // Reads the state as it is now, so callers change the search state or _sorting first. Repeated
    // calls are harmless, and going from one mode to both keeps the same layer.
    const bool wanted = searching() || _sorting;
    if (wanted && !_backLayer) {
        auto *layer = new BackLayerScope(this);
        connect(layer, &BackLayerScope::exited, this, &CommonScaffoldState::exitAppBarLayer);
        _backLayer = layer;
    } else if (!wanted && _backLayer) {
        // Leaving the tree gives its entry back without running its exit.
        QQuickItem *layer = _backLayer;
        // Forgotten before it leaves the tree, so a nested call made during the removal finds no
        // layer to remove a second time.
        _backLayer.clear();
        layer->setParentItem(nullptr);
        // Deletion waits for the event loop because this can run inside the layer's own signal:
        // exited calls exitAppBarLayer(), which ends the mode and comes back here. Deleting at
        // once would destroy the sender while it is still emitting.
        layer->deleteLater();
    }
}

void CommonScaffoldState::componentComplete()
{
    QQuickItem::componentComplete();
    // Until this is set scheduleRebuild() returns at once, so the properties QML assigns during
    // creation cause no passes of their own. The first pass then runs directly, with the initial
    // properties in place.
    _complete = true;
    rebuild();
}

void CommonScaffoldState::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // The sheet, view, navigator and cover are found through the item's ancestors, so a new parent
    // or window can change every one of them.
    if (change == ItemSceneChange || change == ItemParentHasChanged)
        scheduleRebuild();
}

void CommonScaffoldState::setTitle(const QString &title)
{
    if (_title == title)
        return;
    _title = title;
    Q_EMIT titleChanged();
}

void CommonScaffoldState::setIsLoading(bool loading)
{
    if (_loading == loading)
        return;
    _loading = loading;
    Q_EMIT isLoadingChanged();
}

void CommonScaffoldState::setSearchable(bool searchable)
{
    if (_searchable == searchable)
        return;
    // Taken before the search state is replaced, since dropping that state is what ends a running
    // search.
    const bool wasSearching = searching();
    _searchable = searchable;
    if (searchable) {
        QPointer<CommonScaffoldState> self(this);
        // The callback passes the text on as the page's search signal. The second member is the
        // query; nullopt means that search is available but not running.
        _appBarState.searchState = AppBarSearchState{BarCallback<const QString &>([self](const QString &text) {
            if (self)
                Q_EMIT self->search(text);
        }), std::nullopt};
    } else {
        _appBarState.searchState.reset();
    }
    Q_EMIT searchableChanged();
    // A running search ends with its page's search state.
    if (wasSearching != searching()) {
        syncBackLayer();
        Q_EMIT searchingChanged();
    }
    scheduleRebuild();
}

void CommonScaffoldState::setSortable(bool sortable)
{
    if (_sortable == sortable)
        return;
    _sortable = sortable;
    Q_EMIT sortableChanged();
    // Sort mode cannot outlast the feature: leaving the flag set would also keep the back layer,
    // and Back would then be spent on a mode the page no longer offers.
    if (!sortable && _sorting) {
        _sorting = false;
        syncBackLayer();
        Q_EMIT sortingChanged();
    }
    scheduleRebuild();
}

void CommonScaffoldState::setPrimaryAction(BarAction *action)
{
    if (_primary == action)
        return;
    BarAction *old = _primary;
    _primary = action;
    // Runs after the new value is stored, because releaseAction() looks through the current slots
    // and lists. With the old action still in _primary it would count as held and stay connected.
    releaseAction(old);
    watchAction(action);
    Q_EMIT configChanged();
    scheduleRebuild();
}

void CommonScaffoldState::setConfirmation(BarAction *action)
{
    if (_confirmation == action)
        return;
    BarAction *old = _confirmation;
    _confirmation = action;
    // The slot already holds the new action here, for the same reason as in setPrimaryAction().
    releaseAction(old);
    watchAction(action);
    Q_EMIT configChanged();
    scheduleRebuild();
}

void CommonScaffoldState::watchAction(BarAction *action)
{
    // The unique connection keeps an action that stands in two places, say as primary and in the
    // actions list, at one connection. That is why releaseAction() must be sure that no place is
    // left before it disconnects.
    if (action)
        connect(action, &BarAction::changed, this, &CommonScaffoldState::scheduleRebuild, Qt::UniqueConnection);
}

void CommonScaffoldState::releaseAction(BarAction *action)
{
    // An action that is both primary and in _actions stays connected when the primary slot is
    // cleared, and is let go when the list drops it too. Callers must have taken it out of their
    // own slot or list first.
    if (!action || action == _primary || action == _confirmation || _actions.contains(action)
        || _searchActions.contains(action) || _groupedActions.contains(action))
        return;
    disconnect(action, &BarAction::changed, this, &CommonScaffoldState::scheduleRebuild);
}

void CommonScaffoldState::watchMenuItem(BarMenuItem *item)
{
    if (item)
        connect(item, &BarMenuItem::changed, this, &CommonScaffoldState::scheduleRebuild, Qt::UniqueConnection);
}

void CommonScaffoldState::releaseMenuItem(BarMenuItem *item)
{
    // The same rule as for actions: the item has to be out of the list before the call, or it
    // counts as held.
    if (item && !_menuItems.contains(item))
        disconnect(item, &BarMenuItem::changed, this, &CommonScaffoldState::scheduleRebuild);
}

// The list properties: every change rebuilds the bar.

void CommonScaffoldState::appendAction(QQmlListProperty<BarAction> *list, BarAction *action)
{
    auto *self = static_cast<CommonScaffoldState *>(list->object);
    // The data pointer is the address of the list that actionList(), searchActionList() or
    // groupedActionList() passed in, so the same four functions serve all three lists.
    static_cast<QList<BarAction *> *>(list->data)->append(action);
    self->watchAction(action);
    self->scheduleRebuild();
}

qsizetype CommonScaffoldState::countAction(QQmlListProperty<BarAction> *list)
{
    return static_cast<QList<BarAction *> *>(list->data)->size();
}

BarAction *CommonScaffoldState::actionAt(QQmlListProperty<BarAction> *list, qsizetype index)
{
    // value() gives a null pointer for an index out of range instead of asserting as operator[]
    // would.
    return static_cast<QList<BarAction *> *>(list->data)->value(index);
}

void CommonScaffoldState::clearActions(QQmlListProperty<BarAction> *list)
{
    auto *self = static_cast<CommonScaffoldState *>(list->object);
    // The list is emptied before its actions are released; otherwise releaseAction() would still
    // find them in it. An action listed twice is released twice, and the second disconnect finds
    // nothing to do.
    const QList<BarAction *> removed = std::exchange(*static_cast<QList<BarAction *> *>(list->data), {});
    for (BarAction *action : removed)
        self->releaseAction(action);
    self->scheduleRebuild();
}

QQmlListProperty<BarAction> CommonScaffoldState::actionList()
{
    return {this, &_actions, &appendAction, &countAction, &actionAt, &clearActions};
}

QQmlListProperty<BarAction> CommonScaffoldState::searchActionList()
{
    return {this, &_searchActions, &appendAction, &countAction, &actionAt, &clearActions};
}

QQmlListProperty<BarAction> CommonScaffoldState::groupedActionList()
{
    return {this, &_groupedActions, &appendAction, &countAction, &actionAt, &clearActions};
}

QQmlListProperty<BarMenuItem> CommonScaffoldState::menuItemList()
{
    return {this, &_menuItems,
            [](QQmlListProperty<BarMenuItem> *list, BarMenuItem *item) {
                auto *self = static_cast<CommonScaffoldState *>(list->object);
                self->_menuItems.append(item);
                self->watchMenuItem(item);
                self->scheduleRebuild();
            },
            [](QQmlListProperty<BarMenuItem> *list) {
                return static_cast<CommonScaffoldState *>(list->object)->_menuItems.size();
            },
            [](QQmlListProperty<BarMenuItem> *list, qsizetype i) {
                return static_cast<CommonScaffoldState *>(list->object)->_menuItems.value(i);
            },
            [](QQmlListProperty<BarMenuItem> *list) {
                auto *self = static_cast<CommonScaffoldState *>(list->object);
                // Swapped out first so that releaseMenuItem() no longer finds the items in
                // _menuItems.
                const QList<BarMenuItem *> removed = std::exchange(self->_menuItems, {});
                for (BarMenuItem *item : removed)
                    self->releaseMenuItem(item);
                self->scheduleRebuild();
            }};
}

QQmlListProperty<QQuickItem> CommonScaffoldState::trailingWidgetList()
{
    // The row is built from the number of these items alone, and its entries refer to them by
    // index. The items are not watched, so only adding or clearing them schedules a rebuild.
    return {this, &_trailing,
            [](QQmlListProperty<QQuickItem> *list, QQuickItem *item) {
                auto *self = static_cast<CommonScaffoldState *>(list->object);
                self->_trailing.append(item);
                self->scheduleRebuild();
            },
            [](QQmlListProperty<QQuickItem> *list) {
                return static_cast<CommonScaffoldState *>(list->object)->_trailing.size();
            },
            [](QQmlListProperty<QQuickItem> *list, qsizetype i) {
                return static_cast<CommonScaffoldState *>(list->object)->_trailing.value(i);
            },
            [](QQmlListProperty<QQuickItem> *list) {
                auto *self = static_cast<CommonScaffoldState *>(list->object);
                self->_trailing.clear();
                self->scheduleRebuild();
            }};
}

bool CommonScaffoldState::hasActions() const
{
    // Search, search actions and grouped actions do not count here; refreshForm() passes
    // _searchable to the form separately.
    return _sortable || _primary || !_actions.isEmpty() || _confirmation || !_menuItems.isEmpty()
           || !_trailing.isEmpty();
}

// The layout flag; read quietly, since bindings ask before the page is in its view.
static bool scaffoldIsMobile(const QQuickItem *item)
{
    // An item outside a view counts as not mobile. The value is read again once the page is
    // placed, because the scope trackers schedule a rebuild then.
    const ViewScope *view = nearestScope<ViewScope>(item);
    return view && view->isMobile();
}

bool CommonScaffoldState::compactBar() const
{
    // No type means no sheet around the page, and SheetType::page is treated the same way; any
    // other type is passed on as a sheet.
    const std::optional<SheetType> type = SheetProvider::typeOf(this);
    return ScaffoldGeometry::isCompactBar(scaffoldIsMobile(this), type && *type != SheetType::page);
}

double CommonScaffoldState::edgeSpace() const { return ScaffoldGeometry::edgeSpace(compactBar()); }

double CommonScaffoldState::leadingWidth() const { return ScaffoldGeometry::appBarLeadingWidth(compactBar()); }

bool CommonScaffoldState::glass() const { return _glass; }

double CommonScaffoldState::sheetCover() const
{
    // The cover can be gone or not exist, and the page then counts as uncovered.
    auto *cover = qobject_cast<SheetCover *>(_cover.data());
    return cover ? cover->value() : 0;
}

bool CommonScaffoldState::smallTitleNow() const
{
    if (_form.compact)
        return true;
    // Outside a compact form the title is small just when three things hold: the form has no pop,
    // the view is mobile, and the route implies dismissal. A mobile page at the bottom of its
    // navigator therefore keeps the large title.
    return !_form.pop && scaffoldIsMobile(this) && impliesDismissal();
}

double CommonScaffoldState::barInset() const
{
    return _form.compact ? ScaffoldGeometry::compactToolBarHeight : ScaffoldGeometry::pageBarHeight;
}

double CommonScaffoldState::bottomInset() const
{
    return BottomInsetScope::of(this) + (_form.search ? ScaffoldGeometry::dockedSearchInset : 0);
}

namespace {

// The entry of `navigator` that holds `item`.
QQuickItem *navigatorEntryOf(const Navigator *navigator, const QQuickItem *item)
{
    // Starts at the item itself, so a page that is the entry finds itself. The first ancestor the
    // navigator knows wins; null means the item is not inside any of its entries.
    for (QQuickItem *p = const_cast<QQuickItem *>(item); p; p = p->parentItem()) {
        if (navigator->indexOf(p) >= 0)
            return p;
    }
    return nullptr;
}

} // namespace

bool CommonScaffoldState::impliesDismissal() const
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return false;
    QQuickItem *entry = navigatorEntryOf(navigator, this);
    if (!entry)
        return false;
    auto *route = qobject_cast<Route *>(entry);
    // Any entry above index 0 can be left. The one at index 0 counts just when it is a Route with
    // local history that is not isFirst(); an entry that is not a Route is judged by its index
    // alone.
    return navigator->indexOf(entry) > 0 || (route && route->hasLocalHistory() && !route->isFirst());
}

bool CommonScaffoldState::fillsWindow() const
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || navigator != Navigator::root())
        return false;
    // The cast passes a null entry through as null, so a page outside the navigator's entries
    // fails the check below along with entries that are not routes.
    auto *route = qobject_cast<Route *>(navigatorEntryOf(navigator, this));
    return route && route->opaque() && navigator->indexOf(route) > 0;
}

double CommonScaffoldState::clearanceNow() const
{
    if (_form.compact)
        return 0;
    const ViewScope *view = nearestScope<ViewScope>(this);
    const QSizeF controls = view ? view->windowControls() : QSizeF();
    // Both sides must be positive for the controls to count. Controls of 140 by 32 over a page
    // that fills the window give 140; a size of 140 by 0, or a page in a nested navigator, gives
    // 0.
    if (!(controls.width() > 0 && controls.height() > 0) || !fillsWindow())
        return 0;
    // The bar has no start padding of its own to keep.
    return controls.width();
}

bool CommonScaffoldState::isFrontmost() const
{
    if (!PageActivityScope::isActiveOf(this))
        return false;
    const QQuickItem *item = this;
    // Each pass checks one level, then goes on from that navigator to the one around it. A single
    // level where another entry is on top is enough to fail. With no navigator at all, the
    // activity check above decides alone.
    while (Navigator *navigator = Navigator::of(item)) {
        QQuickItem *entry = navigatorEntryOf(navigator, item);
        if (!entry || navigator->top() != entry)
            return false;
        item = navigator;
    }
    return true;
}

void CommonScaffoldState::scheduleRebuild()
{
    if (!_complete || _rebuildPending)
        return;
    // Ten property changes in one handler find this set after the first and lead to a single pass
    // from the event loop.
    _rebuildPending = true;
    QPointer<CommonScaffoldState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the pass, so a change made by a handler during rebuild() can schedule
        // another one instead of being lost.
        self->_rebuildPending = false;
        self->rebuild();
    });
}

void CommonScaffoldState::refreshForm()
{
    const SheetForm form =
        SheetProvider::formOf(this, hasActions(), _confirmation != nullptr, _primary != nullptr, _searchable);
    const bool glass = LiquidGlassScope::of(this);
    // Stored before the values below are computed, because smallTitleNow() and clearanceNow() read
    // _form. The old form is kept for the comparison.
    const SheetForm previous = std::exchange(_form, form);
    // The title size and the bar's spacing also follow the layout and the
    // route, which change without a new form: a page pushed onto a navigator
    // learns that its route implies dismissal only once it is in place.
    const bool small = smallTitleNow();
    const bool compactBar = this->compactBar();
    const double clearance = clearanceNow();
    // The stored fields are the look as last announced. Five values share one signal, so a change
    // in any of them has to get past this test.
    if (form == previous && glass == _glass && small == _smallTitle && compactBar == _compactBar
        && clearance == _clearance)
        return;
    _clearance = clearance;
    _glass = glass;
    _smallTitle = small;
    _compactBar = compactBar;
    Q_EMIT formChanged();
}

void CommonScaffoldState::refreshKeyboardInset()
{
    // A negative inset is raised to 0, so the body can shrink for the keyboard but does not grow
    // past its own edge.
    const double inset = _form.compact ? 0 : std::max(0.0, MediaScope::pairOf(this).inset);
    if (inset == _keyboardInset)
        return;
    _keyboardInset = inset;
    Q_EMIT keyboardInsetChanged();
}

void CommonScaffoldState::refreshLeading()
{
    // Search comes first, so its back button replaces whatever the page had. Without a pop in the
    // form the route decides between "back" and "none". With one, "close" stands here unless its
    // trailing or footActions is set, in which case "none" remains.
    QString leading = QStringLiteral("none");
    if (searching())
        leading = QStringLiteral("searchBack");
    else if (!_form.pop)
        leading = impliesDismissal() ? QStringLiteral("back") : QStringLiteral("none");
    else if (!_form.pop->trailing && !_form.pop->footActions)
        leading = QStringLiteral("close");
    if (leading == _leading)
        return;
    _leading = leading;
    Q_EMIT leadingChanged();
}

IconButtonData CommonScaffoldState::builtIn(const QString &glyph, const QString &tooltip, std::function<void()>)
{
    IconButtonData data;
    data.glyph = glyph;
    data.tooltip = tooltip;
    return data;
}

void CommonScaffoldState::rebuild()
{
    // The form goes first, since the leading button and the row input below are both derived from
    // _form.
    refreshForm();
    refreshLeading();
    // The page's route may gain a page above it or a back layer.
    for (const auto &c : std::as_const(_routeConnections))
        disconnect(c);
    // The navigator, view and cover may be other objects than in the last pass. Dropping the old
    // connections also keeps repeated passes from stacking up copies, which would run the same
    // slot several times per signal.
    _routeConnections.clear();
    if (Navigator *navigator = Navigator::of(this)) {
        _routeConnections << connect(navigator, &Navigator::depthChanged, this, &CommonScaffoldState::refreshLeading);
        _routeConnections << connect(navigator, &Navigator::depthChanged, this, &CommonScaffoldState::refreshForm);
    }
    if (ViewScope *view = nearestScope<ViewScope>(this)) {
        _routeConnections << connect(view, &ViewScope::isMobileChanged, this, &CommonScaffoldState::scheduleRebuild);
        // The caption controls affect nothing here but the clearance, so refreshing the form is
        // enough and the row is left alone.
        _routeConnections << connect(view, &ViewScope::windowControlsChanged, this, &CommonScaffoldState::refreshForm);
    }
    SheetCover *cover = sheetCoverOf(this);
    // A different cover can have a different value without any valueChanged of its own, so the
    // change of object is announced too.
    if (cover != _cover) {
        _cover = cover;
        Q_EMIT sheetCoverChanged();
    }
    if (cover)
        _routeConnections << connect(cover, &SheetCover::valueChanged, this, &CommonScaffoldState::sheetCoverChanged);

    const UiLocalizations &texts = UiLocalizations::of();
    ActionRowInput in;
    in.searching = searching();
    in.searchable = _searchable;
    in.dockedSearch = _form.search;
    in.sorting = _sorting;
    in.sortable = _sortable;
    in.extraCount = int(_trailing.size());
    if (_primary)
        in.primary = _primary->data();
    if (_confirmation)
        in.confirmation = _confirmation->data();
    for (BarAction *a : std::as_const(_actions))
        if (a)
            in.actions << a->data();
    for (BarAction *a : std::as_const(_searchActions))
        if (a)
            in.searchActions << a->data();
    for (BarAction *a : std::as_const(_groupedActions))
        if (a)
            in.groupedActions << a->data();
    for (BarMenuItem *m : std::as_const(_menuItems))
        if (m)
            in.menuItems.push_back(m->item());
    in.pop = _form.pop;
    in.search = builtIn(BarActions::searchGlyph, texts.search(), {});
    // The stored handler goes in rather than a new closure, so it is the same one in every pass.
    in.search.onPressed = _searchHandler;
    in.clear = builtIn(BarActions::clearGlyph, texts.clearSearch(), {});
    in.clear.onPressed = _clearHandler;
    in.sort = BarActions::sortModeAction(_sortHandler, _sorting, texts.sort());
    in.close = builtIn(BarActions::clearGlyph, scaffoldTexts().close(), {});
    in.close.onPressed = _closeHandler;
    _row = BarActions::buildActionRow(in);
    // Runs before the comparison below because menus are not part of the published value: a
    // renamed menu item reaches the bound popup boxes even when actionRowChanged is not emitted.
    applyOverflow();

    QVariantList value;
    // QML gets plain maps without handlers and names a button by its position, which press() looks
    // up in _row. Entries and buttons must therefore keep the order of _row.
    for (const ActionRowEntry &entry : std::as_const(_row)) {
        QVariantList buttons;
        for (const IconButtonData &b : entry.buttons) {
            buttons << QVariantMap{{QStringLiteral("glyph"), b.glyph},
                                   {QStringLiteral("tooltip"), b.tooltip},
                                   {QStringLiteral("loading"), b.isLoading},
                                   {QStringLiteral("selected"), b.isSelected.value_or(false)},
                                   {QStringLiteral("enabled"), b.enabled()}};
        }
        value << QVariantMap{{QStringLiteral("kind"), rowKindName(entry.kind)},
                             {QStringLiteral("buttons"), buttons},
                             {QStringLiteral("extra"), entry.extraIndex},
                             {QStringLiteral("moreTooltip"), texts.more()}};
    }
    // Equal content raises no signal, so a pass that altered just a handler or a menu does not
    // disturb the bindings. _row itself has been replaced either way, and presses reach the
    // current handlers.
    if (value != _actionRowValue) {
        _actionRowValue = value;
        Q_EMIT actionRowChanged();
    }
}

void CommonScaffoldState::press(int entry, int button)
{
    // The indexes come from QML and may belong to a row that has since become shorter, so they are
    // checked against the current one.
    if (entry < 0 || entry >= _row.size() || button < 0 || button >= _row[entry].buttons.size())
        return;
    // A copy, because the handler can replace _row while it runs: the sort button calls
    // toggleSorting(), which rebuilds at once. A reference into the old row would dangle.
    const IconButtonData data = _row[entry].buttons[button];
    if (data.enabled())
        data.onPressed();
}

void CommonScaffoldState::openOverflow(QQuickItem *anchor, int entry)
{
    if (entry < 0 || entry >= _row.size() || _row[entry].kind != ActionRowEntry::Kind::overflow)
        return;
    // The menu is handed over by value, so a rebuild while it is open does not pull the entries
    // from under it.
    openBarOverflowMenu(anchor, _row[entry].menu);
}

void CommonScaffoldState::bindOverflow(CommonPopupBox *box, int entry)
{
    if (!box)
        return;
    // Binding a box again replaces its earlier entry: bound to 2 and then to 3, it follows 3
    // alone. Boxes that have been destroyed are swept out on the way.
    _overflowBoxes.removeIf([box](const OverflowBox &bound) { return !bound.box || bound.box == box; });
    _overflowBoxes.append({box, entry});
    applyOverflow();
}

void CommonScaffoldState::applyOverflow()
{
    _overflowBoxes.removeIf([](const OverflowBox &bound) { return !bound.box; });
    for (const OverflowBox &bound : std::as_const(_overflowBoxes)) {
        // A box keeps its entry number across rebuilds, and that entry may now be missing or of
        // another kind. The box then keeps the menu it had until the number fits an overflow entry
        // again.
        if (bound.entry >= 0 && bound.entry < _row.size() && _row[bound.entry].kind == ActionRowEntry::Kind::overflow)
            bound.box->setMenuItems(_row[bound.entry].menu);
    }
}

void CommonScaffoldState::updateSearchState(
    const std::function<std::optional<AppBarSearchState>(const std::optional<AppBarSearchState> &)> &change)
{
    const bool was = searching();
    _appBarState = _appBarState.copyWith(change(_appBarState.searchState));
    // Only crossing into or out of search has further effects. The back layer is settled before
    // the signal, so a handler that reacts by going back finds the layer in the matching state.
    // The row is rebuilt at once rather than from the event loop.
    if (was != searching()) {
        syncBackLayer();
        Q_EMIT searchingChanged();
        refreshLeading();
        rebuild();
    }
}

void CommonScaffoldState::toSearch()
{
    if (!_appBarState.searchState)
        return;
    updateSearchState([](const std::optional<AppBarSearchState> &s) -> std::optional<AppBarSearchState> {
        if (!s)
            return s;
        // An empty string inside the optional, not nullopt: this is how search can be running with
        // nothing typed yet.
        return s->copyWith(std::optional<QString>(QString()));
    });
}

void CommonScaffoldState::setSearchText(const QString &text)
{
    // Stores and announces the text without calling the page's search callback; searchEdited() and
    // clearInput() do that themselves.
    if (_searchText == text)
        return;
    _searchText = text;
    Q_EMIT searchTextChanged();
}

void CommonScaffoldState::searchEdited(const QString &text)
{
    // Stored first, so a search handler that reads searchText sees the text it was called with.
    setSearchText(text);
    if (_appBarState.searchState)
        _appBarState.searchState->onSearch(text);
}

QString CommonScaffoldState::limitSearch(const QString &oldText, const QString &newText)
{
    QString text = newText;
    // The formatters run in turn: each compares the same old text with what the one before it
    // returned, so a later limit applies to text that is already trimmed.
    for (const TextInputFormatter &formatter : TextInputLimits::limit(ScaffoldGeometry::searchMaxLength))
        text = formatter(oldText, text);
    return text;
}

void CommonScaffoldState::clearInput()
{
    // The page is told about the empty text as well, so a list it filtered by the query can show
    // everything again.
    setSearchText(QString());
    if (_appBarState.searchState)
        _appBarState.searchState->onSearch(QString());
}

void CommonScaffoldState::clear()
{
    // Works in two steps: with "abc" in the field the first press empties it, and the next one,
    // finding no text, leaves search.
    if (!_searchText.isEmpty())
        clearInput();
    else
        popAppBarLayer();
}

void CommonScaffoldState::popAppBarLayer()
{
    if (!searching())
        return;
    // Popping closes the back layer, whose exit ends search. Before the layer
    // has registered (or without a navigator) search ends here, so the pop
    // can never take the page itself.
    Navigator *navigator = Navigator::of(this);
    auto *route = navigator ? qobject_cast<Route *>(navigatorEntryOf(navigator, this)) : nullptr;
    // The route must also be on top, because pop() acts on the navigator's top entry; with a page
    // above this one it would take that page instead.
    if (route && route->hasLocalHistory() && navigator->top() == route) {
        navigator->pop();
        return;
    }
    exitAppBarLayer();
}

void CommonScaffoldState::exitAppBarLayer()
{
    // One layer stands for both modes, so its exit ends both. If both are on, ending search keeps
    // the layer because _sorting still wants it, and toggleSorting() then lets it go.
    handleExitSearching();
    if (_sorting)
        toggleSorting();
}

void CommonScaffoldState::handleExitSearching()
{
    if (!searching())
        return;
    // Done while the search state is still running, so the page hears the empty query before
    // searching turns false. The guard above makes a second call do nothing.
    clearInput();
    updateSearchState([](const std::optional<AppBarSearchState> &s) -> std::optional<AppBarSearchState> {
        if (!s)
            return s;
        return s->copyWith(std::optional<QString>(std::nullopt));
    });
}

void CommonScaffoldState::toggleSorting()
{
    // Entering sort mode needs a sortable page; leaving it is possible regardless.
    if (!_sortable && !_sorting)
        return;
    _sorting = !_sorting;
    syncBackLayer();
    Q_EMIT sortingChanged();
    rebuild();
}

void CommonScaffoldState::closeSheet() { safeNestedPop(this); }

void CommonScaffoldState::goBack()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->maybePop();
}

void CommonScaffoldState::confirm()
{
    if (!_confirmation)
        return;
    // Taken from the action itself rather than from the row, so it does not matter where, or
    // whether, the row holds the confirmation.
    const IconButtonData data = _confirmation->data();
    if (data.enabled())
        data.onPressed();
}

bool CommonScaffoldState::handleSearchShortcut(const QKeyEvent &event)
{
    // Key-down only: a held Ctrl+F repeats nothing.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    if (!_appBarState.searchState || _sorting)
        return false;
    if (!controlSingleActivator(Qt::Key_F).accepts(event))
        return false;
    // Every living scaffold has its own filter on the application, so covered pages get here too.
    // Returning false passes the key on to the filter of the page that is in front.
    if (!isFrontmost())
        return false;
    // When search is already running, or the page is in a compact sheet, the mode stays as it is
    // and the field is asked to take the focus instead.
    if (!searching() && !PageMetrics::isInCompactSheet(this)) {
        toSearch();
        return true;
    }
    Q_EMIT focusSearchRequested();
    return true;
}

bool CommonScaffoldState::eventFilter(QObject *watched, QEvent *event)
{
    // The application filter sees a key once for the window and again for the item that has the
    // focus. Matching the window handles it a single time, ahead of a focused text field. A page
    // without a window matches nothing.
    if (event->type() == QEvent::KeyPress && window() && watched == window()) {
        if (handleSearchShortcut(*static_cast<QKeyEvent *>(event))) {
            event->accept();
            // Stops the key here, so the focused item does not also act on a shortcut that has
            // been handled.
            return true;
        }
    }
    return QQuickItem::eventFilter(watched, event);
}
