// The application root in a real window: the start work after the first
// frame, then the auto-update timer (re-armed after each pass) and the
// install-link question built from escaped spans; the start work's failure
// leaves both off; the safe-mode banner and the window's lifecycle; the
// window's keys and header close through the state; connectivity changes
// reach the root; the root installs the navigation items and makes their
// pages, and registers the kit's texts in the app's language.
#include "scene_harness.h"

#include "common/scheduling/clock.h"
#include "common/scheduling/completion.h"
#include "l10n/app_localizations.h"
#include "manager/dialogs/dialogs.h"
#include "plugins/links/app_links.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/global_state.h"
#include "providers/route_tracker.h"
#include "providers/shell_services.h"
#include "providers/shell_state.h"
#include "providers/state/container.h"
#include "root/app_state_manager.h"
#include "root/application_root.h"
#include "root/home_back_scope.h"
#include "root/root_app.h"
#include "support/manual_frames.h"
#include "support/support.h"
#include "ui/navigation/dialog.h"
#include "ui/navigation/navigator.h"
#include "ui/text/kit_localizations.h"
#include "ui/text/text_style.h"
#include "velnor/screens/common/velnor_screen_env.h"
#include "velnor/screens/home/navigation.h"

#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

namespace {

using testing_support::spinUntil;

// Runs the application root in a test window and checks its start work, update timer, install
// links, safe-mode banner, close and back handling, connectivity, navigation items, kit texts and
// text scales. RootScene replaces the window service, connectivity source, frame scheduler, clock
// and start work with recording or manual ones, installs them in process-wide state before the QML
// loads, and puts back or clears them when it goes. A test calls load(), then drives frames and
// the clock by hand and spins the event loop until the coroutines have caught up.
struct CountingWindow final : WindowService {
    int shows = 0;
    int hides = 0;
    QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps) override { co_return std::nullopt; }
    QCoro::Task<void> show() override
    {
        ++shows;
        co_return;
    }
    QCoro::Task<void> hide() override
    {
        ++hides;
        co_return;
    }
    QCoro::Task<void> close() override { co_return; }
};

// Connectivity changes reported by the test.
struct ReportedConnectivity final : ConnectivitySource {
    // Keyed by token; the map's size also tells a test whether the root is listening at the
    // moment.
    std::map<int, std::function<void(const std::vector<ConnectivityKind> &)>> listeners;
    int lastToken = 0;
    int listen(std::function<void(const std::vector<ConnectivityKind> &)> listener) override
    {
        // The token is raised before use, so the first one is 1 and 0 is never handed out.
        listeners.emplace(++lastToken, std::move(listener));
        return lastToken;
    }
    void unlisten(int token) override { listeners.erase(token); }
    void report(const std::vector<ConnectivityKind> &kinds)
    {
        // Listeners run directly inside report(), so their effects can be checked right after it.
        // A listener must not call unlisten() from here: the erase would invalidate the loop's
        // iterator.
        for (auto &[token, listener] : listeners)
            listener(kinds);
    }
};

// The root frame over a container of its own; the start work is recorded.
struct RootScene {
    testing_support::ManualFrames frames;
    // Installed while the members are initialised, before a scene exists, so frames requested by
    // the root wait for drawFrame(). The earlier scheduler is kept for the destructor.
    FrameScheduler *previousFrames = setFrameScheduler(&frames);
    ManualClock clock;
    // Declared after the clock it refers to, so it is destroyed before it.
    state::ProviderContainer container;
    CountingWindow window;
    ReportedConnectivity connectivity;
    RootStartWork previousWork = ApplicationRoot::startWork();
    std::vector<std::string> steps;
    int passes = 0;
    // While set, an update pass stays unfinished until the gate is completed; null lets a pass end
    // at once.
    std::shared_ptr<OneShot<bool>> passGate;
    bool failStartCore = false;
    std::unique_ptr<SceneHarness> scene;
    // Borrowed from the scene: it dangles once the scene is reset.
    ApplicationRoot *root = nullptr;

    // Everything the root looks up globally is put in place here, because load() creates the root
    // and the root may read it at once.
    explicit RootScene(std::vector<state::Override> overrides = {}) : container(std::move(overrides), clock)
    {
        // The QML types must be registered before load() can import Velnor.Root.
        RootTypes::registerTypes();
        AppLocalizations::load(LocaleValue("en"));
        globalState().setContainer(&container);
        globalState().attached = false;
        shellServices().window = &window;
        Dialogs::install();
        // The three callbacks are, in order, the steps of the first frame, one auto-update pass
        // and the account step. They capture this, so the destructor must take them out again.
        ApplicationRoot::startWork() = RootStartWork{
            [this](state::ProviderContainer &) {
                FirstFrameSteps made;
                made.updateTray = record("updateTray");
                made.showWindow = record("showWindow");
                made.startCore = [this]() -> QCoro::Task<void> {
                    // Recorded before the throw, so a failed start still shows that this step was
                    // reached.
                    steps.push_back("startCore");
                    if (failStartCore)
                        throw std::runtime_error("core would not start");
                    co_return;
                };
                made.initStatus = record("initStatus");
                return made;
            },
            [this](state::ProviderContainer &) -> QCoro::Task<void> {
                ++passes;
                if (passGate)
                    co_await passGate->wait();
            },
            [this](state::ProviderContainer &) -> QCoro::Task<void> {
                steps.push_back("account");
                co_return;
            }};
        ApplicationRoot::startWork().connectivity = [this]() -> ConnectivitySource & { return connectivity; };
    }
    ~RootScene()
    {
        // The root goes first, while the container, window service and start work it uses are
        // still in place. One more frame and a short spin let work already under way finish before
        // the globals are cleared.
        scene.reset();
        frames.drawFrame();
        // Calls to the absent native sides are answered on later turns.
        testing_support::spinFor(std::chrono::milliseconds(50));
        ApplicationRoot::startWork() = previousWork;
        shellServices().window = nullptr;
        globalState().setContainer(nullptr);
        globalState().attached = false;
        setFrameScheduler(previousFrames);
    }
    FirstFrameSteps::Step record(std::string name)
    {
        // The name is captured by copy, since the step runs long after record() has returned.
        return [this, name]() -> QCoro::Task<void> {
            steps.push_back(name);
            co_return;
        };
    }
    // Creates the root in a window of the given size and returns whether it was found. QML errors
    // are reported as a test failure here, so callers only need to stop on false.
    bool load(QSize size = QSize(640, 480))
    {
        scene = std::make_unique<SceneHarness>(size);
        const bool loaded = scene->load("import Velnor.Root\nApplication { objectName: \"app\"; width: " +
                                        QByteArray::number(size.width()) + "; height: " +
                                        QByteArray::number(size.height()) + " }");
        EXPECT_TRUE(loaded) << qPrintable(scene->errors());
        root = scene->find<ApplicationRoot>(QStringLiteral("app"));
        return root != nullptr;
    }
    // Returns the content of the alert in front, or null when the top route is not an alert. It
    // also draws a frame and steps the scene by 0.6, so calling it in a waiting loop moves the
    // dialog's opening or closing along.
    QQuickItem *dialog()
    {
        scene->grab();
        frames.drawFrame();
        scene->step(0.6);
        Navigator *navigator = Navigator::root();
        auto *route = navigator ? qobject_cast<AlertRoute *>(navigator->top()) : nullptr;
        return route ? route->content() : nullptr;
    }
};

QString installLink(const QString &address)
{
    // The address is percent-encoded so that its own query stays inside the url parameter: the &
    // of "?a=1&t=2" becomes %26 and does not start a second parameter.
    return QStringLiteral("quillex://install-config?url=") + QString::fromLatin1(QUrl::toPercentEncoding(address));
}

} // namespace

TEST(ApplicationRootScene, StartWorkAfterTheFirstFrameThenTimerAndLinks)
{
    RootScene s;
    ASSERT_TRUE(s.load());
    EXPECT_TRUE(s.steps.empty()); // nothing before the first frame
    s.frames.drawFrame();
    ASSERT_TRUE(spinUntil([&] { return s.root->setUpDone(); }));
    // The account step must come last, after the four steps of the first frame.
    EXPECT_EQ(s.steps, (std::vector<std::string>{"updateTray", "showWindow", "startCore", "initStatus", "account"}));
    EXPECT_TRUE(globalState().attached);

    // 1,200 s after the end of each pass; a slow pass delays the next timer.
    EXPECT_TRUE(s.root->autoUpdateArmed());
    // Set before the timer fires, so the pass about to start stays open.
    s.passGate = OneShot<bool>::create();
    // 1199 s and then 1 s check both sides of the 1200 s interval.
    s.clock.advance(std::chrono::seconds(1199));
    EXPECT_EQ(s.passes, 0);
    s.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(s.passes, 1);
    EXPECT_FALSE(s.root->autoUpdateArmed());
    // 5000 s would hold four more intervals; the count stays at 1 because no timer is armed while
    // the pass is open.
    s.clock.advance(std::chrono::seconds(5000));
    EXPECT_EQ(s.passes, 1);
    s.passGate->complete(true);
    ASSERT_TRUE(spinUntil([&] { return s.root->autoUpdateArmed(); }));
    // Without the gate the second pass ends at once, so 1200 s after the re-arming the count is 2.
    s.passGate.reset();
    s.clock.advance(std::chrono::seconds(1200));
    EXPECT_EQ(s.passes, 2);

    // Links of another host, or without an address, ask nothing.
    appLinks().push(QStringLiteral("quillex://other?url=https%3A%2F%2Fa.example"));
    // %20%20 decodes to two spaces, so a blank address counts as none.
    appLinks().push(QStringLiteral("quillex://install-config?url=%20%20"));
    EXPECT_EQ(s.dialog(), nullptr);
    EXPECT_EQ(s.window.shows, 0);

    // The address comes from outside: markup in it shows as text.
    const QString address = QStringLiteral("https://sub.example/<b>x</b>?a=1&t=\"2\"");
    appLinks().push(installLink(address));
    EXPECT_EQ(s.window.shows, 1); // the window comes forward first
    QQuickItem *dialog = s.dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Add profile"));
    auto *question = dialog->findChild<QQuickItem *>(QStringLiteral("question"));
    ASSERT_TRUE(question);
    const QString rich = question->property("text").toString();
    EXPECT_TRUE(rich.startsWith(QStringLiteral("Do you want to create a profile from <span"))) << rich.toStdString();
    // The address must appear whole in its escaped form, for example with &lt;b&gt; in place of
    // the tag, while the span around it remains real markup.
    EXPECT_TRUE(rich.contains(address.toHtmlEscaped())) << rich.toStdString();
    EXPECT_FALSE(rich.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(rich.endsWith(QStringLiteral("</span>?")));
    // Emitting the button's signal by name takes the same path as a click, without needing the
    // button's position.
    QMetaObject::invokeMethod(dialog->findChild<QQuickItem *>(QStringLiteral("cancelAction")), "clicked");
    ASSERT_TRUE(spinUntil([&] { return s.dialog() == nullptr; }));
}

TEST(ApplicationRootScene, AFailedStartStepLeavesTimerAndLinksOff)
{
    RootScene s;
    s.failStartCore = true;
    ASSERT_TRUE(s.load());
    s.frames.drawFrame();
    // Waits for the failing step itself; the 50 ms after it give a wrongly continued start time to
    // add more steps.
    ASSERT_TRUE(spinUntil([&] { return s.steps.size() >= 3; }));
    QTest::qWait(50);
    EXPECT_EQ(s.steps, (std::vector<std::string>{"updateTray", "showWindow", "startCore"}));
    EXPECT_FALSE(globalState().attached);
    EXPECT_FALSE(s.root->setUpDone());
    EXPECT_FALSE(s.root->autoUpdateArmed());
    // A link that would open the question after a good start must not even bring the window
    // forward.
    appLinks().push(installLink(QStringLiteral("https://a.example/sub")));
    EXPECT_EQ(s.window.shows, 0);
}

TEST(ApplicationRootScene, SafeModeBannerOnlyInSafeModeInLightAndDark)
{
    struct Case {
        bool safeMode;
        ThemeMode mode;
        const char *shot;
    };
    for (const Case &c : {Case{false, ThemeMode::light, "root_plain_light"}, Case{true, ThemeMode::light, "root_safe_mode_light"},
                          Case{true, ThemeMode::dark, "root_safe_mode_dark"}}) {
        SCOPED_TRACE(c.shot);
        ThemeProps theme = ThemeProps::defaultTheme();
        theme.themeMode = c.mode;
        // Both providers are overridden before the root exists, so its first picture already has
        // the wanted mode and theme.
        RootScene s({safeModeProvider.overrideWithValue(c.safeMode), themeSettingProvider.overrideWithValue(theme)});
        ASSERT_TRUE(s.load(QSize(480, 360)));
        auto *banner = s.scene->find<QQuickItem>(QStringLiteral("safeModeBanner"));
        auto *text = s.scene->find<QQuickItem>(QStringLiteral("safeModeText"));
        ASSERT_TRUE(banner && text);
        EXPECT_EQ(banner->isVisible(), c.safeMode);
        EXPECT_EQ(text->property("text").toString(), c.safeMode ? QStringLiteral("SAFE MODE") : QString());
        EXPECT_EQ(s.root->themeScope()->scheme().isDark(), c.mode == ThemeMode::dark);
        const QImage frame = s.scene->grab();
        // Pictures are written only when the variable names a directory; the checks do not depend
        // on them.
        if (const char *dir = std::getenv("VELNOR_ROOT_SHOT"))
            frame.save(QString::fromLocal8Bit(dir) + "/" + c.shot + ".png");
        // The ribbon crosses the top end corner, over the header: red there.
        int red = 0;
        // Looks at the 48 by 48 pixels of the top right corner, x 432 to 479. A pixel counts as
        // red when red is above 100 and more than twice both green and blue: (200, 40, 40) counts,
        // (200, 120, 40) does not. More than 200 of the 2304 must be red in safe mode, and none
        // outside it.
        for (int y = 0; y < 48; ++y) {
            for (int x = 480 - 48; x < 480; ++x) {
                const QRgb pixel = frame.pixel(x, y);
                red += qRed(pixel) > 100 && qRed(pixel) > 2 * qGreen(pixel) && qRed(pixel) > 2 * qBlue(pixel);
            }
        }
        if (c.safeMode)
            EXPECT_GT(red, 200);
        else
            EXPECT_EQ(red, 0);
    }
}

TEST(ApplicationRootScene, HidingTheWindowMakesTheAppInvisible)
{
    RootScene s;
    ASSERT_TRUE(s.load());
    // Made after the scene, so it is destroyed while the container and window it watches still
    // exist.
    AppStateManager manager(s.container, &s.scene->window());
    s.scene->window().hide();
    ASSERT_TRUE(spinUntil([&] { return !s.container.read(appVisibleProvider); }));
    EXPECT_EQ(manager.lifecycle(), AppLifecycleState::hidden);
    s.scene->window().show();
    ASSERT_TRUE(spinUntil([&] { return s.container.read(appVisibleProvider); }));
}

TEST(ApplicationRootScene, CtrlWEscapeOnHomeAndTheHeaderCloseHideWithMinimiseOnExit)
{
    RootScene s;
    s.container.notifier(appSettingProvider)->update([](AppSettingProps app) {
        app.minimizeOnExit = true;
        return app;
    });
    ASSERT_TRUE(s.load());
    QQuickWindow &window = s.scene->window();
    window.requestActivate();
    s.scene->grab();
    // The first Escape below relies on this: with a single route there is nothing to pop.
    ASSERT_EQ(Navigator::root()->depth(), 1);

    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return s.window.hides == 1; }));
    // Nothing to pop on the home screen: its back hides the window.
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return s.window.hides == 2; }));
    EXPECT_EQ(Navigator::root()->depth(), 1);

    auto *close = s.scene->find<QQuickItem>(QStringLiteral("closeButton"));
    ASSERT_TRUE(close);
    // The button is clicked through the window, so its centre is needed in scene coordinates; this
    // also proves that nothing in front takes the click.
    const QPointF centre = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
    EXPECT_GT(centre.x(), 600); // at the right end of the header over the whole width
    EXPECT_LT(centre.y(), 32);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(spinUntil([&] { return s.window.hides == 3; }));

    // Below the home, two navigators that can pop; the second holds the page
    // keyed "servers". Escape pops the navigator of the shown page only.
    QQuickItem *home = HomeBackScopeContainer::in(Navigator::root()->top());
    ASSERT_TRUE(home);
    auto *other = new Navigator(home);
    auto *shown = new Navigator(home);
    auto *servers = new QQuickItem;
    servers->setObjectName(QStringLiteral("servers"));
    // Each navigator gets two routes, so either could pop; that only one does shows which of them
    // was chosen.
    for (auto [navigator, first] : {std::pair{other, new QQuickItem}, {shown, servers}}) {
        navigator->push(first);
        navigator->push(new QQuickItem);
    }
    // The label selects the navigator whose page has the object name "servers", although a second
    // route now lies above that page.
    s.container.notifier(currentPageLabelProvider)->setState(PageLabel::servers);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return shown->depth() == 1; }));
    // The other navigator keeps both routes and the window stays, so Escape was used exactly once.
    EXPECT_EQ(other->depth(), 2);
    EXPECT_EQ(s.window.hides, 3);
    // A shown page that is not there: the home's own navigator has nothing
    // to pop, so the window hides.
    s.container.notifier(currentPageLabelProvider)->setState(PageLabel::account);
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return s.window.hides == 4; }));
    EXPECT_EQ(other->depth(), 2);
}

TEST(ApplicationRootScene, ConnectivityChangesBumpTheHostEpochUnlessTheVpnCameOrWent)
{
    RootScene s;
    ASSERT_TRUE(s.load());
    ASSERT_EQ(s.connectivity.listeners.size(), 1u);
    using K = ConnectivityKind;
    // The epoch rises when the VPN's presence is the same before and after a report. Traced:
    // ethernet gives 1; ethernet with VPN stays at 1, as the VPN came; VPN alone gives 2, as it
    // was there already; wifi stays at 2, as the VPN went; none gives 3.
    struct Case {
        std::vector<ConnectivityKind> kinds;
        std::int64_t epoch;
    };
    // Before the first change the VPN counts as absent.
    for (const Case &c : {Case{{K::ethernet}, 1}, Case{{K::ethernet, K::vpn}, 1}, Case{{K::vpn}, 2},
                          Case{{K::wifi}, 2}, Case{{K::none}, 3}}) {
        s.connectivity.report(c.kinds);
        EXPECT_EQ(s.container.read(routeTrackerProvider).hostEpoch, c.epoch) << c.kinds.size() << " kinds";
        s.clock.advance(std::chrono::milliseconds(300)); // the local address is read again
    }
    s.scene.reset();
    EXPECT_TRUE(s.connectivity.listeners.empty()) << "the root stops listening when it goes";
}

TEST(ApplicationRootScene, TheRootInstallsTheNavigationItemsWhosePagesItMakes)
{
    RootScene s;
    // The screen environment is shared by the process, so it is copied here and put back at the
    // end of the test.
    const VelnorScreenEnv savedEnv = VelnorScreenEnv::app();
    VelnorScreenEnv::app().container = &s.container;
    EXPECT_EQ(shellServices().navigation, nullptr) << "nothing before the root";
    ASSERT_TRUE(s.load());
    EXPECT_EQ(shellServices().navigation, &navigation());
    const std::vector<NavigationItem> items = s.container.read(navigationItemsStateProvider).value;
    ASSERT_EQ(items.size(), 4u);
    // The dashboard is not among the four items, so the shown label falls back to home.
    s.container.notifier(currentPageLabelProvider)->setState(PageLabel::dashboard);
    EXPECT_EQ(s.container.read(shownPageLabelProvider), PageLabel::home);

    // Each item's builder makes its page, keyed by its label.
    const std::pair<PageLabel, const char *> pages[] = {{PageLabel::home, "VelnorHomeViewModel"},
                                                        {PageLabel::servers, "VelnorServersModel"},
                                                        {PageLabel::store, "VelnorPlansPageModel"},
                                                        {PageLabel::account, "VelnorAccountPageModel"}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].label, pages[i].first);
        // The builder hands over a page without an owner; the pointer deletes it before the next
        // item's page is made.
        std::unique_ptr<QQuickItem> page(items[i].builder());
        ASSERT_TRUE(page) << enumName(pages[i].first);
        EXPECT_EQ(page->objectName().toStdString(), enumName(pages[i].first));
        auto *model = page->property("model").value<QObject *>();
        ASSERT_TRUE(model) << enumName(pages[i].first);
        // The model's class name proves that the right page was made, not just an item with the
        // right key.
        EXPECT_STREQ(model->metaObject()->className(), pages[i].second);
    }

    s.scene.reset();
    EXPECT_EQ(shellServices().navigation, nullptr) << "the root takes its items with it";
    // The copied items outlive the root; their builders must then return null and make no page.
    EXPECT_EQ(items[1].builder(), nullptr);
    VelnorScreenEnv::app() = savedEnv;
}

TEST(ApplicationRootScene, TheRootRegistersTheKitTextsOfTheAppsLanguage)
{
    RootScene s;
    // Clears texts that an earlier test may have registered, so what is found after load() comes
    // from this root.
    UiLocalizations::install(nullptr);
    s.container.notifier(appSettingProvider)->update([](AppSettingProps app) {
        app.locale = "zh_CN";
        return app;
    });
    ASSERT_TRUE(s.load());
    ASSERT_TRUE(UiLocalizations::maybeOf());
    EXPECT_EQ(UiLocalizations::of().cancel(), QStringLiteral("取消"));
    // The kit's texts must agree with the app's own in the same language.
    EXPECT_EQ(UiLocalizations::of().search(), currentAppLocalizations().search());
    s.container.notifier(appSettingProvider)->update([](AppSettingProps app) {
        app.locale = "en";
        return app;
    });
    // The new language may arrive on a later turn of the event loop, hence the wait.
    EXPECT_TRUE(spinUntil([] { return UiLocalizations::of().cancel() == QStringLiteral("Cancel"); }));
}

TEST(ApplicationRootScene, TheNoticesKeepTheSystemsTextScaleWhileTheScreensTakeTheAppsOwn)
{
    ThemeProps theme = ThemeProps::defaultTheme();
    theme.textScale = TextScale{true, 1.4};
    RootScene s({themeSettingProvider.overrideWithValue(theme)});
    ASSERT_TRUE(s.load());
    ASSERT_DOUBLE_EQ(s.root->textScale(), 1.4);
    // The two scales must differ, or the font checks below could not tell which one was used.
    ASSERT_NE(s.root->systemTextScale(), 1.4);
    s.frames.drawFrame();

    dialogs().showNotifier("Profile saved", MessageLevel::success);
    // The notice's text, among the items the column shows.
    const std::function<QQuickItem *(QQuickItem *)> textIn = [&](QQuickItem *item) -> QQuickItem * {
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName() == QStringLiteral("text")
                && child->property("text").toString() == QStringLiteral("Profile saved"))
                return child;
            if (QQuickItem *found = textIn(child))
                return found;
        }
        return nullptr;
    };
    QQuickItem *label = nullptr;
    // The notice appears some frames after the call, so each turn draws a frame and looks the
    // column up afresh.
    ASSERT_TRUE(spinUntil([&] {
        s.frames.drawFrame();
        auto *column = s.scene->find<QQuickItem>(QStringLiteral("noticeColumn"));
        label = column ? textIn(column) : nullptr;
        return label != nullptr;
    })) << "no notice shown";
    const TextTheme &text = s.root->themeScope()->textTheme();
    const QFont notice = label->property("font").value<QFont>();
    const QFont atSystemScale = AppTextStyle::of(text, AppTextStyle::subheadline, true).toFont(s.root->systemTextScale());
    // A QFont holds its size in pixels or in points and reports -1 for the other; comparing both
    // covers either unit.
    EXPECT_EQ(notice.pixelSize(), atSystemScale.pixelSize());
    EXPECT_DOUBLE_EQ(notice.pointSizeF(), atSystemScale.pointSizeF());
    // The screens below the notices read their slots at the app's scale.
    const QFont screen = s.root->themeScope()->slotFont(AppTextStyle::subheadline, true);
    const QFont atAppScale = AppTextStyle::of(text, AppTextStyle::subheadline, true).toFont(1.4);
    EXPECT_EQ(screen.pixelSize(), atAppScale.pixelSize());
    EXPECT_DOUBLE_EQ(screen.pointSizeF(), atAppScale.pointSizeF());
    // The same text slot at the two scales must give different fonts, so the equal sizes above
    // cannot come from one shared scale.
    EXPECT_NE(notice, screen);
}
