// The power-button home view as drawn on its model: the notice banner stands
// for the latest notice whatever its title holds.
#include "ui/kit_types.h"
#include "velnor/screens/common/velnor_app_host.h"
#include "velnor/screens/home/home_types.h"
#include "velnor/screens/home/home_view_model.h"

#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/providers/velnor_subscribe_notifier.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

using testing_support::spinUntil;

namespace {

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
    UiKit::registerTypes();
    VelnorAccountTypes::registerTypes();
    HomeTypes::registerTypes();
    struct Case {
        const char *name;
        std::vector<NoticeItem> notices;
        bool banner;
    };
    const Case cases[] = {
        {"titled", {NoticeItem{"Maintenance tonight", "<p>at 2:00</p>"}}, true},
        {"untitled", {NoticeItem{"", "<p>Routes restart at 02:00.</p>"}}, true},
        {"none", {}, false},
    };
    QQmlEngine engine;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        state::ProviderContainer container(std::vector<state::Override>{
            velnorAuthProvider.overrideWithValue(std::optional<UserInfo>(UserInfo{})),
            velnorSubscribeProvider.overrideWithValue(std::optional<SubscribeInfo>()),
            velnorNoticesProvider.overrideWithValue(c.notices)});
        VelnorScreenEnv env;
        env.container = &container;
        env.clock = &clock;
        VelnorHomeViewModel model(env, std::make_unique<IdleConnectionSource>());
        ASSERT_TRUE(spinUntil([&] { return !model.signedOut(); }));

        QQmlComponent scope(&engine);
        scope.setData("import QtQuick\nimport Velnor.Ui\nThemeScope { seedColor: \"#2196F3\" }", QUrl());
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(scope.create()));
        ASSERT_TRUE(root) << qPrintable(scope.errorString());
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velnor.Home\nVelnorHomeView {}", QUrl());
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}})));
        ASSERT_TRUE(view) << qPrintable(component.errorString());
        view->setParentItem(root.get());
        view->setSize({600, 800});
        QQuickWindow window;
        window.resize(600, 800);
        root->setSize({600, 800});
        root->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }, std::chrono::seconds(5)));
        ASSERT_TRUE(spinUntil([&] { return model.hasNotice() == c.banner; }));
        auto *banner = view->findChild<QQuickItem *>(QStringLiteral("homeViewNotice"));
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->isVisible(), c.banner);
    }
}
