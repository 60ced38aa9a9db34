// The page scaffold without a window: the fold of bar actions into the
// overflow menu, the action row over its forms, the records' equality, the
// floating header's scrim, the focus reveal's scroll, and the scroll bar's
// clearance, scrub rate and thumb, and the bar's back glyph.
#include "ui/icons/glyph.h"
#include "ui/icons/glyph_icon.h"
#include "ui/scaffold/bar_actions.h"
#include "ui/scaffold/scaffold_geometry.h"
#include "ui/scaffold/scaffold_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The name does double duty: it is the glyph as it stands and, with " tip" added, the tooltip. An
// action left in the bar is read back by its glyph ("a"), a folded one by its menu label ("a
// tip"), so an expectation shows which side the action landed on.
IconButtonData action(const QString &name, bool loading = false)
{
    IconButtonData data;
    data.glyph = name;
    data.tooltip = name + QStringLiteral(" tip");
    // Each call wraps a new lambda, and callbacks compare by identity, so two results for the same
    // name are not equal records. The tests therefore compare glyphs and labels rather than whole
    // actions.
    data.onPressed = BarCallback<>([] {});
    data.isLoading = loading;
    return data;
}

// Reduces a list of buttons to its glyphs in order, so a failed expectation prints short names and
// a wrong order shows as well as a missing entry.
QStringList glyphsOf(const QList<IconButtonData> &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i.glyph;
    return out;
}

// The menu's counterpart of glyphsOf. A folded action carries its tooltip as label, while an entry
// from menuEntry keeps its bare label, which tells the two apart in one list.
QStringList labelsOf(const std::vector<CommonPopupMenuItem> &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i.label;
    return out;
}

CommonPopupMenuItem menuEntry(const QString &label)
{
    CommonPopupMenuItem item;
    item.label = label;
    item.onPressed = [] {};
    return item;
}

// The cases share one budget of three slots, and the overflow button takes a slot itself as soon
// as anything folds or a menu item exists. With a slot reserved and four actions, 3 - 1 - 1 leaves
// room for "a" alone. With a primary and a confirmation, 3 - 2 leaves one slot, which the overflow
// button needs, so all three actions fold.
TEST(BarFold, KeepsWhatFitsInThreeSlotsAndFoldsTheRestInOrder)
{
    const IconButtonData a = action("a"), b = action("b"), c = action("c"), d = action("d");
    struct Case {
        const char *name;
        bool reserve;
        QList<IconButtonData> items;
        int used;
        std::optional<IconButtonData> primary, confirmation;
        std::vector<CommonPopupMenuItem> menu;
        QStringList bar, folded;
    } cases[] = {
        {"two actions", false, {a, b}, 0, {}, {}, {}, {"a", "b"}, {}},
        {"exactly three", false, {a, b, c}, 0, {}, {}, {}, {"a", "b", "c"}, {}},
        {"primary, three and a confirmation", false, {a, b, c}, 0, action("p"), action("ok"), {},
         {"p", "ok"}, {"a tip", "b tip", "c tip"}},
        {"searchable with four", true, {a, b, c, d}, 0, {}, {}, {}, {"a"}, {"b tip", "c tip", "d tip"}},
        {"three and a menu item", false, {a, b, c}, 0, {}, {}, {menuEntry("m")}, {"a", "b"}, {"c tip", "m"}},
        {"slots already full", true, {a, b}, 2, {}, action("ok"), {}, {"ok"}, {"a tip", "b tip"}},
        {"only menu items", false, {}, 0, {}, {}, {menuEntry("m")}, {}, {"m"}},
    };
    for (const Case &c : cases) {
        // The primary and the confirmation come back inside barItems, at either end of the kept
        // actions, and folded actions precede the menu items passed in. One list comparison per
        // side thus checks the order too.
        const BarFold fold = BarActions::foldBarActions(c.reserve, c.items, c.used, c.primary, c.confirmation, c.menu);
        EXPECT_EQ(glyphsOf(fold.barItems), c.bar) << c.name;
        EXPECT_EQ(labelsOf(fold.menuItems), c.folded) << c.name;
    }
}

TEST(BarFold, AFoldedActionKeepsItsHandlerCheckAndLosesItWhileLoading)
{
    // The counter is captured by reference, so it shows that the folded row calls this very
    // handler and not just that it has one.
    int presses = 0;
    IconButtonData live = action("live");
    live.onPressed = BarCallback<>([&] { ++presses; });
    live.isSelected = true;
    IconButtonData busy = action("busy", true);
    // The reserved slot and the one already used leave a single slot, which the overflow button
    // takes. All three actions fold in order, putting "live" at index 1 and "busy" at index 2.
    const BarFold fold = BarActions::foldBarActions(true, {action("x"), live, busy}, 1);
    ASSERT_EQ(fold.menuItems.size(), 3u);
    const CommonPopupMenuItem &row = fold.menuItems[1];
    EXPECT_EQ(row.icon, QStringLiteral("live"));
    EXPECT_EQ(row.checked, std::optional<bool>(true));
    EXPECT_FALSE(row.isDestructive);
    // An assertion rather than an expectation, because the next step calls the handler, and
    // calling an empty std::function would throw.
    ASSERT_TRUE(row.enabled());
    row.onPressed();
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(fold.menuItems[2].enabled()); // a loading action is a disabled row
}

// Fills in the four built-in controls for every case, whether or not it uses them. The row has to
// pick them by the mode flags alone, which the case "nothing" checks by expecting an empty row
// from this input as it is.
ActionRowInput rowInput()
{
    ActionRowInput in;
    in.search = action("search");
    in.clear = action("clear");
    in.sort = action("sort");
    in.close = action("close");
    return in;
}

// Turns a row into one string per entry, so a case can state grouping, order and menu contents as
// text. Buttons in one pill share one string: "pill(a,b)" is a single entry, while "a" is a button
// standing alone.
QStringList describe(const QList<ActionRowEntry> &row)
{
    QStringList out;
    for (const ActionRowEntry &e : row) {
        switch (e.kind) {
        case ActionRowEntry::Kind::pill: out << "pill(" + glyphsOf(e.buttons).join(',') + ")"; break;
        case ActionRowEntry::Kind::single:
            // The star marks a selected button, and only for single entries. An unset isSelected
            // compares unequal to true, so it prints like an unselected one. The first button is
            // read without a check, so a single entry must hold at least one.
            out << glyphsOf(e.buttons).join(',') + (e.buttons[0].isSelected == true ? "*" : "");
            break;
        case ActionRowEntry::Kind::extra: out << QStringLiteral("extra%1").arg(e.extraIndex); break;
        case ActionRowEntry::Kind::overflow: out << "more(" + labelsOf(e.menu).join(',') + ")"; break;
        case ActionRowEntry::Kind::closePill: out << "closePill(" + glyphsOf(e.buttons).join(',') + ")"; break;
        case ActionRowEntry::Kind::close: out << QStringLiteral("close"); break;
        }
    }
    return out;
}

TEST(BarActionRow, PlacesLeadGroupsExtrasOverflowAndTheCloseControl)
{
    // Each setup changes only what its case is about, starting from a fresh rowInput, so the cases
    // don't depend on their order.
    struct Case {
        const char *name;
        std::function<void(ActionRowInput &)> setup;
        QStringList row;
    } cases[] = {
        {"nothing", [](ActionRowInput &) {}, {}},
        {"two actions share a pill", [](ActionRowInput &in) { in.actions = {action("a"), action("b")}; },
         {"pill(a,b)"}},
        {"searchable with four", [](ActionRowInput &in) {
             // The search control takes the first slot and the overflow button the last, which
             // leaves one of three for "a"; the other three actions fold.
             in.searchable = true;
             in.actions = {action("a"), action("b"), action("c"), action("d")};
         }, {"pill(search,a)", "more(b tip,c tip,d tip)"}},
        {"searching shows clear and the search actions", [](ActionRowInput &in) {
             // The ordinary action and the extra control are set on purpose: neither may appear
             // while searching, nor fold into a menu.
             in.searchable = in.searching = true;
             in.actions = {action("a")};
             in.extraCount = 1;
             in.searchActions = {action("s")};
         }, {"pill(clear,s)"}},
        {"a docked search has no search action", [](ActionRowInput &in) {
             in.searchable = in.dockedSearch = true;
             in.actions = {action("a")};
         }, {"a"}},
        {"sortable adds the sort switch first", [](ActionRowInput &in) {
             in.sortable = true;
             in.actions = {action("a")};
         }, {"pill(sort,a)"}},
        {"sort mode shows only the selected switch", [](ActionRowInput &in) {
             // rowInput supplies the sort control unselected, so the star in the expected row
             // shows that the builder itself selects it.
             in.sortable = in.sorting = true;
             in.actions = {action("a")};
         }, {"sort*"}},
        {"sort mode of a page no longer sortable", [](ActionRowInput &in) { in.sorting = true; }, {}},
        {"grouped actions and an extra control", [](ActionRowInput &in) {
             // Grouped actions and extras are not folded even past the budget: the pill of two,
             // the single and the extra make four slots, so nothing is left for "a" and it goes to
             // the overflow.
             in.actions = {action("a")};
             in.groupedActions = {action("g1"), action("g2"), action("g3")};
             in.extraCount = 1;
         }, {"pill(g1,g2)", "g3", "extra0", "more(a tip)"}}, // four slots taken: the action folds
        {"a lone grouped action keeps its pill", [](ActionRowInput &in) {
             // An ordinary action on its own would come out as "a", without a pill; a grouped one
             // keeps the pill even when alone.
             in.groupedActions = {action("g1")};
         }, {"pill(g1)"}},
        {"side sheet without actions: close at the end", [](ActionRowInput &in) {
             // SheetPop is given its flags by hand and does not see the row input, so a case has
             // to pass flags that agree with the actions and primary it sets.
             in.pop = SheetPop::of(SheetType::sideSheet, false, false, false);
         }, {"close"}},
        {"side sheet with actions: close leads instead", [](ActionRowInput &in) {
             in.pop = SheetPop::of(SheetType::sideSheet, true, false, false);
             in.actions = {action("a")};
         }, {"a"}},
        {"a primary stands beside the trailing close", [](ActionRowInput &in) {
             // Compared with the case before, the primary brings the close control back to the end
             // of the row, where the two share one pill after the ordinary action.
             in.pop = SheetPop::of(SheetType::sideSheet, true, false, true);
             in.primary = action("p");
             in.actions = {action("a")};
         }, {"a", "closePill(p,close)"}},
        {"a form sheet's footer takes the confirmation", [](ActionRowInput &in) {
             in.pop = SheetPop::of(SheetType::formSheet, true, true, false);
             in.confirmation = action("ok");
         }, {}},
    };
    for (const Case &c : cases) {
        ActionRowInput in = rowInput();
        c.setup(in);
        EXPECT_EQ(describe(BarActions::buildActionRow(in)), c.row) << c.name;
    }
}

TEST(BarRecords, EqualityHashAndTextForm)
{
    // One wrapper is kept and shared, since a copy of the record must carry the same callback to
    // compare equal. Wrapping the same kind of lambda again, as done for c below, gives a
    // different identity.
    const BarCallback<> press([] {});
    IconButtonData a{"g", press, "Tip", false, std::nullopt};
    IconButtonData b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // An unset isSelected and false are different values: a button that cannot be toggled is not
    // the same record as one that is off.
    b.isSelected = false;
    EXPECT_NE(a, b); // differs only in isSelected
    IconButtonData c = a;
    c.onPressed = BarCallback<>([] {});
    EXPECT_NE(a, c); // callbacks by identity
    EXPECT_EQ(a.text(), "IconButtonData(glyph: g, onPressed: Closure, tooltip: Tip, isLoading: false, isSelected: null)");

    const BarCallback<const QString &> search([](const QString &) {});
    const AppBarSearchState idle{search, std::nullopt};
    EXPECT_EQ(idle, (AppBarSearchState{search, std::nullopt}));
    // copyWith tells a query that is given from none given. A wrapped QString sets the query even
    // though the string is null, whereas std::nullopt leaves the record as it was.
    EXPECT_NE(idle, idle.copyWith(std::optional<QString>(QString())));
    EXPECT_EQ(idle.copyWith(std::nullopt), idle); // nothing given: unchanged
    EXPECT_EQ(idle.text(), "AppBarSearchState(onSearch: Closure, query: null)");
    const AppBarState state{idle};
    EXPECT_FALSE(state.searching());
    // Searching depends on the query being present, not on its having text, so a search that has
    // just been opened already counts.
    EXPECT_TRUE(state.copyWith(idle.copyWith(std::optional<QString>(QString()))).searching());
    EXPECT_EQ(AppBarState{}.text(), "AppBarState(searchState: null)");
}

TEST(FloatingHeaderScrimStops, SolidOverTheBarThenNineEasedStops)
{
    const QColor page(250, 250, 250);
    // A page bar of 72 whose scrim reaches 16 below it.
    QList<ScrimStop> stops = ScaffoldGeometry::scrimOf(88, page, 1, 1, 16);
    // The checks below index up to stop 5 and beyond, so a wrong count has to end the test here.
    // Stop 0 is the top edge, and stops 1 to 9 carry the fade.
    ASSERT_EQ(stops.size(), 10);
    EXPECT_EQ(stops[0].position, 0);
    // The solid part ends where the 16 of fade begins: (88 - 16) / 88, about 0.818 of the height.
    EXPECT_DOUBLE_EQ(stops[1].position, 72.0 / 88);
    EXPECT_DOUBLE_EQ(stops[1].color.alphaF(), 1.0);
    EXPECT_DOUBLE_EQ(stops.last().position, 1.0);
    EXPECT_EQ(stops.last().color.alpha(), 0);
    // Starts at 2 because stops 0 and 1 bound the solid part and share their alpha. From there
    // positions must strictly rise, while alpha may stay level but not grow again.
    for (int i = 2; i < stops.size(); ++i) {
        EXPECT_GT(stops[i].position, stops[i - 1].position);
        EXPECT_LE(stops[i].color.alphaF(), stops[i - 1].color.alphaF());
    }
    // Halfway through the fade the ease-in-out curve is at one half.
    EXPECT_NEAR(stops[5].color.alphaF(), 0.5, 0.01);
    // The sheet's tool bar: solid over its upper half at 0.9, no fade below.
    stops = ScaffoldGeometry::scrimOf(68, page, 0.9, 0.5, 0);
    // The solid share of 0.5 puts the end of the solid part at 34 of 68.
    EXPECT_DOUBLE_EQ(stops[1].position, 0.5);
    EXPECT_NEAR(stops[0].color.alphaF(), 0.9, 0.01);
    // No height: no stops (no NaN), and a scrim shorter than its fade fades from its top.
    for (double h : {0.0, -4.0, std::nan("")})
        EXPECT_TRUE(ScaffoldGeometry::scrimOf(h, page, 1, 1, 16).isEmpty()) << h;
    EXPECT_TRUE(ScaffoldGeometry::scrimOf(0, page, 0.9, 0.5, 0).isEmpty());
    // 8 - 16 would put the end of the solid part above the scrim; it is held at 0, so the fade
    // starts at the top edge.
    stops = ScaffoldGeometry::scrimOf(8, page, 1, 1, 16);
    ASSERT_FALSE(stops.isEmpty());
    EXPECT_EQ(stops[1].position, 0.0);
}

TEST(FocusRevealOffset, ScrollsJustClearOfTheBarAndOnlyWhenItCovers)
{
    // One set of facts is changed step by step, so each expectation depends on the assignments
    // before it. Here the bar's bottom is at 0 + 72, the control is covered by 72 - 40 = 32, and
    // the offset becomes 300 - 32 = 268.
    ScaffoldGeometry::RevealFacts f;
    f.revealTop = 0;
    f.barHeight = 72;
    f.controlTop = 40; // 32 under the bar
    f.scrollableTop = 0;
    f.offset = 300;
    f.minOffset = -84;
    f.maxOffset = 2000;
    EXPECT_EQ(ScaffoldGeometry::revealOffset(f), 268.0);
    // -60 - 32 would give -92, which lies before minOffset.
    f.offset = -60; // clamped at the list's top
    EXPECT_EQ(ScaffoldGeometry::revealOffset(f), -84.0);
    f.controlTop = 72; // its top meets the bar's bottom
    EXPECT_EQ(ScaffoldGeometry::revealOffset(f), std::nullopt);
    // The control's top is well above the bar's bottom, so only the list's own top at 72 can
    // explain that nothing scrolls.
    f.controlTop = 10;
    f.scrollableTop = 72; // the list starts below the bar
    EXPECT_EQ(ScaffoldGeometry::revealOffset(f), std::nullopt);

    // Beyond the list's end: up until its bottom meets the end, its top
    // never going under the bar; clamped at the list's end.
    f.scrollableTop = 0;
    // Puts back the offset that the clamping step above changed, since the expected offsets below
    // count from 300.
    f.offset = 300;
    f.scrollableBottom = 600;
    // The shift is the smaller of two distances: from the control's bottom to the list's end at
    // 600, and from its top to the bar's bottom at 72. For 100..700 these are 100 and 28, so the
    // offset stops at 328. For 72..700 the second is 0 and nothing scrolls.
    struct {
        double top, bottom;
        std::optional<double> offset;
    } beyond[] = {
        {620, 660, 360.0},      // wholly below: up by 60
        {580, 620, 320.0},      // cut by the end: up by 20
        {500, 560, std::nullopt}, // shows already
        {100, 700, 328.0},      // taller than the room: its top stops at the bar
        {72, 700, std::nullopt},  // its top already at the bar
    };
    for (const auto &c : beyond) {
        f.controlTop = c.top;
        f.controlBottom = c.bottom;
        EXPECT_EQ(ScaffoldGeometry::revealOffset(f), c.offset) << c.top << ".." << c.bottom;
    }
    f.controlTop = 620;
    f.controlBottom = 660;
    // The same control needed 360 in the table above; the list now ends at 330, so the reveal goes
    // as far as it can.
    f.maxOffset = 330;
    EXPECT_EQ(ScaffoldGeometry::revealOffset(f), 330.0);
}

TEST(ScrollBarRules, ClearanceScrubRateAndThumb)
{
    // The clearance is what the bar takes beyond the second value: 64 - 24 = 40. Without a bar
    // height, or with one smaller than that value (10 - 24), it is 0 and not negative.
    EXPECT_EQ(ScaffoldGeometry::barClearance(64.0, 24), 40);
    EXPECT_EQ(ScaffoldGeometry::barClearance(std::nullopt, 24), 0);
    EXPECT_EQ(ScaffoldGeometry::barClearance(10.0, 24), 0);
    // The rate falls in steps as the pointer moves away from the bar. The sign of the distance
    // does not matter (-60 gives the same as 60), and 0.125 is the floor however far it goes.
    struct Case {
        double distance, rate;
    } cases[] = {{0, 1}, {47, 1}, {60, 0.5}, {100, 0.25}, {200, 0.125}, {-60, 0.5}, {1e9, 0.125}};
    for (const Case &c : cases) {
        EXPECT_EQ(ScaffoldGeometry::scrubRateFor(c.distance, true), c.rate) << c.distance;
        // With the flag off, the rate stays 1 at each of these distances.
        EXPECT_EQ(ScaffoldGeometry::scrubRateFor(c.distance, false), 1) << c.distance;
    }
    EXPECT_TRUE(ScaffoldGeometry::isTouchPlatform("android"));
    EXPECT_TRUE(ScaffoldGeometry::isTouchPlatform("ios"));
    EXPECT_FALSE(ScaffoldGeometry::isTouchPlatform("windows"));
    EXPECT_FALSE(ScaffoldGeometry::isTouchPlatform("linux"));
    const QColor on(20, 20, 20);
    // At rest and hot are the two ends of the thumb's change, from 6 thick at a quarter alpha to
    // 10 at 0.65. The alphas are compared with a tolerance because QColor stores them as integers.
    auto rest = ScaffoldGeometry::thumbLook(on, false, 0, 1);
    auto hot = ScaffoldGeometry::thumbLook(on, true, 1, 1);
    EXPECT_EQ(rest.thickness, 6);
    EXPECT_EQ(hot.thickness, 10);
    EXPECT_NEAR(rest.color.alphaF(), 0.25, 0.005);
    EXPECT_NEAR(hot.color.alphaF(), 0.65, 0.005);
    EXPECT_EQ(ScaffoldGeometry::thumbLook(on, true, 1, 0).color.alpha(), 0); // hidden by its sheet
}

TEST(BarSizes, LeadingWidthAndEdgeSpaceByCompactness)
{
    EXPECT_EQ(ScaffoldGeometry::appBarLeadingWidth(true), 44 + 32);
    EXPECT_EQ(ScaffoldGeometry::appBarLeadingWidth(false), 44 + 40);
    // Either condition alone is enough to make the bar compact.
    EXPECT_TRUE(ScaffoldGeometry::isCompactBar(true, false));
    EXPECT_TRUE(ScaffoldGeometry::isCompactBar(false, true));
    EXPECT_FALSE(ScaffoldGeometry::isCompactBar(false, false));
}

TEST(SearchLimit, APasteIsCutAtACharacterBoundary)
{
    // 300 family emoji of several code points each: the cut keeps 256 whole ones.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    // Each emoji takes eight QChars, three surrogate pairs and two joiners. A cut at 256 QChars
    // would keep only 32 of them, so the expected 256 shows that the limit counts whole characters
    // as the user sees them.
    const QString paste = family.repeated(300);
    const QString kept = CommonScaffoldState::limitSearch(QString(), paste);
    EXPECT_EQ(kept, family.repeated(256));
    // Text under the limit comes back unchanged.
    EXPECT_EQ(CommonScaffoldState::limitSearch(QString(), QStringLiteral("abc")), QStringLiteral("abc"));
}

} // namespace

// The back arrow's chevron is rounded at its tip, so it never reaches the
// point (5, 12) its two strokes aim at; the shaft still starts there.
TEST(BarGlyphs, TheBackChevronIsRoundedAtItsTip)
{
    // The lookup below is by name in a shared registry, so the glyphs have to be registered first.
    // Doing it here lets the test run on its own, whatever ran before it.
    BarGlyphs::registerAll();
    const Glyph *back = GlyphRegistry::find(BarActions::backGlyph);
    ASSERT_TRUE(back);
    // Fixes the order the checks rely on: part 0 is the shaft, part 1 the chevron.
    ASSERT_EQ(back->parts.size(), 2);
    EXPECT_DOUBLE_EQ(back->parts[0]->path().boundingRect().left(), 5.0);
    const QRectF chevron = back->parts[1]->path().boundingRect();
    // The lower bound shows that the tip is rounded away from 5, the upper one that the rounding
    // stays small and the arrow keeps its shape.
    EXPECT_GT(chevron.left(), 5.05);
    EXPECT_LT(chevron.left(), 5.4);
    // Together with the bottom at 18.5 this keeps the chevron centred on the shaft's height: (5.5
    // + 18.5) / 2 = 12.
    EXPECT_DOUBLE_EQ(chevron.top(), 5.5);
    EXPECT_DOUBLE_EQ(chevron.bottom(), 18.5);
}
