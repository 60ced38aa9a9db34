// The map home as drawn, on a stand-in state: the map fills the window and
// the connect bar shows the Connect button when stopped, the spinner while
// busy and the running time with the disconnect button when running (with
// the address pill and the traffic card); light and dark.
// Screenshots land in $VELNOR_SCREENSHOTS when set.
#include "ui/kit_types.h"
#include "velnor/screens/common/velnor_app_host.h"
#include "velnor/screens/home/home_types.h"
#include "velnor/screens/map/world_map_item.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdlib>
#include <memory>

using testing_support::spinUntil;

namespace {

// Frames are kept for looking at only; no expectation reads them. Without the variable getenv
// returns null and nothing is written.
void keepShot(const QImage &frame, const QString &name)
{
    if (const char *folder = std::getenv("VELNOR_SCREENSHOTS")) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        frame.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name);
    }
}

// A name that is not found counts as not shown, the same as a hidden item. isVisible also takes
// the parents into account, so an item inside a hidden parent gives false.
bool shown(QQuickItem *root, const char *name)
{
    auto *item = root->findChild<QQuickItem *>(QString::fromLatin1(name));
    return item && item->isVisible();
}

} // namespace

// Each of the six runs builds its own engine, item tree and window, so no state carries over from
// one theme or bar state to the next.
TEST(MapHomeScene, ConnectBarStatesOverTheMapInLightAndDark)
{
    // Registration has to come before the component is compiled, because the QML below imports
    // Velnor.Ui and Velnor.Home.
    UiKit::registerTypes();
    VelnorAccountTypes::registerTypes();
    HomeTypes::registerTypes();
    // The name goes into the trace and the screenshot's file name, the state is QML source pasted
    // into the body, and the control is the objectName of the one bar control expected.
    struct Case {
        const char *name;
        const char *state;
        const char *control;
    };
    const Case cases[] = {
        {"off", "running: false; busy: false; barText: \"Not connected\"", "connectBarConnect"},
        {"busy", "running: false; busy: true; barText: \"Connecting…\"", "connectBarSpinner"},
        {"on", "running: true; busy: false; highlightCode: \"JP\"; ipText: \"203.0.113.7\"; barShowsNode: true; "
               "hasNode: true; nodeName: \"🇯🇵 東京 Tokyo 01\"; runTimeText: \"01:02:05\"; downloadText: \"1.2 MB\"; "
               "uploadText: \"86 KB\"; latencyText: \"42\"",
         "connectBarDisconnect"},
    };
    for (const bool dark : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            QQmlEngine engine;
            QQmlComponent component(&engine);
            // Starting from a QByteArray makes each + a text concatenation. The newline after the
            // dark value ends that binding, so MapHomeBody can follow it.
            component.setData(QByteArray("import QtQuick\nimport Velnor.Ui\nimport Velnor.Home\n"
                                         "ThemeScope { seedColor: \"#2196F3\"; dark: ")
                                  + (dark ? "true" : "false") + "\n MapHomeBody { objectName: \"body\"; anchors.fill: parent; "
                                  + c.state + " } }",
                              QUrl());
            // The caller owns what create() returns. setParentItem below sets only the visual
            // parent, so this pointer remains the owner; the window, declared later, is destroyed
            // first.
            std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
            ASSERT_TRUE(root) << qPrintable(component.errorString());
            QQuickWindow window;
            window.resize(1000, 700);
            // Nothing in the QML text sizes the root, and the window does not stretch it; the
            // body's anchors.fill takes its size from here.
            root->setSize({1000, 700});
            root->setParentItem(window.contentItem());
            window.show();
            ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }, std::chrono::seconds(5)));
            auto *map = root->findChild<WorldMapItem *>();
            ASSERT_TRUE(map);
            // An expectation rather than an assertion: when the map does not load in time, the bar
            // is still checked.
            EXPECT_TRUE(spinUntil([&] { return map->loaded(); }, std::chrono::seconds(20)));
            EXPECT_EQ(map->size(), QSizeF(1000, 700)); // the whole window

            // Exactly one control may be shown. For "busy" the three comparisons expect false,
            // true, false; std::string makes them compare text instead of pointers.
            for (const char *control : {"connectBarConnect", "connectBarSpinner", "connectBarDisconnect"})
                EXPECT_EQ(shown(root.get(), control), std::string(control) == c.control) << control;
            const bool on = std::string(c.name) == "on";
            EXPECT_EQ(shown(root.get(), "connectedTime"), on);
            EXPECT_EQ(shown(root.get(), "mapHomeIpPill"), on);
            EXPECT_EQ(shown(root.get(), "mapHomeStats"), on);
            EXPECT_EQ(shown(root.get(), "mapHomePicker"), !on);
            EXPECT_FALSE(shown(root.get(), "mapHomeNotice")); // no notice: two round actions
            // The address pill comes last; OFF sits in a recessed well of the page.
            auto *statePill = root->findChild<QQuickItem *>(QStringLiteral("mapHomeStatePill"));
            ASSERT_TRUE(statePill);
            if (on) {
                auto *ipPill = root->findChild<QQuickItem *>(QStringLiteral("mapHomeIpPill"));
                ASSERT_TRUE(ipPill);
                // Scene coordinates make the two left edges comparable whatever items the pills
                // sit in.
                EXPECT_GT(ipPill->mapToScene(QPointF()).x(), statePill->mapToScene(QPointF()).x());
            } else {
                // The expected colour is read from the theme itself, so one check serves both
                // light and dark.
                const auto *colors = root->property("colors").value<QObject *>();
                ASSERT_TRUE(colors);
                EXPECT_EQ(statePill->property("color").value<QColor>(), colors->property("card").value<QColor>());
            }
            // The condition is never true, so this runs the event loop for the whole time. The
            // running state waits 1200 ms because the map's move takes 900 ms.
            spinUntil([] { return false; }, std::chrono::milliseconds(on ? 1200 : 200)); // the move to Japan
            keepShot(window.grabWindow(), QStringLiteral("maphome_%1_%2.png")
                                              .arg(QString::fromLatin1(c.name), dark ? u"dark" : u"light"));
        }
    }
}

// The pulse needs running or busy, and a shown window. Each check follows its change with no event
// loop turn between, so the pulse has to react within the call itself.
TEST(MapHomeScene, PowerButtonPulsesOnlyWhileItsWindowIsShown)
{
    UiKit::registerTypes();
    HomeTypes::registerTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Velnor.Ui\nimport Velnor.Home\n"
                      "ThemeScope { width: 300; height: 300\n HomePowerButton { objectName: \"power\" } }",
                      QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(root) << qPrintable(component.errorString());
    QQuickWindow window;
    window.resize(300, 300);
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }, std::chrono::seconds(5)));
    auto *power = root->findChild<QQuickItem *>(QStringLiteral("power"));
    // Looked up as a QObject, since only its running property is needed and it does not have to be
    // an item.
    auto *pulse = root->findChild<QObject *>(QStringLiteral("pulse"));
    ASSERT_TRUE(power && pulse);
    auto pulsing = [&] { return pulse->property("running").toBool(); };

    EXPECT_FALSE(pulsing()) << "at rest";
    power->setProperty("running", true);
    EXPECT_TRUE(pulsing());
    // Hidden in the tray while connected: nothing to draw, no animation ticking.
    window.hide();
    EXPECT_FALSE(pulsing());
    // The button's running property stayed true while hidden, so showing the window is enough to
    // start the pulse again.
    window.show();
    EXPECT_TRUE(pulsing());
    // Running is cleared before busy is set, which leaves busy as the only reason for the next
    // pulse.
    power->setProperty("running", false);
    power->setProperty("busy", true);
    EXPECT_TRUE(pulsing()) << "waiting for the core";
    power->setProperty("busy", false);
    EXPECT_FALSE(pulsing());
}
