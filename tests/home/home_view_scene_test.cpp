// The power-button home view as drawn on its model: the notice banner stands
// for the latest notice whatever its title holds; the mode switch and the
// power button answer clicks, keys and screen readers.
#include "ui/controls/kit_button.h"
#include "ui/kit_types.h"
#include "ui/navigation/focus_tracking.h"
#include "velnor/screens/common/velnor_app_host.h"
#include "velnor/screens/home/home_types.h"
#include "velnor/screens/home/home_view_model.h"

#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/providers/velnor_subscribe_notifier.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>

using testing_support::spinUntil;

namespace {

// Gives the view model fixed answers and ignores its commands, so the scene depends on the
// overridden providers alone. The run state callback is dropped, but a real handle is still
// returned as the subscription.
struct IdleConnectionSource : ConnectionSource {
    bool hasProfiles() override { return false; }
    bool isLoggedIn() override { return true; }
    bool hasPaidPlan() override { return false; }
    void toggleRunning() override {}
    void syncSubscription() override {}
    void showError(const QString &) override {}
    std::shared_ptr<void> listenRunState(std::function<void()>) override { return std::make_shared<int>(0); }
};

} // namespace

TEST(HomeViewScene, TheNoticeBannerShowsForEveryNoticeEvenWithoutATitle)
{
    // The inline QML below imports these modules by name, so their types must be registered before
    // it is compiled.
    UiKit::registerTypes();
    VelnorAccountTypes::registerTypes();
    HomeTypes::registerTypes();
    struct Case {
        const char *name;
        std::vector<NoticeItem> notices;
        bool banner;
    };
    // The middle row is the telling one: an empty title must give the same banner as a full one,
    // and only an empty list hides it.
    const Case cases[] = {
        {"titled", {NoticeItem{"Maintenance tonight", "<p>at 2:00</p>"}}, true},
        {"untitled", {NoticeItem{"", "<p>Routes restart at 02:00.</p>"}}, true},
        {"none", {}, false},
    };
    // One engine serves all rounds. It is declared before the components and items made from it,
    // so it outlives them.
    QQmlEngine engine;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        // Fixed values stand in for requests: a signed-in user with default fields, no
        // subscription, and the notices of the row.
        state::ProviderContainer container(std::vector<state::Override>{
            velnorAuthProvider.overrideWithValue(std::optional<UserInfo>(UserInfo{})),
            velnorSubscribeProvider.overrideWithValue(std::optional<SubscribeInfo>()),
            velnorNoticesProvider.overrideWithValue(c.notices)});
        // The environment holds bare pointers. Container and clock are declared before the model
        // and so are destroyed after it.
        VelnorScreenEnv env;
        env.container = &container;
        env.clock = &clock;
        VelnorHomeViewModel model(env, std::make_unique<IdleConnectionSource>());
        // Notices belong to a signed-in user, so a model still signed out would hide the banner
        // for another reason than the one tested.
        ASSERT_TRUE(spinUntil([&] { return !model.signedOut(); }));

        QQmlComponent scope(&engine);
        scope.setData("import QtQuick\nimport Velnor.Ui\nThemeScope { seedColor: \"#2196F3\" }", QUrl());
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(scope.create()));
        ASSERT_TRUE(root) << qPrintable(scope.errorString());
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velnor.Home\nVelnorHomeView {}", QUrl());
        // The model is handed over as an initial property so that it is in place before the view
        // is completed. It lives on the stack, and the view, declared later, goes first.
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}})));
        ASSERT_TRUE(view) << qPrintable(component.errorString());
        // This sets the visual parent only. Ownership stays with the two unique pointers, and the
        // sizes are given by hand because nothing anchors the view.
        view->setParentItem(root.get());
        view->setSize({600, 800});
        QQuickWindow window;
        window.resize(600, 800);
        root->setSize({600, 800});
        root->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }, std::chrono::seconds(5)));
        ASSERT_TRUE(spinUntil([&] { return model.hasNotice() == c.banner; }));
        // The banner item exists even when hidden, so a missing item is a failure in the last row
        // too. isVisible() also takes the ancestors into account, which is why the view hangs in a
        // shown window.
        auto *banner = view->findChild<QQuickItem *>(QStringLiteral("homeViewNotice"));
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->isVisible(), c.banner);
    }
}

// The mode switch and the power button take clicks, Tab and Space, and a
// screen reader reads them: the segments as radio buttons (the highlighted
// one checked and taking no press), the disc as the button its label names.
TEST(HomeViewScene, TheModeSwitchAndThePowerButtonAnswerClicksKeysAndScreenReaders)
{
    UiKit::registerTypes();
    VelnorAccountTypes::registerTypes();
    HomeTypes::registerTypes();
    // The tracker is a shared instance, so it is attached before the first key press and detached
    // again at the end of the test.
    FocusMovedByKey::instance()->attach();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The body is loaded without a view model. The test sets its properties and counts its
    // signals, playing the part of the host.
    component.setData("import QtQuick\nimport Velnor.Ui\nimport Velnor.Home\n"
                      "ThemeScope { seedColor: \"#2196F3\"; width: 600; height: 900\n"
                      "  HomeViewBody { objectName: \"body\"; anchors.fill: parent; connectLabel: \"Connect\" } }",
                      QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(root) << qPrintable(component.errorString());
    QQuickWindow window;
    window.resize(600, 900);
    root->setParentItem(window.contentItem());
    window.show();
    window.requestActivate();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed() && window.isActive(); }, std::chrono::seconds(5)));
    // Repeater delegates are not the QObject children of where they show: walk the items.
    const std::function<QQuickItem *(QQuickItem *, const QString &)> item = [&](QQuickItem *at, const QString &name) {
        // Searches depth first, starting with the item itself. A name that is not found gives
        // null, which the assertion after the lookups catches.
        if (at->objectName() == name)
            return at;
        for (QQuickItem *child : at->childItems())
            if (QQuickItem *found = item(child, name))
                return found;
        return static_cast<QQuickItem *>(nullptr);
    };
    auto *body = item(root.get(), QStringLiteral("body"));
    auto *rule = qobject_cast<KitButton *>(item(root.get(), QStringLiteral("homeViewRuleMode")));
    auto *global = qobject_cast<KitButton *>(item(root.get(), QStringLiteral("homeViewGlobalMode")));
    auto *power = qobject_cast<KitButton *>(item(root.get(), QStringLiteral("homePowerButton")));
    ASSERT_TRUE(body && rule && global && power);
    // The body is held as a plain QQuickItem, so its signals are named by signature text. The bool
    // is true for global and false for rule.
    QSignalSpy modes(body, SIGNAL(modeChosen(bool)));
    QSignalSpy taps(body, SIGNAL(powerTapped()));
    const auto centre = [](QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); };
    // At least one Tab, so that the focus is the keys' doing.
    const auto tabTo = [&](QQuickItem *target) {
        // The limit makes a target outside the Tab chain fail instead of looping for ever.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(&window, Qt::Key_Tab);
            if (window.activeFocusItem() == target)
                return true;
        }
        return false;
    };

    // Rule mode is highlighted: a click on it does nothing; one on global chooses global.
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre(rule));
    EXPECT_EQ(modes.count(), 0);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre(global));
    // Asserted, since the next line reads the first recorded signal.
    ASSERT_EQ(modes.count(), 1);
    EXPECT_TRUE(modes.at(0).at(0).toBool());
    QAccessibleInterface *ruleNode = QAccessible::queryAccessibleInterface(rule);
    QAccessibleInterface *globalNode = QAccessible::queryAccessibleInterface(global);
    ASSERT_TRUE(ruleNode && globalNode);
    EXPECT_EQ(globalNode->role(), QAccessible::RadioButton);
    EXPECT_EQ(globalNode->text(QAccessible::Name), "Global mode");
    // Rule is still checked after the click on global: the body reports a choice but does not move
    // the highlight until globalMode is set.
    EXPECT_TRUE(ruleNode->state().checked);
    EXPECT_FALSE(globalNode->state().checked);
    // By keys: Tab to global, Space.
    ASSERT_TRUE(tabTo(global));
    QTest::keyClick(&window, Qt::Key_Space);
    // One signal from the click and one from Space. Global could be chosen twice because it was
    // not highlighted yet.
    EXPECT_EQ(modes.count(), 2);
    // Global highlighted: the segments change places.
    body->setProperty("globalMode", true);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(global)->state().checked);
    EXPECT_EQ(window.activeFocusItem(), global) << "the keys stay on the chosen segment";
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre(global));
    EXPECT_EQ(modes.count(), 2);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre(rule));
    ASSERT_EQ(modes.count(), 3);
    // The third signal, at index 2, carries false for rule.
    EXPECT_FALSE(modes.at(2).at(0).toBool());

    // The power button: named by its label, a click or Space taps it; busy, nothing.
    QAccessibleInterface *powerNode = QAccessible::queryAccessibleInterface(power);
    ASSERT_TRUE(powerNode);
    EXPECT_EQ(powerNode->role(), QAccessible::Button);
    EXPECT_EQ(powerNode->text(QAccessible::Name), "Connect");
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre(power));
    EXPECT_EQ(taps.count(), 1);
    ASSERT_TRUE(tabTo(power));
    // The mouse click above may have focused the button already; the Tab presses since then make
    // this keyboard focus.
    EXPECT_TRUE(power->visualFocus());
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(taps.count(), 2);
    body->setProperty("busy", true);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre(power));
    // Still two, one from the click and one from Space: the press while busy adds none.
    EXPECT_EQ(taps.count(), 2);

    // The disc's two looks, kept for a look when $VELNOR_SCREENSHOTS is set.
    if (const char *folder = std::getenv("VELNOR_SCREENSHOTS")) {
        for (const bool running : {false, true}) {
            // The check above left the body busy, so this is cleared before the pictures are
            // taken.
            body->setProperty("busy", false);
            body->setProperty("running", running);
            // Gives the scene half a second to take on the new look before it is grabbed.
            testing_support::spinFor(std::chrono::milliseconds(500));
            window.grabWindow().save(QString::fromLocal8Bit(folder)
                                     + (running ? QStringLiteral("/home_view_running.png") : QStringLiteral("/home_view_stopped.png")));
        }
    }
    FocusMovedByKey::instance()->detach();
}
