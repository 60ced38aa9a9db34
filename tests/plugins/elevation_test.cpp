#include "plugins/system/helper_elevation.h"

#include "common/scheduling/clock.h"
#include "l10n/app_localizations.h"

#include "support/log_capture.h"
#include "support/support.h"

#include <gtest/gtest.h>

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
        auto install = [this]() -> QCoro::Task<bool> {
            ++installs;
            co_return installLaunches;
        };
        auto task = [&]() -> QCoro::Task<void> { code = co_await flow.registerHelperService(install); };
        auto running = task();
        for (int i = 0; i < 100000 && !code; ++i)
            clock.advance(1ms);
        EXPECT_TRUE(code.has_value());
        return code.value_or(AuthorizeCode::error);
    }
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
}
