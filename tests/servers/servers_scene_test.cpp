// The server list page in a real window over the real state and the
// stand-in core, driven by real clicks: a click on a row moves the mark and
// reaches the core 600 ms later; a click on "Test latency" colours the rows
// by their results. Light and dark; screenshots land in $VELNOR_SCREENSHOTS
// when set.
#include "velnor/screens/common/velnor_app_host.h"
#include "velnor/screens/home/home_types.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/screens/servers/servers_view_model.h"

#include "core_fixture.h"
#include "scene_harness.h"
#include "servers_fixture.h"
#include "shell_recorder.h"
#include "support/manual_frames.h"

#include <QDir>
#include <QJSValue>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;
using namespace state_testing;
using testing_support::spinUntil;

namespace {

// Walks the item tree of a real QML window to find rows, buttons and labels, clicks them, and
// checks what the items show and, in the first test, which calls reach the core. The fixture swaps
// in a hand-driven frame scheduler, and the tests advance a clock of their own, so delays pass
// only when a test says so. State, container and clock must be in place before a scene is loaded,
// and the scene must be gone before they are withdrawn. After each load or click, settle() brings
// the window up to date before anything is read.
void forEachItem(QQuickItem *item, const std::function<void(QQuickItem *)> &visit)
{
    visit(item);
    for (QQuickItem *child : item->childItems())
        forEachItem(child, visit);
}

// The visible row showing the node, or null.
QQuickItem *serverRowOf(QQuickItem *root, const std::string &name)
{
    QQuickItem *found = nullptr;
    forEachItem(root, [&](QQuickItem *item) {
        // The walk does not stop at a match, so the null test on `found` keeps the first one. A
        // node can belong to several groups, as Tokyo does to Proxy and Auto, hence the visibility
        // test.
        if (!found && item->objectName() == u"serverRow" && item->isVisible() &&
            item->property("name").toString() == QString::fromStdString(name))
            found = item;
    });
    return found;
}

// Takes hidden items too, parents before their children, so a caller that needs a shown item
// checks isVisible() itself. Gives null when nothing matches.
QQuickItem *namedIn(QQuickItem *root, const QString &name)
{
    QQuickItem *found = nullptr;
    forEachItem(root, [&](QQuickItem *item) {
        if (!found && item->objectName() == name)
            found = item;
    });
    return found;
}

// The bar's button of the action with this tooltip.
QQuickItem *barButton(QQuickItem *root, const QString &tooltip)
{
    QQuickItem *found = nullptr;
    forEachItem(root, [&](QQuickItem *item) {
        if (found || !item->isVisible())
            return;
        // An item without an action gives an invalid variant, which fits neither branch and leaves
        // the tip empty. A QML object can arrive as a script value or as a map, so both forms are
        // read.
        const QVariant action = item->property("action");
        QString tip;
        if (action.metaType() == QMetaType::fromType<QJSValue>())
            tip = action.value<QJSValue>().property(QStringLiteral("tooltip")).toString();
        else if (action.canConvert<QVariantMap>())
            tip = action.toMap().value(QStringLiteral("tooltip")).toString();
        if (tip == tooltip)
            found = item;
    });
    return found;
}

class ServerListScene : public CoreActionsTest {
protected:
    void SetUp() override
    {
        CoreActionsTest::SetUp();
        // A fatal assertion in the base's SetUp only returns from that function, so it has to be
        // asked about here.
        if (HasFatalFailure())
            return;
        HomeTypes::registerTypes();
        VelnorAccountTypes::registerTypes();
        // The scheduler replaced here is kept for TearDown to put back.
        _previousFrames = setFrameScheduler(&_frames);
    }
    void TearDown() override
    {
        // The scene goes first, while the scheduler, container and clock its items may use are
        // still there.
        _scene.reset();
        _frames.drawFrame();
        setFrameScheduler(_previousFrames);
        // The screen environment is shared between tests, so pointers left in it would outlive
        // this test's container and clock.
        VelnorScreenEnv::app().container = nullptr;
        VelnorScreenEnv::app().clock = nullptr;
        CoreActionsTest::TearDown();
    }
    // Signed in, without notices or an update: the map home shows its map.
    std::vector<state::Override> overrides() override
    {
        auto list = CoreActionsTest::overrides();
        list.push_back(velnorAuthProvider.overrideWithValue(std::optional<UserInfo>(UserInfo{})));
        list.push_back(velnorNoticesProvider.overrideWithValue(std::vector<NoticeItem>{}));
        list.push_back(velnorAppUpdateProvider.overrideWithValue(std::optional<AppVersionInfo>()));
        return list;
    }
    // Draws one manual frame and steps the scene between two grabs. Animations on the window's own
    // frames are not covered: those need spinFor as well.
    void settle()
    {
        _scene->grab();
        _frames.drawFrame();
        _scene->step(0.6);
        _scene->grab();
    }
    void click(QQuickItem *item)
    {
        // A null item records a failure and leaves only this helper; the calling test runs on.
        ASSERT_TRUE(item);
        _scene->click(*item);
        settle();
    }
    void shot(const QString &name)
    {
        // An unset or empty variable skips the extra grab as well as the file.
        if (const QString dir = qEnvironmentVariable("VELNOR_SCREENSHOTS"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            _scene->grab().save(dir + "/" + name + ".png");
        }
    }

    testing_support::ManualFrames _frames;
    FrameScheduler *_previousFrames = nullptr;
    std::unique_ptr<SceneHarness> _scene;
};

} // namespace

TEST_F(ServerListScene, ClickingARowPicksItAndTestLatencyColoursTheRows)
{
    ShellRecorder shell;
    answer("asyncTestDelay", serverListing::delayAnswers());
    useProfiles({customProfile(1, "Velnor VPN")}, 1);
    // The error answer is set before the core starts and the groups are set after it, so no report
    // from the core can replace them.
    answer("getProxies", serverListing::keepGroups());
    startCore();
    container->notifier(groupsProvider)->setState(serverListing::groups());
    VelnorScreenEnv::app().container = container.get();
    VelnorScreenEnv::app().clock = &clock;

    // Both passes share one core and one state. Tokyo, the first member, is Proxy's choice at the
    // start, so the light pass picks Osaka and the dark pass goes back to Tokyo: each click is a
    // real change.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        _scene = std::make_unique<SceneHarness>(QSize(480, 640));
        ASSERT_TRUE(_scene->load(QByteArray("import Velnor.Home\n"
                                            "ThemeScope { width: 480; height: 640; reduceMotion: true; "
                                            "seedColor: \"#2196F3\"; dark: ") +
                                 (dark ? "true" : "false") +
                                 "\n ViewScope { anchors.fill: parent; viewWidth: 480; viewHeight: 640\n"
                                 "  Navigator { root: true; anchors.fill: parent\n"
                                 "   VelnorServersView { objectName: \"servers\" } } } }"))
            << qPrintable(_scene->errors());
        settle();
        QQuickItem *content = _scene->window().contentItem();
        auto *model = qobject_cast<VelnorServersModel *>(
            namedIn(content, QStringLiteral("servers"))->property("model").value<QObject *>());
        ASSERT_TRUE(model);
        ASSERT_TRUE(serverRowOf(content, serverListing::tokyo));
        ASSERT_TRUE(namedIn(content, QStringLiteral("serverGroupChips"))->isVisible());

        // A click on a row: the mark moves at once, the core hears of it 600 ms later.
        const std::string target = dark ? serverListing::tokyo : serverListing::osaka;
        // The dark pass still has the light pass's calls in the record, so the wait is for one
        // more than before, not for a fixed number.
        const std::size_t before = count("changeProxy");
        click(serverRowOf(content, target));
        // Checked before the clock moves, so the mark cannot be waiting for the delayed call to
        // the core.
        EXPECT_TRUE(serverRowOf(content, target)->property("selected").toBool());
        clock.advance(600ms);
        ASSERT_TRUE(received("changeProxy", before + 1));
        EXPECT_EQ(argumentsOf("changeProxy", "proxy-name").back(), target);

        // "Test latency": the rows take their colours as the results come.
        QQuickItem *test = barButton(content, QStringLiteral("Test latency"));
        click(test);
        ASSERT_TRUE(spinUntil([&] { return !model->testing(); }, 10s));
        settle();
        // Each row has its own "serverDelay", so the search starts at the row; from the content it
        // would find the first row's label every time.
        const auto delayOf = [&](const std::string &name) {
            return namedIn(serverRowOf(content, name), QStringLiteral("serverDelay"));
        };
        const auto colourOf = [&](const std::string &name) {
            return delayOf(name)->property("color").value<QColor>();
        };
        EXPECT_EQ(delayOf(serverListing::tokyo)->property("text").toString(), u"120 ms");
        // The three nodes stand for three bands: 120 ms is green, 450 ms amber, and 900 ms the
        // error colour, for which only red outweighing green is asked.
        EXPECT_EQ(colourOf(serverListing::tokyo), QColor::fromRgba(0xFF34C759));
        EXPECT_EQ(colourOf(serverListing::osaka), QColor::fromRgba(0xFFF8C645));
        const QColor slow = colourOf(serverListing::hongKong);
        EXPECT_GT(slow.red(), slow.green()) << "the error colour";
        // Auto has no answer of its own in delayAnswers. Its current member is Singapore, answered
        // with -1, and that shows as a timeout.
        EXPECT_EQ(delayOf("Auto")->property("text").toString(), u"Timeout");
        EXPECT_TRUE(namedIn(serverRowOf(content, "Auto"), QStringLiteral("serverGroupMark"))->isVisible());
        // The marks' fades run on the window's own frames.
        testing_support::spinFor(400ms);
        settle();
        shot(dark ? QStringLiteral("servers_tested_dark") : QStringLiteral("servers_tested_light"));
        // The window goes before the results are cleared, so no row is left to react to the reset.
        _scene.reset();
        // Results stay with the state; the next round starts from none.
        container->notifier(delayDataSourceProvider)->setState(DelayMap());
    }
    // The group refreshes that follow each pick run out before the core goes.
    for (int i = 0; i < 4; ++i) {
        // The clock's second lets pending timers fire, and the real 100 ms lets their replies
        // arrive: 4 s of test time in about 0.4 s.
        clock.advance(1s);
        testing_support::spinFor(100ms);
    }
}

// No core is started here: the groups are put straight into the state, which is all the list needs
// to show its rows.
TEST_F(ServerListScene, TheMapHomesLocationPickerOpensTheServerList)
{
    useProfiles({customProfile(1, "Velnor VPN")}, 1);
    container->notifier(groupsProvider)->setState(serverListing::groups());
    VelnorScreenEnv::app().container = container.get();
    VelnorScreenEnv::app().clock = &clock;
    _scene = std::make_unique<SceneHarness>(QSize(600, 640));
    ASSERT_TRUE(_scene->load("import Velnor.Home\n"
                             "ThemeScope { width: 600; height: 640; reduceMotion: true\n"
                             " ViewScope { anchors.fill: parent; viewWidth: 600; viewHeight: 640\n"
                             "  Navigator { objectName: \"navigator\"; root: true; anchors.fill: parent\n"
                             "   VelnorMapHome { model: VelnorMapHomeModel {} } } } }"))
        << qPrintable(_scene->errors());
    settle();
    QQuickItem *content = _scene->window().contentItem();
    // The picker may not exist at first, so it is looked up again on each try and must be both
    // found and visible.
    ASSERT_TRUE(spinUntil([&] {
        QQuickItem *picker = namedIn(content, QStringLiteral("mapHomePicker"));
        return picker && picker->isVisible();
    }));
    // The list must be absent before the click, or finding it afterwards would prove nothing.
    EXPECT_FALSE(namedIn(content, QStringLiteral("serversView")));
    click(namedIn(content, QStringLiteral("mapHomePicker")));
    settle();
    QQuickItem *servers = namedIn(content, QStringLiteral("serversView"));
    ASSERT_TRUE(servers);
    EXPECT_TRUE(servers->isVisible());
    EXPECT_TRUE(serverRowOf(content, serverListing::tokyo));
}
