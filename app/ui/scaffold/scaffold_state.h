#pragma once
// The page scaffold's state: the item under CommonScaffold.qml. A screen
// describes its bar as data (BarAction, BarMenuItem), an optional search
// (`searchable` and the `search` signal), an optional sort mode and a
// confirmation; the state decides the bar's form from where the page
// stands (a page, or a bottom, side or form sheet), builds the action row,
// runs search (entered by the search action or Ctrl+F on the frontmost
// page, left by Back) and sort mode, and reports what the bar shows.
//
//   CommonScaffold { title: "Rules"; searchable: true; onSearch: text => filter(text)
//       actions: [BarAction { glyph: "copy"; tooltip: "Copy"; onTriggered: copy() }]
//       ListView { ... } }
//
// The overflow button opens the popup menu through openBarOverflowMenu.

#include "ui/popups/popup_box.h"
#include "ui/scaffold/bar_actions.h"

#include <QPointer>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;

// One bar action as a QML object; `enabled: false` stands for an action
// without a handler.
class BarAction : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString glyph READ glyph WRITE setGlyph NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip WRITE setTooltip NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY changed)
    // Unset (undefined), true or false.
    Q_PROPERTY(QVariant isSelected READ isSelected WRITE setIsSelected NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
public:
    explicit BarAction(QObject *parent = nullptr) : QObject(parent) {}
    QString glyph() const { return _glyph; }
    void setGlyph(const QString &glyph);
    QString tooltip() const { return _tooltip; }
    void setTooltip(const QString &tooltip);
    bool isLoading() const { return _loading; }
    void setIsLoading(bool loading);
    QVariant isSelected() const { return _selected; }
    void setIsSelected(const QVariant &selected);
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    // The action as data; its handler emits `triggered` while this object lives.
    IconButtonData data() const;

Q_SIGNALS:
    void changed();
    void triggered();

private:
    QString _glyph, _tooltip;
    bool _loading = false;
    QVariant _selected;
    bool _enabled = true;
    mutable BarCallback<> _handler;
};

// One entry that always lives in the overflow menu.
class BarMenuItem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
    Q_PROPERTY(bool isDestructive READ isDestructive WRITE setIsDestructive NOTIFY changed)
    Q_PROPERTY(QVariant checked READ checked WRITE setChecked NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
public:
    explicit BarMenuItem(QObject *parent = nullptr) : QObject(parent) {}
    QString label() const { return _label; }
    void setLabel(const QString &label);
    QString icon() const { return _icon; }
    void setIcon(const QString &icon);
    bool isDestructive() const { return _destructive; }
    void setIsDestructive(bool destructive);
    QVariant checked() const { return _checked; }
    void setChecked(const QVariant &checked);
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    CommonPopupMenuItem item() const;

Q_SIGNALS:
    void changed();
    void triggered();

private:
    QString _label, _icon;
    bool _destructive = false;
    QVariant _checked;
    bool _enabled = true;
};

// Opens the bar's overflow menu at `anchor` with `items` (the kit's popup
// menu, growing out of the button).
void openBarOverflowMenu(QQuickItem *anchor, std::vector<CommonPopupMenuItem> items);

class CommonScaffoldState : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool searchable READ searchable WRITE setSearchable NOTIFY searchableChanged)
    Q_PROPERTY(bool sortable READ sortable WRITE setSortable NOTIFY sortableChanged)
    Q_PROPERTY(BarAction *primaryAction READ primaryAction WRITE setPrimaryAction NOTIFY configChanged)
    Q_PROPERTY(BarAction *confirmation READ confirmation WRITE setConfirmation NOTIFY configChanged)
    Q_PROPERTY(QQmlListProperty<BarAction> actions READ actionList NOTIFY configChanged)
    Q_PROPERTY(QQmlListProperty<BarAction> searchActions READ searchActionList NOTIFY configChanged)
    Q_PROPERTY(QQmlListProperty<BarAction> groupedActions READ groupedActionList NOTIFY configChanged)
    Q_PROPERTY(QQmlListProperty<BarMenuItem> menuItems READ menuItemList NOTIFY configChanged)
    Q_PROPERTY(QQmlListProperty<QQuickItem> trailingWidgets READ trailingWidgetList NOTIFY configChanged)

    // What the bar shows.
    Q_PROPERTY(bool compact READ compact NOTIFY formChanged)
    Q_PROPERTY(bool bottomSheet READ bottomSheet NOTIFY formChanged)
    Q_PROPERTY(bool dockedSearch READ dockedSearch NOTIFY formChanged)
    Q_PROPERTY(bool footActions READ footActions NOTIFY formChanged)
    Q_PROPERTY(bool compactBar READ compactBar NOTIFY formChanged)
    Q_PROPERTY(double edgeSpace READ edgeSpace NOTIFY formChanged)
    Q_PROPERTY(double leadingWidth READ leadingWidth NOTIFY formChanged)
    Q_PROPERTY(bool smallTitle READ smallTitle NOTIFY formChanged)
    // "none", "back", "searchBack" or "close".
    Q_PROPERTY(QString leading READ leading NOTIFY leadingChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(bool sorting READ sorting NOTIFY sortingChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    // The action row: maps {kind, buttons: [{glyph, tooltip, loading, selected, enabled}], extra}.
    Q_PROPERTY(QVariantList actionRow READ actionRow NOTIFY actionRowChanged)
    // The bar's height over the body: 68 compact, else 72.
    Q_PROPERTY(double barInset READ barInset NOTIFY formChanged)
    Q_PROPERTY(double bottomInset READ bottomInset NOTIFY formChanged)
    // On a page, how far the on-screen keyboard reaches up into it: the body
    // is resized to end above it. 0 in a sheet, which clears the keyboard itself.
    Q_PROPERTY(double keyboardInset READ keyboardInset NOTIFY keyboardInsetChanged)
    // Glass surfaces are on for this page.
    Q_PROPERTY(bool glass READ glass NOTIFY formChanged)
    // How far a sheet above covers the page (0..1): the actions fade out under it.
    Q_PROPERTY(double sheetCover READ sheetCover NOTIFY sheetCoverChanged)
    // How far the page bar's content keeps clear of the window's caption
    // controls at its start: their width when the page fills the window.
    Q_PROPERTY(double windowControlsClearance READ windowControlsClearance NOTIFY formChanged)

public:
    explicit CommonScaffoldState(QQuickItem *parent = nullptr);
    ~CommonScaffoldState() override;

    QString title() const { return _title; }
    void setTitle(const QString &title);
    bool isLoading() const { return _loading; }
    void setIsLoading(bool loading);
    bool searchable() const { return _searchable; }
    void setSearchable(bool searchable);
    bool sortable() const { return _sortable; }
    void setSortable(bool sortable);
    BarAction *primaryAction() const { return _primary; }
    void setPrimaryAction(BarAction *action);
    BarAction *confirmation() const { return _confirmation; }
    void setConfirmation(BarAction *action);
    QQmlListProperty<BarAction> actionList();
    QQmlListProperty<BarAction> searchActionList();
    QQmlListProperty<BarAction> groupedActionList();
    QQmlListProperty<BarMenuItem> menuItemList();
    QQmlListProperty<QQuickItem> trailingWidgetList();

    const SheetForm &form() const { return _form; }
    bool compact() const { return _form.compact; }
    bool bottomSheet() const { return _form.bottomSheet; }
    bool dockedSearch() const { return _form.search; }
    bool footActions() const { return _form.pop && _form.pop->footActions; }
    bool compactBar() const;
    double edgeSpace() const;
    double leadingWidth() const;
    bool smallTitle() const { return _smallTitle; }
    QString leading() const { return _leading; }
    bool searching() const { return _appBarState.searching(); }
    bool sorting() const { return _sorting; }
    QString searchText() const { return _searchText; }
    QVariantList actionRow() const { return _actionRowValue; }
    double barInset() const;
    double bottomInset() const;
    double keyboardInset() const { return _keyboardInset; }
    bool glass() const;
    double sheetCover() const;
    double windowControlsClearance() const { return _clearance; }
    const AppBarState &appBarState() const { return _appBarState; }
    const QList<ActionRowEntry> &row() const { return _row; }

    // Whether this page is the one the user sees: active, and the top route
    // of its navigator and of every navigator around it.
    bool isFrontmost() const;
    // The Ctrl+F handler; true when it handled the event.
    bool handleSearchShortcut(const QKeyEvent &event);

    Q_INVOKABLE void press(int entry, int button);
    Q_INVOKABLE void openOverflow(QQuickItem *anchor, int entry);
    // The popup box of the overflow button of row entry `entry`: it holds
    // that entry's menu from now on, so a press on the button opens it and
    // carries on into it.
    Q_INVOKABLE void bindOverflow(CommonPopupBox *box, int entry);
    Q_INVOKABLE void toSearch();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void popAppBarLayer();
    Q_INVOKABLE void exitAppBarLayer();
    Q_INVOKABLE void handleExitSearching();
    Q_INVOKABLE void toggleSorting();
    Q_INVOKABLE void closeSheet();
    Q_INVOKABLE void goBack();
    // A search field's text changed by the user.
    Q_INVOKABLE void searchEdited(const QString &text);
    // The text a search field keeps when an edit turns `oldText` into `newText`.
    Q_INVOKABLE static QString limitSearch(const QString &oldText, const QString &newText);
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void titleChanged();
    void isLoadingChanged();
    void searchableChanged();
    void sortableChanged();
    void configChanged();
    void formChanged();
    void leadingChanged();
    void searchingChanged();
    void sortingChanged();
    void searchTextChanged();
    void actionRowChanged();
    void sheetCoverChanged();
    void keyboardInsetChanged();
    // The page's search callback.
    void search(const QString &text);
    // Focus the search field and select its text.
    void focusSearchRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void componentComplete() override;

private:
    void scheduleRebuild();
    void rebuild();
    void refreshForm();
    void refreshLeading();
    void updateSearchState(const std::function<std::optional<AppBarSearchState>(const std::optional<AppBarSearchState> &)> &change);
    void clearInput();
    void refreshKeyboardInset();
    // Holds a back layer while searching or sorting.
    void syncBackLayer();
    void setSearchText(const QString &text);
    // Each action and menu item is watched once, however often the page
    // binds it again, and no longer once the page holds it nowhere.
    void watchAction(BarAction *action);
    void releaseAction(BarAction *action);
    void watchMenuItem(BarMenuItem *item);
    void releaseMenuItem(BarMenuItem *item);
    bool impliesDismissal() const;
    // The page is an opaque route above the first one of the root navigator.
    bool fillsWindow() const;
    double clearanceNow() const;
    bool smallTitleNow() const;
    bool hasActions() const;
    IconButtonData builtIn(const QString &glyph, const QString &tooltip, std::function<void()> run);
    static void appendAction(QQmlListProperty<BarAction> *list, BarAction *action);
    static qsizetype countAction(QQmlListProperty<BarAction> *list);
    static BarAction *actionAt(QQmlListProperty<BarAction> *list, qsizetype index);
    static void clearActions(QQmlListProperty<BarAction> *list);

    QString _title;
    bool _loading = false;
    bool _searchable = false;
    bool _sortable = false;
    QPointer<BarAction> _primary, _confirmation;
    QList<BarAction *> _actions, _searchActions, _groupedActions;
    QList<BarMenuItem *> _menuItems;
    struct OverflowBox {
        QPointer<CommonPopupBox> box;
        int entry = -1;
    };
    QList<OverflowBox> _overflowBoxes;
    void applyOverflow();
    QList<QQuickItem *> _trailing;
    SheetForm _form;
    QString _leading = QStringLiteral("none");
    AppBarState _appBarState;
    bool _sorting = false;
    QString _searchText;
    QList<ActionRowEntry> _row;
    QVariantList _actionRowValue;
    bool _rebuildPending = false;
    bool _complete = false;
    QList<ScopeTracker *> _trackers;
    QList<QMetaObject::Connection> _routeConnections;
    QPointer<QObject> _cover;
    bool _glass = false;
    // The bar's look as last notified through formChanged.
    bool _smallTitle = false;
    bool _compactBar = false;
    double _clearance = 0;
    double _keyboardInset = 0;
    QPointer<QQuickItem> _backLayer;
    // Built-in actions keep their identity between rebuilds.
    BarCallback<> _searchHandler, _clearHandler, _sortHandler, _closeHandler;
};
