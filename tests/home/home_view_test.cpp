// The power-button home view without a window: its texts and rings, the
// welcome gate, and where its taps send the user.
#include "velnor/screens/home/home_view_model.h"

#include "common/text/num_ext.h"
#include "providers/app_state.h"
#include "providers/shell_services.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_providers.h"

#include "support/support.h"

#include <gtest/gtest.h>

namespace {

struct RecordingSource : ConnectionSource {
    bool profiles = false, loggedIn = false, paid = false;
    int toggles = 0;
    bool hasProfiles() override { return profiles; }
    bool isLoggedIn() override { return loggedIn; }
    bool hasPaidPlan() override { return paid; }
    void toggleRunning() override { ++toggles; }
    void syncSubscription() override {}
    void showError(const QString &) override {}
    std::shared_ptr<void> listenRunState(std::function<void()>) override { return std::make_shared<int>(0); }
};

struct RecordingDialogs : DialogsService {
    std::vector<std::tuple<std::string, std::optional<std::string>, bool>> messages;
    void showNotifier(const std::string &, MessageLevel, std::optional<MessageActionState>) override {}
    QCoro::Task<std::optional<bool>> showMessage(std::string message, std::optional<std::string> title,
                                                 bool cancelable) override
    {
        messages.emplace_back(std::move(message), std::move(title), cancelable);
        co_return true;
    }
};

} // namespace

TEST(HomeView, LabelsStatusAndPulseRings)
{
    struct Case {
        bool running, busy;
        const char *label;
        HomeViewRules::Status status;
    };
    const Case cases[] = {
        {false, false, "Connect", HomeViewRules::Status::idle},
        {true, false, "Disconnect", HomeViewRules::Status::connected},
        {false, true, "Connecting", HomeViewRules::Status::connecting},
        {true, true, "Disconnecting", HomeViewRules::Status::connecting}, // a pending disconnect
    };
    for (const Case &c : cases) {
        const QString label = HomeViewRules::connectLabel(c.running, c.busy);
        // English or Chinese by the message locale: the English text is checked when shown.
        if (label.at(0).unicode() < 0x80) {
            EXPECT_EQ(label, QString::fromLatin1(c.label));
        }
        EXPECT_EQ(HomeViewRules::status(c.running, c.busy), c.status);
    }
    const QString connected = HomeViewRules::statusText(true, false, 65000);
    EXPECT_TRUE(connected.endsWith(QStringLiteral("  ") + getTimeText(65000))) << connected.toStdString();

    EXPECT_DOUBLE_EQ(HomeViewRules::ringDiameter(0, 0), 230 * 0.92);
    EXPECT_DOUBLE_EQ(HomeViewRules::ringDiameter(1, 0), 230 * 0.82 * 0.96); // half a period on
    EXPECT_DOUBLE_EQ(HomeViewRules::ringDiameter(1, 0.75), 230 * 0.82 * (0.92 + 0.08 * 0.25));
    EXPECT_DOUBLE_EQ(HomeViewRules::ringOpacity(0, true), 0.07);
    EXPECT_DOUBLE_EQ(HomeViewRules::ringOpacity(1, true), 0.12);
    EXPECT_DOUBLE_EQ(HomeViewRules::ringOpacity(1, false), 0.05);
    EXPECT_EQ(HomeViewRules::nodeText("🇸🇬 SG 03"), u"SG 03");
}

TEST(HomeView, TheWelcomeGateAndWhereTapsLead)
{
    ManualClock clock;
    for (const bool signedIn : {false, true}) {
        std::optional<UserInfo> user;
        if (signedIn)
            user = UserInfo{};
        state::ProviderContainer container(std::vector<state::Override>{
            velnorAuthProvider.overrideWithValue(user),
            velnorNoticesProvider.overrideWithValue({NoticeItem{"Maintenance tonight", "<p>at 2:00</p>"}})});
        VelnorScreenEnv env;
        env.container = &container;
        env.clock = &clock;
        auto source = std::make_unique<RecordingSource>();
        RecordingSource &calls = *source;
        calls.loggedIn = signedIn;
        VelnorHomeViewModel model(env, std::move(source));
        testing_support::spinUntil([&] { return !container.read(velnorAuthProvider).isLoading(); });
        EXPECT_EQ(model.signedOut(), !signedIn);
        EXPECT_TRUE(model.hasNotice());
        EXPECT_EQ(model.noticeTitle(), u"Maintenance tonight");
        EXPECT_EQ(model.nodeName(), QString());
        RecordingDialogs dialogs;
        DialogsService *before = shellServices().dialogs;
        shellServices().dialogs = &dialogs;
        model.openNotice();
        testing_support::spinUntil([&] { return !dialogs.messages.empty(); });
        shellServices().dialogs = before;
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(std::get<0>(dialogs.messages[0]), "at 2:00"); // plain text, no confirm-and-cancel
        EXPECT_EQ(std::get<1>(dialogs.messages[0]), "Maintenance tonight");
        EXPECT_FALSE(std::get<2>(dialogs.messages[0]));

        // No profile: signed out goes to the account item, signed in without a plan to the store.
        model.toggle();
        EXPECT_EQ(container.read(currentPageLabelProvider), signedIn ? PageLabel::store : PageLabel::account);
        model.openServers();
        EXPECT_EQ(container.read(currentPageLabelProvider), PageLabel::servers);

        // With a profile a tap connects; while busy another tap does nothing.
        calls.profiles = true;
        model.toggle();
        EXPECT_TRUE(model.busy());
        model.toggle();
        EXPECT_EQ(calls.toggles, 1);
        clock.advance(VelnorConnectionToggle::busyLimit);
        EXPECT_FALSE(model.busy());
    }
}
