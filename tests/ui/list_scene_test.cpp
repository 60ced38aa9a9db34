// Lists in a real window: section corners and lines, the row forms, sort
// mode with its morph, keyboard and pointer reordering, rows picked up by a
// press held still, animated sections,
// the context menu region and the separators' pixel realignment.
#include "scene_harness.h"

#include "ui/controls/kit_button.h"
#include "ui/lists/animated_entries.h"
#include "ui/lists/context_menu.h"
#include "ui/lists/drag_lift.h"
#include "ui/lists/item_position.h"
#include "ui/lists/list_popup_hook.h"
#include "ui/lists/list_row_separator.h"
#include "ui/lists/reorderable_list.h"
#include "ui/lists/sortable.h"
#include "ui/motion/platform_feedback.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/navigation/navigator.h"
#include "ui/navigation/open_container.h"
#include "ui/navigation/page_route.h"
#include "ui/popups/popup_box.h"
#include "ui/popups/popup_menu.h"
#include "ui/sheets/sheets.h"
#include "ui/theme/theme_extensions.h"
#include "ui/theme/theme_scope.h"
#include "ui/view_scope.h"
#include "support/support.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Works out the item's centre in its own coordinates, then maps it to the scene and rounds it to
// whole pixels for the QTest pointer calls. The result is a snapshot: once the item moves or the
// list scrolls, the point has to be worked out again.
QPoint listCenterOf(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Items below `root` in the item tree (delegates are not always QObject
// children of what shows them).
template <class T = QQuickItem>
QList<T *> itemsBelow(QQuickItem *root, const QString &name = {})
{
    // Walks depth first with a parent before its children, and `root` itself is tested too. The
    // result is therefore in tree order, with a matching `root` at the front. An empty `name`
    // matches by type alone, and a null `root` gives an empty list.
    QList<T *> found;
    // Held in a `std::function` so that the lambda can call itself by name; a plain `auto` lambda
    // could not refer to itself here.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (auto *t = qobject_cast<T *>(item); t && (name.isEmpty() || item->objectName() == name))
            found.append(t);
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    if (root)
        walk(root);
    return found;
}

// Returns the first match in the order of `itemsBelow`, so where several items share a type or a
// name the outermost, earliest one wins. Nothing found, or a null `root`, gives a null pointer,
// which callers assert on before use where absence would be a failure.
template <class T = QQuickItem>
T *itemBelow(QQuickItem *root, const QString &name = {})
{
    const QList<T *> all = itemsBelow<T>(root, name);
    return all.isEmpty() ? nullptr : all.first();
}

// Takes the first separator at or below `item`, so it works alike for a row and for a wrapper
// around one, such as a sortable entry or a menu region. It is null for a row that has none, as
// the row outside a section shows.
ListRowSeparator *separatorIn(QQuickItem *item) { return itemBelow<ListRowSeparator>(item); }

// The item below `root` that assistive technology reads as `role` named `name`.
QQuickItem *accessibleBelow(QQuickItem *root, QAccessible::Role role, const QString &name)
{
    for (QQuickItem *item : itemsBelow(root)) {
        // An item may have no accessible interface at all, hence the null check. Role and name
        // must both match exactly, and `root` counts as a candidate, so the search succeeds
        // whether the row itself or a control inside it carries the name.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
        if (a && a->role() == role && a->text(QAccessible::Name) == name)
            return item;
    }
    return nullptr;
}

// The names of everything assistive technology reads in `window`.
QStringList accessibleNames(QQuickWindow &window)
{
    QStringList names;
    // Follows the accessible tree and not the item tree, so an item that is hidden from assistive
    // technology is missing here even while it is still in the scene. The sort mode test relies on
    // that difference.
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (!node)
            return;
        names << node->text(QAccessible::Name);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(&window));
    return names;
}

// Stands in for the popup menu: records each request and pushes a plain
// route for it on the navigator of its context.
struct FakeMenus {
    // Requests pile up in order for the whole test, so a test can prove that an input opened
    // nothing by checking that the count stayed the same. A request is recorded before the
    // navigator is looked up, and therefore counts even when no route can be pushed.
    QList<ListPopupRequest> requests;
    FakeMenus()
    {
        // The opener keeps a pointer to this object. The tests declare FakeMenus ahead of the
        // scene, so the scene is destroyed first and its items never meet an opener whose object
        // is gone; the destructor then clears the opener for later tests.
        setListPopupMenuOpener([this](const ListPopupRequest &r) -> QQuickItem * {
            requests.append(r);
            Navigator *nav = Navigator::of(r.context);
            if (!nav)
                return nullptr;
            auto *route = new Route;
            route->setParent(nav); // goes with the scene
            route->setObjectName(QStringLiteral("menuRoute"));
            // The pushed route raises the navigator's depth from 1 to 2, which is how the tests
            // see an open menu. The route is also returned, so the caller gets hold of exactly the
            // one it asked for.
            nav->push(route);
            return route;
        });
    }
    ~FakeMenus() { setListPopupMenuOpener({}); }
};

// One section with three rows, one with a single row and a loose row give each place a row can
// have. The titles and the footer hold markup and emoji to show that text is not interpreted.
// `got` starts undefined and `value` is never written back, so a test can tell what a row asked
// for from what it shows.
const char *const sectionScene = R"(
ThemeScope { width: 360; height: 400; reduceMotion: true
    ViewScope { anchors.fill: parent; viewWidth: 360; viewHeight: 400
        Navigator { anchors.fill: parent
            Item {
                ListSection { objectName: "section"; width: 360; title: "Network 网络"; footer: "A <b>note</b>"
                    ListItem { objectName: "a"; title: "Tokyo 🇯🇵 <i>x</i>" }
                    ListItem { objectName: "b"; title: "Mode"; form: ListItem.Toggle; value: false
                               property var got: undefined; onChanged: v => got = v }
                    ListItem { objectName: "c"; title: "Level"; form: ListItem.Options; value: "info"
                               options: ["debug", "info", "warning"]; labelOf: o => o.toUpperCase() }
                }
                ListSection { objectName: "single"; y: 260; width: 360
                    ListItem { objectName: "only"; title: "Only" } }
                ListItem { objectName: "loose"; y: 340; width: 360; title: "Outside" }
            } } } })";

TEST(ListScene, CornersAndLinesFollowThePlaceInTheSection)
{
    SceneHarness scene(QSize(360, 400));
    ASSERT_TRUE(scene.load(sectionScene)) << qPrintable(scene.errors());
    scene.grab();
    struct Case {
        const char *name;
        ItemPosition::Value position;
        bool line;
    };
    // In the three-row section the places are start, middle and end, and a lone row is start and
    // end at once. A line belongs under a row that has another below it, so `a` and `b` have one
    // while `c` and `only` do not.
    for (const Case &c : {Case{"a", ItemPosition::Start, true}, Case{"b", ItemPosition::Middle, true},
                          Case{"c", ItemPosition::End, false}, Case{"only", ItemPosition::StartAndEnd, false}}) {
        auto *row = itemBelow<QQuickItem>(scene.window().contentItem(), QString::fromLatin1(c.name));
        ASSERT_TRUE(row) << c.name;
        EXPECT_EQ(row->property("position").toInt(), int(c.position)) << c.name;
        ListRowSeparator *sep = separatorIn(row);
        ASSERT_TRUE(sep) << c.name;
        EXPECT_EQ(sep->lineShown(), c.line) << c.name;
        auto *card = itemBelow<QQuickItem>(sep, QStringLiteral("rowCard"));
        ASSERT_TRUE(card);
        // Rounded sides lie inside the row, square ones reach past it.
        EXPECT_EQ(card->y() < 0, !ItemPosition::roundsTop(c.position)) << c.name;
        // The card's bottom is its y plus its height, so this asks whether it ends below the row.
        // With a row 56 high and a card at y = -24, a height of 80 ends exactly at the row's
        // bottom (80 > 80 is false, rounded), while 104 reaches 24 past it (104 > 80, square).
        EXPECT_EQ(card->height() > sep->height() - card->y(), !ItemPosition::roundsBottom(c.position)) << c.name;
    }
    // A row outside any section is a plain tile: no card, no line.
    auto *loose = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("loose"));
    EXPECT_EQ(loose->property("position").toInt(), int(ItemPosition::None));
    EXPECT_FALSE(separatorIn(loose));
    // Texts are plain: the markup stays visible as characters.
    auto *header = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("headerTitle"));
    EXPECT_EQ(header->property("text").toString(), QStringLiteral("Network 网络"));
    auto *footer = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("footerText"));
    EXPECT_EQ(footer->property("text").toString(), QStringLiteral("A <b>note</b>"));
    EXPECT_FALSE(footer->inherits("QQuickText")); // painted text, never rich
    // The line runs from the title's start to 14 short of the end.
    ListRowSeparator *first = separatorIn(itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("a")));
    EXPECT_NEAR(first->lineRect().left(), 16, 0.5);
    // The end is measured from the separator's own width: at 360 wide the line has to stop at 346.
    // The half pixel of tolerance leaves room for the line being fitted to device pixels.
    EXPECT_NEAR(first->lineRect().right(), first->width() - 14, 0.5);

    // Rows are buttons read by their titles; a switch is named by its row.
    struct Named {
        const char *row;
        QAccessible::Role role;
        QString name;
    };
    for (const Named &n : {Named{"a", QAccessible::Button, QStringLiteral("Tokyo 🇯🇵 <i>x</i>")},
                           Named{"b", QAccessible::CheckBox, QStringLiteral("Mode")},
                           Named{"loose", QAccessible::Button, QStringLiteral("Outside")}}) {
        QQuickItem *row = itemBelow<QQuickItem>(scene.window().contentItem(), QString::fromLatin1(n.row));
        // The search starts at the row but also covers what is inside it, because the accessible
        // element can be a control below the row and not the row item itself.
        QQuickItem *named = accessibleBelow(row, n.role, n.name);
        EXPECT_TRUE(named) << n.row;
    }

    // It is drawn in the theme's divider colour (on-surface at 0.14) over
    // the card, not in the outline-variant colour.
    const QImage image = scene.grab();
    // The grabbed image is addressed in device pixels while the line's rectangle is in scene
    // units, so each coordinate is multiplied by the ratio before a pixel is read.
    const double dpr = image.devicePixelRatio();
    const QRectF line = first->mapRectToScene(first->lineRect());
    const int x = int(std::floor((line.right() - 20) * dpr));
    // The rounded bottom edge is the first pixel row after the line, so one less is the line's
    // last row. With the bottom at 56 and a ratio of 2 that is 112 - 1 = 111, and the card colour
    // is then read 8 device pixels higher, at 103, clear of the line.
    const int lineY = int(std::round(line.bottom() * dpr)) - 1;
    const QRgb card = image.pixel(x, lineY - int(std::ceil(4 * dpr)));
    const ColorScheme scheme = ThemeScope::schemeOf(first);
    const QRgb divider = AppSurfaces::of(scheme).divider;
    // The divider is translucent, so the expected colour is computed over the card colour sampled
    // from the same frame and not compared with the raw divider value.
    EXPECT_LE(colorDistance(image.pixel(x, lineY), blendOver(card, divider)), 6);
    // Checks the test itself: the two candidate colours must lie more than 12 apart, twice the
    // tolerance of 6 above. If a scheme brought them closer, the previous check could pass with
    // the wrong colour.
    EXPECT_GT(colorDistance(blendOver(card, divider), blendOver(card, scheme.get(ColorRole::outlineVariant))), 12);
}

TEST(ListScene, AFooterShowsEveryLineOfALongNote)
{
    SceneHarness scene(QSize(240, 600));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 240; height: 600
    Column { width: 240
        ListFooter { objectName: "short"; width: 240; text: "One line" }
        ListFooter { objectName: "long"; width: 240
            text: "Traffic to these domains skips the proxy. Separate entries with commas. A leading dot covers every subdomain, an asterisk any label, and an address range written with a slash covers every address in it. Changes apply when the connection restarts." } } })"))
        << qPrintable(scene.errors());
    auto *shortNote = itemBelow<QQuickItem>(scene.find<QQuickItem>(QStringLiteral("short")), QStringLiteral("footerText"));
    auto *longNote = itemBelow<QQuickItem>(scene.find<QQuickItem>(QStringLiteral("long")), QStringLiteral("footerText"));
    ASSERT_TRUE(shortNote && longNote);
    // Measured against the one-line note so that the result does not hang on the font's size. A
    // note cut after four lines would be about four times as high; more than five times means the
    // rest of the text is laid out too.
    EXPECT_GT(longNote->implicitHeight(), 5 * shortNote->implicitHeight()); // not cut after four lines
}

TEST(ListScene, APressedOrErrorRowHidesItsLineAndTheOneAbove)
{
    SceneHarness scene(QSize(360, 400));
    ASSERT_TRUE(scene.load(sectionScene)) << qPrintable(scene.errors());
    scene.grab();
    ListRowSeparator *a = separatorIn(itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("a")));
    ListRowSeparator *b = separatorIn(itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("b")));
    ListRowSeparator *c = separatorIn(itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("c")));
    // The flag picks the direction: true asks for the row below and false for the row above. From
    // `a` downwards and from `c` upwards the answer is the same separator, so rows can reach each
    // other both ways.
    EXPECT_EQ(a->neighbour(true), b);
    EXPECT_EQ(c->neighbour(false), b);
    const QPoint onB = b->mapToScene(QPointF(40, b->height() / 2)).toPoint();
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, onB);
    scene.grab();
    EXPECT_TRUE(b->highlighted());
    EXPECT_FALSE(b->lineShown());
    // The line between two rows is drawn by the upper one. Hiding only the pressed row's own line
    // would leave the one along its top edge, so `a` has to react to a press on `b`.
    EXPECT_FALSE(a->lineShown());
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, onB);
    scene.grab();
    EXPECT_TRUE(a->lineShown());
    EXPECT_TRUE(b->lineShown());
    // The tap asked the toggle row for the other value.
    EXPECT_EQ(itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("b"))->property("got"), QVariant(true));
    // The error colouring hides both lines for good.
    b->setEmphasized(true);
    scene.grab();
    EXPECT_FALSE(a->lineShown());
    EXPECT_FALSE(b->lineShown());
}

TEST(ListScene, KeyboardFocusHidesLinesOnlyAfterKeyboardNavigation)
{
    // The tracker is one instance shared by the whole process, so the test attaches it before any
    // key is sent and detaches it at the end, leaving nothing behind for the tests that follow.
    FocusMovedByKey::instance()->attach();
    SceneHarness scene(QSize(360, 400));
    ASSERT_TRUE(scene.load(sectionScene)) << qPrintable(scene.errors());
    scene.grab();
    ListRowSeparator *a = separatorIn(itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("a")));
    ListRowSeparator *b = separatorIn(itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("b")));
    auto *card = qobject_cast<KitButton *>(b->states());
    ASSERT_TRUE(card);
    // Focus given by a click: nothing hides.
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, b->mapToScene(QPointF(40, 20)).toPoint());
    // Forced after the click so that the card has the focus whether or not the click moved it
    // there. What is tested is that focus alone, with no navigation key before it, leaves the
    // lines in place.
    card->forceActiveFocus();
    scene.grab();
    EXPECT_FALSE(b->highlighted());
    EXPECT_TRUE(a->lineShown());
    // Moved there by Tab: both lines around it hide.
    a->states()->forceActiveFocus();
    QTest::keyClick(&scene.window(), Qt::Key_Tab);
    // Where Tab lands can depend on what else in the scene accepts focus. If it missed this card,
    // the focus is put there with the Tab reason; the key press itself has already happened, so
    // the keyboard condition still holds.
    if (!card->hasActiveFocus())
        card->forceActiveFocus(Qt::TabFocusReason);
    scene.grab();
    EXPECT_TRUE(FocusMovedByKey::instance()->moved());
    EXPECT_TRUE(b->highlighted());
    EXPECT_FALSE(a->lineShown());
    FocusMovedByKey::instance()->detach();
}

TEST(ListScene, OptionsRowOpensItsMenuThroughThePopupBox)
{
    SceneHarness scene(QSize(360, 400));
    ASSERT_TRUE(scene.load(sectionScene)) << qPrintable(scene.errors());
    scene.grab();
    auto *c = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("c"));
    auto *box = itemBelow<CommonPopupBox>(c, QStringLiteral("optionsBox"));
    ASSERT_TRUE(box);
    // The row is known here only as a QQuickItem, so its `changed` signal is named by the string
    // form, which is looked up at run time. The spy is made before the click so that no emission
    // is missed.
    QSignalSpy changed(c, SIGNAL(changed(QVariant)));
    // A tap anywhere on the row opens the box's menu over the value.
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, c->mapToScene(QPointF(40, 20)).toPoint());
    ASSERT_TRUE(box->popupOpen());
    EXPECT_EQ(box->placementIndex(), int(PopupPlacement::overAnchorEnd));
    scene.step(1.0);
    auto *menu = itemBelow<CommonPopupMenu>(scene.window().contentItem());
    ASSERT_TRUE(menu);
    const QList<PopupMenuRow *> rows = menu->rowsOf(0);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->label(), QStringLiteral("DEBUG"));
    // `labelOf` changes only what is shown: the rows read in upper case, while the check mark is
    // found by comparing the raw value "info", the second option.
    EXPECT_TRUE(rows[1]->checked());
    EXPECT_FALSE(rows[2]->checked());
    ASSERT_TRUE(menu->activateRow(2));
    scene.step(1.0);
    ASSERT_EQ(changed.size(), 1);
    // The signal carries the option itself, "warning", and not its label "WARNING". One emission
    // for one choice is asserted first, since reading the first entry of an empty spy would be
    // invalid.
    EXPECT_EQ(changed.first().first().toString(), QStringLiteral("warning"));
    EXPECT_FALSE(box->popupOpen());
    // The value's label on the row.
    auto *label = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("optionsValue"));
    // Still the old value, because the row only reports the choice and the scene does not assign
    // it. Whoever uses the row has to write `value` back for the label to change.
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("INFO"));
}

// `got` starts as the string "none" so that a handler called with undefined can be told from one
// that was never called. `calls` counts the input row's results for the same reason. The
// navigator's base page makes its depth 1, and each opened page or dialog brings it to 2.
const char *const formsScene = R"(
ThemeScope { width: 700; height: 500; reduceMotion: true
    ViewScope { objectName: "view"; anchors.fill: parent; viewWidth: 700; viewHeight: 500; isMobile: false
        Navigator { objectName: "nav"; anchors.fill: parent; root: true
            Item {
                Component { id: details; Item { objectName: "detailsPage" } }
                ListSection { width: 700
                    ListItem { objectName: "open"; form: ListItem.Open; title: "Profile"; page: details
                               property var got: "none"; onChanged: v => got = v }
                    ListItem { objectName: "next"; form: ListItem.Next; title: "Rules"; page: details }
                    ListItem { objectName: "input"; form: ListItem.Input; title: "Name"; dialogTitle: "Name"
                               value: "ab"; maxLength: 5; property var got: "none"; property int calls: 0
                               onChanged: v => { got = v; calls += 1 } }
                } } } } })";

TEST(ListScene, OpenPushesAFullPageOnWideAndNextASideSheet)
{
    SceneHarness scene(QSize(700, 500));
    ASSERT_TRUE(scene.load(formsScene)) << qPrintable(scene.errors());
    scene.grab();
    auto *nav = itemBelow<Navigator>(scene.window().contentItem(), QStringLiteral("nav"));
    auto *open = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("open"));
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, listCenterOf(open));
    scene.step(1);
    ASSERT_EQ(nav->depth(), 2);
    EXPECT_TRUE(qobject_cast<PageRoute *>(nav->top()));
    nav->pop(QStringLiteral("picked"));
    scene.step(1);
    // The value given to `pop` reaches the row in a later turn of the event loop, not during the
    // call, so the test spins until `got` has left its starting value and only then compares it.
    testing_support::spinUntil([&] { return open->property("got") != QVariant(QStringLiteral("none")); });
    EXPECT_EQ(open->property("got").toString(), QStringLiteral("picked"));

    auto *next = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("next"));
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, listCenterOf(next));
    scene.step(1);
    ASSERT_EQ(nav->depth(), 2);
    // The same page component ends up in a different kind of route according to the row's form:
    // `Open` gave a full page above, `Next` gives a side sheet on this wide, non-mobile view.
    EXPECT_TRUE(qobject_cast<SideSheetRoute *>(nav->top()));
    nav->pop();
    scene.step(1);
}

TEST(ListScene, OpenGoesThroughTheContainerOnMobile)
{
    SceneHarness scene(QSize(700, 500));
    ASSERT_TRUE(scene.load(formsScene)) << qPrintable(scene.errors());
    // The scene loads as a wide layout and is switched over afterwards, so this also shows that
    // the row picks its way of opening from the current state of the view scope and not from the
    // state it was created in.
    itemBelow<ViewScope>(scene.window().contentItem(), QStringLiteral("view"))->setIsMobile(true);
    scene.grab();
    auto *nav = itemBelow<Navigator>(scene.window().contentItem(), QStringLiteral("nav"));
    auto *open = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("open"));
    ASSERT_TRUE(itemBelow<OpenContainer>(open));
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, listCenterOf(open));
    scene.step(1);
    ASSERT_EQ(nav->depth(), 2);
    auto *route = qobject_cast<OpenContainerRoute *>(nav->top());
    ASSERT_TRUE(route);
    // Closed through the container route and not through the navigator's `pop`, with the result
    // passed along. It has to arrive at the row's `onChanged` just as a popped result does.
    route->closeContainer(QStringLiteral("from container"));
    scene.step(1.5);
    testing_support::spinUntil([&] { return open->property("got") != QVariant(QStringLiteral("none")); });
    EXPECT_EQ(open->property("got").toString(), QStringLiteral("from container"));
}

TEST(ListScene, InputRowCutsAPasteAtACharacterAndDismissalGivesNoResult)
{
    SceneHarness scene(QSize(700, 500));
    ASSERT_TRUE(scene.load(formsScene)) << qPrintable(scene.errors());
    scene.grab();
    auto *nav = itemBelow<Navigator>(scene.window().contentItem(), QStringLiteral("nav"));
    auto *input = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("input"));
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, listCenterOf(input));
    scene.step(1);
    ASSERT_EQ(nav->depth(), 2);
    auto *field = itemBelow<QQuickItem>(nav->top(), QStringLiteral("field"));
    ASSERT_TRUE(field);
    // The dialog's field wraps the item that really edits the text, reached through its `input`
    // property. Focus, selection, paste and the resulting text are all handled on that inner item.
    auto *text = field->property("input").value<QQuickItem *>();
    ASSERT_TRUE(text);
    // A paste of flags (two code points each) and a family emoji: cut at 5
    // characters as the user sees them, never inside one.
    text->forceActiveFocus();
    // Selecting everything makes the paste replace the initial "ab". Otherwise those two
    // characters would use up part of the limit of 5 and the cut would fall elsewhere.
    QMetaObject::invokeMethod(text, "selectAll");
    QGuiApplication::clipboard()->setText(QStringLiteral("🇯🇵🇸🇬👨‍👩‍👧xyz123"));
    QMetaObject::invokeMethod(text, "paste");
    // Two flags, the family, x and y make 5 visible characters, though they take 4 + 4 + 8 + 2 =
    // 18 UTF-16 units. A limit counted in units would stop after the first flag and break into the
    // second.
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("🇯🇵🇸🇬👨‍👩‍👧xy"));
    auto *submit = itemBelow<QQuickItem>(nav->top(), QStringLiteral("submitAction"));
    ASSERT_TRUE(submit);
    // `clicked` is a signal, and invoking it by name emits it. That runs the submit handler
    // without depending on where the dialog has placed its button.
    QMetaObject::invokeMethod(submit, "clicked");
    scene.step(1);
    testing_support::spinUntil([&] { return input->property("calls").toInt() == 1; });
    EXPECT_EQ(input->property("got").toString(), QStringLiteral("🇯🇵🇸🇬👨‍👩‍👧xy"));

    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, listCenterOf(input));
    scene.step(1);
    ASSERT_EQ(nav->depth(), 2);
    nav->pop();
    scene.step(1);
    testing_support::spinUntil([&] { return input->property("calls").toInt() == 2; });
    // Dismissal still calls the handler, which is why the count must first reach 2. The value is
    // then undefined, seen from C++ as an invalid QVariant, and that differs from submitting an
    // empty string.
    EXPECT_FALSE(input->property("got").isValid()); // dismissed: no result
}

TEST(ListScene, APageOrDialogThatClosesAfterItsRowIsGoneReadsNothingOfIt)
{
    SceneHarness scene(QSize(700, 500));
    ASSERT_TRUE(scene.load(formsScene)) << qPrintable(scene.errors());
    QStringList warnings;
    // The engine is taken from the scene's root object, created from QML, and not from the
    // window's content item, which Qt creates itself. Errors in bindings and handlers arrive as
    // warnings here, so a result handler that touched a deleted row would leave a trace.
    QObject::connect(qmlEngine(scene.window().contentItem()->childItems().value(0)), &QQmlEngine::warnings,
                     [&](const QList<QQmlError> &list) {
                         for (const QQmlError &e : list)
                             warnings << e.toString();
                     });
    scene.grab();
    auto *nav = itemBelow<Navigator>(scene.window().contentItem(), QStringLiteral("nav"));
    for (const char *name : {"open", "input"}) {
        auto *row = itemBelow<QQuickItem>(scene.window().contentItem(), QString::fromLatin1(name));
        ASSERT_TRUE(row) << name;
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, listCenterOf(row));
        scene.step(1);
        ASSERT_EQ(nav->depth(), 2) << name;
        // Deleted while its page or dialog is still on top, so the later result has no row to go
        // to. The row is looked up afresh on each pass, and popping back to depth 1 lets the
        // second form start from the same state.
        delete row;
        nav->pop(QStringLiteral("picked"));
        scene.step(1);
        EXPECT_TRUE(testing_support::spinUntil([&] { return nav->depth() == 1; })) << name;
        QTest::qWait(50); // the result is handed on in a later turn
    }
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join(QLatin1Char('\n')));
}

// Motion stays on here because the morph is timed. Each entry nests a menu region around the row,
// so sorting and the context menu can be tested against each other. `moves` only records the
// reorderings and the model stays at 3, so `item2` remains the last row even after a move has been
// reported.
const char *const sortScene = R"(
ThemeScope { width: 360; height: 300
    ViewScope { anchors.fill: parent; viewWidth: 360; viewHeight: 300
        Navigator { objectName: "nav"; anchors.fill: parent
            Item {
                SortModeScope { objectName: "mode"; width: 360; height: 300
                    Flickable { objectName: "flick"; width: 360; height: 300; contentHeight: list.implicitHeight
                        ReorderableList { id: list; objectName: "list"; width: 360; height: implicitHeight
                            property var moves: []
                            onReordered: (from, to) => moves = moves.concat([[from, to]])
                            Repeater { model: 3
                                delegate: SortableItem { id: entry; required property int index
                                    rowIndex: entry.index; objectName: "item" + entry.index
                                    ContextMenuRegion { objectName: "region" + entry.index
                                        items: [{label: "Delete", destructive: true, action: () => {}}]
                                        DecorationListItem { title: "Agent " + entry.index
                                            trailingItem: Text { text: "v" + entry.index; textFormat: Text.PlainText
                                                Accessible.role: Accessible.StaticText; Accessible.name: text } } } } } } } } } } } })";

TEST(ListScene, SortModeMorphsTheTrailingIntoTheHandle)
{
    SceneHarness scene(QSize(360, 300));
    ASSERT_TRUE(scene.load(sortScene)) << qPrintable(scene.errors());
    scene.grab();
    auto *mode = itemBelow<SortModeScope>(scene.window().contentItem(), QStringLiteral("mode"));
    auto *slot = itemBelow<SortableSlot>(itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("item0")));
    ASSERT_TRUE(slot);
    // Taken before sorting starts, as the width of the trailing text depends on the font. It is
    // compared again after sorting ends to show that the slot returns to its natural size.
    const double trailingWidth = slot->width();
    EXPECT_FALSE(slot->handleShown());
    EXPECT_TRUE(accessibleNames(scene.window()).contains(QStringLiteral("v0")));
    mode->setSorting(true);
    // The step is 0.65 × 0.2 + 0.02 = 0.15 s, just past the first fifth of a 650 ms morph. By then
    // the trailing component must have shrunk to nothing and the handle must have taken its place,
    // so the two are not seen together.
    scene.step(0.65 * 0.2 + 0.02);
    EXPECT_NEAR(slot->trailingScale(), 0, 1e-6);
    EXPECT_TRUE(slot->handleShown());
    // Brings the total to 0.8 s, beyond the 0.65 s of the morph, so the slot's width and the
    // handle's offset are read at their final values.
    scene.step(0.65);
    scene.grab();
    EXPECT_NEAR(slot->width(), 48, 0.5);
    EXPECT_NEAR(slot->handleOffset(), 0, 0.5);
    EXPECT_TRUE(SortableItem::isSortingAt(slot));
    // Assistive technology no longer reads the trailing components.
    EXPECT_FALSE(accessibleNames(scene.window()).contains(QStringLiteral("v0")));
    // Tapping a row does nothing while sorting.
    auto *card = qobject_cast<KitButton *>(separatorIn(itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("item1")))->states());
    EXPECT_FALSE(card->isEnabled());
    mode->setSorting(false);
    scene.step(0.5);
    scene.grab();
    EXPECT_FALSE(slot->handleShown());
    EXPECT_NEAR(slot->width(), trailingWidth, 0.5);
    EXPECT_TRUE(accessibleNames(scene.window()).contains(QStringLiteral("v0")));

    // Turned around midway, the morph takes its whole 420 ms back from
    // where it stands.
    mode->setSorting(true);
    scene.step(0.2);
    const double turnedAt = slot->value();
    // Makes sure the morph is well under way before it is turned around. From a value close to 0
    // the tolerance of 0.03 further down would accept almost any behaviour.
    ASSERT_GT(turnedAt, 0.1);
    mode->setSorting(false);
    scene.step(0.15);
    // After 0.15 of 0.42 s about 64 percent of the starting value is left: from 0.3 that is
    // roughly 0.19. A morph running back at the speed of a full 420 ms sweep would lose 0.36 in
    // that time and already be at 0, with the handle gone.
    EXPECT_NEAR(slot->value(), turnedAt * (1 - 0.15 / 0.42), 0.03);
    EXPECT_TRUE(slot->handleShown());
}

TEST(ListScene, AGrabbedHandleMovesItsRowWithTheArrows)
{
    SceneHarness scene(QSize(360, 300));
    ASSERT_TRUE(scene.load(sortScene)) << qPrintable(scene.errors());
    itemBelow<SortModeScope>(scene.window().contentItem(), QStringLiteral("mode"))->setSorting(true);
    // One second is longer than the morph, so the handle is in place before it is looked up and
    // given the focus.
    scene.step(1);
    scene.grab();
    auto *list = itemBelow<ReorderableList>(scene.window().contentItem(), QStringLiteral("list"));
    auto *handle = itemBelow<SortHandleInput>(itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("item2")));
    ASSERT_TRUE(handle);
    handle->forceActiveFocus();
    QTest::keyClick(&scene.window(), Qt::Key_Down); // not grabbed: passes
    EXPECT_EQ(list->property("moves").toList().size(), 0);
    QTest::keyClick(&scene.window(), Qt::Key_Space);
    EXPECT_TRUE(handle->property("grabbed").toBool());
    // The grabbed row is already last, so this key must not report a move. The single entry
    // checked after the Up key, from 2 to 1, proves it.
    QTest::keyClick(&scene.window(), Qt::Key_Down); // last row: consumed, no move
    QTest::keyClick(&scene.window(), Qt::Key_Up);
    const QVariantList moves = list->property("moves").toList();
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].toList(), QVariantList({2, 1}));
    QTest::keyClick(&scene.window(), Qt::Key_Escape);
    EXPECT_FALSE(handle->property("grabbed").toBool());
}

TEST(ListScene, HandlesDragRowsByMouseAndTouch)
{
    SceneHarness scene(QSize(360, 300));
    ASSERT_TRUE(scene.load(sortScene)) << qPrintable(scene.errors());
    itemBelow<SortModeScope>(scene.window().contentItem(), QStringLiteral("mode"))->setSorting(true);
    scene.step(1);
    scene.grab();
    auto *list = itemBelow<ReorderableList>(scene.window().contentItem(), QStringLiteral("list"));
    auto *row0 = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("item0"));
    auto *handle = itemBelow<SortHandleInput>(row0);
    ASSERT_TRUE(handle);
    // Measured before the drag starts, since all the pointer distances below are fractions of one
    // row and must not change while rows are shifting.
    const double rowHeight = row0->height();
    QPoint at = listCenterOf(handle);
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, at);
    // The press alone does not start the drag; a movement of 4 pixels on the handle does. The
    // handle belongs to the sorting gesture, so no hold is needed here.
    at.ry() += 4;
    QTest::mouseMove(&scene.window(), at);
    EXPECT_TRUE(list->dragging());
    ASSERT_EQ(list->draggedRow(), row0);
    // The lifted row is drawn through the list's decorator, so it draws no
    // line and rounds all its corners; the handle keeps the pointer.
    ListRowSeparator *floating = separatorIn(row0);
    ASSERT_TRUE(list->dragDecorator());
    EXPECT_EQ(ProxyDecoratorProvider::of(floating), list->dragDecorator());
    EXPECT_EQ(list->dragDecorator()->parentItem(), row0);
    EXPECT_TRUE(floating->dragged());
    EXPECT_FALSE(floating->separated());
    auto *card = itemBelow<QQuickItem>(floating, QStringLiteral("rowCard"));
    // At rest the card of a first row reaches below the row to hide its square corners. While
    // lifted it has exactly the row's bounds, so the bottom corners become visible and have to be
    // rounded.
    EXPECT_EQ(card->y(), 0);
    EXPECT_EQ(card->height(), floating->height());
    // Its square bottom corners round with the lift (24 times its
    // progress); its rounded top stays 24.
    auto *cardButton = qobject_cast<KitButton *>(floating->states());
    ASSERT_TRUE(cardButton);
    EXPECT_EQ(cardButton->radius(), 24);
    // No time has been stepped since the drag began, so the lift is still near its start. At a
    // progress of 0.25 the bottom radius would be 6, against the fixed 24 at the top.
    EXPECT_LT(floating->liftProgress(), 0.5);
    EXPECT_NEAR(cardButton->property("bottomRadius").toDouble(), 24 * floating->liftProgress(), 1e-6);
    for (int i = 0; i < 6; ++i) {
        // Each step is cut to whole pixels. For a row 56 high it is 14, so six steps and the first
        // 4 pixels make 88, a little over one and a half rows: enough to pass row 1 but not row 2.
        // The steps also add up to 0.3 s, which completes the lift.
        at.ry() += int(rowHeight * 1.6 / 6);
        QTest::mouseMove(&scene.window(), at);
        scene.step(0.05);
    }
    EXPECT_DOUBLE_EQ(floating->liftProgress(), 1);
    EXPECT_NEAR(cardButton->property("bottomRadius").toDouble(), 24, 1e-6);
    EXPECT_EQ(list->targetIndex(), 1);
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(list->dragging());
    EXPECT_FALSE(floating->dragged());
    EXPECT_EQ(ProxyDecoratorProvider::of(floating), nullptr);
    EXPECT_FALSE(itemBelow<CommonProxyDecorator>(row0)) << "the content is back in its row";
    QVariantList moves = list->property("moves").toList();
    ASSERT_EQ(moves.size(), 1);
    // The second number is the row's index after the move. Passing one row takes row 0 to 1, not
    // to 2 as it would if it named the gap the row is inserted into.
    EXPECT_EQ(moves[0].toList(), QVariantList({0, 1}));

    // By touch, from the last row to the top.
    auto *row2 = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("item2"));
    auto *handle2 = itemBelow<SortHandleInput>(row2);
    const std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
    QPoint p = listCenterOf(handle2);
    // The temporary touch sequence sends its event when it is destroyed at the end of the
    // statement, so each statement here is one delivered step of the finger.
    QTest::touchEvent(&scene.window(), touch.get()).press(0, p);
    for (int i = 0; i < 8; ++i) {
        // Aims at 2.4 rows upwards so that the cut to whole pixels still leaves more than two:
        // with rows 56 high, eight steps of 16 make 128, about 2.3 rows. That carries the last of
        // three rows to the top.
        p.ry() -= int(rowHeight * 2.4 / 8);
        QTest::touchEvent(&scene.window(), touch.get()).move(0, p);
        scene.step(0.05);
        scene.grab(); // touch moves are handed out with the frame
    }
    QTest::touchEvent(&scene.window(), touch.get()).release(0, p);
    moves = list->property("moves").toList();
    ASSERT_EQ(moves.size(), 2);
    EXPECT_EQ(moves[1].toList(), QVariantList({2, 0}));
}

// There is no sort scope here: `holdToDrag` makes the row itself the thing to grab. Eight rows are
// meant to overflow the 300 pixel view so that a press can also scroll. Taps and moves are logged
// separately because a drop must add to one and not to the other.
const char *const holdScene = R"(
ThemeScope { width: 360; height: 300
    ViewScope { anchors.fill: parent; viewWidth: 360; viewHeight: 300
        Navigator { anchors.fill: parent
            Item {
                Flickable { objectName: "flick"; width: 360; height: 300; contentHeight: list.implicitHeight
                    ReorderableList { id: list; objectName: "list"; width: 360; height: implicitHeight; holdToDrag: true
                        property var moves: []
                        property var taps: []
                        onReordered: (from, to) => moves = moves.concat([[from, to]])
                        Repeater { model: 8
                            delegate: SortableItem { id: entry; required property int index
                                rowIndex: entry.index; objectName: "item" + entry.index
                                SelectedDecorationListItem { title: "Name " + entry.index
                                    onRowPressed: list.taps = list.taps.concat([entry.index]) } } } } } } } } })";

// Moves the pointer from `from` by `dy` in steps, a frame each.
void holdSceneMove(SceneHarness &scene, QPoint &from, int dy)
{
    // The point is taken by reference and ends where the pointer is, ready for the release. `dy /
    // 6` is an integer division that drops the remainder: 89 gives six steps of 14, 84 pixels in
    // all, while -60 divides evenly into steps of 10.
    for (int i = 0; i < 6; ++i) {
        from.ry() += dy / 6;
        QTest::mouseMove(&scene.window(), from);
        scene.step(1.0 / 60);
    }
}

TEST(ListScene, ARowHeldStillIsPickedUpAndItsDropIsNoTap)
{
    SceneHarness scene(QSize(360, 300));
    ASSERT_TRUE(scene.load(holdScene)) << qPrintable(scene.errors());
    scene.grab();
    auto *list = itemBelow<ReorderableList>(scene.window().contentItem(), QStringLiteral("list"));
    auto *flick = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("flick"));
    auto *row0 = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("item0"));
    ASSERT_TRUE(list && flick && row0);
    EXPECT_FALSE(itemBelow<SortableSlot>(row0)->handleShown()) << "no handles";
    // The delay is given in milliseconds and the harness steps in seconds. Deriving the times
    // below from it keeps the test valid when the delay changes.
    const double hold = ReorderableList::holdDelayMs() / 1000.0;
    const double rowHeight = row0->height();
    const auto taps = [&] { return list->property("taps").toList(); };
    const auto moves = [&] { return list->property("moves").toList(); };

    // Held still: nothing until the delay, then the row is lifted where it is.
    QPoint at = listCenterOf(row0);
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, at);
    // Stops 0.1 s short of the delay, where the list is holding but not yet dragging. The next
    // step of 0.15 s ends 0.05 s past it, so the pickup is caught between the two.
    scene.step(hold - 0.1);
    EXPECT_TRUE(list->holding());
    EXPECT_FALSE(list->dragging());
    scene.step(0.15);
    ASSERT_TRUE(list->dragging());
    EXPECT_EQ(list->draggedRow(), row0);
    EXPECT_FALSE(flick->property("interactive").toBool()) << "the list scrolls itself while a row is dragged";
    // Gives the lift time to finish, so that scale and progress can be compared with their end
    // values and not with a point along the animation.
    scene.step(0.3);
    CommonProxyDecorator *lift = list->dragDecorator();
    ASSERT_TRUE(lift);
    EXPECT_EQ(ProxyDecoratorProvider::of(separatorIn(row0)), lift);
    EXPECT_DOUBLE_EQ(lift->scale(), 1.02);
    EXPECT_DOUBLE_EQ(lift->progress(), 1.0);
    EXPECT_EQ(row0->scale(), 1) << "the decorator lifts the row, not the row itself";
    EXPECT_TRUE(separatorIn(row0)->dragged());
    holdSceneMove(scene, at, int(rowHeight * 1.6));
    EXPECT_EQ(list->targetIndex(), 1);
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, at);
    scene.step(0.1);
    EXPECT_FALSE(list->dragging());
    EXPECT_EQ(ProxyDecoratorProvider::of(separatorIn(row0)), nullptr);
    EXPECT_FALSE(separatorIn(row0)->dragged());
    EXPECT_TRUE(flick->property("interactive").toBool());
    ASSERT_EQ(moves().size(), 1);
    EXPECT_EQ(moves()[0].toList(), QVariantList({0, 1}));
    // The press and the release both belonged to the row, which would normally make a tap. The
    // pickup has to take the press away from the row's button, and the button must not stay in its
    // pressed look either.
    EXPECT_TRUE(taps().isEmpty()) << "the drop is no tap";
    auto *card = qobject_cast<KitButton *>(separatorIn(row0)->states());
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->down());

    // Held still and let go without moving: lifted, dropped in place, no tap.
    auto *row3 = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("item3"));
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, listCenterOf(row3));
    scene.step(hold + 0.05);
    EXPECT_TRUE(list->dragging());
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, listCenterOf(row3));
    EXPECT_FALSE(list->dragging());
    // The row was dropped on its own place, so no reordering is reported: the count is still the
    // one from the first drag.
    EXPECT_EQ(moves().size(), 1);
    EXPECT_TRUE(taps().isEmpty());
    EXPECT_FALSE(qobject_cast<KitButton *>(separatorIn(row3)->states())->down());

    // Let go in time: the row's tap, nothing lifted.
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, listCenterOf(row3));
    scene.step(hold / 2);
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, listCenterOf(row3));
    // Waits a full delay after the release. If letting go did not cancel the pending hold, the row
    // would be lifted now with no button pressed.
    scene.step(hold);
    EXPECT_FALSE(list->dragging());
    EXPECT_EQ(taps(), QVariantList({3}));

    // A mouse press that wanders 2 pixels first stays the row's.
    at = listCenterOf(row3);
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, at);
    QTest::mouseMove(&scene.window(), at + QPoint(0, 2));
    // Steps past the delay although the pointer has moved by 2 pixels. The hold is given up but
    // the press is not, so the release still counts as the second tap on row 3.
    scene.step(hold + 0.1);
    EXPECT_FALSE(list->dragging());
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, at + QPoint(0, 2));
    EXPECT_EQ(taps(), QVariantList({3, 3}));

    // A press that scrolls the list picks nothing up.
    at = listCenterOf(row3);
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, at);
    // Moving 60 pixels up hands the press to the Flickable. It must cancel both the hold and the
    // tap, which is why the counts of taps and moves are the same afterwards.
    holdSceneMove(scene, at, -60);
    scene.step(hold);
    EXPECT_GT(flick->property("contentY").toDouble(), 0);
    EXPECT_FALSE(list->dragging());
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, at);
    scene.step(1);
    EXPECT_EQ(taps().size(), 2);
    EXPECT_EQ(moves().size(), 1);
    // Scrolls back to the top, as the touch part below works out its points from where the rows
    // are now and needs the third row at its usual place.
    flick->setProperty("contentY", 0);
    scene.grab();

    // By touch: a finger trembling within its slop picks the row up.
    auto *row2 = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("item2"));
    const std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
    QPoint p = listCenterOf(row2);
    QTest::touchEvent(&scene.window(), touch.get()).press(0, p);
    scene.renderFrame();
    // A finger may drift further than the mouse did above: 6 pixels each way still counts as held
    // still. The offset is not stored in `p`, so the drag that follows is measured from the row's
    // centre.
    QTest::touchEvent(&scene.window(), touch.get()).move(0, p + QPoint(6, 6));
    scene.renderFrame();
    scene.step(hold + 0.1);
    ASSERT_TRUE(list->dragging());
    EXPECT_EQ(list->draggedRow(), row2);
    for (int i = 0; i < 8; ++i) {
        p.ry() -= int(rowHeight * 2.4 / 8);
        QTest::touchEvent(&scene.window(), touch.get()).move(0, p);
        scene.step(0.05);
        scene.renderFrame(); // touch moves are handed out with the frame
    }
    QTest::touchEvent(&scene.window(), touch.get()).release(0, p);
    scene.renderFrame();
    EXPECT_FALSE(list->dragging());
    ASSERT_EQ(moves().size(), 2);
    EXPECT_EQ(moves()[1].toList(), QVariantList({2, 0}));
    EXPECT_EQ(taps().size(), 2) << "the finger's drop is no tap either";
}

TEST(ListScene, ContextMenuOpensByEveryInputAndClosesForSortMode)
{
    FakeMenus menus;
    SceneHarness scene(QSize(360, 300));
    ASSERT_TRUE(scene.load(sortScene)) << qPrintable(scene.errors());
    scene.grab();
    auto *nav = itemBelow<Navigator>(scene.window().contentItem(), QStringLiteral("nav"));
    auto *region = itemBelow<ContextMenuRegion>(scene.window().contentItem(), QStringLiteral("region1"));
    ASSERT_TRUE(region);
    ASSERT_TRUE(region->isActive());
    const QPoint at = region->mapToScene(QPointF(100, 10)).toPoint();

    // Secondary click: at the pointer, not kept clear.
    QTest::mouseClick(&scene.window(), Qt::RightButton, {}, at);
    ASSERT_EQ(menus.requests.size(), 1);
    // The request's anchor is in the navigator's coordinates, so the window point is mapped before
    // comparing. A click gives no area to keep clear, since the menu is meant to open right at the
    // pointer.
    EXPECT_EQ(menus.requests[0].anchor.topLeft().toPoint(), nav->mapFromScene(at).toPoint());
    EXPECT_FALSE(menus.requests[0].avoid);
    EXPECT_EQ(menus.requests[0].items.first().label, QStringLiteral("Delete"));
    EXPECT_TRUE(region->menuShowing());
    region->closeMenu();
    EXPECT_FALSE(region->menuShowing());
    // Closing has two stages: the region reports the menu as gone at once, while the route leaves
    // the navigator later. Code that reads the depth directly after `closeMenu` still sees the
    // menu's route.
    EXPECT_EQ(nav->depth(), 2); // popped after the next frame
    testing_support::spinUntil([&] { return nav->depth() == 1; });
    EXPECT_EQ(nav->depth(), 1);

    // A long press by mouse does nothing; by touch it plays the platform's
    // long-press feedback, then opens, kept clear.
    QList<bool> feedback; // whether the menu was already showing
    PlatformFeedback::setLongPressListener([&](QQuickItem *item) {
        EXPECT_EQ(item, region);
        // Stores the state at the moment of the feedback. A single false in the list therefore
        // proves both that it played once and that it came before the menu opened.
        feedback << region->menuShowing();
    });
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, at);
    // Waits in real time, as the press-and-hold interval comes from the platform's style hints and
    // is not driven by the harness's steps. The extra 200 ms keep a slow machine from ending the
    // press too early.
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 200);
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, at);
    EXPECT_EQ(menus.requests.size(), 1);
    EXPECT_TRUE(feedback.isEmpty());
    const std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
    QTest::touchEvent(&scene.window(), touch.get()).press(0, at);
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 200);
    QTest::touchEvent(&scene.window(), touch.get()).release(0, at);
    // The listener is shared by the process and refers to local variables of this test, so it is
    // removed as soon as the long presses are done.
    PlatformFeedback::setLongPressListener({});
    EXPECT_EQ(feedback, QList<bool>{false});
    ASSERT_EQ(menus.requests.size(), 2);
    ASSERT_TRUE(menus.requests[1].avoid);
    // A finger hides what is under it, so the area to keep clear is the whole region, expressed in
    // the navigator's coordinates like the anchor.
    EXPECT_EQ(*menus.requests[1].avoid, region->mapRectToItem(nav, QRectF(0, 0, region->width(), region->height())));
    region->closeMenu();
    testing_support::spinUntil([&] { return nav->depth() == 1; });

    // Shift+F10 and the menu key with the focus inside: at the bottom-left corner.
    auto *card = separatorIn(region)->states();
    // The keys are only meant for a region that has the focus inside it. The card of the row
    // serves as that inner item, and the key has to travel from it up to the region.
    card->forceActiveFocus();
    QTest::keyClick(&scene.window(), Qt::Key_F10); // without Shift: nothing
    EXPECT_EQ(menus.requests.size(), 2);
    QTest::keyClick(&scene.window(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(menus.requests.size(), 3);
    EXPECT_EQ(menus.requests[2].anchor.topLeft(), region->mapToItem(nav, QPointF(0, region->height())));
    EXPECT_TRUE(menus.requests[2].avoid);
    region->closeMenu();
    testing_support::spinUntil([&] { return nav->depth() == 1; });
    QTest::keyClick(&scene.window(), Qt::Key_Menu);
    ASSERT_EQ(menus.requests.size(), 4);

    // Sort mode closes the menu after the next frame and keeps it shut.
    itemBelow<SortModeScope>(scene.window().contentItem(), QStringLiteral("mode"))->setSorting(true);
    EXPECT_FALSE(region->menuShowing());
    EXPECT_FALSE(region->isActive());
    testing_support::spinUntil([&] { return nav->depth() == 1; });
    EXPECT_EQ(nav->depth(), 1);
    QTest::mouseClick(&scene.window(), Qt::RightButton, {}, at);
    EXPECT_EQ(menus.requests.size(), 4);
}

TEST(ListScene, ARegionRemovedWithItsMenuOpenClosesItAndAGoneMenuIsLeftAlone)
{
    FakeMenus menus;
    SceneHarness scene(QSize(360, 300));
    ASSERT_TRUE(scene.load(sortScene)) << qPrintable(scene.errors());
    scene.grab();
    auto *nav = itemBelow<Navigator>(scene.window().contentItem(), QStringLiteral("nav"));
    auto *region = itemBelow<ContextMenuRegion>(scene.window().contentItem(), QStringLiteral("region0"));
    QTest::mouseClick(&scene.window(), Qt::RightButton, {}, region->mapToScene(QPointF(50, 10)).toPoint());
    ASSERT_EQ(nav->depth(), 2);
    // Deleted directly, without `closeMenu`, so the region's own destruction has to see to it that
    // its route goes. Otherwise a menu for a row that no longer exists would stay on top.
    delete region;
    testing_support::spinUntil([&] { return nav->depth() == 1; });
    EXPECT_EQ(nav->depth(), 1);

    // The menu went away before the deferred pop: nothing else is popped.
    auto *other = itemBelow<ContextMenuRegion>(scene.window().contentItem(), QStringLiteral("region1"));
    QTest::mouseClick(&scene.window(), Qt::RightButton, {}, other->mapToScene(QPointF(50, 10)).toPoint());
    ASSERT_EQ(nav->depth(), 2);
    QQuickItem *menu = nav->top();
    other->closeMenu();
    // The order matters: `closeMenu` schedules a pop, then the route is removed by hand and
    // another one is pushed. A deferred pop that simply took the top route would now remove the
    // new page.
    nav->removeRoute(menu);
    auto *page = new Route;
    page->setParent(nav);
    nav->push(page);
    // Leaves the deferred pop time to run. Without the wait the check would pass simply because
    // nothing had happened yet.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(nav->top(), page); // a route on top is left alone
}

TEST(ListScene, AnimatedSectionsKeepCornersWhileRowsComeAndGo)
{
    SceneHarness scene(QSize(360, 400));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 360; height: 400
    AnimatedSection { objectName: "section"; width: 360; title: "Rules"
        model: ["a", "b", "c"]
        delegate: Component { DecorationListItem { required property var modelData; title: String(modelData)
            objectName: "row_" + modelData; property int taps: 0; onClicked: taps += 1 } } } })"))
        << qPrintable(scene.errors());
    scene.grab();
    auto *section = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("section"));
    auto *entries = itemBelow<AnimatedEntries>(section);
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->transitionOf("a")->value(), 1); // present at first: no animation
    EXPECT_EQ(entries->transitionOf("a")->itemPosition(), ItemPosition::Start);
    // The height of three full rows, kept as the reference for how far the collapse has come.
    const double full = entries->implicitHeight();
    section->setProperty("model", QVariantList{"a", "c"});
    scene.step(0.016);
    scene.grab();
    // Places are worked out from the rows that stay: `c` becomes the end at once, although `b` is
    // still on screen between them. `b` keeps its middle place, so its corners do not change while
    // it shrinks.
    EXPECT_EQ(entries->transitionOf("a")->itemPosition(), ItemPosition::Start);
    EXPECT_EQ(entries->transitionOf("c")->itemPosition(), ItemPosition::End);
    EXPECT_EQ(entries->transitionOf("b")->itemPosition(), ItemPosition::Middle);
    EXPECT_TRUE(entries->transitionOf("b")->leaving());
    // A tap on a leaving row does nothing; the row keeps its enabled look.
    auto *leavingRow = itemBelow<QQuickItem>(section, QStringLiteral("row_b"));
    ASSERT_TRUE(leavingRow);
    // Aimed 8 pixels below the row's top, since a row that is collapsing loses its height and its
    // centre is no dependable target.
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, leavingRow->mapToScene(QPointF(60, 8)).toPoint());
    EXPECT_EQ(leavingRow->property("taps").toInt(), 0);
    EXPECT_TRUE(separatorIn(leavingRow)->states()->isEnabled());
    auto *stayingRow = itemBelow<QQuickItem>(section, QStringLiteral("row_a"));
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, listCenterOf(stayingRow));
    // The control for the check above: the same kind of click on a row that stays does count, so
    // the zero for the leaving row is not due to a missed click.
    EXPECT_EQ(stayingRow->property("taps").toInt(), 1);
    scene.step(0.15);
    scene.grab();
    EXPECT_LT(entries->implicitHeight(), full);
    // Halfway through, the height lies between three rows and two. With rows 56 high that is below
    // 168 and above 111, the 1 being slack for rounding.
    EXPECT_GT(entries->implicitHeight(), full * 2 / 3 - 1);
    scene.step(0.2);
    // The row is taken out of the list once its animation has ended, possibly in a later turn, so
    // pending events are run before the displayed keys are compared.
    QCoreApplication::processEvents();
    scene.grab();
    EXPECT_EQ(entries->displayedKeys(), QStringList({"a", "c"}));
    // New rows grow in; emptying the section drops its header at once.
    section->setProperty("model", QVariantList{"a", "c", "d"});
    scene.step(0.016);
    EXPECT_LT(entries->transitionOf("d")->value(), 0.5);
    scene.step(0.4);
    EXPECT_DOUBLE_EQ(entries->transitionOf("d")->value(), 1);
    section->setProperty("model", QVariantList{});
    auto *header = itemBelow<QQuickItem>(section, QStringLiteral("sectionHeader"));
    EXPECT_FALSE(header->isVisible());
    // The rows `a`, `c` and `d` are still there because they leave with an animation, while the
    // header does not wait for them. The count falls to 0 only after the step below.
    EXPECT_EQ(entries->displayedCount(), 3); // still collapsing
    scene.step(0.4);
    QCoreApplication::processEvents();
    EXPECT_EQ(entries->displayedCount(), 0);
}

TEST(ListScene, LinesRealignToDevicePixelsOneFrameAfterAFractionalScrollStops)
{
    SceneHarness scene(QSize(360, 300));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 360; height: 300
    Flickable { objectName: "flick"; width: 360; height: 300; contentHeight: 1200
        ListSection { width: 360
            Repeater { model: 8; delegate: ListItem { required property int index; title: "Row " + index } } } } })"))
        << qPrintable(scene.errors());
    scene.grab();
    auto *flick = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("flick"));
    QList<ListRowSeparator *> rows = itemsBelow<ListRowSeparator>(flick);
    ASSERT_EQ(rows.size(), 8);
    ListRowSeparator *row = rows.first();
    const double ratio = scene.window().effectiveDevicePixelRatio();
    // Maps the line's lower edge to the scene and scales it to device pixels. The sum of the row's
    // place and the line's own offset must be whole, so the line can be corrected without moving
    // the row.
    auto lineBottomInDevicePixels = [&] { return row->mapToScene(QPointF(0, row->lineRect().bottom())).y() * ratio; };
    auto isWhole = [](double v) { return std::abs(v - std::round(v)) < 0.002; };
    EXPECT_TRUE(isWhole(lineBottomInDevicePixels()));
    PixelRealignment &watcher = PixelRealignment::instance();
    EXPECT_TRUE(watcher.watching(row));

    // Continuous scrolling: a new place every frame, nothing repainted.
    const int painted = row->paintCount();
    for (int i = 1; i <= 5; ++i) {
        flick->setProperty("contentY", 0.37 * i);
        // The check is called directly in place of a rendered frame. The offsets 0.37, 0.74 and so
        // on up to 1.85 differ each time, so the watcher never finds a row where it last saw it
        // and must not ask for a repaint.
        watcher.check(&scene.window());
    }
    EXPECT_EQ(row->paintCount(), painted);
    // At rest: the first check notes the place, the next one repaints.
    watcher.check(&scene.window());
    scene.grab();
    EXPECT_GT(row->paintCount(), painted);
    EXPECT_TRUE(isWhole(lineBottomInDevicePixels())) << lineBottomInDevicePixels();
    const int after = row->paintCount();
    watcher.check(&scene.window());
    scene.grab();
    // A realigned line must not count as moved again, or a list at rest would repaint without end.
    EXPECT_EQ(row->paintCount(), after); // aligned: nothing more
    // The last row draws no line and is never realigned.
    EXPECT_FALSE(rows.last()->lineShown());
    EXPECT_FALSE(rows.last()->realign());
}

// A sheet's rows are made before the sheet is on screen, below the sheet's
// own theme layer, which takes the window's theme only once it is shown.
TEST(ListScene, AnimatedRowsMadeBeforeTheirSheetIsShownTakeAndFollowItsTheme)
{
    SceneHarness scene(QSize(700, 400));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { objectName: "theme"; width: 700; height: 400; dark: true; reduceMotion: true
    ViewScope { anchors.fill: parent; viewWidth: 700; viewHeight: 400; isMobile: false
        Navigator { anchors.fill: parent; root: true
            Item { id: root; objectName: "root"
                function open() { Sheets.showSheet(root, rows) }
                Component { id: rows
                    AnimatedSection { objectName: "section"; width: parent.width; model: ["a", "b", "c"]
                        delegate: Component {
                            ListItem { required property var modelData; objectName: modelData; title: modelData } } } }
            } } } })"))
        << qPrintable(scene.errors());
    auto *theme = scene.find<QQuickItem>(QStringLiteral("theme"));
    // Opens the sheet through the scene's own function. The section is then looked up without
    // rendering a frame first, so its rows already exist while the sheet is still off screen.
    QMetaObject::invokeMethod(scene.find<QQuickItem>(QStringLiteral("root")), "open");
    auto *section = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("section"));
    ASSERT_TRUE(section);
    // The side sheet slides in from the right.
    ASSERT_TRUE(testing_support::spinUntil([&] {
        scene.grab();
        scene.step(0.1);
        return section->mapToScene(QPointF(section->width(), 0)).x() <= 700;
    }));
    // Each card's fill, sampled right of its title.
    auto cardsAre = [&](bool dark) {
        // One frame serves for all three rows, so they are compared at the same moment. The
        // assertion below leaves only this lambda, so a missing row does not stop the later calls.
        const QImage frame = scene.grab();
        for (const char *name : {"a", "b", "c"}) {
            auto *row = itemBelow<QQuickItem>(section, QString::fromLatin1(name));
            ASSERT_TRUE(row) << name;
            const QPoint at = row->mapToScene(QPointF(row->width() - 24, row->height() / 2)).toPoint();
            EXPECT_EQ(qGray(frame.pixel(at)) < 128, dark) << name << " dark " << dark;
        }
    };
    cardsAre(true);
    // Switching to light and back shows that the rows follow the theme as it changes. Getting the
    // first colour right could also come from reading the theme once, when the sheet was shown.
    theme->setProperty("dark", false);
    scene.step(0.1);
    cardsAre(false);
    theme->setProperty("dark", true);
    scene.step(0.1);
    cardsAre(true);
}

// Lazily a list makes a row's delegate only when the row comes within a
// view's height of what its Flickable shows; the rows still waiting stand
// in with the height of those made, so the list is as tall as when built.
TEST(ListScene, LazyEntriesAreMadeAsTheyComeNearTheView)
{
    SceneHarness scene(QSize(360, 200));
    ASSERT_TRUE(scene.load(R"(
ThemeScope { width: 360; height: 200
    Flickable { objectName: "view"; anchors.fill: parent; contentHeight: entries.implicitHeight
        AnimatedEntries { id: entries; objectName: "entries"; width: 360; height: implicitHeight; lazy: true
            model: Array.from({length: 60}, (_, i) => "k" + i)
            delegate: Component { Item { required property var modelData; implicitHeight: 40
                objectName: "row_" + modelData } } } } })"))
        << qPrintable(scene.errors());
    scene.grab();
    auto *view = itemBelow<QQuickItem>(scene.window().contentItem(), QStringLiteral("view"));
    auto *entries = itemBelow<AnimatedEntries>(scene.window().contentItem(), QStringLiteral("entries"));
    ASSERT_TRUE(view && entries);
    EXPECT_TRUE(itemBelow<QQuickItem>(entries, QStringLiteral("row_k0")));
    // Rows are 40 high and the view is 200, so 5 rows are visible and 5 more lie within one view's
    // height below: 10 at least. The upper bound of 16 leaves room for some extra rows but is far
    // from all 60.
    EXPECT_GE(entries->builtCount(), 10) << "the view and a view's height below it";
    EXPECT_LE(entries->builtCount(), 16);
    EXPECT_FALSE(itemBelow<QQuickItem>(entries, QStringLiteral("row_k59")));
    // The waiting rows count with the height of the made ones, so the total is 60 × 40 = 2400 from
    // the start. Without that the Flickable's content would grow while scrolling and the jump
    // below would go past its end.
    EXPECT_EQ(entries->implicitHeight(), 60 * 40);

    // Jumps to 2200, the very end, in one go. The range to be made then starts at about 2000,
    // while `k30` sits at 1200 to 1240 and was never near the view.
    view->setProperty("contentY", 60 * 40 - 200);
    scene.grab();
    EXPECT_TRUE(itemBelow<QQuickItem>(entries, QStringLiteral("row_k59")));
    EXPECT_FALSE(itemBelow<QQuickItem>(entries, QStringLiteral("row_k30"))) << "rows passed over are not made";
    EXPECT_EQ(entries->implicitHeight(), 60 * 40);
}

} // namespace
