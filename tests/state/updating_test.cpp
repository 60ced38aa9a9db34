// Updating keys with their tokens and the sweep of stale core keys; the
// theme action's writes after the frame.
#include "providers/actions/theme_action.h"
#include "providers/actions/updating_action.h"
#include "providers/app_state.h"
#include "providers/updating_keys.h"

#include "common/scheduling/run_after_frame.h"
#include "shell_recorder.h"
#include "support/log_capture.h"
#include "support/manual_frames.h"
#include "support/support.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using namespace state_testing;
using testing_support::LogCapture;
using ::testing::ElementsAre;

namespace {

// Gives the keys in the container's own order, which the tests below compare with ElementsAre:
// keys come out in the order they were started, not sorted.
std::vector<std::string> keysOf(state::ProviderContainer &container)
{
    const auto keys = container.read(updatingKeysProvider);
    return {keys.begin(), keys.end()};
}

// Each start() of a key hands out its own token, and the key stays while one of them is held. The
// second half checks what a drop of the core connection takes away.
TEST(UpdatingKeys, AKeyStaysUntilItsLastTokenIsBackAndCoreKeysGoWhenTheCoreDoes)
{
    ManualClock clock;
    // The override puts the core in the connected state without starting one; the same provider is
    // switched to disconnected further down.
    state::ProviderContainer container({coreStatusProvider.overrideWithValue(CoreStatus::connected)}, clock);
    auto keys = container.notifier(updatingKeysProvider);
    const auto first = keys->start("profile_1");
    const auto second = keys->start("profile_1");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    keys->stop("profile_1", first);
    EXPECT_THAT(keysOf(container), ElementsAre("profile_1"));
    keys->stop("profile_1", first); // twice: not held any more
    keys->stop("profile_9", 7);     // never handed out
    EXPECT_THAT(keysOf(container), ElementsAre("profile_1"));
    // Token 2 is the last one held, so this stop removes the key. The repeated stop of token 1
    // above must not have counted as this one.
    keys->stop("profile_1", second);
    EXPECT_TRUE(keysOf(container).empty());

    keys->start("geo_resource_MMDB", UpdatingScope::core);
    keys->start("script_5");
    keys->start("geo_resource_ASN", UpdatingScope::core);
    keys->start("geo_resource_ASN", UpdatingScope::local); // the latest scope counts
    // Only geo_resource_MMDB goes: its scope is core. script_5 was started with the default scope
    // and geo_resource_ASN was last started as local, so both outlive the connection.
    container.notifier(coreStatusProvider)->setState(CoreStatus::disconnected);
    EXPECT_THAT(keysOf(container), ElementsAre("script_5", "geo_resource_ASN"));
}

// The clock steps imply a sweep every 30 seconds: five passes by 150s leave core keys alone and
// the sixth, at 180s, drops them.
TEST(UpdatingKeys, TheSweepDropsAStaleCoreKeyAtItsSixthPassAndStopsWhenTheSetIsEmpty)
{
    ManualClock clock;
    LogCapture log;
    state::ProviderContainer container({coreStatusProvider.overrideWithValue(CoreStatus::connected)}, clock);
    container.notifier(updatingActionProvider); // kept for the whole run, as the core container does
    auto keys = container.notifier(updatingKeysProvider);
    keys->start("geo_resource_GEOIP", UpdatingScope::core);
    keys->start("geo_resource_GEOSITE", UpdatingScope::core);
    keys->start("profile_2");
    clock.advance(150s); // five sweeps
    EXPECT_EQ(keysOf(container).size(), 3u);
    clock.advance(30s);
    EXPECT_THAT(keysOf(container), ElementsAre("profile_2"));
    // Both keys fall in the same pass, so they share one log line, listed in start order.
    EXPECT_THAT(log.linesContaining("discard stale"),
                ElementsAre("[APP] discard stale updating state: geo_resource_GEOIP, geo_resource_GEOSITE"));

    clock.advance(600s);
    EXPECT_THAT(keysOf(container), ElementsAre("profile_2")) << "local keys never age";
    // stopKeys() names keys, not tokens, so it ends profile_2 although the token from its start()
    // was never handed back. The clock is not advanced before the next check, so the sweep's timer
    // must be cancelled at once.
    keys->stopKeys({"profile_2"});
    EXPECT_EQ(clock.pendingTimers(), 0u) << "no sweep while the set is empty";

    // A new start arms a new sweep whose ages start from zero.
    keys->start("geo_resource_ASN", UpdatingScope::core);
    // Again 150s is too early and 180s is enough.
    clock.advance(150s);
    EXPECT_EQ(keysOf(container).size(), 1u);
    clock.advance(30s);
    EXPECT_TRUE(keysOf(container).empty());
}

TEST(ThemeAction, WritesBrightnessAndViewSizeAfterTheFrame)
{
    ShellRecorder shell;
    testing_support::ManualFrames frames;
    // setFrameScheduler() returns the scheduler that was in place, kept here so the end of the
    // test can put it back.
    FrameScheduler *before = setFrameScheduler(&frames);
    ManualClock clock;
    state::ProviderContainer container({}, clock);
    auto theme = container.notifier(themeActionProvider);

    shell.brightness = Brightness::light;
    theme->updateBrightness();
    theme->updateBrightness();
    shell.brightness = Brightness::dark; // read when the write runs
    // Two updates ask for two frames; they are not merged into one.
    EXPECT_EQ(frames.framesAsked, 2);
    // Neither queued callback has run yet, so the provider does not show Light until drawFrame().
    EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::dark);
    shell.brightness = Brightness::light;
    frames.drawFrame();
    EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::light);

    theme->updateViewSize(LayoutSize{800, 600});
    EXPECT_EQ(frames.framesAsked, 2) << "a layout asks for no frame";
    // The size waits in the callback queue too, so the provider still holds the default LayoutSize
    // until the next drawFrame().
    EXPECT_EQ(container.read(viewSizeProvider), LayoutSize{});
    frames.drawFrame();
    EXPECT_EQ(container.read(viewSizeProvider), (LayoutSize{800, 600}));

    // Without frames the brightness is written on the next turn of the clock.
    frames.producing = false;
    shell.brightness = Brightness::dark;
    theme->updateBrightness();
    // Advancing by zero runs what is due now without moving time. drawFrame() is not called here,
    // so the write has to come through the clock.
    clock.advance(0ms);
    EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::dark);
    // `frames` is a local object, so its pointer must not stay installed after the test returns.
    setFrameScheduler(before);
}

} // namespace
