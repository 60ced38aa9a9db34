/*
 * Exercises the work that follows the first frame, along with the damaged-preferences dialogue,
 * the repeating update timer, the link question's text and the connectivity hook. The step
 * sequences get callbacks that write to a log, and the order of its entries is what the tests
 * compare. The attached flag in globalState() and the error reporter outlive a single test, so the
 * cases that use them reset them. Work that was started but not awaited is waited for with
 * spinUntil.
 */
#include "providers/global_state.h"
#include "startup/error_hook.h"
#include "startup/first_frame_work.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// Steps that record their start and end; started steps end a turn later,
// so a step awaited after them shows whether anybody waited.
struct Recorder {
    std::vector<std::string> log;
    // Read when a step runs, not when it is built, so it has to be set before the work is
    // attached.
    std::string failing;

    // The step keeps a pointer to this Recorder, which must therefore outlive even the steps
    // nobody awaits.
    FirstFrameSteps::Step step(const std::string &name, bool slow = false)
    {
        // The captures live in the closure and not in the coroutine, so whoever runs a slow step
        // has to keep the function object until the step ends.
        return [this, name, slow]() -> QCoro::Task<void> {
            log.push_back(name);
            if (slow)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            // Checked after the sleep, so a slow step fails only once its starter has moved on,
            // and it then logs no "done" entry.
            if (name == failing)
                throw std::runtime_error(name + " failed");
            if (slow)
                log.push_back(name + " done");
        };
    }
    FirstFrameSteps steps(bool silent, bool autoLaunchService)
    {
        FirstFrameSteps s;
        s.updateTray = step("tray", true);
        s.autoUpdateProfiles = step("profiles", true);
        // Without the service the function stays empty, and the sequence has to skip it instead of
        // calling it.
        if (autoLaunchService)
            s.updateAutoLaunch = [this](bool wanted) -> QCoro::Task<void> {
                log.push_back(wanted ? "autoLaunch on" : "autoLaunch off");
                co_return;
            };
        s.autoLaunch = true;
        s.silentLaunch = silent;
        s.showWindow = step("show");
        s.hideWindow = step("hide");
        s.handleFailedPreference = step("preferences");
        s.showCrashRecoveryTip = step("tip");
        s.startCore = step("core");
        s.initStatus = step("status");
        s.setInit = [this] { log.push_back("init"); };
        s.resourcesAutoUpdate = step("resources");
        s.launchStep = step("launch");
        s.refreshLocationPermissions = step("location");
        return s;
    }
};

} // namespace

// Silent launch swaps "show" for "hide" in the same place, and a missing auto-launch service drops
// its entry without moving the others.
TEST(FirstFrameWork, StepsInOrderWithSilentLaunchAndWithoutAutoLaunch)
{
    struct Case {
        bool silent, autoLaunchService;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false, true, {"tray", "profiles", "autoLaunch on", "show", "preferences", "tip", "core", "status", "init",
                       "resources", "launch", "location"}},
        {true, false, {"tray", "profiles", "hide", "preferences", "tip", "core", "status", "init", "resources",
                       "launch", "location"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.silent);
        // A set flag makes attachFirstFrameWork do nothing, so it is cleared before each case.
        globalState().attached = false;
        Recorder recorder;
        runTask(attachFirstFrameWork(recorder.steps(c.silent, c.autoLaunchService)));
        // The started steps had not ended when the awaited ones ran.
        EXPECT_EQ(recorder.log, c.expected);
        EXPECT_TRUE(globalState().attached);
        // The two slow steps add one "done" entry each: 12 entries grow to 14 in the first case,
        // 11 to 13 in the second. The wait also keeps the recorder alive until both have ended.
        EXPECT_TRUE(spinUntil([&] { return recorder.log.size() == c.expected.size() + 2; }));
    }
    // Once per process.
    Recorder again;
    // The flag is still set from the last case, so not even the tray and profile steps start.
    runTask(attachFirstFrameWork(again.steps(false, true)));
    EXPECT_TRUE(again.log.empty());
    globalState().attached = false;
}

TEST(FirstFrameWork, AnAwaitedFailureStopsItAndAStartedOneDoesNot)
{
    std::vector<std::string> reported;
    setErrorReporter([&](const std::string &error, const std::string &) { reported.push_back(error); });
    globalState().attached = false;
    Recorder recorder;
    recorder.failing = "core";
    EXPECT_THROW(runTask(attachFirstFrameWork(recorder.steps(false, false))), std::runtime_error);
    // The flag is set only when the awaited steps got through, so a failed attempt does not count
    // as attached.
    EXPECT_FALSE(globalState().attached);
    EXPECT_EQ(recorder.log.back(), "core");

    Recorder started;
    // The tray step is not awaited: its failure goes to the error reporter while the sequence runs
    // to its end.
    started.failing = "tray";
    runTask(attachFirstFrameWork(started.steps(false, false)));
    EXPECT_TRUE(globalState().attached);
    EXPECT_TRUE(spinUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(reported.front(), "tray failed");
    setErrorReporter(nullptr);
    globalState().attached = false;
}

// Only a clear yes deletes the file; a no and a missing answer both leave it alone. Once the
// question was asked, each answer ends in the exit, and when isInit gives true nothing is asked at
// all.
TEST(FirstFrameWork, DamagedPreferencesAskThenExitWithoutSaving)
{
    struct Case {
        bool isInit;
        std::optional<bool> answer;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, true, {}},
        {false, true, {"ask", "delete", "exit"}},
        {false, false, {"ask", "exit"}},
        {false, std::nullopt, {"ask", "exit"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> log;
        FailedPreferenceSteps steps;
        steps.isInit = [&]() -> QCoro::Task<bool> { co_return c.isInit; };
        steps.askToClear = [&]() -> QCoro::Task<std::optional<bool>> {
            log.push_back("ask");
            co_return c.answer;
        };
        steps.deletePreferencesFile = [&]() -> QCoro::Task<void> {
            log.push_back("delete");
            co_return;
        };
        steps.exitWithoutSaving = [&]() -> QCoro::Task<void> {
            log.push_back("exit");
            co_return;
        };
        runTask(handleFailedPreference(std::move(steps)));
        EXPECT_EQ(log, c.expected);
    }
}

// The next pass is armed only after the previous one ended, 1,200 s later;
// a failing pass re-arms too; dispose cancels.
TEST(AutoUpdateTimerTest, RearmedAfterEachPass)
{
    // The timer's seconds pass only through advance, while the sleeps inside a pass use real time.
    ManualClock clock;
    int passes = 0;
    bool fail = false;
    std::vector<std::string> reported;
    setErrorReporter([&](const std::string &error, const std::string &) { reported.push_back(error); });
    auto hold = std::make_shared<bool>(false);
    AutoUpdateTimer timer(clock, [&]() -> QCoro::Task<void> {
        ++passes;
        while (*hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (fail)
            throw std::runtime_error("update failed");
    });
    timer.start();
    // Starting only arms the timer: at 1,199 s no pass has run, and the one second added below
    // reaches 1,200.
    clock.advance(std::chrono::seconds(1199));
    EXPECT_EQ(passes, 0);
    *hold = true;
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(passes, 1);
    EXPECT_FALSE(timer.armed()); // the pass still runs
    // More than four intervals go by while the pass is held, yet no second pass starts on top of
    // it.
    clock.advance(std::chrono::seconds(5000));
    EXPECT_EQ(passes, 1);
    *hold = false;
    EXPECT_TRUE(spinUntil([&] { return timer.armed(); }));
    fail = true;
    clock.advance(std::chrono::seconds(1200));
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(spinUntil([&] { return timer.armed(); }));
    // 5,000 s would be enough for another pass, so the count staying at 2 shows that the armed
    // timer was cancelled.
    timer.dispose();
    clock.advance(std::chrono::seconds(5000));
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(spinUntil([&] { return !reported.empty(); }));
    setErrorReporter(nullptr);
}

// The URL comes from outside: it is escaped, never read as markup.
TEST(LinkQuestion, SpansAndEscapedRichText)
{
    // The URL holds markup, an ampersand and a %1 of its own; that %1 must come out unchanged and
    // not be taken for the placeholder.
    const QString url = QStringLiteral("https://a.example/s?x=<b>1</b>&y=%1");
    const QString message = QStringLiteral("Do you want to create a profile from %1?").replace(QStringLiteral("%1"), url);
    const auto spans = linkQuestionSpans(message, url);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0], (TextSpan{QStringLiteral("Do you want to create a profile from "), false}));
    EXPECT_EQ(spans[1], (TextSpan{url, true}));
    EXPECT_EQ(spans[2], (TextSpan{QStringLiteral("?"), false}));
    // The colour's alpha byte is dropped, 0xFF1F5EFF becoming #1f5eff, and only the span flagged
    // true gets the style.
    EXPECT_EQ(linkQuestionRichText(spans, 0xFF1F5EFF),
              QStringLiteral("Do you want to create a profile from <span style=\"color:#1f5eff; "
                             "text-decoration: underline;\">https://a.example/s?x=&lt;b&gt;1&lt;/b&gt;&amp;y=%1"
                             "</span>?"));
    // Chinese puts the URL in the middle.
    const QString zh = QStringLiteral("是否要通过 ") + url + QStringLiteral(" 创建配置？");
    const auto zhSpans = linkQuestionSpans(zh, url);
    ASSERT_EQ(zhSpans.size(), 3u);
    EXPECT_EQ(zhSpans[2].text, QStringLiteral(" 创建配置？"));
}

// The hook compares each change with the previous VPN state. Starting from absent, the steps
// absent, present, present, absent, absent give true, false, true, false, true.
TEST(ConnectivityHookTest, EpochMovesWhenTheVpnPresenceStaysTheSame)
{
    // One hook serves all the steps, because each result depends on the state the step before left
    // behind.
    ConnectivityHook hook;
    struct Step {
        bool vpn;
        bool bump;
    };
    // Before the first change a VPN counts as absent.
    const Step steps[] = {{false, true}, {true, false}, {true, true}, {false, false}, {false, true}};
    for (const Step &step : steps)
        EXPECT_EQ(hook.changed({step.vpn ? "vpn" : "wifi"}, step.vpn), step.bump);
}
