// The power-button home view without a window: its texts and rings, the
// welcome gate, and where its taps send the user.
#include "velnor/screens/home/home_view_model.h"
#include "velnor/screens/home/home_notice.h"

#include "common/text/num_ext.h"
#include "providers/app_state.h"
#include "providers/shell_services.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/providers/velnor_subscribe_notifier.h"

#include "support/support.h"

#include <gtest/gtest.h>

namespace {

// A connection source whose answers the test can change between taps. It counts toggles and
// ignores the other commands.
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

// Keeps the arguments of each message instead of showing it. The answer is true at once, as if the
// user had confirmed, so the caller is not left waiting.
struct RecordingDialogs : DialogsService {
    std::vector<std::tuple<std::string, std::optional<std::string>, bool>> messages;
    void showNotifier(const std::string &, MessageLevel, std::optional<MessageActionState>) override {}
    QCoro::Task<std::optional<bool>> showMessage(std::string message, std::optional<std::string> title,
                                                 bool cancelable) override
    {
        // The order here fixes the indexes read later: 0 is the text, 1 the title, 2 whether it
        // can be cancelled.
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
    // Busy outweighs running for the status, so both busy rows give connecting; only the label
    // tells which way it is going.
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
    // Only the end is compared, because the words before the time depend on the language.
    const QString connected = HomeViewRules::statusText(true, false, 65000);
    EXPECT_TRUE(connected.endsWith(QStringLiteral("  ") + getTimeText(65000))) << connected.toStdString();

    EXPECT_DOUBLE_EQ(HomeViewRules::ringDiameter(0, 0), 230 * 0.92);
    // The second ring is 230 * 0.82 = 188.6 wide at full size and runs half a period ahead. At
    // phase 0 it is at 0.5, so the factor is 0.92 + 0.08 * 0.5 = 0.96. At phase 0.75 it wraps
    // round to 0.25, which gives 0.94 and a diameter of about 177.3.
    EXPECT_DOUBLE_EQ(HomeViewRules::ringDiameter(1, 0), 230 * 0.82 * 0.96); // half a period on
    EXPECT_DOUBLE_EQ(HomeViewRules::ringDiameter(1, 0.75), 230 * 0.82 * (0.92 + 0.08 * 0.25));
    EXPECT_DOUBLE_EQ(HomeViewRules::ringOpacity(0, true), 0.07);
    EXPECT_DOUBLE_EQ(HomeViewRules::ringOpacity(1, true), 0.12);
    EXPECT_DOUBLE_EQ(HomeViewRules::ringOpacity(1, false), 0.05);
    // The flag and the space after it are dropped from the node's name.
    EXPECT_EQ(HomeViewRules::nodeText("🇸🇬 SG 03"), u"SG 03");
}

TEST(HomeView, TheWelcomeGateAndWhereTapsLead)
{
    ManualClock clock;
    // Each round has its own container and model, so neither the page nor the busy state carries
    // over.
    for (const bool signedIn : {false, true}) {
        std::optional<UserInfo> user;
        if (signedIn)
            user = UserInfo{};
        // Signed in: a subscription without a plan, which still has its card.
        std::optional<SubscribeInfo> subscription;
        if (signedIn)
            subscription = SubscribeInfo{};
        state::ProviderContainer container(std::vector<state::Override>{
            velnorAuthProvider.overrideWithValue(user),
            velnorSubscribeProvider.overrideWithValue(subscription),
            velnorNoticesProvider.overrideWithValue({NoticeItem{"Maintenance tonight", "<p>at 2:00</p>"}})});
        VelnorScreenEnv env;
        env.container = &container;
        env.clock = &clock;
        auto source = std::make_unique<RecordingSource>();
        // Taken before the move, which hands over the pointer but leaves the object where it is.
        // The reference holds as long as the model lives.
        RecordingSource &calls = *source;
        // The toggle asks the source, while signedOut() follows the provider, so both must tell
        // the same story.
        calls.loggedIn = signedIn;
        VelnorHomeViewModel model(env, std::move(source));
        testing_support::spinUntil([&] { return !container.read(velnorAuthProvider).isLoading(); });
        EXPECT_EQ(model.signedOut(), !signedIn);
        // The notices are the signed-in user's.
        EXPECT_EQ(model.hasNotice(), signedIn);
        EXPECT_EQ(model.noticeTitle(), signedIn ? u"Maintenance tonight" : u"");
        EXPECT_EQ(model.nodeName(), QString());
        testing_support::spinUntil([&] { return !container.read(velnorSubscribeProvider).isLoading(); });
        ASSERT_EQ(model.subscriptionCard() != nullptr, signedIn);
        if (signedIn) {
            EXPECT_FALSE(model.subscriptionCard()->hasPlan());
        }
        RecordingDialogs dialogs;
        // The dialogs service is a shared pointer slot. The former value is kept so that it can be
        // put back once the notice has been opened.
        DialogsService *before = shellServices().dialogs;
        shellServices().dialogs = &dialogs;
        model.openNotice();
        if (signedIn)
            testing_support::spinUntil([&] { return !dialogs.messages.empty(); });
        // Restored before the next assertion, which may leave the test and destroy the local
        // recorder.
        shellServices().dialogs = before;
        ASSERT_EQ(dialogs.messages.size(), signedIn ? 1u : 0u);
        if (signedIn) {
            EXPECT_EQ(std::get<0>(dialogs.messages[0]), "at 2:00"); // plain text, no confirm-and-cancel
            EXPECT_EQ(std::get<1>(dialogs.messages[0]), "Maintenance tonight");
            EXPECT_FALSE(std::get<2>(dialogs.messages[0]));
        }

        // No profile: signed out goes to the account item, signed in without a plan to the store.
        model.toggle();
        // Neither tap has started a connection, so the model is not busy and the taps below still
        // count.
        EXPECT_EQ(container.read(currentPageLabelProvider), signedIn ? PageLabel::store : PageLabel::account);
        model.openServers();
        EXPECT_EQ(container.read(currentPageLabelProvider), PageLabel::servers);

        // With a profile a tap connects; while busy another tap does nothing.
        calls.profiles = true;
        model.toggle();
        EXPECT_TRUE(model.busy());
        model.toggle();
        // The model holds back the second tap. VelnorConnectionToggle by itself would toggle again
        // and restart its time limit.
        EXPECT_EQ(calls.toggles, 1);
        // Exactly the limit is enough: busy ends at that moment, not after it.
        clock.advance(VelnorConnectionToggle::busyLimit);
        EXPECT_FALSE(model.busy());
    }
}

TEST(HomeView, TheNoticeIsTheSignedInUsersAndReadAfreshForEachSignIn)
{
    using Auth = state::AsyncValue<std::optional<UserInfo>>;
    // Passed to the container below, so that the release of an unused provider waits for the test
    // to move the time on.
    ManualClock clock;
    int requests = 0;
    // The provider captures this by reference, so a later assignment changes what the next request
    // returns.
    std::vector<NoticeItem> served{NoticeItem{"Maintenance tonight", "<p>at 2:00</p>"}};
    state::ProviderContainer container(
        std::vector<state::Override>{velnorNoticesProvider.overrideWith(
            [&](state::Ref) -> state::AsyncBuild<std::vector<NoticeItem>> {
                ++requests;
                return served;
            })},
        clock);
    int changes = 0;
    // Declared after the container it uses, so it is destroyed first.
    HomeNotice notice(container, [&] { ++changes; });
    const Auth signedIn = Auth::data(std::optional<UserInfo>(UserInfo{}));

    // No request before somebody is signed in: loading at start, signed out, a failed load.
    for (const Auth &nobody : {Auth::loading(), Auth::data(std::nullopt),
                               Auth::error(std::make_exception_ptr(std::runtime_error("offline")))})
        notice.followAuth(nobody);
    // Creating the notice or following a state without a user does not read the provider, so
    // nothing is fetched.
    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(notice.has());

    notice.followAuth(signedIn);
    ASSERT_TRUE(testing_support::spinUntil([&] { return notice.has(); }));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(notice.title(), u"Maintenance tonight");
    // The user reloading keeps the list: no second request.
    notice.followAuth(signedIn.toLoading());
    notice.followAuth(signedIn);
    EXPECT_EQ(requests, 1);

    // Signed out: the notice goes and the list is let go.
    notice.followAuth(Auth::data(std::nullopt));
    EXPECT_FALSE(notice.has());
    // The notice is gone at once, but the provider is released only when the clock moves, so one
    // step is needed before the check.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(container.exists(velnorNoticesProvider));

    // The next sign-in reads the list afresh.
    served = {NoticeItem{"New plans", "Now with more routes"}};
    notice.followAuth(signedIn);
    // Waits for the new title rather than for has(), which an old list would satisfy as well.
    ASSERT_TRUE(testing_support::spinUntil([&] { return notice.title() == u"New plans"; }));
    // One request for each of the two sign-ins; the reload added none.
    EXPECT_EQ(requests, 2);
    // Shows only that the callback ran. How often it does so is left open.
    EXPECT_GT(changes, 0);
}
