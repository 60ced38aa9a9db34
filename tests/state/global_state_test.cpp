// The runners of user actions, the busy flags and the user agent.
#include "providers/config.h"
#include "providers/global_state.h"

#include "common/scheduling/completion.h"
#include "l10n/app_localizations.h"
#include "providers/shell_services.h"
#include "shell_recorder.h"
#include "support/log_capture.h"
#include "support/support.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using namespace state_testing;
using testing_support::LogCapture;
using testing_support::runTask;
using ::testing::ElementsAre;

namespace {

class GlobalStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppLocalizations::load(LocaleValue(QStringLiteral("en")));
        globalState().setContainer(&container);
    }
    void TearDown() override { globalState().setContainer(nullptr); }

    ManualClock clock;
    state::ProviderContainer container{{}, clock};
};

TEST_F(GlobalStateTest, AFailureIsLoggedShownAsANoticeOrADialogAndGivesNone)
{
    ShellRecorder shell;
    LogCapture log;
    int ends = 0;
    const auto failing = [] () -> QCoro::Task<int> {
        throw MessageException("Profile is empty");
        co_return 1;
    };
    SafeRunOptions counted;
    counted.onEnd = [&] { ++ends; };
    counted.title = "Update";
    auto silent = runTask(globalState().safeRun<int>(failing, counted));
    EXPECT_FALSE(silent.has_value());
    EXPECT_EQ(ends, 1);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], ::testing::StartsWith("[APP] Update ===> Profile is empty, #0 ")) << "with the stack";
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0].text, "Profile is empty");
    EXPECT_EQ(shell.notices[0].level, MessageLevel::error);

    SafeRunOptions notSilent;
    notSilent.silence = false;
    auto dialog = runTask(globalState().safeRun<void>([] { throw std::runtime_error("boom"); }, notSilent));
    EXPECT_FALSE(dialog.has_value());
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].title, std::optional<std::string>("Tip"));

    // onStart failing still ends once; a value passes through.
    ends = 0;
    SafeRunOptions failingStart;
    failingStart.onStart = [] { throw std::runtime_error("start"); };
    failingStart.onEnd = [&] { ++ends; };
    auto started = runTask(globalState().safeRun<int>([] { return 5; }, failingStart));
    EXPECT_FALSE(started.has_value());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(runTask(globalState().safeRun<int>([] { return 5; })), std::optional<int>(5));
}

namespace {

// A dialog service whose message dialog cannot show, or shows and waits for
// an answer that the test gives.
class ScriptedDialogs final : public DialogsService {
public:
    bool refuse = false;
    int shown = 0;
    Completion answered;
    void showNotifier(const std::string &, MessageLevel, std::optional<MessageActionState>) override {}
    QCoro::Task<std::optional<bool>> showMessage(std::string, std::optional<std::string>, bool) override
    {
        if (refuse)
            throw std::runtime_error("no window to show it on");
        ++shown;
        co_await answered.wait();
        co_return true;
    }
};

} // namespace

// A failure shown in a message dialog: safeRun ends once the dialog shows,
// without waiting for the answer; a dialog that cannot show fails the caller
// with that failure, after onEnd.
TEST_F(GlobalStateTest, TheMessageDialogIsNotAwaitedButAFailureToShowItReachesTheCaller)
{
    ShellRecorder shell;
    ScriptedDialogs dialogs;
    DialogsService *const recorded = shellServices().dialogs;
    shellServices().dialogs = &dialogs;
    int ends = 0;
    SafeRunOptions options;
    options.silence = false;
    options.onEnd = [&] { ++ends; };
    const auto failing = [] { throw std::runtime_error("boom"); };

    EXPECT_FALSE(runTask(globalState().safeRun<void>(failing, options)).has_value());
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(dialogs.answered.isDone()) << "the caller went on while the dialog is open";
    dialogs.answered.complete();

    dialogs.refuse = true;
    try {
        runTask(globalState().safeRun<void>(failing, options));
        ADD_FAILURE() << "the failure to show the dialog did not reach the caller";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "no window to show it on");
    }
    EXPECT_EQ(ends, 2);
    shellServices().dialogs = recorded;
}

TEST_F(GlobalStateTest, WithoutAScreenTheNoticeIsDroppedButTheLogLineStands)
{
    ShellRecorder shell(ShellRecorder::Installed{.dialogs = false});
    LogCapture log;
    runTask(globalState().safeRun<void>([] { throw std::runtime_error("no screen"); }));
    EXPECT_EQ(log.linesContaining("no screen").size(), 1u);
}

// Runs `runner` through loadingRun and records the flag on every change.
struct BusyProbe {
    explicit BusyProbe(state::ProviderContainer &container)
        : subscription(container.listen(loadingProvider(LoadingTag::proxies),
                                        [this](const bool *, const bool &busy) { changes.push_back(busy); }))
    {
    }
    std::vector<bool> changes;
    state::ProviderSubscription<bool> subscription;
};

QCoro::Task<void> busyFor(Clock &clock, std::chrono::milliseconds duration)
{
    co_await clock.sleep(duration);
}

TEST_F(GlobalStateTest, BusyFlagsStayOnAtLeastOneSecondAndOverlappingRunsMakeOnePhase)
{
    ShellRecorder shell;
    BusyProbe probe(container);
    const auto busy = loadingProvider(LoadingTag::proxies).name();
    EXPECT_EQ(busy, "loadingProvider(LoadingTag.proxies)");

    // A short run keeps the flag on for one second in all.
    auto shortRun = globalState().loadingRun<void>([&] { return busyFor(clock, 200ms); }, LoadingTag::proxies);
    clock.advance(200ms);
    EXPECT_TRUE(container.read(loadingProvider(LoadingTag::proxies)));
    clock.advance(799ms);
    EXPECT_TRUE(container.read(loadingProvider(LoadingTag::proxies)));
    clock.advance(1ms);
    EXPECT_FALSE(container.read(loadingProvider(LoadingTag::proxies)));

    // A long run switches it off as it ends.
    auto longRun = globalState().loadingRun<void>([&] { return busyFor(clock, 2000ms); }, LoadingTag::proxies);
    clock.advance(2000ms);
    EXPECT_FALSE(container.read(loadingProvider(LoadingTag::proxies)));

    // Two runs at once: the first to end leaves the flag on while the other runs.
    auto first = globalState().loadingRun<void>([&] { return busyFor(clock, 1500ms); }, LoadingTag::proxies);
    clock.advance(500ms);
    auto second = globalState().loadingRun<void>([&] { return busyFor(clock, 3000ms); }, LoadingTag::proxies);
    clock.advance(1000ms); // the first ends
    clock.advance(1500ms);
    EXPECT_TRUE(container.read(loadingProvider(LoadingTag::proxies)));
    clock.advance(1000ms); // the second ends, 3 s after its start
    EXPECT_FALSE(container.read(loadingProvider(LoadingTag::proxies)));

    // A start 500 ms after a short run ended: one continuous phase.
    auto third = globalState().loadingRun<void>([&] { return busyFor(clock, 100ms); }, LoadingTag::proxies);
    clock.advance(600ms);
    auto fourth = globalState().loadingRun<void>([&] { return busyFor(clock, 100ms); }, LoadingTag::proxies);
    clock.advance(950ms); // the third's switch-off time passed while the fourth was busy
    EXPECT_TRUE(container.read(loadingProvider(LoadingTag::proxies)));
    clock.advance(100ms);
    EXPECT_FALSE(container.read(loadingProvider(LoadingTag::proxies)));

    EXPECT_THAT(probe.changes, ElementsAre(true, false, true, false, true, false, true, false));
    EXPECT_FALSE(container.read(loadingProvider(LoadingTag::profiles))) << "tags are separate";
}

TEST_F(GlobalStateTest, TheUserAgentIsTheGlobalOneUnlessBlank)
{
    const std::string own = globalState().ua();
    EXPECT_THAT(own, ::testing::StartsWith("VelnorVPN/v"));
    for (const auto &[globalUa, expected] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, own}, {"   ", own}, {" zozed-oravu/v2.4.2 ", "zozed-oravu/v2.4.2"}}) {
        container.notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
            patch.globalUa = globalUa;
            return patch;
        });
        EXPECT_EQ(globalState().ua(), expected);
    }
}

} // namespace
