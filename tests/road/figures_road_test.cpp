// Figures at a larger text size: with GNOME's text scaling factor at 1.25
// when the product starts (in light) and then at 1.5 while it runs (in
// dark; the app takes it as its largest size, 1.4), the map home stopped and connected, the account page with the
// subscription card, the orders, the store and the checkout with a coupon
// show no text holding a figure cut short: no ellipsis, nothing running past
// its box or cut by what clips it. Where two texts share a line they stack;
// a long text wraps.
#include "drawn_text.h"
#include "road_harness.h"
#include "road_script.h"

#include "platform/gsettings_posix.h"
#include "ui/theme/theme_scope.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

#include <gtest/gtest.h>

using road::tr;

namespace figuresroad {

bool started = false;

void setTextScaling(const char *factor)
{
    platform::runGsettings({"set", "org.gnome.desktop.interface", "text-scaling-factor", factor});
}

// The text scale the home's theme scope holds.
double homeTextScale(road::Product &p)
{
    QQuickItem *home = p.named("mapHome");
    const ThemeScope *scope = home ? ThemeScope::of(home) : nullptr;
    return scope ? scope->textScale() : 0;
}

QString textOf(const QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

// Turns the wheel over the page until `item` shows above the page's
// bottom bar (whose top is `bar`'s, less its margin).
void scrollAboveBar(road::Product &p, QQuickItem *item, QQuickItem *bar)
{
    ASSERT_TRUE(item && bar);
    for (int turn = 0; turn < 30; ++turn) {
        const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (place.bottom() < bar->mapToScene(QPointF(0, 0)).y() - 24)
            return;
        p.wheel(QPointF(place.center().x(), p.window().height() / 2.0), -120);
        p.settle(QStringLiteral("the scroll towards ") + item->objectName());
    }
}

// The window as it shows now, its motion over: no figure is cut. Saved as
// `name`.
void expectWhole(road::Product &p, const QString &name)
{
    p.settle(name);
    const QStringList cut = road::cutFigures(p.window(), p.content());
    EXPECT_TRUE(cut.isEmpty()) << name.toStdString() << ": " << cut.join(QStringLiteral("; ")).toStdString();
    p.shot(name);
}

// The home, Connect or Disconnect, and the home again; then the account
// page, the orders, the store and a checkout with a coupon, back home.
void throughScreens(road::Product &p, int homeDepth, const QString &tag)
{
    const bool running = textOf(p.named("mapHomeStatePill")) == QStringLiteral("ON");
    expectWhole(p, tag + (running ? "_1_home_connected" : "_1_home"));
    if (running) {
        p.click(p.named("connectBarDisconnect"));
        ASSERT_TRUE(p.waitFor([&] { return textOf(p.named("mapHomeStatePill")) == "OFF"; }, std::chrono::seconds(30)));
        ASSERT_TRUE(p.waitNamed("connectBarConnect"));
    } else {
        p.click(p.named("connectBarConnect"));
        ASSERT_TRUE(p.waitFor([&] { return textOf(p.named("mapHomeStatePill")) == "ON"; }, std::chrono::seconds(30)));
        ASSERT_TRUE(p.waitNamed("connectedTime"));
        // The traffic the core reports has reached the card.
        ASSERT_TRUE(p.waitFor([&] {
            QQuickItem *stats = p.named("mapHomeStats");
            QQuickItem *value = stats ? road::findItem(stats, [](QQuickItem *item) {
                return item->objectName() == QStringLiteral("statValue") && textOf(item).contains(QStringLiteral("MB"));
            }) : nullptr;
            return value != nullptr;
        }));
    }
    expectWhole(p, tag + (running ? "_1_home" : "_1_home_connected"));

    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.waitNamed("storeButton"));
    expectWhole(p, tag + "_2_account");

    p.click(p.withText(tr("我的订单", "My orders")));
    ASSERT_TRUE(p.waitNamed("payOrderButton"));
    expectWhole(p, tag + "_3_orders");
    ASSERT_TRUE(p.backTo(homeDepth));

    p.click(p.named("mapHomePlans"));
    ASSERT_TRUE(p.waitNamed("planCard1"));
    p.click(p.named("planCard1"));
    ASSERT_TRUE(p.waitFor([&] { return p.named("planCard1") && p.named("planCard1")->property("selected").toBool(); }));
    expectWhole(p, tag + "_4_store");

    p.click(p.named("nextButton"));
    ASSERT_TRUE(p.waitNamed("periodTile5"));
    p.settle(QStringLiteral("the checkout's entrance"));
    scrollAboveBar(p, p.named("couponField"), p.named("placeOrderButton"));
    p.type(p.field(tr("输入优惠券码", "Enter coupon code")), QStringLiteral("SAVE10"));
    p.click(p.named("applyCouponButton"));
    ASSERT_TRUE(p.waitFor([&] { return textOf(p.named("couponHelp")).contains(QStringLiteral("¥")); }));
    // The summary with the price, the discount and the fee.
    scrollAboveBar(p, p.named("summaryCard"), p.named("placeOrderButton"));
    expectWhole(p, tag + "_5_checkout");
    ASSERT_TRUE(p.backTo(homeDepth));
}

} // namespace figuresroad

TEST(ProductRoad, FiguresRoad)
{
    using namespace figuresroad;
    if (started)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    started = true;
    if (!platform::gsettingsValue("org.gnome.desktop.interface", "text-scaling-factor"))
        GTEST_SKIP() << "GNOME's interface settings are not installed";
    setTextScaling("1.25");

    Json backend = road::backendScript();
    // A plan of many figures: a long name with one, every period up to a
    // price of five figures, and a feature list.
    backend["plans"].push_back(Json{
        {"id", 2},
        {"name", "Max 1000 Family Plus"},
        {"content", R"([{"feature":"10 devices at once","support":true},{"feature":"1000 Mbps peak speed","support":true},)"
                    R"({"feature":"24/7 support in 3 languages","support":false}])"},
        {"transfer_enable", 1000},
        {"device_limit", 10},
        {"speed_limit", 1000},
        {"month_price", 12800},
        {"quarter_price", 36000},
        {"half_year_price", 69000},
        {"year_price", 128000},
        {"two_year_price", 240000},
        {"three_year_price", 9999900}});
    road::Product p(backend, road::coreScript());
    // An unpaid order, and a completed one of the large plan with a long
    // trade number.
    p.backend().set("/orders/U1", road::unpaidOrder(101, "U1", road::planEmail));
    Json done = road::unpaidOrder(102, "2026121809301234567890123", road::planEmail);
    done["status"] = 3;
    done["period"] = "three_year_price";
    done["total_amount"] = 9999900;
    done["plan"] = Json{{"id", 2}, {"name", "Max 1000 Family Plus"}};
    p.backend().set("/orders/2026121809301234567890123", done);
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;

    ASSERT_TRUE(p.waitNamed("mapHomePlans"));
    ASSERT_TRUE(p.waitUntil(QStringLiteral("the home at text size 1.25"),
                            [&] { return std::abs(homeTextScale(p) - 1.25) < 0.01; }));
    const int homeDepth = road::rootDepth();
    throughScreens(p, homeDepth, QStringLiteral("fig125_light"));
    if (testing::Test::HasFatalFailure())
        return;

    // 1.5 while the product runs, in dark (the app takes a desktop's factor
    // up to 1.4). The watcher may start listening a moment after the window
    // shows: set the size again until the app follows.
    p.setSystemDark(true);
    bool followed = false;
    for (int attempt = 0; attempt < 5 && !followed; ++attempt) {
        setTextScaling("1.5");
        followed = p.waitFor([&] { return std::abs(homeTextScale(p) - 1.4) < 0.01; }, std::chrono::seconds(4));
        if (!followed)
            setTextScaling("1.25");
    }
    ASSERT_TRUE(followed) << "the home did not follow the desktop's text size";
    throughScreens(p, homeDepth, QStringLiteral("fig150_dark"));
    setTextScaling("1.0");
}
