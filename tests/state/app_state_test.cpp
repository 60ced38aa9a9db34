// The seeded app state and its small operations, the running flags and the
// view-size classes.
#include "providers/app_state.h"
#include "providers/config.h"

#include "support/support.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

TEST(AppState, StartUpSeedsEveryRunTimeValueWhileTheNotifiersKeepTheirMethods)
{
    AppState seed;
    seed.pageLabel = PageLabel::servers;
    seed.sortNum = 7;
    seed.brightness = Brightness::light;
    seed.version = 10;
    seed.coreStatus = CoreStatus::connecting;
    seed.runTime = 1200;
    const auto overrides = buildAppStateOverrides(seed);
    // The exact count makes a seeded value that is added or dropped show up here.
    ASSERT_EQ(overrides.size(), 18u);

    ManualClock clock;
    state::ProviderContainer seeded(overrides, clock);
    EXPECT_EQ(seeded.read(currentPageLabelProvider), PageLabel::servers);
    EXPECT_EQ(seeded.read(systemBrightnessProvider), Brightness::light);
    EXPECT_EQ(seeded.read(versionProvider), 10);
    EXPECT_EQ(seeded.read(coreStatusProvider), CoreStatus::connecting) << "not disconnected before the core reports";
    // Nothing seeds the running flag directly; it follows from the run time of 1200.
    EXPECT_TRUE(seeded.read(isStartProvider));
    // The call returns the number before the increment, 7, and leaves 8 behind. This shows that
    // the seed replaces only the starting value and the notifier's own method still works on it.
    EXPECT_EQ(seeded.notifier(sortNumProvider)->add(), 7);
    EXPECT_EQ(seeded.read(sortNumProvider), 8);

    // Without overrides the same providers fall back to their own defaults, which differ from the
    // seed in each value checked here.
    state::ProviderContainer plain({}, clock);
    EXPECT_EQ(plain.read(coreStatusProvider), CoreStatus::disconnected);
    EXPECT_EQ(plain.read(systemBrightnessProvider), Brightness::dark);
    EXPECT_EQ(plain.read(currentPageLabelProvider), PageLabel::dashboard);
}

TEST(AppState, TheTrafficHistoryKeepsTheNewestThirtyAndAnOldNotifierChangesNothing)
{
    ManualClock clock;
    state::ProviderContainer container({}, clock);
    int changes = 0;
    auto subscription = container.listen(trafficsProvider, [&](const auto *, const auto &) { ++changes; });
    auto traffics = container.notifier(trafficsProvider);
    // One sample more than the limit of 30: sample 1 is pushed out, so the list runs from 2 at the
    // front to 31 at the back.
    for (int i = 1; i <= 31; ++i)
        traffics->addTraffic(Traffic{double(i), 0});
    EXPECT_EQ(changes, 31) << "every sample is a new value";
    const auto list = container.read(trafficsProvider).list();
    ASSERT_EQ(list->size(), 30u);
    EXPECT_EQ(list->front().up, 2);
    EXPECT_EQ(list->back().up, 31);

    container.invalidate(trafficsProvider); // a rebuild makes a new notifier
    // This handle still points to the notifier from before the rebuild, so its sample must not
    // reach the new, empty history.
    traffics->addTraffic(Traffic{99, 0});
    EXPECT_TRUE(container.read(trafficsProvider).list()->empty());
    // A sample is added first so that clear has something to remove; the history was already empty
    // here.
    container.notifier(trafficsProvider)->addTraffic(Traffic{1, 1});
    container.notifier(trafficsProvider)->clear();
    EXPECT_TRUE(container.read(trafficsProvider).list()->empty());
}

TEST(AppState, SetProviderReplacesOnlyAKnownName)
{
    ManualClock clock;
    const auto provider = [](std::string name, std::int64_t count) {
        ExternalProvider made;
        made.name = std::move(name);
        made.type = "Rule";
        made.count = count;
        return made;
    };
    const ExternalProvider a = provider("a", 1);
    const ExternalProvider b = provider("b", 2);
    AppState seed;
    seed.providers = {a, b};
    state::ProviderContainer container(buildAppStateOverrides(seed), clock);
    auto providers = container.notifier(providersProvider);
    // Neither an absent provider nor the unknown name "c" may add an entry; the list stays a, b.
    providers->setProvider(std::nullopt);
    providers->setProvider(provider("c", 9));
    EXPECT_EQ(container.read(providersProvider), (std::vector<ExternalProvider>{a, b}));
    ExternalProvider b2 = b;
    b2.count = 5;
    // The entry is matched by name and replaced where it stands, so the order is kept while the
    // count of b goes from 2 to 5.
    providers->setProvider(b2);
    EXPECT_EQ(container.read(providersProvider), (std::vector<ExternalProvider>{a, b2}));
}

TEST(AppState, ViewModesSuspendAndTheRunningFlag)
{
    // The upper bounds belong to the smaller class: 600 is still mobile and 840 still laptop,
    // while half a unit more moves on. A NaN width fails every ordered comparison and has to end
    // up as desktop.
    const std::vector<std::pair<double, ViewMode>> widths = {
        {0, ViewMode::mobile},     {600, ViewMode::mobile},   {600.5, ViewMode::laptop},
        {840, ViewMode::laptop},   {840.5, ViewMode::desktop}, {std::nan(""), ViewMode::desktop},
    };
    ManualClock clock;
    state::ProviderContainer container({}, clock);
    for (const auto &[width, mode] : widths) {
        // Only the width varies; the height stays at 300 throughout.
        container.notifier(viewSizeProvider)->setState(LayoutSize{width, 300});
        EXPECT_EQ(container.read(viewModeProvider), mode) << width;
        EXPECT_EQ(container.read(isMobileViewProvider), mode == ViewMode::mobile) << width;
    }

    // Suspension needs both halves: a list of excluded names and a current name found in it.
    container.notifier(excludeSSIDsProvider)->setState({"home"});
    EXPECT_FALSE(container.read(suspendProvider)) << "no network name known";
    container.notifier(currentSSIDProvider)->setState("home");
    EXPECT_TRUE(container.read(suspendProvider));

    // The run time ticks every second; the running flag changes only on/off.
    std::vector<bool> running;
    // The listener is not called on registration, so the vector holds changes only.
    auto start = container.listen(isStartProvider, [&](const bool *, const bool &next) { running.push_back(next); });
    auto runTime = container.notifier(runTimeProvider);
    // A run time of 0 already counts as running, so the first step gives true. The steps to 3000
    // keep it true and tell nobody, and clearing the value gives false.
    for (std::int64_t ms = 0; ms <= 3000; ms += 1000)
        runTime->setState(ms);
    runTime->setState(std::nullopt);
    EXPECT_THAT(running, ElementsAre(true, false));
}

} // namespace
