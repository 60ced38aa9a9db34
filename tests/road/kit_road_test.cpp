// The kit's app-wide behaviour in the product, reached by keys and clicks
// from the home: Tab shows the focus ring on the home's buttons and a click
// takes it away; on the general settings page Tab brings a row out from
// under the floating bar and hides the lines around it, a row's switch
// shows the ring too, while a click on a row scrolls nothing; its list
// carries the kit's scroll bar (shown while scrolling, thicker under the
// pointer, scrubbed by its thumb), and the log
// level's options open through the popup box (press, slide, release picks);
// the long server list has its bar too; Back pressed during a page's
// arrival plays the arrival backwards, at several points of the push.
#include "road_harness.h"
#include "road_script.h"

#include "ui/controls/kit_button.h"
#include "ui/lists/list_row_separator.h"
#include "ui/motion/frame_clock.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/navigation/navigator.h"
#include "ui/navigation/page_route.h"
#include "ui/navigation/route_motion.h"
#include "ui/popups/popup_box.h"
#include "ui/popups/popup_menu.h"
#include "ui/scaffold/floating_header.h"
#include "ui/scaffold/scaffold_state.h"
#include "ui/scaffold/scroll_bar.h"

#include <QCoreApplication>
#include <QAccessible>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace {

bool kitRoadStarted = false;

using road::ancestorOf;

QQuickItem *flickableAround(QQuickItem *item)
{
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem())
        if (p->inherits("QQuickFlickable"))
            return p;
    return nullptr;
}

// Tab until the focused item passes `match`; the item, or null after `limit` presses.
QQuickItem *tabUntil(road::Product &p, const std::function<bool(QQuickItem *)> &match, int limit = 120)
{
    for (int i = 0; i < limit; ++i) {
        p.key(Qt::Key_Tab);
        QQuickItem *focused = p.window().activeFocusItem();
        if (focused && focused->isVisible() && match(focused))
            return focused;
    }
    return nullptr;
}

double sceneTop(const QQuickItem *item) { return item->mapToScene(QPointF(0, 0)).y(); }

QPointF sceneCentre(const QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

// The stand-in's account with a subscription of many nodes, so the server list scrolls.
constexpr int nodeCount = 30;
QString nodeName(int i)
{
    if (i == 0)
        return QStringLiteral("JP Tokyo 01");
    if (i == 1)
        return QStringLiteral("US Dallas 02");
    return QStringLiteral("SG Node %1").arg(i, 2, 10, QLatin1Char('0'));
}

Json manyNodesBackend()
{
    Json backend = road::backendScript();
    std::string profile = "proxies:\n";
    std::string names;
    for (int i = 0; i < nodeCount; ++i) {
        const std::string name = nodeName(i).toStdString();
        profile += "  - {name: \"" + name + "\", type: ss, server: 127.0.0.1, port: " + std::to_string(8388 + i)
                   + ", cipher: aes-128-gcm, password: x}\n";
        names += (i ? ", \"" : "\"") + name + "\"";
    }
    profile += "proxy-groups:\n  - {name: Velnor, type: select, proxies: [" + names + "]}\nrules:\n  - MATCH,Velnor\n";
    backend["subscription"] = profile;
    return backend;
}

Json manyNodesCore()
{
    Json core = road::coreScript();
    Json all = Json::array();
    for (int i = 0; i < nodeCount; ++i)
        all.push_back(nodeName(i).toStdString());
    Json &result = core["methods"]["getProxies"]["result"];
    Json &proxies = result["proxies"];
    proxies["Velnor"]["all"] = all;
    Json everything = Json::array({"GLOBAL", "Velnor"});
    for (int i = 0; i < nodeCount; ++i) {
        const std::string name = nodeName(i).toStdString();
        proxies[name] = Json{{"name", name}, {"type", "Shadowsocks"}};
        everything.push_back(name);
    }
    result["all"] = everything;
    core["methods"]["getProfileBase"]["result"]["config"]["proxy-groups"][0]["all"] = all;
    return core;
}

} // namespace

TEST(ProductRoad, KitRoad)
{
    if (kitRoadStarted)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    kitRoadStarted = true;
    road::Product p(manyNodesBackend(), manyNodesCore());
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;
    ASSERT_TRUE(p.waitNamed("mapHomeScreen"));
    ASSERT_TRUE(p.waitNamed("mapHomeAccount"));
    p.settle(QStringLiteral("the home"));

    // The root keeps the focus tracker attached for the app's life.
    FocusMovedByKey *tracker = FocusMovedByKey::instance();
    EXPECT_GE(tracker->attachCount(), 1);
    EXPECT_FALSE(tracker->moved());

    // Tab from the home: a button takes the focus and shows its ring.
    QPointer<KitButton> ringed = qobject_cast<KitButton *>(
        tabUntil(p, [](QQuickItem *item) { return qobject_cast<KitButton *>(item) != nullptr; }));
    ASSERT_TRUE(ringed) << "Tab reached no button of the home";
    EXPECT_TRUE(tracker->moved());
    EXPECT_TRUE(ringed->visualFocus());
    p.shot("k01_home_tab_ring");

    // A click ends keyboard mode: the ring goes.
    p.click(p.named("mapHomeAccount"));
    EXPECT_FALSE(tracker->moved());
    if (ringed) {
        EXPECT_FALSE(ringed->visualFocus());
    }

    // The general settings page, a long list under a floating bar.
    ASSERT_TRUE(p.openGeneralSettings());
    QQuickItem *firstRow = p.named("autoLaunchRow");
    ASSERT_TRUE(firstRow);
    QQuickItem *list = flickableAround(firstRow);
    auto *clear = ancestorOf<FocusClearOfBar>(firstRow);
    ASSERT_TRUE(list);
    ASSERT_TRUE(clear);
    const auto barBottom = [&] { return sceneTop(clear) + clear->barHeight(); };

    // The list moved so that the first row lies half under the bar, to a
    // whole pixel as the list's own scrolling leaves it (it aligns its
    // content to pixels, also when a press ends).
    const QPointF middle(p.window().width() / 2.0, p.window().height() / 2.0);
    list->setProperty("contentY",
                      std::round(list->property("contentY").toDouble() + sceneTop(firstRow) - (barBottom() - 24)));
    p.settle(QStringLiteral("the list moved under the bar"));
    ASSERT_LT(sceneTop(firstRow), barBottom()) << "the first row went under the bar";
    ASSERT_GT(sceneTop(firstRow) + firstRow->height(), barBottom() + 8);

    // A click on the row half under the bar scrolls nothing.
    QQuickItem *clicked = firstRow;
    const double restY = list->property("contentY").toDouble();
    const int reveals = clear->reveals();
    const auto clickRow = [&] {
        const QPointF at(clicked->mapToScene(QPointF(clicked->width() / 3, 0)).x(),
                         (barBottom() + sceneTop(clicked) + clicked->height()) / 2);
        QTest::mouseClick(&p.window(), Qt::LeftButton, {}, at.toPoint());
        p.settle(QStringLiteral("what the click moves"));
    };
    clickRow();
    EXPECT_FALSE(tracker->moved());
    EXPECT_EQ(clear->reveals(), reveals);
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), restY);
    clickRow(); // the switch back as it was

    // Tab onto a row: it comes out from under the bar, and its line and the
    // line above it hide while the focus came by key.
    ListRowSeparator *focusedRow = nullptr;
    ASSERT_TRUE(tabUntil(p, [&](QQuickItem *item) {
        focusedRow = ancestorOf<ListRowSeparator>(item);
        // The row's own card, not a control in it (its switch).
        return focusedRow && focusedRow->states() == item && ancestorOf<FocusClearOfBar>(item) == clear;
    })) << "Tab reached no row of the page";
    p.settle(QStringLiteral("the focused row revealed"));
    EXPECT_TRUE(tracker->moved());
    EXPECT_TRUE(focusedRow->highlighted());
    EXPECT_GE(sceneTop(focusedRow), barBottom() - 1) << "the focused row is clear of the bar";
    EXPECT_GT(clear->reveals(), reveals) << "the row under the bar was revealed";
    EXPECT_FALSE(focusedRow->lineShown());
    if (ListRowSeparator *above = focusedRow->neighbour(false)) {
        EXPECT_FALSE(above->lineShown());
    }
    p.shot("k02_general_row_focus");
    // Further down the list, the next row keeps the same rules.
    p.key(Qt::Key_Tab);
    p.settle(QStringLiteral("the next row revealed"));
    // (the next stop may be a control inside the row, which highlights nothing)
    QQuickItem *nextFocus = p.window().activeFocusItem();
    if (ListRowSeparator *next = ancestorOf<ListRowSeparator>(nextFocus); next && next->states() == nextFocus) {
        EXPECT_TRUE(next->highlighted());
        EXPECT_FALSE(focusedRow->highlighted());
    }
    p.shot("k03_general_next_row_focus");

    // A row in the middle of its section: its card runs on under the row's
    // clip above and below, and the focus ring still shows on all four sides.
    ListRowSeparator *middleRow = nullptr;
    ASSERT_TRUE(tabUntil(p, [&](QQuickItem *item) {
        middleRow = ancestorOf<ListRowSeparator>(item);
        auto *card = qobject_cast<KitButton *>(item);
        return middleRow && middleRow->states() == item && card && card->ringTopCut() > 0 && card->ringBottomCut() > 0;
    })) << "Tab reached no middle row";
    p.settle(QStringLiteral("the middle row's focus"));
    auto *middleCard = qobject_cast<KitButton *>(middleRow->states());
    ASSERT_TRUE(middleCard->visualFocus());
    EXPECT_FALSE(middleRow->lineShown());
    {
        const QImage drawn = p.window().grabWindow();
        const double scale = drawn.width() / double(p.window().width());
        const QColor ring = middleCard->resolved().focusRingColor;
        const double inset = middleCard->resolved().focusRingWidth / 2;
        const QRectF place = middleRow->mapRectToScene(QRectF(0, 0, middleRow->width(), middleRow->height()));
        const auto near = [&](QPointF at) {
            const QColor c = drawn.pixelColor((at * scale).toPoint());
            return std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) + std::abs(c.blue() - ring.blue())
                   < 60;
        };
        const struct {
            const char *side;
            QPointF at;
        } sides[] = {{"top", {place.center().x(), place.top() + inset}},
                     {"bottom", {place.center().x(), place.bottom() - inset}},
                     {"left", {place.left() + inset, place.center().y()}},
                     {"right", {place.right() - inset, place.center().y()}}};
        for (const auto &side : sides)
            EXPECT_TRUE(near(side.at)) << "the ring's " << side.side << " edge is drawn";
    }
    p.shot("k03b_general_middle_row_focus");
    // A row's switch is a stop of its own and shows the kit's ring.
    auto *focusedSwitch = qobject_cast<KitButton *>(
        tabUntil(p, [](QQuickItem *item) { return item->objectName() == QLatin1String("switch"); }));
    ASSERT_TRUE(focusedSwitch) << "Tab reached no switch";
    EXPECT_TRUE(focusedSwitch->visualFocus());
    p.settle(QStringLiteral("the switch's focus ring"));
    EXPECT_EQ(road::ringGaps(p.window(), focusedSwitch), QStringList());
    p.shot("k03c_general_switch_focus");

    // The bar's back button names itself on hover, and the page is one node
    // of its own for assistive technology.
    auto *page = ancestorOf<CommonScaffoldState>(firstRow);
    ASSERT_TRUE(page);
    QQuickItem *back = page->findChild<QQuickItem *>(QStringLiteral("leadingButton"));
    ASSERT_TRUE(back);
    {
        bool inPagePane = false;
        for (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(back); node; node = node->parent()) {
            if (node->role() == QAccessible::Pane && qobject_cast<PageRoute *>(node->object())) {
                inPagePane = true;
                break;
            }
            if (node->role() == QAccessible::Window || node->role() == QAccessible::Application)
                break;
        }
        EXPECT_TRUE(inPagePane) << "the back button lies in its page's node";
    }
    auto *backTip = back->findChild<QQuickItem *>(QStringLiteral("leadingTooltip"));
    ASSERT_TRUE(backTip);
    EXPECT_FALSE(backTip->isVisible());
    QTest::mouseMove(&p.window(), sceneCentre(back).toPoint() + QPoint(-3, 0));
    QCoreApplication::processEvents();
    QTest::mouseMove(&p.window(), sceneCentre(back).toPoint());
    ASSERT_TRUE(p.waitFor([&] { return backTip->isVisible() && backTip->opacity() > 0.99; }, std::chrono::seconds(3)))
        << "the tooltip shows half a second into the hover";
    EXPECT_EQ(backTip->property("text").toString(), road::tr("返回", "Back"));
    {
        // Above the button where the content below the window's title bar
        // has room for it, else below; inside the content and clear of the
        // button either way.
        const QRectF tipRect = backTip->mapRectToScene(QRectF(0, 0, backTip->width(), backTip->height()));
        const QRectF backRect = back->mapRectToScene(QRectF(0, 0, back->width(), back->height()));
        QQuickItem *content = p.named(QStringLiteral("headerContent"));
        const QRectF contentRect = content ? content->mapRectToScene(QRectF(0, 0, content->width(), content->height()))
                                           : QRectF(0, 0, p.window().width(), p.window().height());
        EXPECT_TRUE(contentRect.contains(tipRect));
        if (backRect.top() >= contentRect.top() + tipRect.height() + 4)
            EXPECT_DOUBLE_EQ(tipRect.bottom(), backRect.top() - 4) << "above the button";
        else
            EXPECT_DOUBLE_EQ(tipRect.top(), backRect.bottom() + 4) << "below the button";
    }
    p.shot("k03d_general_back_tooltip");
    QTest::mouseMove(&p.window(), QPoint(20, p.window().height() - 20));
    EXPECT_TRUE(p.waitFor([&] { return !backTip->isVisible(); }, std::chrono::seconds(2))) << "gone when the pointer leaves";

    // Tab onto a row's value button that lies beyond the list's end: the
    // list brings it into view (and never under the bar).
    {
        QQuickItem *levelRowNow = p.named("logLevelRow");
        ASSERT_TRUE(levelRowNow);
        QQuickItem *levelButton = levelRowNow->findChild<QQuickItem *>(QStringLiteral("optionsButton"));
        ASSERT_TRUE(levelButton);
        list->setProperty("contentY", -list->property("topMargin").toDouble());
        p.settle(QStringLiteral("the list at its top"));
        ASSERT_GT(sceneTop(levelButton), sceneTop(list) + list->height()) << "the value button starts out of view";
        ASSERT_TRUE(tabUntil(p, [&](QQuickItem *item) { return item == levelButton; })) << "Tab reached no value button";
        p.settle(QStringLiteral("the value button brought into view"));
        EXPECT_TRUE(tracker->moved());
        EXPECT_GE(sceneTop(levelButton), barBottom() - 1) << "clear of the bar";
        EXPECT_LE(sceneTop(levelButton) + levelButton->height(), sceneTop(list) + list->height() + 1)
            << "the value button came into view";
        p.shot("k03e_general_value_button_focus");
        // Backtab onto the rows above walks back up with the list.
        QQuickItem *above = nullptr;
        for (int i = 0; i < 40 && !above; ++i) {
            p.key(Qt::Key_Backtab);
            QQuickItem *focused = p.window().activeFocusItem();
            if (focused && ancestorOf<FocusClearOfBar>(focused) == clear && sceneTop(focused) < sceneTop(levelButton) - 200)
                above = focused;
        }
        ASSERT_TRUE(above) << "Backtab reached no control further up";
        p.settle(QStringLiteral("the control above brought into view"));
        EXPECT_GE(sceneTop(above), barBottom() - 1) << "the control above came out from under the bar";
        EXPECT_LE(sceneTop(above) + above->height(), sceneTop(list) + list->height() + 1);
        // Back to the list's top for what follows.
        list->setProperty("contentY", -list->property("topMargin").toDouble());
        p.settle(QStringLiteral("the list at its top"));
    }

    // The page's list has the kit's scroll bar, placed by the app-wide
    // scroll behaviour: hidden at rest, shown while scrolling, thicker under
    // the pointer, and its thumb scrubs the list.
    ScrollBarTrack *bar = nullptr;
    ASSERT_TRUE(p.waitFor([&] { return (bar = ScrollBarTrack::forFlickable(list)) != nullptr; }, std::chrono::seconds(5)));
    QPointer<ScrollBarTrack> barGuard(bar);
    EXPECT_TRUE(bar->shown());
    EXPECT_TRUE(bar->scrollable());
    EXPECT_TRUE(p.waitFor([&] { return !bar->active(); }, std::chrono::seconds(5))) << "hidden at rest";
    // A turn of the wheel after Tab's visit moves the list, and the bar shows.
    const double beforeWheel = list->property("contentY").toDouble();
    p.wheel(middle, -120);
    EXPECT_TRUE(p.waitFor([&] { return bar->active(); }, std::chrono::seconds(2)))
        << "shown while scrolling; the list moved by "
        << list->property("contentY").toDouble() - beforeWheel;
    EXPECT_TRUE(p.waitFor([&] { return list->property("contentY").toDouble() > beforeWheel + 20; }, std::chrono::seconds(2)))
        << "the wheel moved the list by " << list->property("contentY").toDouble() - beforeWheel;
    EXPECT_GE(sceneTop(bar), barBottom() - 1) << "the track keeps clear of the floating bar";
    p.shot("k04_general_scrolling");
    EXPECT_TRUE(p.waitFor([&] { return !bar->active(); }, std::chrono::seconds(5))) << "hidden again at rest";
    const QQuickItem *thumb = bar->findChild<QQuickItem *>(QStringLiteral("thumb"));
    ASSERT_TRUE(thumb);
    const QPointF onThumb = sceneCentre(thumb);
    QTest::mouseMove(&p.window(), onThumb.toPoint() + QPoint(-30, 0));
    QCoreApplication::processEvents();
    QTest::mouseMove(&p.window(), onThumb.toPoint());
    ASSERT_TRUE(p.waitFor([&] { return bar->emphasized() && bar->emphasis() > 0.99; }, std::chrono::seconds(3)))
        << "the thumb thickens under the pointer";
    EXPECT_TRUE(bar->active());
    p.shot("k05_general_bar_hover");
    const double beforeScrub = list->property("contentY").toDouble();
    QTest::mousePress(&p.window(), Qt::LeftButton, {}, onThumb.toPoint());
    EXPECT_TRUE(bar->dragging());
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(&p.window(), (onThumb + QPointF(0, 12.0 * step)).toPoint());
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(&p.window(), Qt::LeftButton, {}, (onThumb + QPointF(0, 96)).toPoint());
    p.waitUntil(QStringLiteral("the list scrubbed down"),
                [&] { return list->property("contentY").toDouble() > beforeScrub + 40; });
    EXPECT_GT(list->property("contentY").toDouble(), beforeScrub + 40) << "the thumb scrubbed the list down";
    EXPECT_FALSE(bar->dragging());
    QTest::mouseMove(&p.window(), QPoint(20, p.window().height() - 20));

    // The log level row's options open through the popup box: a press on
    // the value waits 100 ms inside the list, then the menu grows out of it;
    // sliding onto a row and releasing picks it, and the value changes.
    QQuickItem *levelRow = p.named("logLevelRow");
    ASSERT_TRUE(levelRow);
    p.scrollIntoView(levelRow);
    p.settle(QStringLiteral("the scroll to the log level row"));
    auto *box = levelRow->findChild<CommonPopupBox *>(QStringLiteral("optionsBox"));
    ASSERT_TRUE(box);
    QQuickItem *valueText = levelRow->findChild<QQuickItem *>(QStringLiteral("optionsValue"));
    ASSERT_TRUE(valueText);
    const QString levelBefore = valueText->property("text").toString();
    const QPoint onValue = sceneCentre(box).toPoint();
    QTest::mousePress(&p.window(), Qt::LeftButton, {}, onValue);
    EXPECT_FALSE(box->popupOpen()) << "inside a list the press is claimed only after 100 ms";
    ASSERT_TRUE(p.waitFor([&] { return box->popupOpen(); }, std::chrono::seconds(3)));
    CommonPopupMenu *menu = nullptr;
    ASSERT_TRUE(p.waitFor([&] {
        menu = qobject_cast<CommonPopupMenu *>(road::findItem(p.window().contentItem(), [](QQuickItem *item) {
            return qobject_cast<CommonPopupMenu *>(item) != nullptr;
        }));
        return menu && menu->rowsOf(0).size() > 1;
    }));
    p.shot("k06_options_open");
    PopupMenuRow *pick = nullptr;
    for (PopupMenuRow *row : menu->rowsOf(0))
        if (!row->checked() && row->label() != levelBefore) {
            pick = row;
            break;
        }
    ASSERT_TRUE(pick);
    const QString picked = pick->label();
    const QPoint onPick = sceneCentre(pick).toPoint();
    const QPoint halfway = (onValue + onPick) / 2;
    QTest::mouseMove(&p.window(), halfway);
    QCoreApplication::processEvents();
    QTest::mouseMove(&p.window(), onPick);
    p.waitUntil(QStringLiteral("the slide's highlight on the row under the finger"),
                [&] { return menu->pressedRow() == pick->index(); });
    EXPECT_EQ(menu->pressedRow(), pick->index()) << "the slide highlights the row under the finger";
    QTest::mouseRelease(&p.window(), Qt::LeftButton, {}, onPick);
    ASSERT_TRUE(p.waitFor([&] { return !box->popupOpen(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(p.waitFor([&] { return valueText->property("text").toString() == picked; }, std::chrono::seconds(5)))
        << valueText->property("text").toString().toStdString() << " after picking " << picked.toStdString();
    // The old value leaves while the new one comes in.
    p.shot("k07_options_value_switching");
    p.shot("k08_options_picked");

    // The server list from the home, connected: a long list with its bar.
    ASSERT_TRUE(p.backTo(1));
    p.click(p.named("connectBarConnect"));
    ASSERT_TRUE(p.waitFor([&] { return p.named("connectBarDisconnect") != nullptr; }, std::chrono::seconds(30)));
    p.click(p.named("connectBarLine"));
    ASSERT_TRUE(p.waitNamed("serverList"));
    QQuickItem *servers = p.named("serverList");
    ASSERT_TRUE(p.waitFor([&] { return servers->property("count").toInt() >= nodeCount; }, std::chrono::seconds(10)))
        << servers->property("count").toInt();
    ScrollBarTrack *serverBar = nullptr;
    ASSERT_TRUE(p.waitFor([&] { return (serverBar = ScrollBarTrack::forFlickable(servers)) != nullptr; }));
    EXPECT_TRUE(p.waitFor([&] { return serverBar->scrollable(); }));
    // The group chips scroll sideways: no bar there.
    if (QQuickItem *chips = p.named("serverGroupChips")) {
        EXPECT_EQ(ScrollBarTrack::forFlickable(chips), nullptr);
    }
    p.wheel(sceneCentre(servers), -120);
    p.waitUntil(QStringLiteral("the server list's scroll bar"), [&] { return serverBar->active(); });
    EXPECT_TRUE(serverBar->active());
    p.shot("k09_servers_scrolling");
    ASSERT_TRUE(p.backTo(1));
    p.click(p.named("connectBarDisconnect"));
    EXPECT_TRUE(p.waitFor([&] { return p.named("connectBarConnect") != nullptr; }, std::chrono::seconds(30)));

    // The same pieces after the desktop turned dark: the ring on a home
    // button and on a middle row, the bar while scrolling and under the
    // pointer, the options open.
    ASSERT_TRUE(p.backTo(1));
    p.setSystemDark(true);
    p.settle(QStringLiteral("the change to dark"));
    QPointer<KitButton> darkRinged = qobject_cast<KitButton *>(
        tabUntil(p, [](QQuickItem *item) { return qobject_cast<KitButton *>(item) != nullptr; }));
    ASSERT_TRUE(darkRinged);
    EXPECT_TRUE(darkRinged->visualFocus());
    p.shot("k10_dark_home_tab_ring");
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.openGeneralSettings());
    // The back button's tooltip in the dark theme.
    if (auto *darkPage = ancestorOf<CommonScaffoldState>(p.named("autoLaunchRow"))) {
        QQuickItem *darkBack = darkPage->findChild<QQuickItem *>(QStringLiteral("leadingButton"));
        ASSERT_TRUE(darkBack);
        auto *darkTip = darkBack->findChild<QQuickItem *>(QStringLiteral("leadingTooltip"));
        QTest::mouseMove(&p.window(), sceneCentre(darkBack).toPoint() + QPoint(-3, 0));
        QCoreApplication::processEvents();
        QTest::mouseMove(&p.window(), sceneCentre(darkBack).toPoint());
        EXPECT_TRUE(p.waitFor([&] { return darkTip && darkTip->opacity() > 0.99; }, std::chrono::seconds(3)));
        p.shot("k10b_dark_back_tooltip");
        QTest::mouseMove(&p.window(), QPoint(20, p.window().height() - 20));
        p.settle(QStringLiteral("the tooltip's exit"));
    }
    ListRowSeparator *darkRow = nullptr;
    ASSERT_TRUE(tabUntil(p, [&](QQuickItem *item) {
        darkRow = ancestorOf<ListRowSeparator>(item);
        auto *card = qobject_cast<KitButton *>(item);
        return darkRow && darkRow->states() == item && card && card->ringTopCut() > 0 && card->ringBottomCut() > 0;
    })) << "Tab reached no middle row";
    p.settle(QStringLiteral("the middle row's focus"));
    EXPECT_FALSE(darkRow->lineShown());
    p.shot("k11_dark_middle_row_focus");
    QQuickItem *darkList = flickableAround(darkRow);
    ASSERT_TRUE(darkList);
    ScrollBarTrack *darkBar = nullptr;
    ASSERT_TRUE(p.waitFor([&] { return (darkBar = ScrollBarTrack::forFlickable(darkList)) != nullptr; }));
    p.wheel(middle, -120);
    EXPECT_TRUE(p.waitFor([&] { return darkBar->active(); }, std::chrono::seconds(2)));
    p.shot("k12_dark_general_scrolling");
    EXPECT_TRUE(p.waitFor([&] { return !darkBar->active(); }, std::chrono::seconds(5)));
    if (const QQuickItem *darkThumb = darkBar->findChild<QQuickItem *>(QStringLiteral("thumb"))) {
        const QPointF onDarkThumb = sceneCentre(darkThumb);
        QTest::mouseMove(&p.window(), onDarkThumb.toPoint() + QPoint(-30, 0));
        QCoreApplication::processEvents();
        QTest::mouseMove(&p.window(), onDarkThumb.toPoint());
        EXPECT_TRUE(p.waitFor([&] { return darkBar->emphasis() > 0.99; }, std::chrono::seconds(3)));
        p.shot("k13_dark_general_bar_hover");
        QTest::mouseMove(&p.window(), QPoint(20, p.window().height() - 20));
    }
    QQuickItem *darkLevel = p.named("logLevelRow");
    ASSERT_TRUE(darkLevel);
    p.scrollIntoView(darkLevel);
    p.settle(QStringLiteral("the scroll to the log level row"));
    auto *darkBox = darkLevel->findChild<CommonPopupBox *>(QStringLiteral("optionsBox"));
    ASSERT_TRUE(darkBox);
    const QPoint onDarkValue = sceneCentre(darkBox).toPoint();
    QTest::mousePress(&p.window(), Qt::LeftButton, {}, onDarkValue);
    ASSERT_TRUE(p.waitFor([&] { return darkBox->popupOpen(); }, std::chrono::seconds(3)));
    QTest::mouseRelease(&p.window(), Qt::LeftButton, {}, onDarkValue);
    p.shot("k14_dark_options_open");
    QTest::keyClick(&p.window(), Qt::Key_Escape);
    EXPECT_TRUE(p.waitFor([&] { return !darkBox->popupOpen(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(p.backTo(1));
    p.setSystemDark(false);
    p.settle(QStringLiteral("the change back to light"));

    // Back during a push plays the arrival backwards: from the home, the
    // account page pushed and Back pressed at several points of its 450 ms.
    ASSERT_TRUE(p.backTo(1));
    ManualFrameClock clock; // routes made from here on step with it
    for (const int backAtMs : {90, 135, 200, 270, 340, 420}) {
        SCOPED_TRACE(backAtMs);
        Navigator *root = Navigator::root();
        ASSERT_TRUE(root);
        p.click(p.named("mapHomeAccount"));
        ASSERT_TRUE(p.waitFor([&] { return root->depth() == 2; }));
        QPointer<PageRoute> route = qobject_cast<PageRoute *>(root->top());
        ASSERT_TRUE(route);
        ASSERT_TRUE(p.waitFor([&] { return route->animation()->status() == AnimationController::Status::forward; }));
        clock.advanceInFrames(backAtMs / 1000.0);
        const double turnValue = route->value();
        const SharedAxis::Frame before = route->frame();
        ASSERT_GT(turnValue, 0);
        ASSERT_LT(turnValue, 1);
        QTest::keyClick(&p.window(), Qt::Key_Escape);
        ASSERT_TRUE(p.waitFor([&] { return !route || route->animation()->status() != AnimationController::Status::forward; }));
        ASSERT_TRUE(route);
        EXPECT_EQ(route->animation()->status(), AnimationController::Status::reverse);
        // At the turn the page stands where its arrival had brought it.
        EXPECT_NEAR(route->frame().outerOpacity, before.outerOpacity, 1e-9);
        EXPECT_NEAR(route->frame().outerDx, before.outerDx, 1e-9);
        double lastValue = turnValue;
        for (int frame = 0; frame < 60 && route && route->value() > 0; ++frame) {
            clock.advance(1.0 / 60);
            if (!route)
                break;
            const double v = route->value();
            const SharedAxis::Frame f = route->frame();
            EXPECT_LE(v, lastValue);
            EXPECT_NEAR(f.outerOpacity, SharedAxis::takeOver(v), 1e-9) << "at " << v;
            EXPECT_NEAR(f.outerDx, 0.25 * (1 - SharedAxis::slide(v)), 1e-9) << "at " << v;
            if (v >= 0.2) {
                EXPECT_GT(f.outerOpacity, 0) << "the page vanished at " << v;
            }
            lastValue = v;
        }
        EXPECT_TRUE(p.waitFor([&] { return root->depth() == 1 && (!route || route->animation()->isDismissed()); }));
    }
}
