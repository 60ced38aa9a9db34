// The home road through the product: signed in on the welcome panel to an
// account with a plan, its profile synced, the map home; the newer version
// the stand-in offers is asked about once and "Update" then "Go" hands its
// address to the browser; Connect: the stand-in core gets the running
// configuration and starts, "ON" with the connected time, the node in use in
// the bar, and the outbound address from Japan in its pill with Japan filled
// and zoomed on the map; the server list from the bar: a pick reaches the
// core 600 ms later, "Test latency" colours the rows by their latency, and
// back home the address and the map follow the new node to the United
// States; Disconnect: "OFF" and the listener stopped.
#include "road_harness.h"
#include "road_script.h"

#include "common/files/app_path.h"
#include "velnor/screens/map/world_map_item.h"

#include <QFileInfo>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

bool homeRoadStarted = false;

QString textOf(const QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

// The map view inside the map home's backdrop.
WorldMapItem *worldMap(road::Product &p)
{
    QQuickItem *backdrop = p.named("mapHomeMap");
    return backdrop ? backdrop->findChild<WorldMapItem *>() : nullptr;
}

// The map at rest on `code`: highlighted, zoomed in and not moving.
bool mapRestsOn(road::Product &p, const QString &code)
{
    const WorldMapItem *map = worldMap(p);
    return map && map->highlightCode() == code && map->viewport().zoom > 1.5 && !map->moving()
           && map->viewport() == map->targetViewport();
}

using road::serverRow;

QQuickItem *rowPart(QQuickItem *row, const char *name) { return row ? row->findChild<QQuickItem *>(name) : nullptr; }

bool rowSelected(road::Product &p, const QString &node) { return road::serverRowSelected(p, node); }

QColor colorOf(const QQuickItem *item) { return item ? item->property("color").value<QColor>() : QColor(); }

// What the stand-in core was asked to pick, as group and node.
QList<std::pair<std::string, std::string>> picks(const road::Product &p)
{
    QList<std::pair<std::string, std::string>> found;
    for (const Json &request : p.coreRequests("changeProxy")) {
        const Json arguments = request.value("arguments", Json::object());
        found << std::pair{arguments.value("group-name", std::string()), arguments.value("proxy-name", std::string())};
    }
    return found;
}

} // namespace

TEST(ProductRoad, HomeRoad)
{
    if (homeRoadStarted)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    homeRoadStarted = true;
    Json backend = road::backendScript();
    backend["version"] = Json{{"windows_version", "99.0.0"},
                              {"windows_download_url", "https://download.example/velnor-99.0.0.exe"}};
    road::Product p(backend, road::coreScript());
    p.pointAccountAt();
    p.start();
    if (testing::Test::HasFatalFailure())
        return;

    // Signed in on the welcome panel's form.
    ASSERT_TRUE(p.waitNamed("loginButton"));
    p.type(p.named("emailField"), QString::fromUtf8(road::planEmail));
    p.type(p.named("passwordField"), QString::fromUtf8(road::planPassword));
    p.click(p.named("loginButton"));
    ASSERT_TRUE(p.waitNamed("mapHomeScreen"));
    const QString database = testing_support::runTask(appPath().databasePath());
    ASSERT_TRUE(p.waitFor([&] { return testing_support::profileLabels(database).contains("Velnor VPN"); },
                          std::chrono::seconds(30)));

    // The newer version is asked about once; "Update", then "Go".
    ASSERT_TRUE(p.waitFor([&] { return p.dialog() != nullptr; }, std::chrono::seconds(30)));
    QQuickItem *update = p.dialogAction("confirmAction");
    p.shot("30_update_prompt");
    EXPECT_EQ(p.dialog()->property("title").toString(), road::tr("发现新版本", "Update available"));
    p.click(update);
    ASSERT_TRUE(p.waitFor([&] {
        return p.dialog() && p.dialog()->property("title").toString() == road::tr("外部链接", "External link");
    })) << "the link question follows the update question";
    QQuickItem *go = p.dialogAction("confirmAction");
    p.shot("31_update_link");
    p.click(go);
    ASSERT_TRUE(p.waitFor([&] { return !p.opened().isEmpty(); }));
    EXPECT_EQ(p.opened().first(), QUrl("https://download.example/velnor-99.0.0.exe"));
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    p.shot("32_map_home");

    // Connect: the core gets the configuration and starts; "ON".
    QQuickItem *connect = p.named("connectBarConnect");
    ASSERT_TRUE(connect);
    EXPECT_EQ(textOf(p.named("mapHomeStatePill")), "OFF");
    const int probesOff = int(p.coreRequests("outboundIp").size());
    // Every address the pill shows from here on.
    QStringList pills;
    const auto seePill = [&] {
        const QString pill = textOf(p.named("mapHomeIpPill"));
        if (!pill.isEmpty() && !pills.contains(pill))
            pills << pill;
    };
    p.click(connect);
    ASSERT_TRUE(p.waitFor([&] {
        seePill();
        return textOf(p.named("mapHomeStatePill")) == "ON";
    }, std::chrono::seconds(30)));
    EXPECT_FALSE(p.coreRequests("setupConfig").isEmpty());
    EXPECT_TRUE(p.waitFor([&] { return !p.coreRequests("startListener").isEmpty(); }, std::chrono::seconds(10)));
    // The fresh home got the geo databases the app ships.
    const QString home = testing_support::runTask(appPath().homeDirPath());
    for (const char *name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"})
        EXPECT_GT(QFileInfo(home + "/" + QString::fromLatin1(name)).size(), 0) << name;
    ASSERT_TRUE(p.waitNamed("connectedTime"));
    ASSERT_TRUE(p.waitNamed("connectBarDisconnect"));
    // The bar names the node in use, not the state.
    EXPECT_TRUE(p.waitFor([&] { return textOf(p.named("connectBarLine")) == "JP Tokyo 01"; }))
        << textOf(p.named("connectBarLine")).toStdString();

    // The address comes through the core over the route in use: the pill,
    // then Japan filled and the map moved onto it.
    EXPECT_TRUE(p.waitFor([&] {
        seePill();
        return textOf(p.named("mapHomeIpPill")) == "203.0.113.7";
    })) << "watchRoute " << p.coreRequests("watchRoute").size() << ", outboundIp "
        << p.coreRequests("outboundIp").size();
    EXPECT_EQ(pills, QStringList{"203.0.113.7"}) << "the address without the VPN never shows as its address";
    EXPECT_TRUE(p.waitFor([&] { return mapRestsOn(p, "JP"); }, std::chrono::seconds(5)));
    const QList<Json> probes = p.coreRequests("outboundIp").mid(probesOff);
    ASSERT_FALSE(probes.isEmpty());
    EXPECT_EQ(probes.last()["arguments"].value("proxy-name", std::string()), "")
        << "while on, the probe follows the core's own route";
    const QString startTime = textOf(p.named("connectedTime")->findChild<QQuickItem *>("runTime"));
    p.waitUntil(QStringLiteral("the next second of the run time"), [&] {
        return textOf(p.named("connectedTime")->findChild<QQuickItem *>("runTime")) != startTime;
    });
    EXPECT_NE(textOf(p.named("connectedTime")->findChild<QQuickItem *>("runTime")), startTime) << "the time ticks";
    p.shot("34_connected");

    // The server list from the bar's server line.
    p.click(p.named("connectBarLine"));
    ASSERT_TRUE(p.waitNamed("serversView"));
    ASSERT_TRUE(p.waitFor([&] { return serverRow(p, "US Dallas 02") != nullptr; }));
    p.settle(QStringLiteral("the server list's entrance"));
    EXPECT_TRUE(rowSelected(p, "JP Tokyo 01"));
    p.shot("36_servers");

    // A pick marks the row at once and reaches the core once the picking
    // stops: picks made one after another reach it together, as the last one.
    const int asked = int(picks(p).size());
    p.click(serverRow(p, "US Dallas 02"));
    EXPECT_TRUE(p.waitFor([&] { return rowSelected(p, "US Dallas 02"); }));
    EXPECT_EQ(picks(p).size(), asked) << "the mark moves before the core hears of it";
    p.click(serverRow(p, "JP Tokyo 01"));
    EXPECT_TRUE(p.waitFor([&] { return rowSelected(p, "JP Tokyo 01"); }));
    p.click(serverRow(p, "US Dallas 02"));
    EXPECT_TRUE(p.waitFor([&] { return rowSelected(p, "US Dallas 02"); }));
    ASSERT_TRUE(p.waitFor(
        [&] {
            return picks(p).size() > asked
                   && picks(p).last() == std::pair<std::string, std::string>{"Velnor", "US Dallas 02"};
        },
        std::chrono::seconds(5)));
    // Room for a pick that would come apart: a check that nothing more
    // comes has no state to wait for, only a time to give it.
    p.waitMs(700);
    EXPECT_LT(picks(p).size() - asked, 3) << "three picks reach the core as fewer: each waits for the next";
    EXPECT_EQ(picks(p).last(), (std::pair<std::string, std::string>{"Velnor", "US Dallas 02"}));
    EXPECT_FALSE(rowSelected(p, "JP Tokyo 01"));
    p.shot("37_server_picked");

    // "Test latency": each node tested through the core, its row coloured by the result.
    QQuickItem *test = p.barAction(road::tr("测试延迟", "Test latency"));
    ASSERT_TRUE(test);
    p.click(test);
    EXPECT_TRUE(p.waitFor([&] {
        return textOf(rowPart(serverRow(p, "JP Tokyo 01"), "serverDelay")) == "86 ms"
               && textOf(rowPart(serverRow(p, "US Dallas 02"), "serverDelay")) == "412 ms";
    }));
    QStringList tested;
    for (const Json &request : p.coreRequests("asyncTestDelay"))
        tested << QString::fromStdString(request["arguments"].value("proxy-name", std::string()));
    tested.sort();
    EXPECT_EQ(tested, (QStringList{"JP Tokyo 01", "US Dallas 02"}));
    EXPECT_EQ(colorOf(rowPart(serverRow(p, "JP Tokyo 01"), "serverDelay")), QColor::fromRgba(0xFF34C759));
    EXPECT_EQ(colorOf(rowPart(serverRow(p, "US Dallas 02"), "serverDelay")), QColor::fromRgba(0xFFF8C645));
    // The pointer off the bar's button, so the shot shows it at rest.
    QTest::mouseMove(&p.window(), QPoint(p.window().width() / 2, p.window().height() - 60));
    p.shot("38_latency");

    // Back home: the bar, the address and the map follow the new node.
    ASSERT_TRUE(p.backTo(1));
    EXPECT_EQ(textOf(p.named("connectBarLine")), "US Dallas 02");
    EXPECT_TRUE(p.waitFor([&] { return textOf(p.named("mapHomeIpPill")) == "198.51.100.24"; }));
    EXPECT_TRUE(p.waitFor([&] { return mapRestsOn(p, "US"); }, std::chrono::seconds(5)));
    p.shot("39_connected_us");

    // Disconnect: "OFF", the core's listener stopped, the address gone and the whole world again.
    p.click(p.named("connectBarDisconnect"));
    ASSERT_TRUE(p.waitFor([&] { return textOf(p.named("mapHomeStatePill")) == "OFF"; }, std::chrono::seconds(30)));
    EXPECT_TRUE(p.waitFor([&] { return !p.coreRequests("stopListener").isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(p.named("mapHomeIpPill"), nullptr);
    EXPECT_EQ(textOf(p.named("connectBarLine")), road::tr("未连接", "Not connected"));
    EXPECT_TRUE(p.waitFor([&] { return worldMap(p) && worldMap(p)->highlightCode().isEmpty() && !worldMap(p)->moving(); },
                          std::chrono::seconds(5)));
    p.shot("40_disconnected");
    // The update was asked about once.
    EXPECT_EQ(p.opened().size(), 1);
}
