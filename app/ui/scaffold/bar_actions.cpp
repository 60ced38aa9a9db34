/*
 * Turns the page's state into the bar's action row. buildActionRow picks the lead button, counts
 * the slots that grouped actions, extras and a primary beside the close control take, and lets
 * foldBarActions split the remaining actions between the bar and the overflow menu, where
 * menuItemOf turns them into rows. The state types add hashes, printable texts and copies with one
 * field replaced. BarGlyphs::registerAll supplies the drawings behind the built-in glyph names.
 */
#include "ui/scaffold/bar_actions.h"

#include "common/hash_mix.h"

#include "ui/icons/glyph_icon.h"
#include "ui/lists/list_glyphs.h"

#include <QHash>

namespace {

QString barFlagText(const std::optional<bool> &flag)
{
    if (!flag)
        return QStringLiteral("null");
    return *flag ? QStringLiteral("true") : QStringLiteral("false");
}

// The running seed is shifted into each step, so the result depends on the order in which the
// fields are mixed.
size_t combineBarHash(size_t seed, size_t value) { return seed ^ (mixHash(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

} // namespace

// Mixes the same fields that == compares. The callback counts by identity, so an action rebuilt
// around a new BarCallback is a different value even if it does the same thing.
size_t IconButtonData::hash() const
{
    size_t h = std::hash<std::string_view>()("IconButtonData");
    h = combineBarHash(h, qHash(glyph));
    h = combineBarHash(h, onPressed.hash());
    h = combineBarHash(h, qHash(tooltip));
    h = combineBarHash(h, std::hash<bool>()(isLoading));
    // An absent flag mixes in 0. The added 1 keeps a present false, which commonly hashes to 0,
    // apart from it.
    h = combineBarHash(h, isSelected ? std::hash<bool>()(*isSelected) + 1 : 0);
    return h;
}

QString IconButtonData::text() const
{
    return QStringLiteral("IconButtonData(glyph: ") + glyph + QStringLiteral(", onPressed: ") + onPressed.text()
           + QStringLiteral(", tooltip: ") + tooltip + QStringLiteral(", isLoading: ")
           + (isLoading ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", isSelected: ")
           + barFlagText(isSelected) + QStringLiteral(")");
}

size_t AppBarSearchState::hash() const
{
    size_t h = std::hash<std::string_view>()("AppBarSearchState");
    h = combineBarHash(h, onSearch.hash());
    return combineBarHash(h, query ? qHash(*query) + 1 : 0);
}

QString AppBarSearchState::text() const
{
    return QStringLiteral("AppBarSearchState(onSearch: ") + onSearch.text() + QStringLiteral(", query: ")
           + (query ? *query : QStringLiteral("null")) + QStringLiteral(")");
}

// The outer optional says whether to change the query, the inner one what to set. A plain
// std::nullopt therefore leaves the query alone; going back to idle takes an empty
// std::optional<QString>.
AppBarSearchState AppBarSearchState::copyWith(std::optional<std::optional<QString>> newQuery) const
{
    AppBarSearchState copy = *this;
    if (newQuery)
        copy.query = *newQuery;
    return copy;
}

size_t AppBarState::hash() const
{
    size_t h = std::hash<std::string_view>()("AppBarState");
    return combineBarHash(h, searchState ? searchState->hash() + 1 : 0);
}

QString AppBarState::text() const
{
    return QStringLiteral("AppBarState(searchState: ") + (searchState ? searchState->text() : QStringLiteral("null"))
           + QStringLiteral(")");
}

AppBarState AppBarState::copyWith(std::optional<std::optional<AppBarSearchState>> newSearchState) const
{
    AppBarState copy = *this;
    if (newSearchState)
        copy.searchState = *newSearchState;
    return copy;
}

namespace BarActions {

CommonPopupMenuItem menuItemOf(const IconButtonData &action)
{
    CommonPopupMenuItem item;
    item.label = action.tooltip;
    item.icon = action.glyph;
    // A loading action keeps its row but hands over no handler. Otherwise function() shares
    // ownership of the callback, so the row still works after the action is gone.
    if (!action.isLoading)
        item.onPressed = action.onPressed.function();
    item.isDestructive = false;
    item.checked = action.isSelected;
    return item;
}

BarFold foldBarActions(bool reserve, const QList<IconButtonData> &items, int used,
                       const std::optional<IconButtonData> &primary, const std::optional<IconButtonData> &confirmation,
                       const std::vector<CommonPopupMenuItem> &menuItems)
{
    QList<IconButtonData> candidates;
    if (primary)
        candidates << *primary;
    candidates << items;
    // The page's own menu items count as one slot however many there are, because they share the
    // overflow button. A reserved lead with three items gives 3 + 1 = 4, one too many, so folding
    // starts.
    const int total = int(candidates.size()) + used + (reserve ? 1 : 0) + (confirmation ? 1 : 0)
                      + (menuItems.empty() ? 0 : 1);
    BarFold fold;
    if (total <= 3) {
        fold.barItems = candidates;
        if (confirmation)
            fold.barItems << *confirmation;
        fold.menuItems = menuItems;
        return fold;
    }
    // Two slots for actions; the third is the overflow button's.
    const int retained = std::max(0, 2 - (used + (reserve ? 1 : 0) + (confirmation ? 1 : 0)));
    // In that example retained is 2 - 1 = 1: the first item stays and the other two become menu
    // rows. The primary leads the candidates, so it is the last to fold.
    for (int i = 0; i < candidates.size(); ++i) {
        if (i < retained)
            fold.barItems << candidates[i];
        else
            fold.menuItems.push_back(menuItemOf(candidates[i]));
    }
    // The confirmation never folds; its slot was already taken off the retained count.
    if (confirmation)
        fold.barItems << *confirmation;
    fold.menuItems.insert(fold.menuItems.end(), menuItems.begin(), menuItems.end());
    return fold;
}

QList<ActionRowEntry> buildActionRow(const ActionRowInput &in)
{
    using Kind = ActionRowEntry::Kind;
    QList<ActionRowEntry> row;
    auto single = [&row](const IconButtonData &button) {
        ActionRowEntry entry;
        entry.kind = Kind::single;
        entry.buttons << button;
        row << entry;
    };
    // Sorting replaces the whole row: the primary, the extras and the close control are left out
    // too, and a page that is not sortable gets an empty row.
    if (in.sorting) {
        if (in.sortable) {
            IconButtonData sort = in.sort;
            sort.isSelected = true;
            single(sort);
        }
        return row;
    }

    std::optional<IconButtonData> lead;
    if (in.searching)
        lead = in.clear;
    else if (in.searchable && !in.dockedSearch)
        lead = in.search;
    const int extras = in.searching ? 0 : in.extraCount;
    const QList<IconButtonData> &grouped = in.groupedActions;
    // The first two grouped actions share one pill and so one slot; each further one takes its
    // own. Four grouped actions need 1 + 2 = 3 slots.
    const int groupedSlots = (grouped.isEmpty() ? 0 : 1) + std::max(0, int(grouped.size()) - 2);
    const bool closeTrailing = !in.searching && in.pop && in.pop->trailing;
    const bool primaryAside = closeTrailing && in.primary.has_value();

    BarFold fold;
    if (in.searching) {
        // While searching, the reserved slot is the clear button's, and the page's primary,
        // confirmation and menu items stay out of the fold.
        fold = foldBarActions(true, in.searchActions, groupedSlots);
    } else {
        QList<IconButtonData> items;
        if (in.sortable) {
            IconButtonData sort = in.sort;
            sort.isSelected = false;
            items << sort;
        }
        items << in.actions;
        const bool footer = in.pop && in.pop->footActions;
        // A primary that moves beside the close control is withheld from the candidates but still
        // counted in `used`. With a search lead and three actions the total is 3 + 1 + 1 = 5 and
        // nothing is retained, so the row becomes search, overflow, closePill.
        fold = foldBarActions(lead.has_value(), items, extras + groupedSlots + (primaryAside ? 1 : 0),
                              primaryAside ? std::nullopt : in.primary, footer ? std::nullopt : in.confirmation,
                              in.menuItems);
    }

    QList<IconButtonData> visible;
    if (lead)
        visible << *lead;
    visible << fold.barItems;
    int next = 0;
    // The lead counts as the first visible button, so it shares the pill with the first bar item;
    // a lone button stays single.
    if (visible.size() >= 2) {
        ActionRowEntry pill;
        pill.kind = Kind::pill;
        pill.buttons << visible[0] << visible[1];
        row << pill;
        next = 2;
    }
    for (int i = next; i < visible.size(); ++i)
        single(visible[i]);
    if (!grouped.isEmpty()) {
        // A lone grouped action still stands on its own pill.
        ActionRowEntry pill;
        pill.kind = Kind::pill;
        pill.buttons << grouped.mid(0, 2);
        row << pill;
        for (int i = 2; i < grouped.size(); ++i)
            single(grouped[i]);
    }
    for (int i = 0; i < extras; ++i) {
        ActionRowEntry entry;
        entry.kind = Kind::extra;
        entry.extraIndex = i;
        row << entry;
    }
    // Checked after the fold, so the button appears for folded actions as well as for the page's
    // own menu items.
    if (!fold.menuItems.empty()) {
        ActionRowEntry entry;
        entry.kind = Kind::overflow;
        entry.menu = std::move(fold.menuItems);
        row << entry;
    }
    if (primaryAside) {
        ActionRowEntry entry;
        entry.kind = Kind::closePill;
        entry.buttons << *in.primary << in.close;
        row << entry;
    } else if (closeTrailing) {
        ActionRowEntry entry;
        entry.kind = Kind::close;
        entry.buttons << in.close;
        row << entry;
    }
    return row;
}

IconButtonData sortModeAction(BarCallback<> onPressed, bool selected, const QString &tooltip)
{
    IconButtonData action;
    action.glyph = sortGlyph;
    action.onPressed = std::move(onPressed);
    action.tooltip = tooltip;
    // Set even when false, so the switch always carries a definite state instead of an absent
    // flag.
    action.isSelected = selected;
    return action;
}

} // namespace BarActions

namespace BarGlyphs {

namespace {

using Part = std::shared_ptr<const GlyphShape>;
using namespace glyph_roles;

Part barLine(QList<GlyphVertex> vertices)
{
    return std::make_shared<GlyphPolyline>(GlyphRole::line, false, std::move(vertices), false);
}

Glyph barGlyph(const QString &name, QList<Part> parts, bool mirror = false)
{
    Glyph glyph;
    glyph.parts = std::move(parts);
    glyph.mirrorInRtl = mirror;
    glyph.name = name;
    return glyph;
}

} // namespace

void registerAll()
{
    // The registry is handed the addresses of these glyphs, so they are static: locals would leave
    // those pointers dangling once the function returns.
    static const Glyph search = barGlyph(BarActions::searchGlyph, {
        std::make_shared<GlyphCircle>(GlyphRole::line, false, 10.3, 10.3, 6.9),
        barLine({{15.18, 15.18}, {20.6, 20.6}}),
    });
    static const Glyph clear = barGlyph(BarActions::clearGlyph, {
        barLine({{6, 6}, {18, 18}}),
        barLine({{18, 6}, {6, 18}}),
    });
    static const Glyph more = barGlyph(BarActions::moreGlyph, {
        std::make_shared<GlyphCircle>(GlyphRole::detail, true, 12, 5.5, 1.4),
        std::make_shared<GlyphCircle>(GlyphRole::detail, true, 12, 12, 1.4),
        std::make_shared<GlyphCircle>(GlyphRole::detail, true, 12, 18.5, 1.4),
    });
    static const Glyph back = barGlyph(BarActions::backGlyph, {
        barLine({{5, 12}, {19, 12}}),
        barLine({{11.5, 5.5}, {5, 12, 0.4}, {11.5, 18.5}}),
    }, true);
    // The initializer runs on the first call only, after the four glyphs above are built; later
    // calls register nothing again.
    static const bool once = [] {
        for (const Glyph *glyph : {&search, &clear, &more, &back})
            GlyphRegistry::add(glyph->name, glyph);
        // The sort action shows the list rows' sort-mode glyph.
        ListGlyphs::registerAll();
        return true;
    }();
    (void)once;
}

} // namespace BarGlyphs
