#pragma once
// The page bar's actions without a window: one action as data
// (IconButtonData), the page's search state (AppBarSearchState, AppBarState),
// the fold that decides which actions stand in the bar and which go into the
// overflow menu, and the action row the bar builds from the scaffold's state:
// the lead search or clear button, the page's actions in pills, the grouped
// actions, the extra controls, the overflow button and the sheet's close
// control.
//
//   BarFold fold = BarActions::foldBarActions(true, actions, 0, primary);
//   QList<ActionRowEntry> row = BarActions::buildActionRow(input);

#include "ui/popups/popup_menu_model.h"
#include "ui/sheets/sheet_model.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A callback compared by identity: two values are equal when they hold the
// same function object (or both hold none).
template <class... Args>
class BarCallback {
public:
    BarCallback() = default;
    BarCallback(std::function<void(Args...)> function)
        : _function(function ? std::make_shared<const std::function<void(Args...)>>(std::move(function)) : nullptr)
    {
    }
    explicit operator bool() const { return _function != nullptr; }
    void operator()(Args... args) const
    {
        if (_function)
            (*_function)(std::forward<Args>(args)...);
    }
    bool operator==(const BarCallback &other) const { return _function == other._function; }
    size_t hash() const { return std::hash<const void *>()(_function.get()); }
    QString text() const { return _function ? QStringLiteral("Closure") : QStringLiteral("null"); }
    std::function<void(Args...)> function() const
    {
        if (!_function)
            return {};
        auto held = _function;
        return [held](Args... args) { (*held)(std::forward<Args>(args)...); };
    }

private:
    std::shared_ptr<const std::function<void(Args...)>> _function;
};

// One bar or header action. Without `onPressed` it is disabled; while
// `isLoading` it shows a ring and cannot be pressed; `isSelected` true
// draws it selected.
struct IconButtonData {
    QString glyph;
    BarCallback<> onPressed;
    QString tooltip;
    bool isLoading = false;
    std::optional<bool> isSelected;

    bool operator==(const IconButtonData &other) const = default;
    size_t hash() const;
    QString text() const;
    // Can be pressed now.
    bool enabled() const { return !isLoading && bool(onPressed); }
};

// A searchable page: `query` absent means idle, any text (also "") searching.
struct AppBarSearchState {
    BarCallback<const QString &> onSearch;
    std::optional<QString> query;

    bool operator==(const AppBarSearchState &other) const = default;
    size_t hash() const;
    QString text() const;
    AppBarSearchState copyWith(std::optional<std::optional<QString>> query) const;
};

struct AppBarState {
    std::optional<AppBarSearchState> searchState;

    bool operator==(const AppBarState &other) const = default;
    size_t hash() const;
    QString text() const;
    AppBarState copyWith(std::optional<std::optional<AppBarSearchState>> searchState) const;
    bool searching() const { return searchState && searchState->query.has_value(); }
};

// The fold's result.
struct BarFold {
    std::vector<CommonPopupMenuItem> menuItems;
    QList<IconButtonData> barItems;
};

// One control of the bar's action row.
struct ActionRowEntry {
    enum class Kind {
        pill,      // two buttons on one bar-size pill
        single,    // one button in the elastic press feedback
        extra,     // one of the page's own ready-made controls
        overflow,  // the overflow button with its menu
        closePill, // the primary action beside the sheet's close control
        close,     // the sheet's close control alone
    };
    Kind kind = Kind::single;
    QList<IconButtonData> buttons;
    int extraIndex = -1;
    std::vector<CommonPopupMenuItem> menu;
};

struct ActionRowInput {
    bool searching = false;
    bool searchable = false;   // the page has a search state
    bool dockedSearch = false; // the sheet docks the search at its bottom
    bool sorting = false;
    bool sortable = false;
    int extraCount = 0; // the page's trailing controls
    std::optional<IconButtonData> primary, confirmation;
    QList<IconButtonData> actions, searchActions, groupedActions;
    std::vector<CommonPopupMenuItem> menuItems;
    std::optional<SheetPop> pop;
    // The built-in actions, with the scaffold's handlers.
    IconButtonData search, clear, sort, close;
};

namespace BarActions {
// The glyph names of the built-in actions (registered by BarGlyphs).
inline const QString searchGlyph = QStringLiteral("barSearch");
inline const QString clearGlyph = QStringLiteral("barClear");
inline const QString moreGlyph = QStringLiteral("barMore");
inline const QString backGlyph = QStringLiteral("barBack");
inline const QString sortGlyph = QStringLiteral("sortMode"); // ui/lists/list_glyphs.h

// Which candidates (the primary, then `items`) stand in the bar and which
// fold into the overflow menu; `used`: slots other controls already take.
BarFold foldBarActions(bool reserve, const QList<IconButtonData> &items, int used,
                       const std::optional<IconButtonData> &primary = std::nullopt,
                       const std::optional<IconButtonData> &confirmation = std::nullopt,
                       const std::vector<CommonPopupMenuItem> &menuItems = {});

// A folded action as a menu row.
CommonPopupMenuItem menuItemOf(const IconButtonData &action);

// The bar's action row (the gaps and the edge space are the row's layout).
QList<ActionRowEntry> buildActionRow(const ActionRowInput &input);

// The sort-mode switch.
IconButtonData sortModeAction(BarCallback<> onPressed, bool selected, const QString &tooltip);
} // namespace BarActions

// Registers the bar's glyphs by name (once).
namespace BarGlyphs {
void registerAll();
}
