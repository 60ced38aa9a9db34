// The store through the product (and the home's location picker, read as
// the server it shows): opened from the home's "Buy a plan" while
// its plans still load, it shows one loading ring in the list's place and
// none under the bar; the picked plan's card carries its outline along the
// card's own rounded corners; a pull on the list reloads the plans while the
// cards stay, with the ring under the bar until the new list is there; the
// card the keys are on and the chosen card are drawn apart (the focus ring
// stands off its card, the chosen card's outline lies inside its edge); in
// the checkout a period picked by the keys keeps them on its tile.
#include "road_harness.h"
#include "road_script.h"

#include "ui/controls/kit_button.h"
#include "ui/icons/glyph.h"

#include <QAccessible>

#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace storeroad {

bool started = false;
const char *plansPath = "/api/v1/user/plan/fetch";

bool shown(QQuickItem *item)
{
    return item && item->isVisible() && item->opacity() > 0;
}

int chroma(QRgb pixel)
{
    const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return high - low;
}

// What is drawn across a card's left edge, half-way down: the most
// colourful pixel just off the edge (where a ring standing off the card
// lies) and just inside it (where the chosen card's outline lies).
struct EdgeInk {
    int off = 0;
    int inside = 0;
};

EdgeInk edgeInk(QQuickWindow &window, QQuickItem *card)
{
    const QImage image = window.grabWindow();
    const double scale = image.width() / double(window.width());
    const QRectF box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    const int y = int(box.center().y() * scale);
    auto most = [&](double from, double to) {
        int found = 0;
        for (int x = int(std::floor((box.left() + from) * scale)); x < int(std::ceil((box.left() + to) * scale)); ++x)
            found = std::max(found, chroma(image.pixel(x, y)));
        return found;
    };
    return {most(-3, -1), most(0.25, 1.25)};
}

} // namespace storeroad

TEST(ProductRoad, StoreRoad)
{
    using namespace storeroad;
    if (started)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    started = true;
    Json backend = road::backendScript();
    backend["plans"].push_back(Json{{"id", 2},
                                    {"name", "Max"},
                                    {"content", "300 GB a month"},
                                    {"transfer_enable", 300},
                                    {"device_limit", 5},
                                    {"month_price", 6000}});
    // The first list comes late.
    backend["faults"] = Json{{plansPath, Json{{"delayMs", 2500}, {"times", 1}}}};
    road::Product p(backend, road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;

    ASSERT_TRUE(p.waitNamed("mapHomePlans"));
    p.settle(QStringLiteral("the home"));
    // The home's location picker is read as the server it shows.
    {
        QQuickItem *picker = p.named("mapHomePicker");
        ASSERT_TRUE(picker);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(picker->findChild<KitButton *>());
        ASSERT_TRUE(node);
        EXPECT_EQ(node->role(), QAccessible::Button);
        const QString name = node->text(QAccessible::Name);
        EXPECT_TRUE(name == "JP Tokyo 01" || name == road::tr("自动选择", "Auto select")) << name.toStdString();
    }
    p.click(p.named("mapHomePlans"));
    ASSERT_TRUE(p.waitFor([&] {
        QQuickItem *state = p.named("plansState");
        return shown(state) && state->property("status").toString() == "loading";
    })) << "the plans arrived before the page showed";
    p.settle(QStringLiteral("the plans page's entrance"));
    EXPECT_FALSE(shown(p.named("pageRefreshRing"))) << "a first load shows no pull ring under the bar";
    p.shot("st01_plans_loading");

    ASSERT_TRUE(p.waitFor([&] { return p.named("planCard0") && p.named("planCard1"); }));
    EXPECT_FALSE(shown(p.named("plansState")));
    EXPECT_FALSE(shown(p.named("pageRefreshRing")));

    // By the keys alone: the first card is the chosen one, the keys go on
    // to the second; the two read apart as drawn: the ring stands off the
    // focused card, the chosen card's outline lies inside its own edge.
    {
        auto button = [&](const char *name) {
            QQuickItem *card = p.named(QString::fromLatin1(name));
            return card ? card->findChild<KitButton *>() : nullptr;
        };
        ASSERT_TRUE(p.tabTo([&] { return button("planCard1"); }));
        p.settle(QStringLiteral("the ring on the second card"));
        ASSERT_TRUE(p.named("planCard0")->property("selected").toBool());
        ASSERT_FALSE(p.named("planCard1")->property("selected").toBool());
        ASSERT_TRUE(button("planCard1")->visualFocus());
        const EdgeInk chosen = edgeInk(p.window(), p.named("planCard0"));
        const EdgeInk focused = edgeInk(p.window(), p.named("planCard1"));
        EXPECT_GT(chosen.inside, 60) << "the chosen card shows its outline";
        EXPECT_LT(chosen.off, 25) << "the chosen card, not focused, has nothing off its edge";
        EXPECT_GT(focused.off, 60) << "the focused card's ring stands off its edge";
        EXPECT_LT(focused.inside, 25) << "the focused card, not chosen, looks chosen";
        EXPECT_TRUE(road::ringGaps(p.window(), button("planCard1")).isEmpty())
            << road::ringGaps(p.window(), button("planCard1")).join(", ").toStdString();
        EXPECT_TRUE(road::ringFaintSides(p.window(), button("planCard1")).isEmpty())
            << road::ringFaintSides(p.window(), button("planCard1")).join(", ").toStdString();
        p.shot("st01b_plans_focus_apart_from_choice");
    }

    // A plan picked by the keys: Tab onto the first card, Space picks it,
    // and the keys stay on it (the picked card is the same card, redrawn).
    {
        auto button = [&](const char *name) {
            QQuickItem *card = p.named(QString::fromLatin1(name));
            return card ? card->findChild<KitButton *>() : nullptr;
        };
        p.click(p.named("planCard1"));
        ASSERT_TRUE(p.waitFor([&] { return p.named("planCard1") && p.named("planCard1")->property("selected").toBool(); }));
        ASSERT_TRUE(p.tabTo([&] { return button("planCard0"); }));
        p.key(Qt::Key_Space);
        ASSERT_TRUE(p.waitFor([&] { return p.named("planCard0") && p.named("planCard0")->property("selected").toBool(); }));
        p.settle(QStringLiteral("the pick shown"));
        EXPECT_EQ(p.window().activeFocusItem(), button("planCard0")) << "the keys left the picked card";
        EXPECT_TRUE(button("planCard0") && button("planCard0")->visualFocus());
    }

    // The second plan picked: its outline runs along the card's own edge,
    // round its corners too (no card colour between the outline and the
    // edge where the corner turns).
    p.click(p.named("planCard1"));
    ASSERT_TRUE(p.waitFor([&] { return p.named("planCard1") && p.named("planCard1")->property("selected").toBool(); }));
    QTest::mouseMove(&p.window(), QPoint(int(p.window().width() / 2), int(p.window().height() - 140)));
    p.shot("st02_plans_picked");
    {
        QQuickItem *card = p.named("planCard1");
        ASSERT_TRUE(card);
        const QImage image = p.window().grabWindow();
        const double scale = image.width() / double(p.window().width());
        const QRectF item = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        auto at = [&](int x, int y) { return image.pixel(x, y); };
        // The card's edges as drawn: where the outline starts, from outside,
        // half-way down its left side and half-way along its top.
        const int midY = int(item.center().y() * scale), midX = int(item.center().x() * scale);
        int left = int((item.left() - 4) * scale), top = int((item.top() - 4) * scale);
        while (left < midX && chroma(at(left, midY)) < 60)
            ++left;
        while (top < midY && chroma(at(midX, top)) < 60)
            ++top;
        const QRgb outline = at(left, midY);
        const QRgb outside = at(left + int(8 * scale), top - int(4 * scale));
        ASSERT_GT(chroma(outline), 60) << "the outline's colour is the primary's";
        EXPECT_LE(std::abs(left - item.left() * scale), 1.5 * scale);
        EXPECT_LE(std::abs(top - item.top() * scale), 1.5 * scale);
        // Along the top-left corner's diagonal, from outside in: the first
        // pixel that is not the page's is the outline's, not the card's fill
        // (an outline rounder than the card's corner leaves fill outside it).
        int firstChroma = -1;
        for (int step = 0; step < int(12 * scale); ++step) {
            const QRgb here = at(left + step, top + step);
            if (road::colourDistance(QColor::fromRgb(here), QColor::fromRgb(outside)) > 6) {
                firstChroma = std::max(chroma(here), chroma(at(left + step + 1, top + step + 1)));
                break;
            }
        }
        EXPECT_GT(firstChroma, chroma(outline) / 2) << "the corner shows card colour outside its outline";
        // Nothing of the outline outside the card's own shape.
        const QRectF drawn(left / scale, top / scale, item.width(), item.height());
        const QPainterPath shape = continuousCornerPath(drawn.adjusted(-1, -1, 1, 1), 25);
        QStringList strays;
        for (int y = 0; y < int(14 * scale); ++y)
            for (int x = 0; x < int(14 * scale); ++x) {
                const QPointF point = drawn.topLeft() + QPointF(x + 0.5, y + 0.5) / scale;
                if (!shape.contains(point) && chroma(at(left + x, top + y)) > chroma(outline) / 3)
                    strays << QStringLiteral("(%1,%2)").arg(x).arg(y);
            }
        EXPECT_TRUE(strays.isEmpty()) << "outline outside the card at " << strays.join(", ").toStdString();
    }

    // A pull reloads: the cards stay and the ring shows under the bar until
    // the new list is there.
    p.backend().fault(plansPath, Json{{"delayMs", 2500}, {"times", 1}});
    const size_t asked = p.backend().requestsTo(plansPath).size();
    p.pullDown(p.named("pageList"));
    ASSERT_TRUE(p.waitFor([&] { return p.backend().requestsTo(plansPath).size() > asked; }));
    p.waitUntil(QStringLiteral("the refresh ring"), [&] { return shown(p.named("pageRefreshRing")); });
    EXPECT_TRUE(shown(p.named("pageRefreshRing")));
    EXPECT_TRUE(shown(p.named("planCard0")) && shown(p.named("planCard1"))) << "the cards stay while the plans reload";
    EXPECT_FALSE(shown(p.named("plansState")));
    EXPECT_TRUE(p.named("nextButton") && p.named("nextButton")->isEnabled());
    p.shot("st03_plans_refreshing");
    ASSERT_TRUE(p.waitFor([&] { return !shown(p.named("pageRefreshRing")); }));
    EXPECT_TRUE(shown(p.named("planCard1")) && p.named("planCard1")->property("selected").toBool());
    p.setSystemDark(true);
    p.shot("st04_plans_dark");

    // The checkout of the first plan: a period picked by the keys keeps them
    // on its tile (the tiles are redrawn in place, not made anew).
    p.click(p.named("planCard0"));
    ASSERT_TRUE(p.waitFor([&] { return p.named("planCard0") && p.named("planCard0")->property("selected").toBool(); }));
    p.click(p.named("nextButton"));
    ASSERT_TRUE(p.waitNamed("periodTile1"));
    p.settle(QStringLiteral("the checkout's entrance"));
    {
        auto button = [&](const char *name) {
            QQuickItem *tile = p.named(QString::fromLatin1(name));
            return tile ? tile->findChild<KitButton *>() : nullptr;
        };
        EXPECT_TRUE(p.named("periodTile0")->property("selected").toBool());
        ASSERT_TRUE(p.tabTo([&] { return button("periodTile1"); }));
        QQuickItem *picked = button("periodTile1");
        p.key(Qt::Key_Space);
        ASSERT_TRUE(p.waitFor([&] { return p.named("periodTile1") && p.named("periodTile1")->property("selected").toBool(); }));
        p.settle(QStringLiteral("the pick shown"));
        EXPECT_FALSE(p.named("periodTile0")->property("selected").toBool());
        EXPECT_EQ(button("periodTile1"), picked) << "the picked tile was made anew";
        EXPECT_EQ(p.window().activeFocusItem(), button("periodTile1")) << "the keys left the picked period";
        EXPECT_TRUE(button("periodTile1") && button("periodTile1")->visualFocus());
        p.shot("st05_checkout_period_by_keys_dark");
    }
}
