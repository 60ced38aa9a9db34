#include "plugins/system/helper_elevation.h"

#include "common/scheduling/clock.h"
#include "l10n/app_localizations.h"
#include "platform/error.h"
#include "platform/helper_install.h"
#include "providers/shell_services.h"

#include "support/log_capture.h"
#include "support/support.h"

#include "common/scheduling/run_on_worker.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <atomic>

using namespace std::chrono_literals;
using testing_support::LogCapture;

namespace {

// Drives the flow on a manual clock: each probe takes `probeTime`, and the
// clock moves on whenever the flow sleeps.
struct Scripted {
    ManualClock clock;
    std::vector<HelperReadiness> answers; // in order; the last repeats
    std::chrono::milliseconds probeTime{0};
    std::vector<std::optional<std::chrono::milliseconds>> limits;
    std::vector<std::chrono::milliseconds> probedAt;
    int installs = 0;
    bool installLaunches = true;
    std::chrono::milliseconds installTime{0};       // until the installer ends
    std::optional<std::uint32_t> installExit = 0u;  // none: still running when the wait ended

    HelperElevation elevation()
    {
        return HelperElevation(
            [this](std::optional<std::chrono::milliseconds> limit, bool) -> QCoro::Task<HelperReadiness> {
                limits.push_back(limit);
                probedAt.push_back(clock.now());
                clock.advance(probeTime);
                const std::size_t index = std::min(limits.size() - 1, answers.size() - 1);
                co_return answers[index];
            },
            clock);
    }

    AuthorizeCode run()
    {
        HelperElevation flow = elevation();
        std::optional<AuthorizeCode> code;
        auto install = [this]() -> QCoro::Task<HelperInstallRun> {
            ++installs;
            if (!installLaunches)
                co_return HelperInstallRun{};
            co_await clock.sleep(installTime);
            co_return HelperInstallRun{true, installExit};
        };
        auto task = [&]() -> QCoro::Task<void> { code = co_await flow.registerHelperService(install); };
        auto running = task();
        for (int i = 0; i < 100000 && !code; ++i)
            clock.advance(1ms);
        EXPECT_TRUE(code.has_value());
        return code.value_or(AuthorizeCode::error);
    }
};

// Records the notices shown while it lives.
class NoticeRecorder : public DialogsService {
public:
    NoticeRecorder() : _previous(std::exchange(shellServices().dialogs, this)) {}
    ~NoticeRecorder() override { shellServices().dialogs = _previous; }
    void showNotifier(const std::string &text, MessageLevel level, std::optional<MessageActionState>) override
    {
        notices.emplace_back(text, level);
    }
    QCoro::Task<std::optional<bool>> showMessage(std::string, std::optional<std::string>, bool) override
    {
        co_return std::nullopt;
    }
    std::vector<std::pair<std::string, MessageLevel>> notices;

private:
    DialogsService *_previous;
};

} // namespace

TEST(HelperElevation, OutcomesAndProbeBudget)
{
    AppLocalizations::load(LocaleValue("en"));
    using R = HelperReadiness;
    struct Case {
        const char *name;
        std::vector<R> answers;
        bool launches;
        std::chrono::milliseconds probeTime;
        AuthorizeCode expected;
        int installs;
        std::size_t probes; // the first probe included
    };
    const std::vector<Case> cases = {
        {"already ready", {R::ready}, true, 0ms, AuthorizeCode::none, 0, 1},
        {"manifest missing", {R::manifestMissing}, true, 0ms, AuthorizeCode::error, 0, 1},
        {"prompt refused", {R::notReady}, false, 0ms, AuthorizeCode::error, 1, 1},
        {"ready on the third probe", {R::notReady, R::notReady, R::notReady, R::ready}, true, 0ms,
         AuthorizeCode::success, 1, 4},
        {"never ready", {R::notReady}, true, 0ms, AuthorizeCode::error, 1, 7},
        {"slow probes spend the budget", {R::notReady}, true, 1700ms, AuthorizeCode::error, 1, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scripted scripted;
        scripted.answers = c.answers;
        scripted.installLaunches = c.launches;
        scripted.probeTime = c.probeTime;
        EXPECT_EQ(scripted.run(), c.expected);
        EXPECT_EQ(scripted.installs, c.installs);
        EXPECT_EQ(scripted.limits.size(), c.probes);
        if (scripted.limits.size() > 1) {
            EXPECT_FALSE(scripted.limits[0].has_value()) << "the first probe has no deadline of its own";
            EXPECT_EQ(scripted.limits[1], 6000ms);
        }
    }
}

TEST(HelperElevation, SleepsOnlyWhatIsLeftOfTheBudget)
{
    Scripted scripted;
    scripted.answers = {HelperReadiness::notReady};
    scripted.probeTime = 1700ms;
    scripted.run();
    // Each probe takes 1.7 s and is followed by a 1 s sleep: the waiting
    // probes get 6 s, 3.3 s and the 0.6 s that are left.
    ASSERT_EQ(scripted.limits.size(), 4u);
    EXPECT_EQ(scripted.limits[2], 3300ms);
    EXPECT_EQ(scripted.limits[3], 600ms);

    Scripted shortSleep;
    shortSleep.answers = {HelperReadiness::notReady};
    shortSleep.probeTime = 5500ms; // 0.5 s left after the first waiting probe
    shortSleep.run();
    // 0.5 s left after the first waiting probe: it sleeps exactly those and
    // stops with nothing left, at 6 s after the wait began (5.5 s).
    ASSERT_EQ(shortSleep.limits.size(), 2u);
    EXPECT_EQ(shortSleep.probedAt[1], 5500ms);
    EXPECT_EQ(shortSleep.clock.now(), 11500ms);
}

TEST(HelperElevation, InstallArgumentsAndNoElevationHere)
{
    EXPECT_EQ(Windows::installArguments(4242), "install --owner-pid 4242");
    LogCapture log;
    EXPECT_FALSE(Windows::runas("/opt/velnor/VelnorHelperService", "install --owner-pid 1", false));
    ASSERT_EQ(log.linesContaining("windows runas: /opt/velnor/VelnorHelperService install --owner-pid 1 resultCode:0").size(), 1u);
    const HelperInstallRun run = testing_support::runTask(
        Windows::runasAndWait("/opt/velnor/VelnorHelperService", "install --owner-pid 2", false, 1000ms));
    EXPECT_FALSE(run.launched);
    EXPECT_EQ(log.linesContaining("windows runas: /opt/velnor/VelnorHelperService install --owner-pid 2 resultCode:0").size(), 1u);
}

// The elevation prompt and the installer can take a minute: the wait holds
// none of the shared workers, so that the configuration build and the proxy
// calls are not queued behind it, and it ends while every worker is busy.
TEST(HelperElevation, TheInstallerIsWaitedForOffTheSharedWorkers)
{
    QThreadPool *workers = QThreadPool::globalInstance();
    std::atomic<bool> release = false;
    std::atomic<int> holding = 0;
    const int count = workers->maxThreadCount();
    for (int i = 0; i < count; ++i)
        runDetachedOnWorker([&] {
            ++holding;
            while (!release)
                QThread::msleep(5);
        });
    ASSERT_TRUE(testing_support::spinUntil([&] { return holding == count; }));

    bool ended = false;
    auto wait = [&]() -> QCoro::Task<void> {
        const HelperInstallRun run =
            co_await Windows::runasAndWait("/opt/velnor/VelnorHelperService", "install --owner-pid 3", false, 1000ms);
        EXPECT_FALSE(run.launched);
        ended = true;
    };
    auto task = wait();
    const bool endedWhileWorkersBusy = testing_support::spinUntil([&] { return ended; });
    release = true;
    workers->waitForDone();
    EXPECT_TRUE(endedWhileWorkersBusy) << "the wait queued behind the shared workers";
    if (!endedWhileWorkersBusy)
        testing_support::runTask(std::move(task));
}

// The installer is waited for: however long it takes to replace a running
// service, the six seconds of probes start once it has ended, and a failed
// installer's reason reaches the user instead of a wait for a helper that
// will not come.
TEST(HelperElevation, WaitsForTheInstallerAndShowsItsReason)
{
    AppLocalizations::load(LocaleValue("en"));
    using R = HelperReadiness;

    Scripted slow;
    slow.answers = {R::notReady, R::ready};
    slow.installTime = 20000ms;
    EXPECT_EQ(slow.run(), AuthorizeCode::success);
    ASSERT_EQ(slow.probedAt.size(), 2u);
    EXPECT_EQ(slow.probedAt[1], 20000ms) << "the first waiting probe follows the installer's end";
    EXPECT_EQ(slow.limits[1], 6000ms);

    const std::uint32_t refused = platform::helperInstallExitCode(platform::HelperInstallStep::createService, 5);
    NoticeRecorder shown;
    LogCapture log;
    Scripted failed;
    failed.answers = {R::notReady};
    failed.installExit = refused;
    EXPECT_EQ(failed.run(), AuthorizeCode::error);
    EXPECT_EQ(failed.limits.size(), 1u) << "no probes after a failed installer";
    const std::string reason = "create helper service: " + platform::osErrorText(5);
    EXPECT_EQ(log.linesContaining("helper service installation failed: " + reason).size(), 1u);
    ASSERT_EQ(shown.notices.size(), 1u);
    EXPECT_EQ(shown.notices[0].first, "The helper service could not be installed: " + reason);
    EXPECT_EQ(shown.notices[0].second, MessageLevel::error);

    // An installer still running when the wait ended: the probes decide.
    Scripted running;
    running.answers = {R::notReady, R::ready};
    running.installExit = std::nullopt;
    EXPECT_EQ(running.run(), AuthorizeCode::success);
    EXPECT_EQ(shown.notices.size(), 1u);
}
